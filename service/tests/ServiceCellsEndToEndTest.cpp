// Snack cells and ingredient containers on the service card over zx-server:
// the card fits the machine's kind, loads every cell to capacity with expiry
// dates, splits a loading by batches that the posting keeps apart, names the
// recipe columns after the containers, refuses a container outside 1-17,
// finds the posting prices again for another price type, and keeps the
// previous visit's units when it carries the containers over. The visits
// are dated some 210 days ahead (W, a Wednesday), clear of the demo's.
//   9791: snack machine (Food Box); draft visits 97911 at W (cells 11 Чипсы,
//         kept 180 days, and 12 Вафли, not kept; nothing loaded), 97912 at
//         W+1 (cell 11 loaded 5 in two batches), 97913 at W+2 (cell 12 takes
//         2 Вафли into stock at the wholesale 25; retail is 30).
//   9792: drink machine (Kikko Max); draft visit 97921 at W, container 1
//         "Кофе в зёрнах", container 2 without a type.
//   9793: the parcel locker that numbers its cells itself; visit 97931.
//   9794: combination machine; visit 97941.
//   9795: drink machine (Talento); a posted visit at W-7 loaded coffee by
//         the kilo into container 1.
// Settings: expiry dates filled automatically, moved by 3 days.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/frTable.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "mainwindow/fmMain.h"
#include "service/DocVMServiceInterfaces.h"
#include "service/ServiceCardSetup.h"
#include "service/fmSnackKeepingTime.h"
#include "service/tests/ServiceSuite.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QDate>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

