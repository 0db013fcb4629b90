/*
 * Checks the helpers that take an EVA-DTS report from bytes to database queries. Reading and
 * decoding come first, then counting the reports and dropping dump lines from a list of lines,
 * then building the SQL for event codes. The last two tests cover the guess of date, serial and
 * model from a report's text, and the machine query made from such a guess. The queries are only
 * compared as text; no database is opened.
 */
#include "audit/formats/AuditSampleGuess.h"
#include "audit/formats/EvaDtsFile.h"
#include "core/text/Error.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zx;

TEST(EvaDtsFile, ReadAsWindows1251UnlessAByteOrderMarkSaysUtf8)
{
    // Each \x escape runs on over hexadecimal digits, so the asterisk after \xE5 also ends it; a
    // digit or a letter A to F there would be swallowed.
    const QByteArray cp1251("ID1*\xCA\xEE\xF4\xE5*1\r\n"); // "Кофе"
    EXPECT_EQ(DecodeEvaDtsFile(cp1251), QStringLiteral("ID1*Кофе*1\r\n"));
    // The same bytes of UTF-8 without the mark are read as 1251 all the same.
    const QByteArray utf8 = QStringLiteral("ID1*é").toUtf8();
    // é is two bytes in UTF-8, so 4 + 2 bytes become six characters, where a UTF-8 reading would
    // give five.
    EXPECT_EQ(DecodeEvaDtsFile(utf8).size(), 6);
    // The mark picks the encoding and is dropped from the text.
    EXPECT_EQ(DecodeEvaDtsFile("\xEF\xBB\xBF" + utf8), QStringLiteral("ID1*é"));
    EXPECT_EQ(DecodeEvaDtsFile(QByteArray()), QString());
}

// A file chosen by hand is refused by its size before it is read: a
// multi-gigabyte file would otherwise be read whole into the window.
TEST(EvaDtsFile, AFileLargerThanAnyReportIsRefusedBeforeItIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = dir.filePath(QStringLiteral("small.dts"));
    const QString huge = dir.filePath(QStringLiteral("huge.dts"));
    {
        // Both files close at the end of this block, which flushes the buffered write before the
        // reads below.
        QFile f(small);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ID1*1\r\n");
        QFile g(huge);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        ASSERT_TRUE(g.resize(kEvaDtsMaxFileBytes + 1)); // sparse: no time, no disk
    }
    EXPECT_EQ(ReadEvaDtsFile(small), QStringLiteral("ID1*1\r\n"));
    // Caught by hand because the message is checked too; a read that succeeds must fail the test
    // explicitly.
    try {
        ReadEvaDtsFile(huge);
        ADD_FAILURE() << "read";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("слишком велик для отчёта аудита"))) << e.message().toStdString();
    }
    EXPECT_THROW(ReadEvaDtsFile(dir.filePath(QStringLiteral("missing.dts"))), Error);
}

TEST(EvaDtsFile, ReportsAreCountedByTheirDxsLinesInAnyCase)
{
    const struct {
        QStringList lines;
        int count;
    } cases[] = {
        {{"ID1*1", "EA3*1"}, 0},
        {{"DXS*A*VA*V0/6*1", "ID1*1", "DXE*1*1"}, 1},
        {{"DXS*A", "ID1*1", "dxs*B"}, 2},
        {{"DXS", "xDXS*1", " DXS*1"}, 0}, // only at the line's start, with its asterisk
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountEvaDtsReports(c.lines), c.count) << qPrintable(c.lines.join('|'));
}

TEST(EvaDtsFile, MemoryDumpLinesGoInAnyCaseAndNothingElse)
{
    const QStringList in{"ID1*1", "MA5*ERROR*1", "ma5*x", "Mr5*1*2", "MA50*1", "PA1*1*100", "MR5", "MR5*"};
    // MA50 stays because the asterisk must follow the 5 directly, and a bare MR5 stays for want of
    // one; the order of the rest is kept.
    EXPECT_EQ(RemoveEvaDtsDumpLines(in), (QStringList{"ID1*1", "MA50*1", "PA1*1*100", "MR5"}));
    EXPECT_TRUE(RemoveEvaDtsDumpLines({}).isEmpty());
}

