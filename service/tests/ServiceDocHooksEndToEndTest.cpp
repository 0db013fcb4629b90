// The machine subsystem's rules on the real service card over zx-server.
// Machine 1901 is a minimarket: its visit 19010 puts Чипсы into cells 11, 12
// and 14 (cell 11 had Сок before, cell 12 came with two expiry dates).
// Visit 19020 of ТА-33 (not a minimarket) has Чипсы in two cells and a
// drink. Visit 19030 of ТА-33 is one without money, dated before the change
// giver was counted apart.

#include "core/data/Field.h"
#include "core/query/Selection.h"
#include "core/text/Prompt.h"
#include "fleet/FleetServices.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/frTable.h"
#include "framework/grid/GridView.h"
#include "mainwindow/MainServices.h"
#include "mainwindow/fmMain.h"
#include "service/DocVMServiceInterfaces.h"
#include "service/tests/ServiceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAbstractItemView>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ServiceDocHooksEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Statements build on each other: the model, then the machine pointing at it, then the visit, then
// its lines, and only then the updates that find a line by its id. A new row must come after the
// rows it refers to.
QStringList ServiceDocHooksFixture()
{
    // A line of a visit: its cell, whether a snack, the goods before and after.
    const auto sale = [](int id, int doc, int cell, int snack, int before, int after) {
        // A volume of 10 and a total of 2 go into each line, drinks included. sale(19011, 19010,
        // 11, 1, 13, 14) is a snack line of cell 11 whose goods change from product 13 to product
        // 14; equal last arguments mean unchanged goods.
        return QStringLiteral("insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, nomenclature_id, "
                              "new_nomenclature_id, snack_volume, total_quantity) values (%1, %2, %3, %4, %5, %6, 10, 2)")
            .arg(id)
            .arg(doc)
            .arg(cell)
            .arg(snack)
            .arg(before)
            .arg(after);
    };
    return {
        QStringLiteral("insert into tbVMModel (id, name, manufacturer_id, vmKind_id, isMinimarket) values (1901, "
                       "'Микромаркет МК-1', 3, 2, 1)"),
        QStringLiteral("insert into tbVM (id, name, firm_id, vmProtocol_id, vmModel_id) values (1901, 'ММ-1 Микромаркет', "
                       "1, 3, 1901)"),
        QStringLiteral("insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id) values "
                       "(19010, 1901, 1, 'ММ-1', dateadd(-60 minute to current_timestamp), 0, 2)"),
        sale(19011, 19010, 11, 1, 13, 14),
        sale(19012, 19010, 12, 1, 14, 14),
        sale(19013, 19010, 13, 1, 12, 12),
        sale(19014, 19010, 14, 1, 14, 14),
        QStringLiteral("update tbDocVMServiceSale set snack_in_quantity = 5, snack_in_keepingTimes = '01.02.2027 3; "
                       "01.03.2027 2' where id = 19012"),
        QStringLiteral("insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id) values "
                       "(19020, 33, 1, 'ТА-33-1', dateadd(-50 minute to current_timestamp), 0, 2)"),
        sale(19021, 19020, 11, 1, 14, 14),
        sale(19022, 19020, 12, 1, 14, 14),
        sale(19023, 19020, 1, 0, 12, 12),
        QStringLiteral("update tbDocVMServiceSale set bev_container_1 = 5 where id = 19023"),
        QStringLiteral("insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, "
                       "changegiver_new, collected_changegiver, reg_changegiver, coin, cash_out) values (19030, 33, 1, "
                       "'ТА-33-2014', '2014-01-15 10:00:00', 0, 5, 70, 5, 1000, 40, 10)"),
    };
}

} // namespace