ZX_SUITE_LABELS(ServiceCellsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Starts 210 days from today and steps forward to the next Wednesday (Qt counts Monday as 1, so
// 3), which puts the result 210 to 216 days ahead. The fixture and the expectations both derive
// their dates from this function, so they move together with the day of the run.
QDate CellsE2EWednesday()
{
    QDate d = QDate::currentDate().addDays(210);
    while (d.dayOfWeek() != 3)
        d = d.addDays(1);
    return d;
}

// Returns an SQL literal with its quotes included, so it is spliced into a statement as it is:
// shift -7 gives the Wednesday a week before W, in the form 'yyyy-MM-dd 10:00'.
QString CellsE2EDay(int shift, const char* time = "10:00")
{
    return QStringLiteral("'") + CellsE2EWednesday().addDays(shift).toString(QStringLiteral("yyyy-MM-dd"))
           + QLatin1Char(' ') + QLatin1String(time) + QStringLiteral("'");
}

// The same moment as CellsE2EDay with its default time, as a value for a card field instead of SQL
// text. The two hours have to stay equal if a test compares a typed date with a stored one.
QDateTime CellsE2EAt(int shift)
{
    return QDateTime(CellsE2EWednesday().addDays(shift), QTime(10, 0));
}

// The stored form of a batch's expiry date.
QString CellsE2EBatchDate(const QDate& d)
{
    // Day, month and year without separators: 1 January 2032 becomes 01012032, the form visit
    // 97912 has in its batch text.
    return d.toString(QStringLiteral("ddMMyyyy"));
}

// Builds the statements in dependency order: settings, machines with their placing, visits, then
// the lines and register rows that name those visits. Keep a new line after its visit.
QStringList CellsE2EFixture()
{
    // The register identifies a document by table and id together. The table's id is looked up by
    // name, so the fixture holds no number for it.
    const QString docTable = QStringLiteral("(select id from tbTable where upper(name) = 'TBDOCVMSERVICE')");
    QStringList s;
    s << QStringLiteral("update tbConst set constValue = '1' where constType = 1021");
    s << QStringLiteral("update tbConst set constValue = '3' where constType = 1022");
    // Each machine gets an actual placing at W-300. That is about three months before today and
    // well before the earliest visit, at W-7, so a machine has its point on each visit date.
    const auto machine = [&](int vm, int model) {
        s << QStringLiteral("insert into tbVM (id, name, point_id, firm_id, vmProtocol_id, vmModel_id, "
                            "maintenance_time) values (%1, 'ТА-%1 ячейки', 73, 1, 3, %2, 20)")
                 .arg(vm)
                 .arg(model);
        s << QStringLiteral("insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location) values "
                            "(1, 'УС-%1', %2, %1, 73, 'Зал %1')")
                 .arg(vm)
                 .arg(CellsE2EDay(-300));
    };
    machine(9791, 6);
    machine(9792, 5);
    machine(9793, 9);
    machine(9794, 8);
    machine(9795, 10);
    // isActual 0 makes a draft and 1 a posted visit. The visits start with posting price type 2,
    // which is what lets the price test switch to type 1 and see a difference.
    const auto visit = [&](int id, int vm, int shift, int isActual) {
        s << QStringLiteral("insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, "
                            "new_currency_id, new_currencyRate, posting_priceType_id, token_price) values (%1, %2, 1, "
                            "'ОБ-%1', %3, %4, 2, 1, 1, 2, 20)")
                 .arg(id)
                 .arg(vm)
                 .arg(CellsE2EDay(shift))
                 .arg(isActual);
    };
    // The optional arguments carry extra column names and their values. Both lists need the same
    // count and order, and the leading comma is added only when a list is given. The cell shown to
    // the user differs from the real one on purpose: cell 11 gets user_cell 111.
    const auto snack = [&](int doc, int cell, int product, int volume, const QString& more = QString(),
                           const QString& values = QString()) {
        s << QStringLiteral("insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, user_cell, "
                            "new_nomenclature_id, snack_volume%5) values (%1, %2, 1, %2 + 100, %3, %4%6)")
                 .arg(doc)
                 .arg(cell)
                 .arg(product)
                 .arg(volume)
                 .arg(more.isEmpty() ? QString() : QStringLiteral(", ") + more)
                 .arg(values.isEmpty() ? QString() : QStringLiteral(", ") + values);
    };
    // A drink line differs from a snack line by isSnack 0 and has no snack_volume. It therefore
    // adds nothing to the places summed on the settings page.
    const auto drink = [&](int doc, int cell) {
        s << QStringLiteral("insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, "
                            "new_normal_price, bev_container_1, bev_new_container_1) values (%1, %2, 0, 10, 70, 8, 8)")
                 .arg(doc)
                 .arg(cell);
    };
    visit(97911, 9791, 0, 0);
    snack(97911, 11, 14, 10);
    snack(97911, 12, 15, 8);
    visit(97912, 9791, 1, 0);
    // The batch text is one record per batch: quantity, tab, date, carriage return. Here it holds
    // 2 units until 01012032 and 3 units with an empty date. Their sum has to match
    // snack_in_quantity, 5.
    snack(97912, 11, 14, 10, QStringLiteral("snack_in_quantity, snack_in_keepingTimes"),
          QStringLiteral("5, '2' || ascii_char(9) || '01012032' || ascii_char(13) || '3' || ascii_char(9) || "
                         "ascii_char(13)"));
    visit(97913, 9791, 2, 0);
    // Two units at 25 agree with the price given below for type 2, so the visit starts out
    // consistent with its own posting price type.
    snack(97913, 12, 15, 8, QStringLiteral("snack_new_posting_quantity, snack_new_posting_price"),
          QStringLiteral("2, 25"));
    // Both prices apply from midnight at W-100, before the visit at W+2, so either type finds a
    // price on the visit's date: 30 for type 1, 25 for type 2.
    for (int type : {1, 2})
        s << QStringLiteral("insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, "
                            "price) values (15, %1, 1, %2, 1, %3)")
                 .arg(type)
                 .arg(CellsE2EDay(-100, "00:00"))
                 .arg(type == 1 ? 30 : 25);

    visit(97921, 9792, 0, 0);
    drink(97921, 1);
    s << QStringLiteral("insert into tbDocVMServiceFiller (docVMService_id, container_no, containerType_id, "
                        "new_containerType_id, nomenclature_id, new_nomenclature_id, gram_receipt, new_gram_receipt, "
                        "volume) values (97921, 1, 1, 1, 17, 17, 1, 1, 3000)");
    // The container type columns are left out, so they stay null. The caption test depends on
    // that: this recipe column has to fall back to the container's number.
    s << QStringLiteral("insert into tbDocVMServiceFiller (docVMService_id, container_no, nomenclature_id, "
                        "new_nomenclature_id, gram_receipt, new_gram_receipt, volume) values (97921, 2, 11, 11, 0, 0, "
                        "200)");
    visit(97931, 9793, 0, 0);
    snack(97931, 1, 14, 4);
    visit(97941, 9794, 0, 0);
    // One snack line and one drink line: the settings page tests expect exactly these two rows and
    // a capacity sum of 8, so a line added here changes both.
    snack(97941, 11, 14, 8);
    drink(97941, 1);

    // This visit is written as posted straight into the tables, without the card's posting. The
    // register row below therefore has to be inserted by hand, with the same material, unit and
    // quantity of 2 as the container line.
    visit(97951, 9795, -7, 1);
    s << QStringLiteral("insert into tbDocVMServiceFiller (docVMService_id, container_no, new_containerType_id, "
                        "new_nomenclature_id, new_gram_receipt, volume, in_quantity, in_okei_id, in_coeff) values "
                        "(97951, 1, 1, 17, 1, 3000, 2, 2, 1)");
    s << QStringLiteral("insert into tbRegVMGoods (table_id, docId, docDt, firm_id, vm_id, productType_id, "
                        "cell_container, nomenclature_id, okei_id, quantity_in) values (%1, 97951, %2, 1, 9795, 2, 1, "
                        "17, 2, 2)")
             .arg(docTable, CellsE2EDay(-7));
    return s;
}

// Runs work on the cell loading dialog once it is up.
void CellsE2EWhenDialog(std::function<void(TfmSnackKeepingTime&)> work)
{
    // Has to be called before the action that opens the dialog, because that action does not
    // return until the dialog is closed. The timer fires inside the dialog's own event loop, every
    // 5 ms, and passes over ticks where the active modal widget is missing or of another type.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, work] {
        auto* dialog = qobject_cast<TfmSnackKeepingTime*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the work runs, so a further tick cannot run it twice if the work lets
        // events through. Deletion is deferred because this code is still running from the timer's
        // own signal.
        timer->stop();
        timer->deleteLater();
        work(*dialog);
    });
    timer->start(5);
}

} // namespace

