// The audit page's sheet as the user meets it without a server: how cells
// and their edges are painted, what a copy puts on the clipboard, which keys
// copy, where the sheet is saved and what an error leaves on the page.

#include "audit/AuditSheetView.h"
#include "audit/frVMAudit.h"
#include "core/text/Error.h"
#include "testsupport/ZipMember.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zx;
using zx::test::ZipMember;

namespace {

// A dictionary of the few elements the reports below name.
const TDTSProtocol& auditViewDictionary()
{
    static const TDTSProtocol protocol = [] {
        TDTSProtocol p;
        p.loadFromText(TDTSProtocol::toText({{QStringLiteral("ID101"), QStringLiteral("Serial number"),
                                              QStringLiteral("Серийный номер"), {}, {}, {}, 0, 20},
                                             {QStringLiteral("ID102"), QStringLiteral("Model"),
                                              QStringLiteral("Модель"), {}, {}, {}, 0, 20}}));
        return p;
    }();
    return protocol;
}

TEvaDtsAudit auditViewReport(const char* text)
{
    TEvaDtsAudit a;
    a.auditFile = QByteArray(text);
    a.point = QStringLiteral("Точка 72");
    a.auditReason = QStringLiteral("По расписанию");
    a.auditDt = QDateTime(QDate(2026, 9, 1), QTime(6, 30));
    return a;
}

const char* const kAuditViewBare = "ID1*SN-0033*FBOX*1.08\r\nCA2*288000*48*2880*48\r\nVA1*288000*48*2880*48\r\n";

struct AuditViewFrame {
    AuditViewFrame()
    {
        frame.dictionary = [] () -> const TDTSProtocol& { return auditViewDictionary(); };
        frame.resize(900, 600);
    }
    TfrVMAudit frame;
};

QColor pixel(QWidget& w, QPoint at)
{
    return w.grab().toImage().pixelColor(at);
}

} // namespace

TEST(AuditSheetEdges, ASharedEdgeTakesTheHeavierStyleAndNoneHidesOnlyTheGridLine)
{
    using E = TAuditEdge;
    const struct {
        E a, b, shared;
    } cases[] = {
        {E::Default, E::Default, E::Default}, {E::Default, E::None, E::None},   {E::None, E::Default, E::None},
        {E::None, E::Thin, E::Thin},          {E::Thin, E::None, E::Thin},      {E::Thin, E::Medium, E::Medium},
        {E::Medium, E::Default, E::Medium},   {E::Default, E::Thin, E::Thin},   {E::None, E::None, E::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AuditSharedEdge(c.a, c.b), c.shared) << int(c.a) << " " << int(c.b);
}

TEST(AuditSheetEdges, GeneralAlignsNumbersRightAndTextLeft)
{
    const struct {
        const char* text;
        TAuditAlign align;
        Qt::Alignment horizontal;
    } cases[] = {
        {"288000", TAuditAlign::General, Qt::AlignRight}, {"12.5", TAuditAlign::General, Qt::AlignRight},
        {"SN-0033", TAuditAlign::General, Qt::AlignLeft}, {" 12", TAuditAlign::General, Qt::AlignLeft},
        {"", TAuditAlign::General, Qt::AlignLeft},         {"288000", TAuditAlign::Left, Qt::AlignLeft},
        {"Цена", TAuditAlign::Center, Qt::AlignHCenter},
    };
    for (const auto& c : cases) {
        TAuditCell cell{QString::fromUtf8(c.text), {}};
        cell.style.align = c.align;
        EXPECT_EQ(AuditCellAlignment(cell) & Qt::AlignHorizontal_Mask, c.horizontal) << c.text;
    }
}

TEST(AuditSheetViewPaint, FillsEdgesAndHiddenGridLinesAreDrawnAsWritten)
{
    TAuditSheet sheet;
    // (0,0) pale blue with a medium right edge; (0,1) white with its right
    // edge set to no line; (0,2) left at the sheet's defaults.
    sheet.setCell(0, 0, QString(), TAuditEdge::Default, TAuditEdge::Default, TAuditEdge::Medium, TAuditEdge::Default,
                  36, TAuditAlign::General);
    sheet.setCell(0, 1, QString(), TAuditEdge::Default, TAuditEdge::Default, TAuditEdge::None, TAuditEdge::Default, 1,
                  TAuditAlign::General);
    sheet.setCell(1, 2, QStringLiteral("x"), TAuditEdge::Default, TAuditEdge::Default, TAuditEdge::Default,
                  TAuditEdge::Default, -1, TAuditAlign::General);
    TAuditSheetView view(&sheet);
    view.resize(400, 200);
    view.reload();
    EXPECT_FALSE(view.horizontalHeader()->isVisible());
    EXPECT_FALSE(view.verticalHeader()->isVisible());
    ASSERT_EQ(view.model()->rowCount(), 3);
    ASSERT_EQ(view.model()->columnCount(), 2);

    const QRect blue = view.visualRect(view.model()->index(0, 0));
    const QRect noLine = view.visualRect(view.model()->index(1, 0));
    const QRect plain = view.visualRect(view.model()->index(2, 0));
    const QPoint offset = view.viewport()->pos();
    auto at = [&](int x, int y) { return pixel(view, offset + QPoint(x, y)); };
    EXPECT_EQ(at(blue.center().x(), blue.center().y()), QColor(0x99, 0xCC, 0xFF));
    // Two pixels of black on the medium edge.
    EXPECT_EQ(at(blue.right(), blue.center().y()), QColor(Qt::black));
    EXPECT_EQ(at(blue.right() - 1, blue.center().y()), QColor(Qt::black));
    // "No line" hides the grid line; the default keeps it, in grey.
    EXPECT_EQ(at(noLine.right(), noLine.center().y()), QColor(Qt::white));
    const QColor grid = at(plain.right(), plain.center().y());
    EXPECT_NE(grid, QColor(Qt::white));
    EXPECT_NE(grid, QColor(Qt::black));
}

TEST(AuditSheetViewPaint, TheRenderersWidthsAndTitleFontReachTheView)
{
    AuditViewFrame f;
    f.frame.showEvaDtsAudit(auditViewReport(kAuditViewBare));
    const TAuditSheet& sheet = f.frame.sheet();
    ASSERT_FALSE(sheet.isEmpty());
    TAuditSheetView* view = f.frame.cxSpreadSheet;
    EXPECT_EQ(view->model()->rowCount(), sheet.usedRows());
    EXPECT_EQ(view->model()->columnCount(), sheet.usedColumns());
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QStringLiteral("FBOX"));
    // The title's size 12 gives its row more room than the others.
    EXPECT_GT(view->rowHeight(0), view->rowHeight(1));
    for (int c = 0; c < sheet.usedColumns(); ++c)
        if (sheet.columnWidth(c) > 0 && sheet.columnWidth(c + 1) > 0 && sheet.columnWidth(c) > sheet.columnWidth(c + 1))
            EXPECT_GT(view->columnWidth(c), view->columnWidth(c + 1)) << c;
}

