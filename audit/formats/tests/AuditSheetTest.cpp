/*
 * Pins down how an audit sheet stores cells, limits their number, reports changes, and leaves
 * through the clipboard or as an xlsx workbook. Cells are addressed by column, then row, both from
 * 0, and the four edges are given as left, top, right, bottom. The copy and save tests share
 * smallSheet, whose few cells cover styled text, markup characters, leading zeros and a number.
 * Tests of refused calls also check that the sheet is left as it was.
 */
#include "audit/formats/AuditSheet.h"
#include "audit/formats/AuditSheetExport.h"
#include "core/text/Error.h"
#include "testsupport/ZipMember.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>


using namespace zx;
using zx::test::ZipMember;

namespace {

constexpr auto kT = TAuditEdge::Thin;
constexpr auto kM = TAuditEdge::Medium;
constexpr auto kN = TAuditEdge::None;
constexpr auto kD = TAuditEdge::Default;

// Four cells in a used area of three by three, so the exports also have to deal with five
// positions never written. "00123" must survive as text while "500" may become a number.
TAuditSheet smallSheet()
{
    TAuditSheet s;
    s.setCell(0, 0, QStringLiteral("Номинал"), kM, kN, kM, kM, 36, TAuditAlign::Center).style.bold = true;
    s.setCell(1, 0, QStringLiteral("a<b>&"), kT, kT, kT, kT, 1, TAuditAlign::General);
    s.setCell(0, 1, QStringLiteral("00123"), kD, kD, kD, kD, 1, TAuditAlign::General);
    s.setCell(2, 2, QStringLiteral("500"), kD, kD, kD, kD, 1, TAuditAlign::Left);
    return s;
}

} // namespace

TEST(AuditSheet, SetCellKeepsFontAndNumberFormatAndTracksTheUsedArea)
{
    TAuditSheet s;
    TAuditCell& c = s.setCell(3, 5, QStringLiteral("x"), kM, kT, kN, kD, 36, TAuditAlign::Center);
    c.style.bold = true;
    c.style.fontColor = 22;
    c.style.wholeNumber = true;
    // Writing the same cell again replaces text, edges, fill and alignment; bold, font colour and
    // number format set through the reference earlier have to remain.
    s.setCell(3, 5, QStringLiteral("y"), kT, kT, kT, kT, 1, TAuditAlign::Left);
    const TAuditCell* again = s.cell(3, 5);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->text, QStringLiteral("y"));
    EXPECT_TRUE(again->style.bold);
    EXPECT_EQ(again->style.fontColor, 22);
    EXPECT_TRUE(again->style.wholeNumber);
    EXPECT_EQ(again->style.left, kT);
    EXPECT_EQ(again->style.fill, 1);
    // The used area is the highest index plus one: column 3 and row 5 give 4 columns and 6 rows.
    EXPECT_EQ(s.usedColumns(), 4);
    EXPECT_EQ(s.usedRows(), 6);
    // A position inside the used area that was never written has no cell, so callers must expect
    // null here.
    EXPECT_EQ(s.cell(0, 0), nullptr);
    s.clear();
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(s.usedRows(), 0);
}

TEST(AuditSheet, PaletteIsZeroBased)
{
    // Index 1 is white and index 0 black; counting from 1 would shift every colour in the audits
    // by one place.
    EXPECT_EQ(AuditPaletteRgb(1), 0xFFFFFFu);
    EXPECT_EQ(AuditPaletteRgb(36), 0x99CCFFu);
    EXPECT_EQ(AuditPaletteRgb(4), 0x0000FFu);
    EXPECT_EQ(AuditPaletteRgb(22), 0x0066CCu);
    EXPECT_EQ(AuditPaletteRgb(0), 0x000000u);
    EXPECT_EQ(AuditPaletteRgb(55), 0x333333u);
}

TEST(AuditSheet, CellsOutsideTheSheetAreRefused)
{
    TAuditSheet s;
    EXPECT_THROW(s.cellAt(-1, 0), Error);
    // The maximum is a count, so as an index it is already one too far.
    EXPECT_THROW(s.cellAt(0, TAuditSheet::kMaxRows), Error);
    EXPECT_THROW(s.cellAt(TAuditSheet::kMaxColumns, 0), Error);
    // A refused call must not leave an empty cell behind.
    EXPECT_TRUE(s.isEmpty());
}