// Drives real service cards against one server data set, loaded once before the first test. The
// helpers read a card's tables, grid layouts and the posted register rows. Looking up a cell or
// container moves that table's current record, and the tests use this to choose the line that a
// following edit or button click acts on. Visit 97911 is the one a test posts; the other cards are
// closed with their changes dropped, so the tests do not build on each other's edits.
class ServiceCellsEndToEnd : public ServiceSuite {
public:
    static void SetUpTestSuite() { startServer(CellsE2EFixture()); }

protected:
    static TJTable* sales(TfmCard& card) { return card.getTableByPage(TDocVMServiceInterfaces::pageSales()); }
    static TJTable* fillers(TfmCard& card) { return card.getTableByPage(TDocVMServiceInterfaces::pageConsumables()); }
    // Null when the page has no frame or its frame is not a table, which the layout helpers below
    // accept.
    static TfrTable* page(TfmCard& card, const QString& caption)
    {
        return qobject_cast<TfrTable*>(card.findFrameByPage(caption));
    }
    // Searches by number and kind together, so a drink line with the same number is not taken for
    // the snack cell. On success the line found stays current, and callers go on to read or edit
    // it through sales().
    static bool cell(TfmCard& card, int no)
    {
        TJTable* t = sales(card);
        return t && t->locate(QStringLiteral("cell;isSnack"), std::vector<TJValue>{TJValue(no), TJValue(1)});
    }
    // A missing cell gives a marker text instead of an empty string, so a failed lookup cannot
    // pass for an empty field.
    static QString line(TfmCard& card, int no, const char* name)
    {
        return cell(card, no) ? CellText(*sales(card), name) : QStringLiteral("<no cell>");
    }
    // Leaves the container found as the current record of the consumables table, just as cell()
    // does for the sales lines.
    static QString container(TfmCard& card, int no, const char* name)
    {
        TJTable* t = fillers(card);
        if (!t || !t->locate(QStringLiteral("container_no"), TJValue(no)))
            return QStringLiteral("<no container>");
        return CellText(*t, name);
    }
    // -1: the page has no such band.
    static int bandShown(TfrTable* frame, const char* caption)
    {
        // A missing band is kept apart from a hidden one. A check for 0 then fails if a band is
        // renamed or dropped, where a plain bool would let it pass.
        if (!frame || !frame->grid || !frame->grid->layoutModel())
            return -1;
        GridLayoutModel& layout = *frame->grid->layoutModel();
        const int b = layout.findBand(QString::fromUtf8(caption));
        return b < 0 ? -1 : layout.band(b).visible ? 1 : 0;
    }
    // Compares field names without regard to case. The pointer leads into the grid's layout, so
    // use it at once; caption() looks the column up afresh on each call for this reason.
    static const GridLayoutModel::Column* column(TfrTable* frame, const char* field)
    {
        if (!frame || !frame->grid || !frame->grid->layoutModel())
            return nullptr;
        GridLayoutModel& layout = *frame->grid->layoutModel();
        for (int c = 0; c < layout.columnCount(); ++c)
            if (layout.column(c).fieldName.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return &layout.column(c);
        return nullptr;
    }
    static QString caption(TfrTable* frame, const char* field)
    {
        const GridLayoutModel::Column* c = column(frame, field);
        return c ? c->caption : QStringLiteral("<no column>");
    }
    QString value(const QString& sql) { return FirstRowText(*TfmCard::connection(), sql); }
    // What the register holds from the document: cell, quantity and expiry
    // date of each incoming row.
    QString batches(int doc)
    {
        // Eight units without a date in cell 12 read as 12:8:-. Undated batches come first within
        // a cell, then dated ones in order of expiry. The condition on table_id keeps out rows of
        // other document types with the same id.
        return value(QStringLiteral("select list(r, ' ') from (select cell_container || ':' || cast(quantity_in as "
                                    "integer) || ':' || coalesce(cast(keepingTime as varchar(10)), '-') as r from "
                                    "tbRegVMGoods where docId = %1 and table_id = (select id from tbTable where "
                                    "upper(name) = 'TBDOCVMSERVICE') and quantity_in > 0 order by cell_container, "
                                    "keepingTime nulls first)")
                         .arg(doc));
    }
    // The answer is queued before closing, because the question about unsaved changes comes up
    // inside close().
    void discard(TfmCard* card)
    {
        prompt.answer(idNo);
        card->close();
    }
};

TEST_F(ServiceCellsEndToEnd, TheCardShowsWhatTheMachinesKindUses)
{
    TfmMain main(context);
    main.show();
    // One flag stands for a group of bands on both pages. A combination machine shows the snack
    // and the drink parts together, and the machine numbered by its model is the one case that
    // also shows user_cell.
    struct Case {
        const char* what;
        const char* doc;
        bool consumables, snackBands, recipes, userCell;
    } const cases[] = {
        {"snack machine", "97911", false, true, false, false},
        {"drink machine", "97921", true, false, true, false},
        {"cells numbered by the model", "97931", true, true, true, true},
        {"combination machine", "97941", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfmCard* card = openCard("fiDocVMServiceCard", QLatin1String(c.doc));
        ASSERT_TRUE(card && card->PageControl);
        // The page is looked up by index even when it is not wanted: it stays in the card and only
        // its tab is hidden.
        EXPECT_EQ(card->PageControl->isTabVisible(card->getPageIndex(TDocVMServiceInterfaces::pageConsumables())),
                  c.consumables);
        TfrTable* salesPage = page(*card, TDocVMServiceInterfaces::pageSales());
        TfrTable* settingsPage = page(*card, TDocVMServiceInterfaces::pageSettings());
        for (const char* band : {"Начальный остаток", "Оприходовано", "Изъято", "Конечный остаток"})
            EXPECT_EQ(bandShown(salesPage, band), c.snackBands ? 1 : 0) << band;
        EXPECT_EQ(bandShown(salesPage, "Рецептура напитков"), c.recipes ? 1 : 0);
        for (const char* band : {"Снек", "Оприходовано"})
            EXPECT_EQ(bandShown(settingsPage, band), c.snackBands ? 1 : 0) << band;
        EXPECT_EQ(bandShown(settingsPage, "Рецептура напитков"), c.recipes ? 1 : 0);
        for (TfrTable* frame : {salesPage, settingsPage}) {
            const GridLayoutModel::Column* userCell = column(frame, "user_cell");
            ASSERT_TRUE(userCell);
            EXPECT_EQ(userCell->visible, c.userCell);
            // Hiding the column is not enough: if it could still be chosen, the user would be able
            // to bring back a column this kind of machine does not use.
            EXPECT_EQ(userCell->customizable, c.userCell) << "offered in the chooser";
        }
        // Closed inside the loop, so the next machine kind is checked on a card of its own.
        discard(card);
    }
}

TEST_F(ServiceCellsEndToEnd, TheSettingsPageShowsTheSalesLinesAgainAfterEachLoad)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("97941"));
    ASSERT_TRUE(card);
    TfrTable* settingsPage = page(*card, TDocVMServiceInterfaces::pageSettings());
    ASSERT_TRUE(settingsPage && settingsPage->grid);
    TFmTableArgs before{card, &card->table};
    card->fmInterface()->BeforeRefresh(before);
    // Shows that BeforeRefresh really took the sales lines off the grid. Without this the last
    // checks would pass even if afterRefresh did nothing.
    ASSERT_NE(settingsPage->grid->dataSet(), sales(*card));
    // Whatever else ran after the load, the set-up gives the lines back.
    TServiceCardSetup::afterRefresh(*card);
    EXPECT_EQ(settingsPage->grid->dataSet(), sales(*card));
    EXPECT_EQ(settingsPage->grid->model()->rowCount(), 2);
    discard(card);
}

