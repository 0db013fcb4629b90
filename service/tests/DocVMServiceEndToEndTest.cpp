// The service documents on zx-server: the list of visits with its bands,
// sums and the money handed in, and the card of one visit. Documents 9001 to
// 9003 of ТА-33 close the change giver to 0 (9001) or 30 short (9002); 9001
// has a posted and an unposted cash income order, 9002 one posted. Document
// 9010 of ТА-33 follows 9001: two drink cells and a snack cell written out
// of order, and containers 2 and 3 with rests 50 and -1.

#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "fleet/machine/VMCardPages.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmReg.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frTable.h"
#include "framework/grid/ColumnEditor.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "service/DocVMServiceInterfaces.h"
#include "service/tests/ServiceSuite.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QHeaderView>
#include <QMenu>
#include <QSet>
#include <QTabWidget>

#include <gtest/gtest.h>

// These tests drive the real forms against a server that starts with a fixed set of visits, cash
// orders and cell lines. The usual path is to open the main window, open a list or card through a
// helper, act on its datasets or grid, then compare cell texts, grid models or direct SQL results.
// Later tests save visits of their own and check what the server made of them in the journal, the
// goods register and the error text. Server replies arrive asynchronously, so reads after a load
// or save come after a wait. Questions that a step will raise have their answers set beforehand
// through the shared prompt.
ZX_SUITE_LABELS(DocVMServiceEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Gives the SQL statements that prepare the server's database for the suite. Their order matters
// to a reader adding rows: a visit comes before the cash orders, cell lines, filler lines and
// later visit that refer to it by id.
QStringList DocVMServiceFixture()
{
    // The visits are dated 50, 40, 30 and 20 minutes before the server's current time, so their
    // sequence on machine 33 holds whenever the suite runs. A cash order names its visit by a text
    // made of the table's id, a dash and the visit's id; the table's id is selected from tbTable
    // rather than written as a constant. Price type 2 is left as the one marked for posting, which
    // the test of defaults relies on.
    return {
        QStringLiteral("update tbPriceType set isPostingPriceType = case when id = 2 then 1 else 0 end"),
        QStringLiteral("insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, "
                       "changegiver_old, coin, cash_out, changegiver_new, collected_amount, token_price) values "
                       "(9001, 33, 1, 'ТЕСТ-1', dateadd(-50 minute to current_timestamp), 1, 2, 100, 50, 20, 130, 700, 15)"),
        QStringLiteral("insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, "
                       "changegiver_old, coin, cash_out, changegiver_new, collected_amount) values "
                       "(9002, 33, 1, 'ТЕСТ-2', dateadd(-40 minute to current_timestamp), 1, 2, 100, 50, 0, 120, 300)"),
        QStringLiteral("insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, "
                       "collected_amount, loadingIsNotChecked) values (9003, 33, 1, 'ТЕСТ-3', dateadd(-30 minute to "
                       "current_timestamp), 1, 2, 400, 0)"),
        QStringLiteral("insert into tbDocCashIncome (id, isActual, docNo, docDt, amount, base_docJourn_id) select 9101, "
                       "1, 'ПКО-1', current_timestamp, 500, id || '-9001' from tbTable where upper(name) = "
                       "'TBDOCVMSERVICE'"),
        QStringLiteral("insert into tbDocCashIncome (id, isActual, docNo, docDt, amount, base_docJourn_id) select 9102, "
                       "0, 'ПКО-2', current_timestamp, 200, id || '-9001' from tbTable where upper(name) = "
                       "'TBDOCVMSERVICE'"),
        QStringLiteral("insert into tbDocCashIncome (id, isActual, docNo, docDt, amount, base_docJourn_id) select 9103, "
                       "1, 'ПКО-3', current_timestamp, 300, id || '-9002' from tbTable where upper(name) = "
                       "'TBDOCVMSERVICE'"),
        QStringLiteral("insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id, "
                       "prev_docVMService_id, token_price) values (9010, 33, 1, 'ТЕСТ-10', dateadd(-20 minute to "
                       "current_timestamp), 0, 2, 9001, 20)"),
        QStringLiteral("insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, total_quantity, "
                       "bev_container_2, snack_volume) values (9201, 9010, 2, 0, 7, 1, 0)"),
        QStringLiteral("insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, total_quantity, snack_volume) "
                       "values (9202, 9010, 1, 1, 0, 10)"),
        QStringLiteral("insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, total_quantity, "
                       "bev_container_3, snack_volume) values (9203, 9010, 1, 0, 3, 2, 0)"),
        QStringLiteral("insert into tbDocVMServiceFiller (id, docVMService_id, container_no, old_reg_quantity) values "
                       "(9301, 9010, 2, 50)"),
        QStringLiteral("insert into tbDocVMServiceFiller (id, docVMService_id, container_no, old_reg_quantity) values "
                       "(9302, 9010, 3, -1)"),
        QStringLiteral("insert into tbDocVMServiceFiller (id, docVMService_id, container_no, old_reg_quantity) values "
                       "(9303, 9010, 5, 8)"),
    };
}

} // namespace