// The horizontal room the view gives a cell's text: its own column, and for
// text aligned left the empty cells it runs on over, as the delegate draws it.
int auditViewTextRoom(const TAuditSheetView& view, const TAuditSheet& sheet, int col, int row)
{
    const TAuditCell* cell = sheet.cell(col, row);
    int room = view.columnWidth(col);
    if (AuditCellAlignment(*cell) & Qt::AlignLeft) {
        for (int c = col + 1; c < sheet.usedColumns(); ++c) {
            const TAuditCell* next = sheet.cell(c, row);
            if (next && !next->text.isEmpty())
                return room;
            room += view.columnWidth(c);
        }
        return 1 << 20; // the row's last text runs on without end
    }
    return room;
}

TEST(AuditSheetViewFit, EveryTextOfAnEvaDtsSheetFitsTheRoomItIsDrawnIn)
{
    AuditViewFrame f;
    // A machine code of eight digits, long captions of the tables, a price
    // list and product statistics with headers wider than their values.
    f.frame.showEvaDtsAudit(auditViewReport("DXS*XYZ1234567*VA*V0/6*1\r\nST*001*0001\r\nID1*90517939*FBOX*1.08\r\n"
                                            "CA2*288000*48*2880*48\r\nCA3*229605*0*229605*0\r\n"
                                            "LA1*0*10*5000\r\nLA1*0*11*12000\r\n"
                                            "PA1*10*5000*Очень длинное наименование продукта\r\nPA2*41*205000*3*15000\r\n"
                                            "PA1*11*12000\r\nPA2*7*84000*1*12000\r\nG85*ABCD\r\nSE*12*0001\r\n"));
    const TAuditSheet& sheet = f.frame.sheet();
    TAuditSheetView* view = f.frame.cxSpreadSheet;
    view->show();
    ASSERT_EQ(sheet.text(2, 1), QStringLiteral("90517939"));
    int checked = 0;
    for (int r = 0; r < sheet.usedRows(); ++r)
        for (int c = 0; c < sheet.usedColumns(); ++c) {
            const TAuditCell* cell = sheet.cell(c, r);
            if (!cell || cell->text.isEmpty())
                continue;
            QFont font = view->font();
            if (cell->style.fontSize > 0)
                font.setPointSize(cell->style.fontSize);
            font.setBold(cell->style.bold);
            font.setUnderline(cell->style.underline);
            // The delegate keeps three pixels clear on either side.
            const int needed = QFontMetrics(font).horizontalAdvance(cell->text) + 6;
            EXPECT_GE(auditViewTextRoom(*view, sheet, c, r), needed)
                << "column " << c << " row " << r << ": " << cell->text.toStdString();
            ++checked;
        }
    EXPECT_GT(checked, 40);
}