TEST_F(ServiceCellsEndToEnd, TheSettingsPageSumsItsLinesAsSoonAsTheCardOpens)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("97941"));
    ASSERT_TRUE(card);
    TfrTable* settingsPage = page(*card, TDocVMServiceInterfaces::pageSettings());
    ASSERT_TRUE(settingsPage && settingsPage->grid);
    GridView& grid = *settingsPage->grid;
    // Nothing edited yet: the sums stand there from the load itself. Cell 11
    // takes 8 and is empty, the drink line has no places; no tests were run.
    struct Case {
        const char* field;
        const char* sum;
    } const cases[] = {{"snack_volume", "8"}, {"snack_empty_cells", "8"}, {"normal_tst", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const int column = grid.columnOf(QLatin1String(c.field));
        ASSERT_GE(column, 0);
        const TGridFooterDrawArgs args = grid.footerArgs(column);
        // Both the flag and the text are checked, because a sum of 0, as for normal_tst, is a
        // value to show and not an absent one.
        EXPECT_TRUE(args.hasValue);
        EXPECT_EQ(args.text, QLatin1String(c.sum));
    }
    EXPECT_TRUE(grid.footerVisible());
    discard(card);
}

TEST_F(ServiceCellsEndToEnd, LoadedSnacksSplitByBatchesArePostedBatchByBatchAndTheRestsComeBack)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("97911"));
    ASSERT_TRUE(card);
    // Runs the action by its caption. Each cell is filled up to its snack_volume: 10 in cell 11
    // and 8 in cell 12.
    card->fmInterface()->doActionClick(card, TDocVMServiceInterfaces::pageSettings(), QStringLiteral("Загрузить снеки"));
    // The 180 days of the product plus the 3 days from the settings, counted from the visit's
    // date: W+183.
    const QDate kept = CellsE2EWednesday().addDays(180 + 3);
    EXPECT_EQ(line(*card, 11, "snack_in_quantity"), QStringLiteral("10"));
    // Reads the line that the check above has just made current. The null check further down
    // depends in the same way on cell 12 being looked up right before it, so keep these pairs in
    // order.
    EXPECT_EQ(sales(*card)->fieldByName(QStringLiteral("new_keepingTime"))->value().toDateTime().date(), kept);
    EXPECT_EQ(line(*card, 12, "snack_in_quantity"), QStringLiteral("8"));
    EXPECT_TRUE(sales(*card)->fieldByName(QStringLiteral("new_keepingTime"))->isNull()) << "Вафли are not kept";

    // Cell 11's ten split: six expire as the catalogue says, four later.
    const QDate later = kept.addDays(20);
    // The checks above left cell 12 current. The button acts on the current sales line, so cell 11
    // has to be found again first.
    ASSERT_TRUE(cell(*card, 11));
    int rows = 0;
    CellsE2EWhenDialog([&](TfmSnackKeepingTime& d) {
        // Counted before the work changes the rows, so it shows what the dialog was opened with.
        rows = d.table.recordCount();
        d.table.first();
        d.table.edit();
        // The row of 10 is cut to 6 and a second row of 4 is added, so the total stays 10 and only
        // the dates differ.
        d.table.fieldByName(QStringLiteral("quantity"))->setAsInteger(6);
        d.table.fieldByName(QStringLiteral("keepingTime"))->setValue(TJValue::fromDateTime(QDateTime(kept, QTime())));
        d.table.post();
        d.table.append();
        d.table.fieldByName(QStringLiteral("quantity"))->setAsInteger(4);
        d.table.fieldByName(QStringLiteral("keepingTime"))->setValue(TJValue::fromDateTime(QDateTime(later, QTime())));
        d.table.post();
        d.btOk->click();
    });
    // The button of the settings page, whose grid shows the sales lines.
    TJTable* settingsOwn = card->getTableByPage(TDocVMServiceInterfaces::pageSettings());
    ASSERT_TRUE(settingsOwn);
    // The click names the settings page's own table, while the quantity and the batches are
    // expected to change in the sales line.
    TFmButtonColumnArgs click{card, settingsOwn, QStringLiteral("snack_in_quantity"), 0};
    card->fmInterface()->OnButtonColumnClick(click);
    EXPECT_EQ(rows, 1) << "one undated row of what is loaded";
    EXPECT_EQ(line(*card, 11, "snack_in_quantity"), QStringLiteral("10"));

    setField(card->table, "isActual", TJValue(1));
    ASSERT_TRUE(card->apply(true)) << CellText(card->table, "actError").toStdString();
    // The register keeps one row per batch, the earlier date first: 6 units at W+183, then 4 at
    // W+203. Cell 12 has a single row without a date.
    EXPECT_EQ(batches(97911), QStringLiteral("11:6:%1 11:4:%2 12:8:-")
                                  .arg(kept.toString(Qt::ISODate), later.toString(Qt::ISODate)));
    // Reloaded, the cells close at what they hold by the register.
    EXPECT_EQ(line(*card, 11, "snack_new_end_quantity"), QStringLiteral("10"));
    // The batch text is rebuilt on reload from both batches, in the stored form and in order of
    // expiry.
    EXPECT_EQ(line(*card, 11, "snack_in_keepingTimes"),
              QStringLiteral("6\t%1\r4\t%2\r").arg(CellsE2EBatchDate(kept), CellsE2EBatchDate(later)));
    EXPECT_EQ(line(*card, 12, "snack_new_end_quantity"), QStringLiteral("8"));
    EXPECT_EQ(value(QStringLiteral("select sum(quantity_in) from tbRegVMGoods where vm_id = 9791 and productType_id = 1 "
                                   "and cell_container = 11")),
              QStringLiteral("10"));
    // The changes are already saved, so unlike in the other tests no answer is queued for the
    // close.
    card->close();
}