namespace {

// A new visit of the machine at dt with the snack cells given as
// {cell, product, loaded}; saved, and the card after its reload.
struct TNewVisitCell {
    int cell;
    // Goes into new_nomenclature_id, so it must be the id of an existing product.
    int product;
    // Goes into snack_in_quantity. With nothing sold from the cell, it is also the rest that the
    // register should hold for it after posting.
    int loaded;
};

} // namespace

// Holds the helpers that several tests share: finding pages and tabs, saving a visit, and reading
// the list and the register form. Tests that save visits use machines 31, 34 and 39, while the
// fixture's visits belong to 33, whose changed cards are closed with the answer No. Keeping to
// that split lets the fixed numbers expected of 9001 to 9010 stand whatever order the tests run
// in.
class DocVMServiceEndToEnd : public ServiceSuite {
public:
    // Runs once before the suite's first test, so the fixture is not written anew for each test.
    static void SetUpTestSuite() { startServer(DocVMServiceFixture()); }

protected:
    // Gives null both when the card has no such page and when the page's frame is not a TfrTable,
    // so callers assert the result before using it.
    static TfrTable* frame(TfmCard& card, const QString& caption)
    {
        return qobject_cast<TfrTable*>(card.findFrameByPage(caption));
    }
    // "cell/isSnack" of the rows in the order the dataset holds them.
    static QStringList cells(TDataSet& t)
    {
        QStringList out;
        // Goes through the records by position and reads the fields by bookmark, so the result
        // shows the dataset's own order and not the order a grid might display. For document 9010
        // that is 1/0, 2/0, 1/1.
        for (int i = 0; i < t.recordCount(); ++i) {
            const TBookmark rec = t.recordAt(i);
            out << t.fieldByName(QStringLiteral("cell"))->valueAt(rec).toString() + QLatin1Char('/')
                       + t.fieldByName(QStringLiteral("isSnack"))->valueAt(rec).toString();
        }
        return out;
    }
    // Fills a new card the way a user would: header first, then one posted line per cell, then the
    // header's own post and the save. Firm 1, service kind 2, the snack mark and volume 12 are the
    // same for all visits made here. Returns null if the card or its sales page is not there. The
    // saved id may not have arrived on return, so callers wait for it to become positive before
    // they read the document.
    TfmCard* saveNewVisit(int vm, const QDateTime& dt, std::initializer_list<TNewVisitCell> cells)
    {
        TfmCard* card = openCard("fiDocVMServiceCard", QString());
        if (!card)
            return nullptr;
        TJTable& h = card->table;
        h.fieldByName(QStringLiteral("firm_id"))->setAsInteger(1);
        h.fieldByName(QStringLiteral("vmServiceKind_id"))->setAsInteger(2);
        h.fieldByName(QStringLiteral("vm_id"))->setAsInteger(vm);
        h.fieldByName(QStringLiteral("docDt"))->setAsDateTime(dt);
        TJTable* sales = card->getTableByPage(TDocVMServiceInterfaces::pageSales());
        EXPECT_TRUE(sales);
        if (!sales)
            return nullptr;
        // Each line is posted before the next is appended, so the lines are complete records by
        // the time the card is applied. An empty list of cells would save a visit without sales
        // lines.
        for (const TNewVisitCell& c : cells) {
            sales->append();
            sales->fieldByName(QStringLiteral("cell"))->setAsInteger(c.cell);
            sales->fieldByName(QStringLiteral("isSnack"))->setAsInteger(1);
            sales->fieldByName(QStringLiteral("new_nomenclature_id"))->setAsInteger(c.product);
            sales->fieldByName(QStringLiteral("snack_volume"))->setAsInteger(12);
            sales->fieldByName(QStringLiteral("snack_in_quantity"))->setAsInteger(c.loaded);
            sales->post();
        }
        // The header may or may not still be in edit mode after the lines were posted, so its
        // state is checked before posting. Its pending values have to be posted before apply sends
        // the card.
        if (h.isEditing())
            h.post();
        card->apply(true);
        return card;
    }
    // Matches by the start of the tab's text, so a tab whose text goes on after the caption is
    // still found. The first match wins, and -1 means there is none; a test that needs the tab to
    // exist checks for 0 or more first.
    static int tabIndex(TfmCard& card, const QString& caption)
    {
        for (int i = 0; i < card.PageControl->count(); ++i)
            if (card.PageControl->tabText(i).startsWith(caption))
                return i;
        return -1;
    }
    // The visits of the day, in the list as its menu command opens it.
    TfmTable* visitsOf(const QDate& day, bool withDeleted = false)
    {
        TfmTable* list = openLoadedList("fiDocVMService");
        if (!list)
            return nullptr;
        // The cast is unchecked: it relies on the list's first filter being the date interval.
        // Both ends are set to the same day, and the filter and the deleted mark are set before
        // reload so that the new query takes them in.
        static_cast<TDateInterval*>(list->filterPanel->getFilterComponent(0))->SetDates(day, day);
        list->mnShowDeleted->setChecked(withDeleted);
        list->reload();
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->table.active(); }, 20000));
        return list;
    }
    // What the goods register form shows for the day: "row = in/out/rest".
    QStringList goodsRegister(const QDate& day)
    {
        // Opens a fresh register form on each call, so two calls show the server's state at two
        // moments. The resulting lists are compared whole, row order included.
        auto f = TfmReg::create(fi("fiRegVMGoods"), &admin);
        static_cast<TDateInterval*>(f->filterPanel()->getFilterComponent(0))->SetDates(day, day);
        f->refresh(false);
        QStringList rows;
        TDataSet& t = f->tbResult();
        // Walks the result with its cursor, because CellText reads the current record. A day
        // without movements gives an empty list.
        for (t.first(); !t.eof(); t.next())
            rows << CellText(t, "category") + QStringLiteral(" = ") + CellText(t, "quantity_in") + u'/'
                        + CellText(t, "quantity_out") + u'/' + CellText(t, "quantity_1");
        return rows;
    }
    static QString listCell(TfmTable& list, int id, const char* field)
    {
        // Moves the list's cursor to the document and leaves it there. An id that is not found is
        // recorded as a failure with its number, but the test goes on, so the text returned then
        // belongs to whichever record is current.
        EXPECT_TRUE(list.table.locate(QStringLiteral("id"), TJValue(id))) << id;
        return CellText(list.table, field);
    }
};