TEST(EvaDtsFile, EventQueryQuotesEveryCodeAndSplitsOffThePrefix)
{
    // The two spaces enclose an empty code, which still gets its own row, '' as id. Only the last
    // row closes the list with ") Main" instead of "union all".
    const QString q = EvaDtsEventsQuery(QStringLiteral("EA2_1 EA2 E'X  EGS"), 5);
    const QStringList expected{
        "select 'EA2_1' as id, 'EA2' as id_short from RDB$DATABASE union all",
        "select 'EA2' as id, null as id_short from RDB$DATABASE union all",
        "select 'E''X' as id, null as id_short from RDB$DATABASE union all",
        "select '' as id, null as id_short from RDB$DATABASE union all",
        "select 'EGS' as id, null as id_short from RDB$DATABASE) Main ",
    };
    for (const QString& line : expected)
        EXPECT_TRUE(q.contains(line)) << qPrintable(line) << "\n" << qPrintable(q);
    EXPECT_TRUE(q.contains(QStringLiteral("Model.vmModel_id = 5 and Model.code = Main.id ")));
    EXPECT_TRUE(q.contains(QStringLiteral("ModelShort.vmModel_id = 5 and ModelShort.code = Main.id_short ")));
    // The part before the first underscore only.
    EXPECT_TRUE(EvaDtsEventsQuery(QStringLiteral("EB_2_3"), 1).contains(QStringLiteral("'EB_2_3' as id, 'EB' as")));
}

TEST(AuditSampleGuess, DateSerialAndModelCode)
{
    // Dates are yymmdd and hhmm, with years in the 2000s: 991231 is 2099. Month 13, a three-digit
    // time, a letter or no EA3 at all leave serial and model empty too, though ID1 holds both.
    const struct {
        const char* sample;
        QDateTime dt; // invalid: none
        const char* serial;
        const char* model;
    } cases[] = {
        {"ID1*0001234567*KIK**\r\nEA3*12*240315*0930\r\n", QDateTime(QDate(2024, 3, 15), QTime(9, 30)),
         "0001234567", "KIK"},
        // No ID101: the machine's serial from MA2.
        {"ID1**KIK\r\nMA2*77\r\nEA3*1*991231*2359", QDateTime(QDate(2099, 12, 31), QTime(23, 59)), "77", "KIK"},
        {"ID1*55\r\nEA3*1*240315*0930", QDateTime(QDate(2024, 3, 15), QTime(9, 30)), "55", ""},
        // A date that cannot be read ends the guess there.
        {"ID1*55*KIK\r\nEA3*1*241315*0930", QDateTime(), "", ""},
        {"ID1*55*KIK\r\nEA3*1*240315*930", QDateTime(), "", ""},
        {"ID1*55*KIK\r\nEA3*1*24031a*0930", QDateTime(), "", ""},
        {"ID1*55*KIK", QDateTime(), "", ""},
        {"", QDateTime(), "", ""},
    };
    for (const auto& c : cases) {
        const TAuditSampleGuess g = GuessAuditSample(QString::fromUtf8(c.sample));
        // An absent date becomes the invalid QDateTime that stands for none in the table.
        EXPECT_EQ(g.auditDt.value_or(QDateTime()), c.dt) << c.sample;
        EXPECT_EQ(g.serial, QString::fromUtf8(c.serial)) << c.sample;
        EXPECT_EQ(g.modelCode, QString::fromUtf8(c.model)) << c.sample;
    }
}

TEST(AuditSampleGuess, MachineQueryPrefersTheExactSerialAndMatchesTheLastSeven)
{
    TAuditSampleGuess g;
    g.serial = QStringLiteral("0001234567");
    g.modelCode = QStringLiteral("O'K");
    const QString q = AuditSampleVmQuery(g);
    EXPECT_TRUE(q.contains(QStringLiteral("select 1 as dummy")));
    EXPECT_TRUE(q.contains(QStringLiteral("VmModel.eva_code = 'O''K' and protocolSerialNumber = '0001234567' union all")));
    EXPECT_TRUE(q.contains(QStringLiteral("protocolSerialNumber like '%1234567' ) order by dummy")));
    g.modelCode.clear();
    EXPECT_TRUE(AuditSampleVmQuery(g).isEmpty());
    // The model code is set again so that the empty serial alone accounts for the empty query.
    g.modelCode = QStringLiteral("K");
    g.serial.clear();
    EXPECT_TRUE(AuditSampleVmQuery(g).isEmpty());
}