// Each test opens its own main window and card and talks to one server through the real card. The
// helpers reach the card's pages and rows and return what a grid would draw, so colours are
// checked without painting.
class ServiceDocHooksEndToEnd : public ServiceSuite {
public:
    static void SetUpTestSuite() { startServer(ServiceDocHooksFixture()); }

protected:
    static TfrTable* frame(TfmCard& card, const QString& caption)
    {
        // Null both when the page is not found and when its frame is of another kind, so callers
        // assert the result before using it.
        return qobject_cast<TfrTable*>(card.findFrameByPage(caption));
    }
    static int currentId(TJTable& t) { return t.fieldByName(QStringLiteral("id"))->asInteger(); }
    static void editNote(TfmCard& card, const QString& note)
    {
        // A card already in edit mode goes on with that edit. The post ends it in the card's own
        // table only; the note reaches the server with apply.
        if (!card.table.isEditing())
            card.table.edit();
        card.table.fieldByName(QStringLiteral("note"))->setAsString(note);
        card.table.post();
    }
    // The drawing arguments of the cell of that line and field on a page
    // showing the sales lines.
    static TGridCellDrawArgs salesCell(TfrTable& page, int lineId, const char* field)
    {
        // Walks the centre pane's model and maps each model row to a data set row, then to a
        // record, to compare its id. The id is read by record instead of moving to the row,
        // because the current row has a tint of its own that would spoil the colour checks.
        GridView* grid = page.grid;
        TDataSet& lines = *grid->dataSet();
        QAbstractItemView* pane = grid->pane(TGridPaneSide::Center);
        QAbstractItemModel* model = pane->model();
        const int column = grid->columnOf(QLatin1String(field));
        // An ASSERT macro works only in a function returning void, so a missing column is recorded
        // here as a failure and the search goes on.
        EXPECT_GE(column, 0) << field;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r, column);
            const int row = grid->dataSetRow(index);
            // A negative row means the model row has no record behind it, and it must be skipped
            // before the record is looked up.
            if (row >= 0 && lines.fieldByName(QStringLiteral("id"))->intAt(lines.recordAt(row)) == lineId)
                return grid->cellDrawArgs(index);
        }
        // The failure matters: the default arguments returned next could otherwise satisfy a test
        // that expects an empty text.
        ADD_FAILURE() << "no line " << lineId;
        return {};
    }
};

// The same save is tried twice on one card, first refused and then accepted, to compare what each
// answer does to the server, the current row and the pending changes.
TEST_F(ServiceDocHooksEndToEnd, AMinimarketAsksOnceCancelSendsNothingAndOkSaves)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("19010"));
    ASSERT_TRUE(card);
    TJTable* sales = card->getTableByPage(TDocVMServiceInterfaces::pageSales());
    ASSERT_TRUE(sales);
    ASSERT_EQ(sales->recordCount(), 4);
    // Cell 13 holds product 12, which is not repeated, so standing here makes a move of the
    // current row by the check visible in both directions.
    ASSERT_TRUE(sales->locate(QStringLiteral("id"), TJValue(19013)));
    editNote(*card, QStringLiteral("Проверено"));

    prompt.clear();
    // Answers are queued before the call that asks, since apply does not return until its question
    // is answered.
    prompt.answer(idCancel);
    EXPECT_THROW(card->apply(false), Abort);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Товар \"Чипсы\" дважды указан в настройках автомата."));
    EXPECT_EQ(value(QStringLiteral("select coalesce(note, '') from tbDocVmService where id = 19010")), QString())
        << "nothing sent";
    EXPECT_EQ(currentId(*sales), 19012) << "the row that repeats the product is current";
    EXPECT_FALSE(sales->controlsDisabled());
    EXPECT_TRUE(card->hasChanges());

    // The cancelled save left 19012 current, so the row has to be chosen again before checking
    // that an accepted save restores it.
    ASSERT_TRUE(sales->locate(QStringLiteral("id"), TJValue(19013)));
    prompt.clear();
    prompt.answer(idOk);
    EXPECT_TRUE(card->apply(false));
    EXPECT_EQ(prompt.questions().size(), 1) << "asked once for three cells";
    EXPECT_EQ(value(QStringLiteral("select note from tbDocVmService where id = 19010")), QStringLiteral("Проверено"));
    EXPECT_EQ(currentId(*sales), 19013) << "the user's row back";
    EXPECT_FALSE(sales->controlsDisabled());
    prompt.answer(idNo);
    EXPECT_TRUE(main.close());
}

// Cells 11 and 12 both hold product 14, the same repetition that raises the question for a
// minimarket; only the machine's model differs.
TEST_F(ServiceDocHooksEndToEnd, OtherMachinesSaveTheSameGoodsInTwoCellsUnasked)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("19020"));
    ASSERT_TRUE(card);
    editNote(*card, QStringLiteral("Две ячейки чипсов"));
    // Drops whatever was asked while the card was opening, so the empty list below speaks of the
    // save alone.
    prompt.clear();
    EXPECT_TRUE(card->apply(false));
    EXPECT_TRUE(prompt.questions().isEmpty());
    EXPECT_EQ(value(QStringLiteral("select note from tbDocVmService where id = 19020")),
              QStringLiteral("Две ячейки чипсов"));
    prompt.answer(idNo);
    EXPECT_TRUE(main.close());
}