// ---- The list

TEST_F(DocVMServiceEndToEnd, TheMenuOpensTheListWithItsBandsSumsAndActions)
{
    TfmMain main(context);
    main.show();
    QAction* item = main.mainMenu()->item(QStringLiteral("mnDocVMService"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    TfmTable* list = lastForm<TfmTable>(fi("fiDocVMService"));
    ASSERT_TRUE(list);
    // The form exists as soon as the command has run, but its data comes later. The wait, of at
    // most 20 seconds, covers both the opened dataset and the end of the first load.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active() && !list->firstLoad; }, 20000));
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Обслуживания ТА"));
    GridLayoutModel* layout = list->grid->layoutModel();
    // Looks a column up by field name without regard to case. A missing column is a failure in
    // itself; without that, the None returned for it would satisfy the second loop below, which
    // expects None.
    const auto footer = [&](const char* field) {
        for (int c = 0; c < layout->columnCount(); ++c)
            if (layout->column(c).fieldName.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return layout->column(c).footerSummary;
        ADD_FAILURE() << "no column " << field;
        return TSummaryType::None;
    };
    for (const char* alias : {"maintenance_time", "in_item_quantity", "margin", "delivered_to_cash", "changegiver_lack",
                              "item_lack", "gram_lack", "collected_amount"})
        EXPECT_EQ(footer(alias), TSummaryType::Sum) << alias;
    for (const char* alias : {"docNo", "isActual", "hasActError", "serialNumber"})
        EXPECT_EQ(footer(alias), TSummaryType::None) << alias;
    for (const QString& caption : TDocVMServiceInterfaces::listActionCaptions()) {
        // The list of actions is kept in a variable because the search needs begin and end of the
        // same list; two separate calls to actions() would give iterators into two different
        // temporaries.
        const QList<QAction*> actions = list->pmAction->actions();
        const auto it = std::find_if(actions.begin(), actions.end(), [&](QAction* a) { return a->text() == caption; });
        ASSERT_NE(it, actions.end()) << caption.toStdString();
        EXPECT_TRUE((*it)->isEnabled()) << caption.toStdString();
    }
    EXPECT_TRUE(main.close());
}

TEST_F(DocVMServiceEndToEnd, ChangeGiverLackShowsOnlyWhenTheBalanceDoesNotClose)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiDocVMService");
    ASSERT_TRUE(list);
    // 100 in the change giver, plus 50 in coins, less 20 paid out makes 130, which is what was
    // counted. The balance closes, and the list shows an empty value rather than 0.
    EXPECT_EQ(listCell(*list, 9001, "changegiver_lack"), QStringLiteral("null"));
    // 100 plus 50 less 0 makes 150, while 120 was counted, so 30 is lacking.
    EXPECT_EQ(listCell(*list, 9002, "changegiver_lack").toDouble(), 30.0);
    EXPECT_TRUE(main.close());
}

TEST_F(DocVMServiceEndToEnd, HandedInCountsOnlyPostedOrdersOfThisDocument)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiDocVMService");
    ASSERT_TRUE(list);
    // The posted order of 500 counts and the unposted one of 200 does not; counting both would
    // give 700. The 300 of 9002 must not leak in here either.
    EXPECT_EQ(listCell(*list, 9001, "delivered_to_cash").toDouble(), 500.0);
    EXPECT_EQ(listCell(*list, 9002, "delivered_to_cash").toDouble(), 300.0);
    // A visit without any cash order shows an empty value, not 0.
    EXPECT_EQ(listCell(*list, 9003, "delivered_to_cash"), QStringLiteral("null"));
    // Collected and not handed in: the row is marked for the cashier.
    TFmGridDrawArgs a;
    a.fm = list;
    a.table = &list->table;
    a.grid = list->grid;
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(9003)));
    // Record numbers start at 1 and the grid's dataset rows at 0, hence the 1 taken off. The
    // number has to be read before first() moves the cursor away from document 9003.
    const int row = list->table.recNo() - 1;
    list->table.first();
    // The grid may place records in another order than the dataset, so the row to draw is found by
    // asking each grid row which dataset row it shows.
    for (int r = 0; r < list->grid->model()->rowCount(); ++r)
        if (list->grid->dataSetRow(list->grid->model()->index(r, 0)) == row)
            a.node = list->grid->model()->index(r, 0);
    ASSERT_TRUE(a.node.isValid());
    // Calls the drawing handler directly with the arguments a repaint would supply; it answers
    // through a.color. Document 9003 collected 400 and has no cash order, so it must get the mark.
    fi("fiDocVMService")->OnGridDrawCell(a);
    EXPECT_EQ(a.color, QColor(0xFF, 0xFF, 0xAA));
    EXPECT_TRUE(main.close());
}

