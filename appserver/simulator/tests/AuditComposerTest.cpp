// The full EVA-DTS reports the simulated machines write: their framing
// (counted lines, check value), the segments a controller leaves out and the
// counters that only grow from one audit to the next.

#include "appserver/simulator/audits/AuditComposer.h"

#include <QRegularExpression>
#include <QStringList>

#include "core/text/CodePage.h"

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Builds the same machine's report for a given audit number: the identity, the clock and the event
// are fixed, so two calls with different numbers differ only by what the number changes in the
// demo data. The growth test relies on this, and other tests change their own copy.
TEvaDtsMachineReport composerReport(int auditNo)
{
    TEvaDtsMachineReport r = DemoEvaDtsMachineReport(
        7, auditNo, {QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("S11")}, {1, 2, 10});
    r.serialNumber = QStringLiteral("SN-0007");
    r.modelCode = QStringLiteral("KIKKO");
    r.softwareVersion = QStringLiteral("3.21");
    r.at = QDateTime(QDate(2026, 3, 5), QTime(14, 7));
    r.events = {{QStringLiteral("EGE"), r.at.addSecs(-3600), true}};
    return r;
}

// Splits on CR LF. A report that ends with CR LF leaves one empty string after the split, which
// takeLast both checks and removes; without the removal each list would carry a false last line.
QStringList composerLines(const QString& text)
{
    QStringList lines = text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.takeLast(), QString()) << "CR LF after the last line";
    return lines;
}

// Names of the segments in order of first appearance. Repeated lines such as LA1 collapse into one
// entry, so counts of lines need a check of their own.
QStringList composerSegments(const QStringList& lines)
{
    QStringList out;
    for (const QString& l : lines) {
        const QString s = l.section(QLatin1Char('*'), 0, 0);
        if (!out.contains(s))
            out << s;
    }
    return out;
}

// Field n of the first line of the segment, as a number.
qint64 composerField(const QStringList& lines, const QString& prefix, int n)
{
    // The star after the prefix keeps CA1 from matching CA10 or CA11. Index 0 of the split is the
    // segment's name, so n counts data fields from 1: field 2 of "VA1*500*12" is 12. A field that
    // is absent or not a number reads as 0.
    for (const QString& l : lines)
        if (l.startsWith(prefix + QLatin1Char('*')))
            return l.split(QLatin1Char('*')).value(n).toLongLong();
    // The failure is not fatal: the test goes on with -1 and can report its other mismatches.
    ADD_FAILURE() << prefix.toStdString();
    return -1;
}

// The index of the first line of the segment.
qsizetype composerIndex(const QStringList& lines, const QString& segment)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(segment + QLatin1Char('*')))
            return i;
    return -1;
}

} // namespace

TEST(EvaDtsMachineReport, AFullReportCarriesEverySegmentCountedAndChecked)
{
    const QStringList lines = composerLines(ComposeEvaDtsMachineReport(composerReport(3)));
    EXPECT_EQ(composerSegments(lines),
              (QStringList{"DXS", "ST",  "ID1", "ID4", "CA1", "CA2", "CA3", "CA4", "CA7", "CA8", "CA9",
                           "CA10", "CA11", "CA14", "CA15", "CA17", "DA1", "DA2", "DA3", "DA4", "VA1", "VA2",
                           "VA3", "LA1", "PA1", "PA2", "PA3", "PA4", "PA7", "EA1", "EA2", "EA3", "MA5", "G85",
                           "SE", "DXE"}));
    // One LA1 line per product and list, one CA11 per coin, CA14 per bill.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^LA1\\*"))).size(), 9);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^CA11\\*"))).size(), 4);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^CA14\\*"))).size(), 3);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^CA17\\*"))).size(), 4);

    // SE counts ST to SE; G85 checks the lines from ST up to itself.
    const qsizetype st = composerIndex(lines, QStringLiteral("ST"));
    const qsizetype se = composerIndex(lines, QStringLiteral("SE"));
    // Both ends are counted, hence the + 1: ST at index 1 and SE at index 5 make 5 lines.
    EXPECT_EQ(composerField(lines, QStringLiteral("SE"), 1), se - st + 1);
    const qsizetype g85 = composerIndex(lines, QStringLiteral("G85"));
    // The check value covers bytes, not characters, so each line is encoded to CP1251 again and
    // gets back the CR LF that composerLines took off. DXS lies before ST and stays out.
    QByteArray checked;
    for (qsizetype i = st; i < g85; ++i)
        checked += toCp1251(lines[i]) + "\r\n";
    EXPECT_EQ(lines[g85], QStringLiteral("G85*") + EvaDtsCrc16(checked));

    // The paid vends are the products' sums, the cash ones without cashless.
    qint64 vends = 0;
    for (const QString& l : lines.filter(QRegularExpression(QStringLiteral("^PA2\\*"))))
        vends += l.split(QLatin1Char('*'))[1].toLongLong();
    EXPECT_EQ(composerField(lines, QStringLiteral("VA1"), 2), vends);
    EXPECT_EQ(composerField(lines, QStringLiteral("CA2"), 2) + composerField(lines, QStringLiteral("DA2"), 2), vends);
}

