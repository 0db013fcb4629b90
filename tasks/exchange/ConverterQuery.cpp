#include "tasks/exchange/ConverterQuery.h"

#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <atomic>

namespace zx {

namespace {

QString errorText(const QSqlError& error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? Translate(QStringLiteral("Ошибка источника данных ODBC.")) : text;
}

void readInto(QSqlDatabase& db, const QString& connectionString, const QString& sql, TConverterData& data)
{
    db.setDatabaseName(connectionString);
    if (!db.open())
        throw Error(errorText(db.lastError()));
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(sql))
        throw Error(errorText(query.lastError()));
    const QSqlRecord record = query.record();
    const int columns = record.count();
    for (int k = 0; k < columns; ++k)
        data.names << record.fieldName(k);
    data.widths.assign(size_t(columns), 0);
    for (int k = 0; k < columns; ++k)
        data.widths[size_t(k)] = int(data.names[k].size());
    qint64 cells = 0;
    while (query.next()) {
        cells += columns;
        if (cells > kMaxConverterCells)
            throw Error(TranslateFmt(QStringLiteral("Запрос вернул больше % значений: уточните его условие."),
                                     {QString::number(kMaxConverterCells)}));
        std::vector<QVariant> row;
        row.reserve(size_t(columns));
        for (int k = 0; k < columns; ++k) {
            QVariant v = query.value(k);
            if (v.isNull())
                v = QVariant();
            else
                data.widths[size_t(k)] = std::max(data.widths[size_t(k)], int(std::min<qsizetype>(v.toString().size(), 1000)));
            row.push_back(std::move(v));
        }
        data.rows.push_back(std::move(row));
    }
    if (query.lastError().isValid())
        throw Error(errorText(query.lastError()));
}

} // namespace

TConverterData RunConverterQuery(const QString& connectionString, const QString& sql)
{
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("zx-converter-%1").arg(++counter);
    const auto remove = qScopeGuard([&] { QSqlDatabase::removeDatabase(name); });
    TConverterData data;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        if (!db.isValid())
            throw Error(Translate(QStringLiteral("Драйвер ODBC для Qt не установлен (пакет libqt6sql6-odbc).")));
        const auto close = qScopeGuard([&] { db.close(); });
        readInto(db, connectionString, sql, data);
    }
    return data;
}

} // namespace zx