TEST_F(DocVMServiceEndToEnd, ARestrictedUserSeesOnlyHisMachinesDocuments)
{
    auto smirnov = loginAs(QStringLiteral("smirnov"), QStringLiteral("123"));
    ASSERT_TRUE(smirnov);
    TfmMain main(smirnov->context);
    main.show();
    TfmTable* list = openLoadedList("fiDocVMService");
    ASSERT_TRUE(list);
    QSet<int> machines;
    for (int i = 0; i < list->table.recordCount(); ++i)
        machines.insert(int(list->table.fieldByName(QStringLiteral("vm_id"))->intAt(list->table.recordAt(i))));
    // Without this check an empty list would pass, since the loop below would have nothing to look
    // at. The fixture's visits are of machine 33, which this login must not see.
    EXPECT_FALSE(machines.isEmpty());
    for (int vm : machines)
        EXPECT_TRUE(vm == 31 || vm == 32 || vm == 34) << vm;
    EXPECT_TRUE(main.close());
}

// ---- The card

TEST_F(DocVMServiceEndToEnd, CellPagesShareOneDatasetAndKeepTheMachinesOrder)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("9010"));
    ASSERT_TRUE(card);
    TfrTable* sales = frame(*card, TDocVMServiceInterfaces::pageSales());
    TfrTable* settings = frame(*card, TDocVMServiceInterfaces::pageSettings());
    ASSERT_TRUE(sales && settings);
    EXPECT_EQ(cells(sales->table), (QStringList{"1/0", "2/0", "1/1"}));
    // Compares addresses: the settings grid must work on the very dataset of the sales page, not
    // on a copy with equal rows. The editing check further down depends on this.
    EXPECT_EQ(settings->grid->dataSet(), &sales->table);
    // Each page heads the columns of the shared lines with its own captions,
    // whichever page was labelled last.
    const auto header = [](TfrTable* page, const char* field) {
        // A missing column gives an empty text, which fails the comparison with a readable message
        // instead of asking the model about column -1.
        const int c = page->grid->columnOf(QString::fromLatin1(field));
        return c < 0 ? QString() : page->grid->model()->headerData(c, Qt::Horizontal).toString();
    };
    EXPECT_EQ(header(settings, "disconnected"), QStringLiteral("Отключена"));
    EXPECT_EQ(header(settings, "snack_new_begin_quantity"), QStringLiteral("Начальный остаток"));
    EXPECT_EQ(header(settings, "nomenclature"), QStringLiteral("Старый продукт"));
    EXPECT_EQ(header(sales, "nomenclature"), QStringLiteral("Продукт"));
    // A header click on either page leaves the cells where they are.
    for (TfrTable* page : {sales, settings}) {
        const int c = page->grid->columnOf(QStringLiteral("snack_volume"));
        // Emits the click signal for every section of every header inside the grid, so no mouse
        // position or visible column is needed. A sort set off by any of them would change the
        // order compared afterwards.
        for (QHeaderView* header : page->grid->findChildren<QHeaderView*>())
            for (int s = 0; s < header->count(); ++s)
                emit header->sectionClicked(s);
        EXPECT_EQ(cells(sales->table), (QStringList{"1/0", "2/0", "1/1"}));
        (void)c;
    }
    // A value typed on "Настройка" is the value "Продажи" shows.
    QAbstractItemModel* model = settings->grid->model();
    const int volume = settings->grid->columnOf(QStringLiteral("snack_volume"));
    ASSERT_GE(volume, 0);
    int snackRow = -1;
    // Dataset row 2, counted from 0, is the third record, the snack cell 1/1. Its grid row is
    // searched for, as the two numberings need not agree.
    for (int r = 0; r < model->rowCount(); ++r)
        if (settings->grid->dataSetRow(model->index(r, volume)) == 2)
            snackRow = r;
    ASSERT_GE(snackRow, 0);
    ASSERT_TRUE(model->setData(model->index(snackRow, volume), 14, Qt::EditRole));
    // Setting the value through the grid can leave the shared dataset in edit mode. It is posted
    // first, so that moving to another record afterwards starts from a settled state.
    if (sales->table.isEditing())
        sales->table.post();
    // Record numbers count from 1, so 3 is the same snack line that was dataset row 2 above.
    sales->table.setRecNo(3);
    EXPECT_EQ(CellText(sales->table, "snack_volume").toDouble(), 14.0);
    EXPECT_TRUE(card->hasChanges());
    // The card now has an unsaved change. The answer No is set before closing, so document 9010
    // keeps its fixture values for other tests.
    prompt.answer(idNo);
    EXPECT_TRUE(main.close());
}