TEST(AuditPageCopy, OneCellCopiesTheUsedAreaABlockOnlyItselfAsTextAndHtml)
{
    AuditViewFrame f;
    f.frame.showEvaDtsAudit(auditViewReport(kAuditViewBare));
    const TAuditSheet& sheet = f.frame.sheet();
    QClipboard* clipboard = QGuiApplication::clipboard();

    f.frame.cxSpreadSheet->selectRange({2, 3, 2, 3});
    f.frame.mnCopyTableClick();
    const QString all = clipboard->mimeData()->text();
    EXPECT_EQ(all, AuditSheetRangeToText(sheet, {0, 0, sheet.usedColumns() - 1, sheet.usedRows() - 1}));
    EXPECT_EQ(all.count(QStringLiteral("\r\n")), sheet.usedRows() - 1);
    EXPECT_TRUE(all.startsWith(QStringLiteral("FBOX\t")));
    EXPECT_TRUE(clipboard->mimeData()->hasHtml());
    EXPECT_TRUE(clipboard->mimeData()->html().contains(QStringLiteral("FBOX")));

    // The labels and values of the header rows 1 and 2, columns 0 to 2.
    f.frame.cxSpreadSheet->selectRange({0, 1, 2, 2});
    f.frame.mnCopyTableClick();
    const QString block = clipboard->mimeData()->text();
    const QStringList rows = block.split(QStringLiteral("\r\n"));
    ASSERT_EQ(rows.size(), 2) << block.toStdString();
    EXPECT_EQ(rows[0].split(QLatin1Char('\t')), (QStringList{sheet.text(0, 1), QString(), sheet.text(2, 1)}));
    EXPECT_EQ(rows[1].split(QLatin1Char('\t')), (QStringList{sheet.text(0, 2), QString(), sheet.text(2, 2)}));
}

TEST(AuditPageCopy, AHugeSheetIsRefusedWithTheRowCountAndTheClipboardKept)
{
    // Element lines of one field each give a row apiece under "ПРОЧИЕ ПАРАМЕТРЫ".
    QByteArray report("ID1*SN-0033*FBOX*1.08\r\n");
    const int lines = kAuditMaxCopyRows + 10;
    report.reserve(report.size() + lines * 12);
    for (int i = 0; i < lines; ++i)
        report.append("MA5*").append(QByteArray::number(i)).append("\r\n");
    AuditViewFrame f;
    TEvaDtsAudit audit = auditViewReport("");
    audit.auditFile = report;
    f.frame.showEvaDtsAudit(audit);
    const TAuditSheet& sheet = f.frame.sheet();
    ASSERT_GT(sheet.usedRows(), kAuditMaxCopyRows);
    QClipboard* clipboard = QGuiApplication::clipboard();

    // The whole sheet, from one cell selected, and a block just too tall.
    const TAuditSheetRange selections[] = {{0, 0, 0, 0}, {0, 0, 4, kAuditMaxCopyRows}};
    for (const TAuditSheetRange& selection : selections) {
        clipboard->setText(QStringLiteral("kept"));
        f.frame.cxSpreadSheet->selectRange(selection);
        const int rows = AuditCopyRange(sheet, selection).bottom - AuditCopyRange(sheet, selection).top + 1;
        QString raised;
        try {
            f.frame.mnCopyTableClick();
        } catch (const Error& e) {
            raised = e.message();
        }
        EXPECT_EQ(raised, QStringLiteral("Слишком много строк для копирования в буфер обмена: %1. "
                                         "Сохраните аудит в файл.")
                              .arg(rows));
        EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
    }

    // A block of the most rows allowed is copied.
    f.frame.cxSpreadSheet->selectRange({0, 1, 4, kAuditMaxCopyRows});
    f.frame.mnCopyTableClick();
    EXPECT_EQ(clipboard->mimeData()->text().count(QStringLiteral("\r\n")), kAuditMaxCopyRows - 1);
}

TEST(AuditPageCopy, OnlyCtrlCAndCtrlInsertWithoutOtherModifiersCopy)
{
    AuditViewFrame f;
    f.frame.showEvaDtsAudit(auditViewReport(kAuditViewBare));
    f.frame.show();
    TAuditSheetView* view = f.frame.cxSpreadSheet;
    view->selectRange({0, 0, 0, 0});
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool copies;
    } cases[] = {
        {Qt::Key_C, Qt::ControlModifier, true},
        {Qt::Key_Insert, Qt::ControlModifier, true},
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, false},
        {Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::Key_C, Qt::NoModifier, false},
        {Qt::Key_Insert, Qt::ShiftModifier, false},
    };
    for (const auto& c : cases) {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(view, c.key, c.mods);
        const QString now = QGuiApplication::clipboard()->text();
        EXPECT_EQ(now != QStringLiteral("before"), c.copies) << int(c.key) << " " << int(c.mods);
        if (c.copies)
            EXPECT_TRUE(now.startsWith(QStringLiteral("FBOX\t"))) << "the whole used area";
    }
}