TEST(AuditSheet, CellsBeyondTheLimitAreRefusedAndTheRestKept)
{
    TAuditSheet s;
    s.setMaxCells(1000);
    const int columns = 10;
    for (int i = 0; i < 1000; ++i)
        s.cellAt(i % columns, i / columns);
    EXPECT_THROW(s.cellAt(0, 1000 / columns), Error);
    EXPECT_THROW(s.setCell(11, 0, QStringLiteral("x"), kD, kD, kD, kD, 1, TAuditAlign::General), Error);
    EXPECT_NO_THROW(s.cellAt(5, 5)); // one already there
    EXPECT_EQ(s.cellCount(), 1000);
    // Still 10, so the refused write to column 11 did not widen the used area.
    EXPECT_EQ(s.usedColumns(), columns);
}

TEST(AuditSheet, FrameAnErrorKeepsWhatWasWrittenAndEndsTheUpdate)
{
    TAuditSheet s;
    // Written before onChanged is attached, so it does not add to the repaint count.
    s.setCell(9, 9, QStringLiteral("old"), kD, kD, kD, kD, 1, TAuditAlign::General);
    int repaints = 0;
    s.onChanged = [&] { ++repaints; };
    EXPECT_THROW(RenderAuditSheet(s,
                                  [](TAuditSheet& sheet) {
                                      EXPECT_TRUE(sheet.isUpdating());
                                      sheet.setCell(0, 0, QStringLiteral("a"), kD, kD, kD, kD, 1,
                                                    TAuditAlign::General);
                                      throw Error(QStringLiteral("bad"));
                                  }),
                 Error);
    EXPECT_FALSE(s.isUpdating());
    // The write inside the update gives no repaint of its own; the single one comes when the
    // update ends, which has to happen on an error too or the sheet would stay locked in updating.
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(s.text(0, 0), QStringLiteral("a"));
    EXPECT_EQ(s.cell(9, 9), nullptr); // cleared before writing
}

TEST(AuditSheet, CopyOneCellCopiesTheUsedAreaABlockOnlyItself)
{
    const TAuditSheet s = smallSheet();
    // A range is left, top, right, bottom. A selection of a single cell, even an edge one, widens
    // to the used area, while a block of two cells stays as it is.
    EXPECT_EQ(AuditCopyRange(s, {1, 1, 1, 1}), (TAuditSheetRange{0, 0, 2, 2}));
    EXPECT_EQ(AuditCopyRange(s, {0, 0, 1, 0}), (TAuditSheetRange{0, 0, 1, 0}));
    // Tabs part the columns and CR LF the rows, with none after the last row. Cells never written
    // give empty fields, which keeps "500" in the third column.
    EXPECT_EQ(AuditSheetRangeToText(s, AuditCopyRange(s, {2, 2, 2, 2})),
              QStringLiteral("Номинал\ta<b>&\t\r\n00123\t\t\r\n\t\t500"));
    EXPECT_EQ(AuditSheetRangeToText(s, {0, 0, 1, 0}), QStringLiteral("Номинал\ta<b>&"));
    EXPECT_EQ(AuditSheetRangeToText(TAuditSheet(), AuditCopyRange(TAuditSheet(), {0, 0, 0, 0})), QString());
}

TEST(AuditSheet, CopyHtmlCarriesStylesAndEscapesText)
{
    const QString html = AuditSheetRangeToHtml(smallSheet(), {0, 0, 2, 2});
    EXPECT_EQ(html.count(QStringLiteral("<tr>")), 3);
    // Three rows of three: positions without a cell need a td as well, or later cells would slide
    // to the left.
    EXPECT_EQ(html.count(QStringLiteral("<td nowrap")), 9); // rows stay one line high, as in the sheet
    // Medium edges turn into 2px lines and an edge of None into "none", in the order left, top,
    // right, bottom.
    EXPECT_TRUE(html.contains(QStringLiteral("background:#99CCFF;border-left:2px solid #000000;border-top:none;"
                                             "border-right:2px solid #000000;border-bottom:2px solid #000000;"
                                             "text-align:center;font-weight:bold;\">Номинал<")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral(">a&lt;b&gt;&amp;</td>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("text-align:left;\">500<"))) << html.toStdString();
}