// The settings page shows the sales lines through the other page's dataset:
// its columns take their editors from those fields, each its own.
TEST_F(DocVMServiceEndToEnd, SettingsColumnsAreCheckBoxesAndDatesOfTheSalesLines)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("9010"));
    ASSERT_TRUE(card);
    TfrTable* sales = frame(*card, TDocVMServiceInterfaces::pageSales());
    TfrTable* settings = frame(*card, TDocVMServiceInterfaces::pageSettings());
    ASSERT_TRUE(sales && settings);
    // Pairs a field with the editor its column must have. Together the rows cover check box, date,
    // plain text and the choice made in another window, so a delegate shared between columns by
    // mistake would show up.
    const struct {
        const char* field;
        TEditorKind kind;
    } columns[] = {{"isSnack", TEditorKind::Check},
                   {"disconnected", TEditorKind::Check},
                   {"new_keepingTime", TEditorKind::Date},
                   {"snack_volume", TEditorKind::Text},
                   {"new_nomenclature", TEditorKind::Modal}};
    for (const auto& c : columns) {
        const int column = settings->grid->columnOf(QLatin1String(c.field));
        ASSERT_GE(column, 0) << c.field;
        auto* delegate = qobject_cast<TEditorDelegate*>(settings->grid->columnDelegate(column));
        ASSERT_TRUE(delegate) << c.field;
        EXPECT_EQ(delegate->kind(), c.kind) << c.field;
    }
    // Each row's box is the line's own: the snack cell alone is ticked.
    QAbstractItemModel* model = settings->grid->model();
    const int snack = settings->grid->columnOf(QStringLiteral("isSnack"));
    auto* check = qobject_cast<TCheckDelegate*>(settings->grid->columnDelegate(snack));
    ASSERT_TRUE(check);
    QStringList ticked;
    // Reads the tick the delegate would paint, row by row, as "0" or "1". The expected list is the
    // part after the slash of each cell text: 1/0, 2/0, 1/1 gives 0, 0, 1. Comparing them in
    // sequence also requires the grid to keep the dataset's order.
    for (int r = 0; r < model->rowCount(); ++r)
        ticked << QString::number(check->isChecked(model->index(r, snack)));
    QStringList expected;
    for (const QString& cell : cells(sales->table))
        expected << cell.section(QLatin1Char('/'), 1);
    EXPECT_EQ(ticked, expected);
    EXPECT_EQ(ticked.count(QStringLiteral("1")), 1);
    EXPECT_TRUE(main.close());
}