TEST_F(ServiceCellsEndToEnd, ALoadedQuantityTypedOverBatchesGoesThroughTheDialog)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("97912"));
    ASSERT_TRUE(card);
    const QString stored = QStringLiteral("2\t01012032\r3\t\r");
    // Confirms the starting text and also makes cell 11 current, which the edits below act on.
    ASSERT_EQ(line(*card, 11, "snack_in_keepingTimes"), stored);
    QString title;
    int rows = 0;
    CellsE2EWhenDialog([&](TfmSnackKeepingTime& d) {
        title = d.windowTitle();
        rows = d.table.recordCount();
        d.btCancel->click();
    });
    // The dialog opens and closes within this assignment, so title and rows are filled by the time
    // it returns.
    setField(*sales(*card), "snack_in_quantity", TJValue(9));
    EXPECT_EQ(title, QStringLiteral("Загрузка ячейки № 11"));
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(line(*card, 11, "snack_in_quantity"), QStringLiteral("5")) << "cancelled: as before the edit";
    EXPECT_EQ(line(*card, 11, "snack_in_keepingTimes"), stored);

    // Confirmed, the rows decide, whatever was typed.
    CellsE2EWhenDialog([&](TfmSnackKeepingTime& d) {
        // Raises the first batch from 2 to 4 and leaves the second at 3. The line ends up with 4 +
        // 3 = 7, and the typed 9 is dropped.
        d.table.first();
        d.table.edit();
        d.table.fieldByName(QStringLiteral("quantity"))->setAsInteger(4);
        d.table.post();
        d.btOk->click();
    });
    setField(*sales(*card), "snack_in_quantity", TJValue(9));
    EXPECT_EQ(line(*card, 11, "snack_in_quantity"), QStringLiteral("7"));
    EXPECT_EQ(line(*card, 11, "snack_in_keepingTimes"), QStringLiteral("4\t01012032\r3\t\r"));
    // The line is still being edited after the assignment, so the edit is given up before the card
    // is closed.
    sales(*card)->cancel();
    discard(card);
}

