#include "bench/StatementPlan.h"

#include "bench/BenchKit.h"

#include "appserver/SqlText.h"
#include "appserver/base/FbDatabase.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <memory>

namespace zx::bench {

int printStatementPlan(const QString& database, const QString& sqlFile)
{
    QFile f(sqlFile);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read ") + sqlFile);
    const QByteArray sql = ClientSqlToFirebird(toCp1251(QString::fromUtf8(f.readAll())));
    try {
        std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(database);
        {
            TFbTransaction tr = db->startTransaction();
            const auto statement = db->prepare(tr, sql);
            std::printf("plan: %s\n", qPrintable(statement->plan().simplified()));
            std::printf("detailed plan:\n%s\n", qPrintable(statement->plan(true)));
        }
        db.reset();
        TFbDatabase::shutdownEngine();
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}

void printPlanOfStoppedServer(const QString& folder, const QString& fileName, const QString& sql,
                              const QString& what)
{
    const QString statementFile = QDir(folder).filePath(fileName);
    QFile f(statementFile);
    if (!f.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write ") + statementFile);
    f.write(sql.toUtf8());
    f.close();
    static const QRegularExpression planLines(QStringLiteral("plan: ([^\n]*)\ndetailed plan:\n(.*)"),
                                              QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch plan =
        runRawProcess(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--plan"), QDir(folder).filePath(QStringLiteral("zx.fdb")),
                       QStringLiteral("--sql-file"), statementFile},
                      planLines, 600000);
    std::printf("\nthe server's plan of %s:\n%s\n\n%s\n", qPrintable(what), qPrintable(plan.captured(1)),
                qPrintable(plan.captured(2).trimmed()));
}

} // namespace zx::bench