TEST_F(DocVMServiceEndToEnd, CalculatedTextsAndRestsOfALoadedCard)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("9010"));
    ASSERT_TRUE(card);
    // The date in the middle of the text comes from the moment the fixture was loaded, so the test
    // compares just the fixed start and end.
    const QString prev = CellText(card->table, "prev_docVMService_descr");
    EXPECT_TRUE(prev.startsWith(QStringLiteral("№ТЕСТ-1 от "))) << prev.toStdString();
    EXPECT_TRUE(prev.endsWith(QStringLiteral(" - Проведен"))) << prev.toStdString();
    EXPECT_EQ(CellText(card->table, "audit_descr"), QStringLiteral("null"));
    EXPECT_EQ(CellText(card->table, "docOperatorForm"), QStringLiteral("null"));
    TJTable* fillers = card->getTableByPage(TDocVMServiceInterfaces::pageConsumables());
    ASSERT_TRUE(fillers);
    EXPECT_EQ(fillers->fieldByName(QStringLiteral("old_begin_quantity"))->displayLabel(),
              QStringLiteral("Учетный остаток"));
    EXPECT_EQ(fillers->fieldByName(QStringLiteral("old_end_quantity"))->displayLabel(),
              QStringLiteral("Конечный остаток, гр. (шт.)"));
    // Container 2 starts from 50; cell 2 sold 7 drinks at 1 each, leaving 43. Container 3 already
    // stands at -1 and stays there, although cell 1 sold 3 drinks at 2 each. Container 5 keeps its
    // 8. A container not listed here makes at() throw, which fails the test.
    const std::map<int, double> begin{{2, 43}, {3, -1}, {5, 8}};
    for (int i = 0; i < fillers->recordCount(); ++i) {
        fillers->setRecNo(i + 1);
        const int no = int(fillers->fieldByName(QStringLiteral("container_no"))->asInteger());
        SCOPED_TRACE(no);
        EXPECT_DOUBLE_EQ(fillers->fieldByName(QStringLiteral("old_begin_quantity"))->asFloat(), begin.at(no));
        EXPECT_DOUBLE_EQ(fillers->fieldByName(QStringLiteral("old_end_quantity"))->asFloat(), begin.at(no));
    }
    EXPECT_TRUE(main.close());
}

TEST_F(DocVMServiceEndToEnd, ConsumablesTakeTheSalesOnlyOnceTheCardChanged)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("9010"));
    ASSERT_TRUE(card);
    TJTable* sales = card->getTableByPage(TDocVMServiceInterfaces::pageSales());
    TJTable* fillers = card->getTableByPage(TDocVMServiceInterfaces::pageConsumables());
    ASSERT_TRUE(sales && fillers);
    // Positions the fillers on container 2 anew on each call, and leaves the cursor there for the
    // read that follows the last call.
    const auto container2 = [&] {
        EXPECT_TRUE(fillers->locate(QStringLiteral("container_no"), TJValue(2)));
        return fillers->fieldByName(QStringLiteral("container_2"))->asFloat();
    };
    // Unchanged: the server's sums stand.
    EXPECT_DOUBLE_EQ(container2(), 7);
    // Merely opening the page must not recalculate anything while the card is unchanged.
    card->PageControl->setCurrentIndex(card->getPageIndex(TDocVMServiceInterfaces::pageConsumables()));
    EXPECT_DOUBLE_EQ(container2(), 7);
    ASSERT_TRUE(sales->locate(QStringLiteral("id"), TJValue(9201)));
    sales->edit();
    sales->fieldByName(QStringLiteral("total_quantity"))->setAsInteger(10);
    sales->fieldByName(QStringLiteral("test_quantity"))->setAsInteger(2);
    sales->post();
    // The consumables page is already the current one, and selecting it again would change
    // nothing. Going to the sales page and back makes it a real page change, which is when the new
    // sums are expected.
    card->PageControl->setCurrentIndex(card->getPageIndex(TDocVMServiceInterfaces::pageSales()));
    card->PageControl->setCurrentIndex(card->getPageIndex(TDocVMServiceInterfaces::pageConsumables()));
    EXPECT_DOUBLE_EQ(container2(), 12);
    // Container 2's rest of 50 less the 12 used is 38. The cursor is still on that line from the
    // call just above.
    EXPECT_DOUBLE_EQ(fillers->fieldByName(QStringLiteral("old_begin_quantity"))->asFloat(), 38);
    // A container outside the recipe's range keeps its line untouched.
    ASSERT_TRUE(fillers->locate(QStringLiteral("container_no"), TJValue(5)));
    EXPECT_DOUBLE_EQ(fillers->fieldByName(QStringLiteral("old_begin_quantity"))->asFloat(), 8);
    prompt.answer(idNo);
    EXPECT_TRUE(main.close());
}