TEST_F(ServiceCellsEndToEnd, AContainerRenamedOnTheConsumablesPageNamesItsRecipeColumn)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("97921"));
    ASSERT_TRUE(card && card->PageControl);
    TfrTable* salesPage = page(*card, TDocVMServiceInterfaces::pageSales());
    TfrTable* settingsPage = page(*card, TDocVMServiceInterfaces::pageSettings());
    EXPECT_EQ(caption(salesPage, "bev_container_1"), QStringLiteral("Кофе в зёрнах"));
    EXPECT_EQ(caption(salesPage, "bev_container_2"), QStringLiteral("Контейнер 2"));
    EXPECT_EQ(caption(settingsPage, "bev_new_container_1"), QStringLiteral("Кофе в зёрнах"));

    // Opens the consumables page first, so that going to the sales page later is a real change of
    // page. That change is what renames the column.
    card->PageControl->setCurrentIndex(card->getPageIndex(TDocVMServiceInterfaces::pageConsumables()));
    TJTable* lines = fillers(*card);
    ASSERT_TRUE(lines && lines->locate(QStringLiteral("container_no"), TJValue(2)));
    setField(*lines, "containerType_id", TJValue(3));
    setField(*lines, "containerType", TJValue(QStringLiteral("Шоколад")));
    lines->post();
    // Posting the container line alone does not touch the captions; they are renewed when the user
    // leaves the page.
    EXPECT_EQ(caption(salesPage, "bev_container_2"), QStringLiteral("Контейнер 2")) << "still on the page";
    card->PageControl->setCurrentIndex(card->getPageIndex(TDocVMServiceInterfaces::pageSales()));
    EXPECT_EQ(caption(salesPage, "bev_container_2"), QStringLiteral("Шоколад"));
    EXPECT_EQ(caption(salesPage, "bev_container_1"), QStringLiteral("Кофе в зёрнах"));
    // Renaming the columns must not hide the recipe band they stand in.
    EXPECT_EQ(bandShown(salesPage, "Рецептура напитков"), 1);
    discard(card);
}