TEST(EvaDtsMachineReport, CheckValueOfKnownBytes)
{
    // CRC-16 with the reflected polynomial 0x8005 from 0: "123456789" -> BB3D.
    EXPECT_EQ(EvaDtsCrc16(QByteArrayLiteral("123456789")), QStringLiteral("BB3D"));
    // With no bytes the register keeps its start value 0, still written as four digits.
    EXPECT_EQ(EvaDtsCrc16(QByteArray()), QStringLiteral("0000"));
}

// The comparison is strict, so a counter that stands still fails too. For segments with several
// lines, LA1 and PA2 among them, composerField reads the first line only.
TEST(EvaDtsMachineReport, CountersOnlyGrowFromOneAuditToTheNext)
{
    const QStringList before = composerLines(ComposeEvaDtsMachineReport(composerReport(3)));
    const QStringList after = composerLines(ComposeEvaDtsMachineReport(composerReport(4)));
    const struct {
        const char* segment;
        int field;
    } totals[] = {{"VA1", 1}, {"VA1", 2}, {"CA2", 1}, {"CA3", 5}, {"CA3", 8}, {"LA1", 5}, {"PA2", 1}};
    for (const auto& t : totals)
        EXPECT_GT(composerField(after, QString::fromLatin1(t.segment), t.field),
                  composerField(before, QString::fromLatin1(t.segment), t.field))
            << t.segment << t.field;
}

// Each variant starts from a fresh report, so one switch can't affect the next check.
TEST(EvaDtsMachineReport, BareLowerCaseAndFractionalReportsAsControllersWriteThem)
{
    TEvaDtsMachineReport bare = composerReport(2);
    bare.bare = true;
    EXPECT_EQ(composerSegments(composerLines(ComposeEvaDtsMachineReport(bare))),
              (QStringList{"DXS", "ST", "ID1", "CA2", "VA1", "SE", "DXE"}));

    TEvaDtsMachineReport lower = composerReport(2);
    lower.lowerCaseSegments = true;
    const QStringList lines = composerLines(ComposeEvaDtsMachineReport(lower));
    for (const QString& l : lines) {
        const QString segment = l.section(QLatin1Char('*'), 0, 0);
        EXPECT_EQ(segment, segment.toLower()) << l.toStdString();
    }
    // Only the names: the values keep their case.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^id1\\*SN-0007\\*KIKKO\\*"))).size(), 1);

    TEvaDtsMachineReport fraction = composerReport(2);
    // The CA17 lines come from the tubes, so clearing them must leave none. The counts are
    // strings, which lets 7.5 reach CA15 unrounded.
    fraction.tubes.clear();
    fraction.tubeTypeCounts = {QStringLiteral("14"), QStringLiteral("7.5")};
    const QStringList f = composerLines(ComposeEvaDtsMachineReport(fraction));
    EXPECT_TRUE(f.contains(QStringLiteral("CA15*0**14*7.5"))) << f.filter(QStringLiteral("CA15")).join(' ').toStdString();
    EXPECT_TRUE(f.filter(QRegularExpression(QStringLiteral("^CA17\\*"))).isEmpty());
}

// A star inside a value would shift the fields after it, and a line break would split the segment.
// The composer drops these characters: "SN*7" with CR LF comes out as SN7, and the PA1 line keeps
// its 7 separators despite the star in the name.
TEST(EvaDtsMachineReport, SeparatorsNeverReachTheFields)
{
    TEvaDtsMachineReport r = composerReport(1);
    r.serialNumber = QStringLiteral("SN*7\r\n");
    r.products[0].name = QStringLiteral("Кофе*с\nмолоком");
    const QStringList lines = composerLines(ComposeEvaDtsMachineReport(r));
    EXPECT_TRUE(lines.filter(QStringLiteral("SN7")).size() > 0);
    for (const QString& l : lines.filter(QRegularExpression(QStringLiteral("^PA1\\*D1\\*"))))
        EXPECT_EQ(l.count(QLatin1Char('*')), 7) << l.toStdString();
}