TEST_F(DocVMServiceEndToEnd, NewRecordsTakeTheirDefaults)
{
    TfmMain main(context);
    main.show();
    TfmCard* fresh = openCard("fiDocVMServiceCard", QString());
    ASSERT_TRUE(fresh);
    // The fixture marked price type 2 for posting, so a new card must propose its id and its name.
    EXPECT_EQ(CellText(fresh->table, "posting_priceType_id"), QStringLiteral("2"));
    EXPECT_EQ(CellText(fresh->table, "posting_priceType"), QStringLiteral("Оптовая"));
    EXPECT_EQ(CellText(fresh->table, "isActual"), QStringLiteral("1"));
    EXPECT_EQ(CellText(fresh->table, "loadingIsNotChecked"), QStringLiteral("1"));
    EXPECT_EQ(CellText(fresh->table, "hasRecycler"), QStringLiteral("0"));
    prompt.answer(idNo);
    fresh->close();

    TfmCard* card = openCard("fiDocVMServiceCard", QStringLiteral("9010"));
    ASSERT_TRUE(card);
    TJTable* fillers = card->getTableByPage(TDocVMServiceInterfaces::pageConsumables());
    ASSERT_TRUE(fillers);
    // The number expected next depends on exactly these three lines being there.
    ASSERT_EQ(fillers->recordCount(), 3);
    fillers->append();
    // Containers 2, 3 and 5 are taken. The new line is to get 4, not 6, the number after the
    // highest. The default is read before cancel drops the line again.
    EXPECT_EQ(CellText(*fillers, "container_no"), QStringLiteral("4"));
    fillers->cancel();
    TJTable* sales = card->getTableByPage(TDocVMServiceInterfaces::pageSales());
    ASSERT_TRUE(sales);
    sales->append();
    EXPECT_EQ(CellText(*sales, "free_price").toDouble(), 15.0) << "the previous document's token";
    EXPECT_EQ(CellText(*sales, "new_free_price").toDouble(), 20.0) << "this document's token";
    sales->cancel();
    prompt.answer({idNo, idNo});
    EXPECT_TRUE(main.close());
}

TEST_F(DocVMServiceEndToEnd, TheMachineCardsServiceRowOpensTheDocument)
{
    TfmMain main(context);
    main.show();
    TfmCard* vm = openCard("fiVMCard", QStringLiteral("33"));
    ASSERT_TRUE(vm);
    TJTable* services = vm->getTableByPage(TVMCardPages::pageServices());
    ASSERT_TRUE(services);
    ASSERT_TRUE(services->locate(QStringLiteral("id"), TJValue(9002)));
    TFmMenuArgs a{vm, services};
    // Calls the menu handler directly with the located service row. The done mark shows that the
    // machine card's form dealt with the command itself, and the newest visit card is then taken
    // as its result.
    fi("fiVMCard")->OnMenuEdit(a);
    EXPECT_TRUE(a.done);
    TfmCard* card = loaded(lastForm<TfmCard>(fi("fiDocVMServiceCard")));
    ASSERT_TRUE(card);
    EXPECT_EQ(CellText(card->table, "id"), QStringLiteral("9002"));
    EXPECT_EQ(CellText(card->table, "docNo"), QStringLiteral("ТЕСТ-2"));
    // The first 20 characters end inside the document number, after its third letter, so the
    // remainder of the title is left open.
    EXPECT_EQ(card->windowTitle().left(20), QStringLiteral("Обслуживание ТА №ТЕС"));
    EXPECT_TRUE(main.close());
}

// ---- Saving: the server posts what the card sends