TEST_F(ServiceDocHooksEndToEnd, EachLoadBindsTheChangeGiverDateAndTheSettingsPageFollowsAfterIt)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("19030"));
    ASSERT_TRUE(card);
    const TJParameter& dt = card->selection().getParam(QStringLiteral("CHANGEGIVER_DT"));
    // The visit of 15 January 2014 lies before this boundary of 1 July 2014, which is what selects
    // the older way of counting below.
    EXPECT_EQ(dt.value.toDateTime(), QDateTime(QDate(2014, 7, 1), QTime(0, 0)));
    // Dated before it, a visit without money counts the change giver from
    // what was left in it.
    EXPECT_DOUBLE_EQ(card->table.fieldByName(QStringLiteral("beg_amount_changegiver"))->asFloat(), 75.0);

    TfmCard* other = openCard("fiDocVMServiceCard", QStringLiteral("19020"));
    ASSERT_TRUE(other);
    TfrTable* sales = frame(*other, TDocVMServiceInterfaces::pageSales());
    TfrTable* settings = frame(*other, TDocVMServiceInterfaces::pageSettings());
    ASSERT_TRUE(sales && settings);
    // The settings page shows the sales page's table, not a copy, so the pointers themselves are
    // compared.
    EXPECT_EQ(settings->grid->dataSet(), &sales->table);
    TFmInterface* fiCard = other->fmInterface();
    ASSERT_TRUE(fiCard && fiCard->BeforeRefresh);
    TFmTableArgs before{other, &other->table};
    // Calling the hook by hand shows the state between letting go and reloading; after refreshCard
    // alone the table would already be attached again.
    fiCard->BeforeRefresh(before);
    EXPECT_NE(settings->grid->dataSet(), &sales->table) << "let go before the reload";
    // Still one parameter after the load and this extra call: binding the date again must not add
    // a second one.
    EXPECT_EQ(other->selection().getParamCount(), 1);
    other->refreshCard();
    EXPECT_EQ(settings->grid->dataSet(), &sales->table);
    // The three lines of visit 19020: two snacks and a drink.
    EXPECT_EQ(settings->grid->model()->rowCount(), 3);
    EXPECT_GE(settings->grid->columnOf(QStringLiteral("snack_volume")), 0);
    // The settings page heads the shared lines with its own captions again.
    const int disconnected = settings->grid->columnOf(QStringLiteral("disconnected"));
    ASSERT_GE(disconnected, 0);
    EXPECT_EQ(settings->grid->model()->headerData(disconnected, Qt::Horizontal).toString(), QStringLiteral("Отключена"));
    // Two cards are open, and each needs its own answer to close without saving.
    prompt.answer({idNo, idNo});
    EXPECT_TRUE(main.close());
}

TEST_F(ServiceDocHooksEndToEnd, ASaveKeepsTheGoodsSnapshotInTheCardsStorage)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("19020"));
    ASSERT_TRUE(card);
    // Every load leaves the saved snapshot empty: nothing was saved yet.
    EXPECT_TRUE(card->fStorage.value(QStringLiteral("goodsSettingsAndMoving_1")).toString().isEmpty());
    TJTable* sales = card->getTableByPage(TDocVMServiceInterfaces::pageSales());
    TJTable* consumables = card->getTableByPage(TDocVMServiceInterfaces::pageConsumables());
    ASSERT_TRUE(sales && consumables);
    ASSERT_TRUE(sales->locate(QStringLiteral("id"), TJValue(19022)));
    sales->edit();
    sales->fieldByName(QStringLiteral("snack_volume"))->setAsInteger(16);
    sales->post();
    // Taken after the post and before the save, so it describes the edited lines that the save is
    // about to store.
    const QString expected = getGoodsSettingsAndMoving(*sales, *consumables);
    EXPECT_TRUE(card->apply(false));
    const QString stored = card->fStorage.value(QStringLiteral("goodsSettingsAndMoving_1")).toString();
    EXPECT_EQ(stored, expected);
    // Comparing with the same function's result would not notice an error inside it, so one line
    // is also checked literally: cell 12, snack 1, product 14 and the new volume 16 in place of
    // 10. The part before the first carriage return is searched.
    EXPECT_TRUE(stored.section(QChar(13), 0, 0).contains(QStringLiteral("12 1 14 16\t"))) << stored.toStdString();
    EXPECT_EQ(currentId(*sales), 19022);
    prompt.answer(idNo);
    EXPECT_TRUE(main.close());
}

