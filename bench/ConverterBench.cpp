// The exchange plan converter: a pasted table of N rows (100,000 unless
// given) of 10 columns split and converted into a message file in the plan's
// envelope, beside a bare split of the same text into lines and cells.
//
//   zx_bench_converter [--runs K] [--rows N]
//
// Each run times both sides in turns and prints the seconds and their ratio,
// the end the medians. A conversion that measured every cell twice, or
// wrote the file a line at a time, would show here.

#include "bench/BenchKit.h"

#include "tasks/exchange/ExchangeConverterRules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace zx;
using namespace zx::bench;

namespace {

QString pastedText(int rows)
{
    QString text;
    text.reserve(qsizetype(rows) * 120);
    for (int r = 1; r <= rows; ++r) {
        text += QStringLiteral("CL-%1\tООО «Клиент %1» & Ко\t77%2\t7701001\t%3.50\t2026-03-01\tМосква, ул. Ленина, %4\t"
                               "NULL\t+7 495 000-%4\tпримечание <важное>\r\n")
                    .arg(r)
                    .arg(r, 8, 10, QLatin1Char('0'))
                    .arg(r % 1000)
                    .arg(r % 100);
    }
    return text;
}

// The peer: the same text into lines and cells, nothing more.
qint64 bareSplit(const QString& text)
{
    qint64 cells = 0;
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& line : lines)
        cells += line.split(QLatin1Char('\t')).size();
    return cells;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    setProgramName("zx_bench_converter");
    int rows = 100000;
    CommonOptions common;
    parseArgs(app.arguments(), common, {{"--rows", &rows}},
              QStringLiteral("zx_bench_converter [--runs K] [--rows N]"));
    if (common.runs <= 0 || rows <= 0)
        fail(QStringLiteral("--runs and --rows must be positive"));

    const QString text = pastedText(rows);
    QTemporaryDir temp;
    TConverterPlan plan;
    plan.name = QStringLiteral("Бухгалтерия");
    plan.thisNode = QStringLiteral("ZX");
    plan.remoteNode = QStringLiteral("BUH");
    plan.fileTemplate = QStringLiteral("<v8msg:Message xmlns:v8msg=\"http://exchange.zorvix.ru/messages\">\r"
                                       "<v8msg:Header><v8msg:To>#ToNode#</v8msg:To><v8msg:From>#FromNode#"
                                       "</v8msg:From><v8msg:MessageNo>#MessageNo#</v8msg:MessageNo></v8msg:Header>\r"
                                       "<v8msg:Body>\r#Message#\r</v8msg:Body></v8msg:Message>");
    plan.dateTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");
    std::vector<TConverterField> fields;
    const QStringList nodes{"Ref", "Name", "INN", "KPP", "Sum", "Date", "Address", "Note", "Phone", "Comment"};
    for (int k = 0; k < nodes.size(); ++k)
        fields.push_back({k + 1, 1, nodes[k]});
    const QString path = temp.filePath(QStringLiteral("message.xml"));

    std::vector<double> ours, bare;
    qint64 bytes = 0;
    for (int run = 1; run <= common.runs; ++run) {
        double o = 0, b = 0;
        inTurns(
            run,
            [&] {
                QElapsedTimer t;
                t.start();
                const qint64 cells = bareSplit(text);
                b = t.nsecsElapsed() / 1e9;
                if (cells != qint64(rows) * 10)
                    fail(QStringLiteral("the bare split found %1 cells").arg(cells));
            },
            [&] {
                QElapsedTimer t;
                t.start();
                const TConverterData data = SplitPastedTable(text);
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    fail(QStringLiteral("%1 is not written").arg(path));
                WriteConverterMessage(file, plan, QStringLiteral("1"), QStringLiteral("Client"), fields, data);
                file.close();
                o = t.nsecsElapsed() / 1e9;
                bytes = QFile(path).size();
                if (data.rows.size() != size_t(rows))
                    fail(QStringLiteral("the paste gave %1 rows").arg(data.rows.size()));
            });
        ours.push_back(o);
        bare.push_back(b);
        std::printf("run %d: converting %.3f s, bare split %.3f s, x%.2f\n", run, o, b, o / b);
        std::fflush(stdout);
    }
    std::printf("\n%d rows of 10 columns, a message of %lld bytes\nmedian: converting %.3f s, bare split %.3f s, x%.2f\n",
                rows, qlonglong(bytes), median(ours), median(bare), median(ours) / median(bare));
    return 0;
}