TEST_F(DocVMServiceEndToEnd, ANewVisitWithTwoCellsIsNumberedJournalledAndMovesTheGoods)
{
    TfmMain main(context);
    main.show();
    // Ten minutes ago, with the seconds replaced by 7 and the milliseconds dropped: 10:20:43
    // becomes 10:10:43 and then 10:10:07.
    const QDateTime dt = QDateTime::currentDateTime().addSecs(-600);
    TfmCard* card = saveNewVisit(34, QDateTime(dt.date(), QTime(dt.time().hour(), dt.time().minute(), 7)),
                                 {{41, 14, 10}, {42, 15, 6}});
    ASSERT_TRUE(card);
    // Text that is not a number converts to 0, so the wait lasts until the server has given the
    // document a positive id.
    ASSERT_TRUE(QTest::qWaitFor([&] { return CellText(card->table, "id").toInt() > 0; }, 20000));
    const QString id = CellText(card->table, "id");
    EXPECT_NE(CellText(card->table, "docNo"), QStringLiteral("null"));
    EXPECT_FALSE(CellText(card->table, "docNo").isEmpty());
    EXPECT_EQ(CellText(card->table, "actError"), QStringLiteral("null"));
    // Journal and register rows are tied to a document by table id and document id together, so
    // the table's id is needed for the queries below.
    const QString table = value(QStringLiteral("select id from tbTable where upper(name) = 'TBDOCVMSERVICE'"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocJourn where table_id = %1 and docId = %2").arg(table, id)),
              QStringLiteral("1"));
    TJTable* sales = card->getTableByPage(TDocVMServiceInterfaces::pageSales());
    ASSERT_TRUE(sales);
    ASSERT_EQ(sales->recordCount(), 2);
    for (int i = 0; i < sales->recordCount(); ++i) {
        sales->setRecNo(i + 1);
        const QString cell = CellText(*sales, "cell");
        SCOPED_TRACE(cell.toStdString());
        // Sums just this document's movements in one cell. Loading 10 into cell 41 and 6 into cell
        // 42 with no sales must leave those same amounts, and the card's calculated end quantity
        // must agree with the server's register.
        const QString rest = value(QStringLiteral("select sum(coalesce(quantity_in, 0) - coalesce(quantity_out, 0)) from "
                                                  "tbRegVMGoods where table_id = %1 and docId = %2 and "
                                                  "productType_id = 1 and cell_container = %3")
                                       .arg(table, id, cell));
        EXPECT_EQ(rest.toDouble(), CellText(*sales, "snack_new_end_quantity").toDouble());
        EXPECT_EQ(rest.toDouble(), cell == QLatin1String("41") ? 10.0 : 6.0);
    }
    EXPECT_EQ(card->PageControl->isTabVisible(tabIndex(*card, QString::fromUtf8(kActErrorPage))), false);
    EXPECT_TRUE(main.close());
}

TEST_F(DocVMServiceEndToEnd, ASecondVisitAtTheSameMomentShowsThePostingErrorsPage)
{
    TfmMain main(context);
    main.show();
    // A fixed moment to the second, given to both visits of machine 31. Their cells and products
    // differ, so the date and time are what they have in common.
    const QDateTime dt(QDate::currentDate().addDays(-1), QTime(9, 15, 0));
    TfmCard* first = saveNewVisit(31, dt, {{51, 14, 3}});
    ASSERT_TRUE(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CellText(first->table, "id").toInt() > 0; }, 20000));
    const QString firstId = CellText(first->table, "id");
    first->close();
    TfmCard* second = saveNewVisit(31, dt, {{52, 15, 2}});
    ASSERT_TRUE(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CellText(second->table, "id").toInt() > 0; }, 20000));
    EXPECT_TRUE(CellText(second->table, "actError").contains(QStringLiteral("теми же датой и временем")));
    const int errors = tabIndex(*second, QString::fromUtf8(kActErrorPage));
    ASSERT_GE(errors, 0);
    EXPECT_TRUE(second->PageControl->isTabVisible(errors));
    second->close();
    // Opens the first visit again from the server: the clash must be reported on the later
    // document and leave the earlier one without an error.
    TfmCard* again = openCard("fiDocVMServiceCard", firstId);
    ASSERT_TRUE(again);
    EXPECT_EQ(CellText(again->table, "actError"), QStringLiteral("null"));
    EXPECT_FALSE(again->PageControl->isTabVisible(tabIndex(*again, QString::fromUtf8(kActErrorPage))));
    EXPECT_TRUE(main.close());
}

// Marked deleted in its list, a visit is gone from the goods register form as
// if it had never been saved; the list opened again leaves it out, and shown
// with the deleted ones it can be restored, which puts it back.
TEST_F(DocVMServiceEndToEnd, AVisitDeletedInTheListLeavesTheRegisterFormAndRestoredComesBack)
{
    TfmMain main(context);
    main.show();
    const QDateTime dt(QDate::currentDate().addDays(-3), QTime(14, 5, 0));
    // Taken before the visit is saved, as the state that deletion has to bring back. Other
    // movements of that day may be present, so the test compares whole lists instead of expecting
    // an empty one.
    const QStringList before = goodsRegister(dt.date());
    TfmCard* card = saveNewVisit(39, dt, {{61, 14, 9}});
    ASSERT_TRUE(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CellText(card->table, "id").toInt() > 0; }, 20000));
    const int id = CellText(card->table, "id").toInt();
    card->close();
    const QStringList posted = goodsRegister(dt.date());
    // Proves that the visit did move goods; otherwise the later comparison with the earlier state
    // would hold without deletion having done anything.
    ASSERT_NE(posted, before);

    TfmTable* list = visitsOf(dt.date());
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(id)));
    // The command works on the current record and asks for confirmation, so the record is located
    // and the answer set before the click.
    prompt.answer(idOk);
    list->deleteRestoreClick();
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Будет установлена пометка об удалении."));
    list->close();
    EXPECT_EQ(goodsRegister(dt.date()), before);

    list = visitsOf(dt.date());
    ASSERT_TRUE(list);
    // With deleted documents left out, the visit must not be found at all, which also shows that
    // the mark reached the server and not just the closed list.
    EXPECT_FALSE(list->table.locate(QStringLiteral("id"), TJValue(id)));
    list->close();
    list = visitsOf(dt.date(), true);
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(id)));
    prompt.answer(idOk);
    // The same command restores a record that is already marked; the text of the question tells
    // which of the two actions was taken.
    list->deleteRestoreClick();
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Пометка об удалении будет снята."));
    // The register must return to exactly the rows it showed after the first posting, with the
    // same quantities in the same order.
    EXPECT_EQ(goodsRegister(dt.date()), posted);
    EXPECT_TRUE(main.close());
}