TEST(AuditSheet, SaveNumbersOnlyWhereNothingOfTheTextIsLost)
{
    const struct {
        const char* text;
        bool number;
    } cases[] = {{"0", true},        {"500", true},   {"-12", true},       {"123456789012345", true},
                 {"1234567890123456", false}, {"00123", false}, {"-0", false}, {"1.5", false},
                 {"", false},        {"-", false},    {"1 000", false},    {"+5", false}};
    for (const auto& c : cases)
        EXPECT_EQ(AuditTextIsNumber(QString::fromUtf8(c.text)), c.number) << c.text;
    // The old extension is replaced, one that already fits keeps its case, and a name without any
    // gets it added.
    EXPECT_EQ(AuditXlsxFileName(QStringLiteral("/t/a.xls")), QStringLiteral("/t/a.xlsx"));
    EXPECT_EQ(AuditXlsxFileName(QStringLiteral("/t/a.XLSX")), QStringLiteral("/t/a.XLSX"));
    EXPECT_EQ(AuditXlsxFileName(QStringLiteral("/t/audit")), QStringLiteral("/t/audit.xlsx"));
}

TEST(AuditSheet, SaveWorkbookHoldsTextsNumbersFillsAndOneFormatPerStyle)
{
    TAuditSheet s = smallSheet();
    s.setCell(1, 1, QStringLiteral("7"), kM, kN, kM, kM, 36, TAuditAlign::Center).style.bold = true; // as (0,0)
    s.setColumnWidth(0, 30);
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("a.xlsx"));
    SaveAuditSheetXlsx(s, file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray zip = f.readAll();
    const QString sheet = QString::fromUtf8(ZipMember(zip, QStringLiteral("xl/worksheets/sheet1.xml")));
    const QString styles = QString::fromUtf8(ZipMember(zip, QStringLiteral("xl/styles.xml")));
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_TRUE(sheet.contains(QStringLiteral("<c r=\"A1\""))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("Номинал")));          // inline strings
    EXPECT_TRUE(sheet.contains(QStringLiteral("a&lt;b&gt;&amp;")));
    EXPECT_TRUE(sheet.contains(QStringLiteral(">00123<")));          // kept as a text
    // Column 2, row 2 from 0 is C3 in the workbook. A v element without quotes around the value
    // marks a real number.
    EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"C3\"[^>]*><v>500</v>"))));
    EXPECT_TRUE(sheet.contains(QStringLiteral("width=\"30.")));
    // Finds the style number a cell refers to, or an empty text when the cell is not in the sheet.
    const auto styleOf = [&](const char* ref) {
        const auto m = QRegularExpression(QStringLiteral("<c r=\"%1\" s=\"(\\d+)\"").arg(QLatin1String(ref)))
                           .match(sheet);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    // A1 and B2 were given equal styles and must share one format; B1 differs in edges and fill,
    // so it needs another.
    EXPECT_EQ(styleOf("A1"), styleOf("B2"));
    EXPECT_NE(styleOf("A1"), styleOf("B1"));
    EXPECT_TRUE(styles.contains(QStringLiteral("FF99CCFF"))) << styles.toStdString();
    EXPECT_TRUE(styles.contains(QStringLiteral("style=\"medium\"")));
    EXPECT_TRUE(styles.contains(QStringLiteral("style=\"thin\"")));
}

TEST(AuditSheet, SaveAnUnwritableFileIsAnError)
{
    TAuditSheet s = smallSheet();
    // The folder does not exist, so the file cannot be created, and the caller has to learn of it
    // by an exception.
    EXPECT_THROW(SaveAuditSheetXlsx(s, QStringLiteral("/nonexistent-folder/x/a.xlsx")), Error);
}