TEST_F(ServiceCellsEndToEnd, AContainerOutsideOneToSeventeenIsRefusedAndNothingIsSent)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("97921"));
    ASSERT_TRUE(card);
    TJTable* lines = fillers(*card);
    ASSERT_TRUE(lines);
    // Counted in the database, not in the card's table, so lines added in the card do not show
    // here until they are saved.
    const QString count = QStringLiteral("select count(*) from tbDocVMServiceFiller where docVMService_id = 97921");
    ASSERT_EQ(value(count), QStringLiteral("2"));
    const QString refused = QStringLiteral("Номер контейнера должен находиться в интервале от 1 до 17.");
    // Takes both sides of each limit: 0 and 1, 17 and 18. Number 1 is already used by this visit
    // and posting the line still succeeds, so this check looks at the range and not at duplicates.
    struct Case {
        int no;
        bool accepted;
    } const cases[] = {{0, false}, {18, false}, {1, true}, {17, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.no);
        lines->append();
        lines->fieldByName(QStringLiteral("container_no"))->setAsInteger(c.no);
        EXPECT_EQ(errorOf([&] { lines->post(); }), c.accepted ? QString() : refused);
        // The refused line is still open here, and saving the card runs into the same check before
        // anything is written.
        if (!c.accepted)
            EXPECT_EQ(errorOf([&] { card->apply(false); }), refused) << "the save stops at the line";
        EXPECT_EQ(value(count), QStringLiteral("2"));
        // A refused line is still being edited and is cancelled; an accepted one is already in the
        // card's table and has to be deleted. Either way the next case starts from the two
        // original lines.
        if (lines->isEditing())
            lines->cancel();
        else
            lines->deleteRecord();
    }
    discard(card);
}