TEST_F(ServiceDocHooksEndToEnd, TheSalesPageGreysWhatACellDoesNotUseAndMarksChangedGoods)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("19010"));
    ASSERT_TRUE(card);
    TfrTable* sales = frame(*card, TDocVMServiceInterfaces::pageSales());
    TfrTable* settings = frame(*card, TDocVMServiceInterfaces::pageSettings());
    ASSERT_TRUE(sales && settings);
    const QColor grey(187, 187, 187), changed(187, 255, 187);
    // The current row is tinted by the grid itself: stand on a row not looked at.
    ASSERT_TRUE(sales->table.locate(QStringLiteral("id"), TJValue(19014)));
    // A snack cell: its recipe columns are empty and grey.
    const TGridCellDrawArgs recipe = salesCell(*sales, 19013, "bev_container_1");
    EXPECT_TRUE(recipe.text.isEmpty());
    EXPECT_EQ(recipe.background, grey);
    // Goods changed in cell 11 only, on both pages of the lines.
    EXPECT_EQ(salesCell(*sales, 19011, "cell").background, changed);
    EXPECT_EQ(salesCell(*settings, 19011, "new_nomenclature").background, changed);
    EXPECT_NE(salesCell(*sales, 19013, "cell").background, changed);
    // Loaded with two expiry dates: bold.
    EXPECT_TRUE(salesCell(*settings, 19012, "snack_in_quantity").font.bold());
    EXPECT_FALSE(salesCell(*settings, 19013, "snack_in_quantity").font.bold());
    prompt.answer(idNo);
    EXPECT_TRUE(main.close());

    TfmMain again(context);
    again.show();
    TfmCard* mixed = openCard("fiDocVMServiceCard", QStringLiteral("19020"));
    ASSERT_TRUE(mixed);
    TfrTable* mixedSales = frame(*mixed, TDocVMServiceInterfaces::pageSales());
    TfrTable* mixedSettings = frame(*mixed, TDocVMServiceInterfaces::pageSettings());
    ASSERT_TRUE(mixedSales && mixedSettings);
    // Neither 19021 nor 19023 may be current while its background is read.
    ASSERT_TRUE(mixedSales->table.locate(QStringLiteral("id"), TJValue(19022)));
    for (TfrTable* page : {mixedSales, mixedSettings}) {
        // The fixture gives the drink a snack_volume of 10 like the other lines, so an empty text
        // on the settings page shows that the value is hidden, not that it is missing.
        const char* snackColumn = page == mixedSales ? "snack_old_fact_quantity" : "snack_volume";
        const TGridCellDrawArgs snackOfDrink = salesCell(*page, 19023, snackColumn);
        EXPECT_TRUE(snackOfDrink.text.isEmpty()) << snackColumn;
        EXPECT_EQ(snackOfDrink.background, grey) << snackColumn;
    }
    EXPECT_FALSE(salesCell(*mixedSales, 19023, "bev_container_1").text.isEmpty()) << "a drink's own recipe shows";
    EXPECT_FALSE(salesCell(*mixedSettings, 19021, "snack_volume").text.isEmpty());
    // A default QColor is an invalid one: no background was set for this cell at all, which is
    // stricter than not being grey.
    EXPECT_EQ(salesCell(*mixedSettings, 19021, "snack_volume").background, QColor());
    prompt.answer(idNo);
    EXPECT_TRUE(again.close());
}

TEST_F(ServiceDocHooksEndToEnd, TheMoneyPagesOrdersGridOpensAndCreatesOrdersThroughTheCard)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("19020"));
    ASSERT_TRUE(card);
    TFmInterface* fiCard = card->fmInterface();
    ASSERT_TRUE(fiCard);
    // A table in memory plays the orders grid. The first callback below recognises it by address,
    // so no real page or order is needed.
    TJTable orders;
    orders.addField(QStringLiteral("id"), TFieldType::Integer);
    orders.open();
    TJTable other;
    QString action;
    QList<int> asked;
    // Kept to be put back at the end: the replacement handler captures this test's locals by
    // reference and must not outlive them.
    const auto previousAction = fiCard->OnActionClick;
    fiCard->OnActionClick = [&](TFmActionArgs& a) { action = a.action; };
    setServiceCashIncomeGrid([&](QWidget*, TDataSet* t) { return t == &orders; },
                             [&](QWidget*, TDataSet*) {
                                 asked << 1;
                                 return 9101;
                             });
    // Another grid's commands stay its own.
    EXPECT_FALSE(fiCard->doMenuEdit(card, &other));
    EXPECT_FALSE(fiCard->doMenuInsert(card, &other));
    // Editing with no order does nothing of its own.
    EXPECT_FALSE(fiCard->doMenuEdit(card, &orders));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(fiCard->doMenuInsert(card, &orders));
    EXPECT_EQ(action, QStringLiteral("Создать приходный кассовый ордер..."));
    // With a row present the edit command has an order to open and goes further than the empty
    // case above.
    orders.append();
    orders.fieldByName(QStringLiteral("id"))->setAsInteger(9101);
    orders.post();
    // This build has no cash income card: the command says so.
    QString message;
    try {
        // If nothing is thrown, the message stays empty and the comparison below fails, so a
        // silent return is caught too.
        fiCard->doMenuEdit(card, &orders);
    } catch (const Error& e) {
        message = e.message();
    }
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(message, QStringLiteral("Не реализовано в этой версии"));
    // Both callbacks refer to locals of this test and have to be removed before it ends. The same
    // table is then treated like a foreign grid.
    setServiceCashIncomeGrid(nullptr, nullptr);
    EXPECT_FALSE(fiCard->doMenuInsert(card, &orders)) << "cleared";
    fiCard->OnActionClick = previousAction;
    prompt.answer(idNo);
    EXPECT_TRUE(main.close());
}