TEST(AuditPageSave, AnXlsNameIsSavedAsAWorkbookWithTheTextsAndFills)
{
    AuditViewFrame f;
    f.frame.showEvaDtsAudit(auditViewReport(kAuditViewBare));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {{"audit.xls", "audit.xlsx"}, {"audit2", "audit2.xlsx"}, {"audit3.XLSX", "audit3.XLSX"}};
    for (const auto& c : cases) {
        const QString typed = dir.filePath(QString::fromUtf8(c.typed));
        f.frame.askFileName = [&] { return typed; };
        f.frame.mnSaveTableClick();
        QFile file(dir.filePath(QString::fromUtf8(c.written)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.typed;
        const QByteArray zip = file.readAll();
        const QString strings = QString::fromUtf8(ZipMember(zip, QStringLiteral("xl/sharedStrings.xml")))
                                + QString::fromUtf8(ZipMember(zip, QStringLiteral("xl/worksheets/sheet1.xml")));
        EXPECT_TRUE(strings.contains(QStringLiteral("FBOX"))) << c.typed;
        EXPECT_TRUE(strings.contains(QStringLiteral("ФИНАНСОВЫЙ АУДИТ"))) << c.typed;
        EXPECT_TRUE(QString::fromUtf8(ZipMember(zip, QStringLiteral("xl/styles.xml"))).contains(QStringLiteral("FF99CCFF")));
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("audit.xls"))));
    // Cancelled: nothing written, nothing raised.
    f.frame.askFileName = [] { return QString(); };
    EXPECT_NO_THROW(f.frame.mnSaveTableClick());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

TEST(AuditPageErrors, AMissingDictionaryLeavesTheSheetAndAWritingErrorKeepsWhatWasWritten)
{
    AuditViewFrame f;
    f.frame.showEvaDtsAudit(auditViewReport(kAuditViewBare));
    const QString before = AuditSheetRangeToText(f.frame.sheet(), {0, 0, 5, 40});

    TDTSProtocolLoader missing([] { return QStringLiteral("/nonexistent/dtsprotocol"); });
    f.frame.dictionary = [&]() -> const TDTSProtocol& { return missing.get(); };
    QString raised;
    try {
        f.frame.showEvaDtsAudit(auditViewReport("ID1*SN-0031*KIKKO\r\n"));
    } catch (const Error& e) {
        raised = e.message();
    }
    EXPECT_FALSE(raised.isEmpty());
    EXPECT_TRUE(raised.contains(QStringLiteral("dtsprotocol"))) << raised.toStdString();
    EXPECT_EQ(AuditSheetRangeToText(f.frame.sheet(), {0, 0, 5, 40}), before) << "sheet unchanged";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the hourglass is gone";

    // A coin type that is no number stops the sheet below the tables written.
    f.frame.dictionary = [] () -> const TDTSProtocol& { return auditViewDictionary(); };
    EXPECT_THROW(f.frame.showEvaDtsAudit(auditViewReport("ID1*SN-0037*972\r\nCA15*4500**14*22*7.5*3\r\n")), Error);
    EXPECT_EQ(f.frame.sheet().text(0, 0), QStringLiteral("972"));
    EXPECT_EQ(f.frame.cxSpreadSheet->model()->index(0, 0).data().toString(), QStringLiteral("972"))
        << "the view shows what was written";
    EXPECT_FALSE(f.frame.sheet().isUpdating());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(AuditPagePrepare, TheToolBarGoesOntoThePageAboveTheSheet)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* frame = new TfrVMAudit(&page);
    layout->addWidget(frame);
    frame->prepare();
    EXPECT_EQ(frame->toolBar->parentWidget(), &page);
    EXPECT_EQ(layout->indexOf(frame->toolBar), 0);
    EXPECT_EQ(layout->indexOf(frame), 1);
    EXPECT_EQ(frame->mnCopyTable->text(), QStringLiteral("Копировать таблицу"));
    EXPECT_EQ(frame->mnCopyTable->toolTip(), frame->mnCopyTable->text());
    EXPECT_EQ(frame->mnSaveTable->text(), QStringLiteral("Сохранить таблицу..."));
    EXPECT_EQ(frame->mnSaveTable->toolTip(), frame->mnSaveTable->text());
    // Copying an empty sheet leaves the clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    frame->mnCopyTableClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}