TEST_F(ServiceCellsEndToEnd, AnotherPostingPriceTypeFindsThePricesAgainWhenTheUserAgrees)
{
    TfmMain main(context);
    main.show();
    // The amount follows the price for the two units: 2 × 30 = 60 after a yes, 2 × 25 = 50 after a
    // no, although the price type itself was changed in both cases.
    struct Case {
        int answer;
        const char* price;
        const char* amount;
    } const cases[] = {{idYes, "30", "60"}, {idNo, "25", "50"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer == idYes ? "yes" : "no");
        TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("97913"));
        ASSERT_TRUE(card);
        ASSERT_EQ(line(*card, 12, "snack_new_posting_price"), QStringLiteral("25"));
        // Drops what earlier cards left behind, so the count below covers this change alone. The
        // answer is queued first because the question is asked inside setField.
        prompt.clear();
        prompt.answer(c.answer);
        setField(card->table, "posting_priceType_id", TJValue(1));
        ASSERT_EQ(prompt.questions().size(), 1);
        EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Пересчитать цены оприходуемых товаров?"));
        EXPECT_EQ(line(*card, 12, "snack_new_posting_price"), QLatin1String(c.price));
        EXPECT_EQ(line(*card, 12, "snack_new_posting_amount"), QLatin1String(c.amount));
        discard(card);
    }
}

TEST_F(ServiceCellsEndToEnd, ACarriedOverContainerKeepsThePreviousVisitsUnits)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVMServiceCard", QString());
    ASSERT_TRUE(card);
    setField(card->table, "vmServiceKind_id", TJValue(2));
    // W+3 lies ten days after the posted visit at W-7, which makes that one the previous visit for
    // machine 9795.
    setField(card->table, "docDt", TJValue::fromDateTime(CellsE2EAt(3)));
    setField(card->table, "vm_id", TJValue(9795));
    EXPECT_EQ(container(*card, 1, "nomenclature_id"), QStringLiteral("17"));
    EXPECT_EQ(container(*card, 1, "in_okei"), QStringLiteral("кг"));
    EXPECT_EQ(container(*card, 1, "in_coeff"), QStringLiteral("1"));
    // The unit rules stood aside: the old material's posting got no unit.
    EXPECT_EQ(container(*card, 1, "old_posting_okei_id"), QStringLiteral("null"));
    // The 2 kilos in the register come back as 2000 in the old material's opening rest.
    EXPECT_EQ(container(*card, 1, "old_begin_quantity"), QStringLiteral("2000"));

    // Once carried over, a unit chosen brings its coefficient again.
    TJTable* lines = fillers(*card);
    // Acts on container 1, left current by the lookups above. This shows that the unit rules are
    // at work again after the carry-over: the coefficient changes from 1 to 0.5 without being
    // typed.
    setField(*lines, "in_okei_id", TJValue(4001));
    EXPECT_EQ(CellText(*lines, "in_coeff"), QStringLiteral("0.5"));
    lines->cancel();
    discard(card);
}
