// A card whose record keeps a price history no page shows, against zx-server:
// the history is a hidden detail that travels with the header (one load batch,
// one post array, new keys handed down), and the page "Цены" is bound to no
// table: the handlers fill it from the history at the date of its filter, and
// a user's change there makes the card changed without the page ever being
// loaded or saved by itself.

#include "framework/base/FmInterface.h"
#include "framework/controls/FilterPanel.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/frTable.h"
#include "framework/forms/tests/CardSuite.h"
#include "framework/grid/EditorDelegate.h"
#include "framework/grid/GridView.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QDate>
#include <QDateEdit>
#include <QTest>

#include <gtest/gtest.h>

// Builds a goods database on a test server, opens cards and checks what is loaded, shown, counted
// as a change and saved. The handlers set in SetUp drive the cards: a refresh or a new filter date
// leads to fillPage, which reads the hidden rows and writes the page rows. Tests change either
// table, then check the server's rows by separate SQL and count the requests sent. The server is
// started once for the suite, so tests that save price rows use item 2 or a new item, and the
// others rely on item 1's three prices staying put.
ZX_SUITE_LABELS(CardHiddenDetailEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The hidden detail is registered and looked up by this name, so SetUp, fillPage and the tests
// must use the same one.
const QString kHiddenPrices = QStringLiteral("tdGoodsPrice");
// The page's caption is also its key: getFrameByPage and getTableByPage find the page by this
// text.
const QString kPricePage = QStringLiteral("Цены");

class CardHiddenDetailEndToEnd : public CardSuite {
protected:
    static void SetUpTestSuite()
    {
        // The two items get explicit ids, so their trigger leaves the sequence alone; restarting
        // it at 100 keeps the key of an item saved later clear of 1 and 2. The prices are inserted
        // without an id and take theirs from the trigger.
        startServer({
            "create sequence gen_tdGoodsItem",
            "create sequence gen_tdGoodsPrice",
            "create table tdGoodsItem (id integer not null primary key, isDeleted integer default 0 not null, "
            "name varchar(100))",
            "create table tdGoodsPrice (id integer not null primary key, item_id integer not null, "
            "priceType_id integer not null, dt timestamp not null, price numeric(15, 2), "
            "constraint fk_tdGoodsPrice_item foreign key (item_id) references tdGoodsItem (id) on delete cascade)",
            "create trigger tdGoodsItem_id for tdGoodsItem active before insert position 0 as begin "
            "if (new.id is null) then new.id = gen_id(gen_tdGoodsItem, 1); end",
            "create trigger tdGoodsPrice_id for tdGoodsPrice active before insert position 0 as begin "
            "if (new.id is null) then new.id = gen_id(gen_tdGoodsPrice, 1); end",
            "insert into tbTable (name, caption, tableType_id) values ('tdGoodsItem', 'Товар', 4)",
            "insert into tbTable (name, caption, tableType_id) values ('tdGoodsPrice', '', 4)",
            // Item 1: type 1 priced twice, type 2 once; item 2's price must
            // never show under item 1.
            "insert into tdGoodsItem (id, name) values (1, 'Вода')",
            "insert into tdGoodsItem (id, name) values (2, 'Сок')",
            "insert into tdGoodsPrice (item_id, priceType_id, dt, price) values (1, 1, '2026-03-01', 10)",
            "insert into tdGoodsPrice (item_id, priceType_id, dt, price) values (1, 1, '2026-05-01', 12)",
            "insert into tdGoodsPrice (item_id, priceType_id, dt, price) values (1, 2, '2026-03-01', 8)",
            "insert into tdGoodsPrice (item_id, priceType_id, dt, price) values (2, 1, '2026-03-01', 30)",
            "alter sequence gen_tdGoodsItem restart with 100",
        });
    }

    void SetUp() override
    {
        // A fatal failure inside setUpCards returns only from that function; the macro ends SetUp
        // too, before fi is used.
        ASSERT_NO_FATAL_FAILURE(setUpCards(QStringLiteral("fiTestGoodsCard")));
        fi->Caption = QStringLiteral("Товар ^name");
        fi->CaptionNew = QStringLiteral("Новый товар");
        fi->OnFormCreate = [](TFmCreateArgs& a) {
            TCover header = getCover(a.sel, a.fm);
            header.setTable(QStringLiteral("tdGoodsItem"));
            header.setFrom(QStringLiteral("tdGoodsItem Main"));
            header.addCol(QStringLiteral("Main.id"));
            header.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"), QStringLiteral("0"));
            header.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("*")).AddField(QStringLiteral("Наименование"));

            // item_id is the link to the header's key. It limits the load to the card's own item,
            // and the tests append rows without setting it.
            TCover prices = addHiddenDetail(a.sel, a.fm, kHiddenPrices, QStringLiteral("item_id"));
            prices.setTable(QStringLiteral("tdGoodsPrice"));
            prices.setFrom(QStringLiteral("tdGoodsPrice Main"));
            prices.setOrderBy(QStringLiteral("Main.id"));
            prices.addCol(QStringLiteral("Main.id"));
            prices.addCol(QStringLiteral("Main.item_id"), QString(), QStringLiteral("*"));
            prices.addCol(QStringLiteral("Main.priceType_id"), QString(), QStringLiteral("*"));
            prices.addCol(QStringLiteral("Main.dt"), QString(), QStringLiteral("*"));
            prices.addCol(QStringLiteral("Main.price"), QString(), QStringLiteral("*"));

            // No setTable or setFrom follows for this cover, which is what leaves the page bound
            // to no table. Its column names must match field names of the history, because
            // fillPage gives the page the history's fields.
            TCover page = addTablePage(a.sel, a.fm, QString(), kPricePage);
            page.addCol(QStringLiteral("priceType_id")).AddColumn(QStringLiteral("Тип цены"));
            page.addCol(QStringLiteral("price")).AddColumn(QStringLiteral("Цена"));
            // This is the page's only filter, so dateEdit can ask for component 0. Another filter
            // placed before it would break that lookup.
            page.addDateFilter(QString(), QStringLiteral("Отобразить/установить цены на дату"));
        };
        // Opening or refreshing a card brings new history rows, and this is where the page catches
        // up with them.
        fi->AfterRefresh = [this](TFmTableArgs& a) { fillPage(qobject_cast<TfmCard*>(a.fm)); };
        fi->OnFilterPanelChange = [this](TFmFilterPanelArgs& a) {
            // Recorded before the page check, so a test sees an event from another panel too and
            // can require exactly one.
            filterChanges << a.formOrFrame;
            auto* card = qobject_cast<TfmCard*>(a.fm);
            // Only a change in the price page's own panel refills it; done tells the card that the
            // event has been dealt with.
            if (card && a.formOrFrame == card->getFrameByPage(kPricePage)) {
                a.done = true;
                fillPage(card);
            }
        };
        fi->OnFieldChange = [this](TFmFieldChangeArgs& a) { fieldChanges << a.field->fieldName(); };
        fi->BeforePost = [this](TFmTableArgs& a) { posted.push_back(a.table); };
        // The price type is the one field refused here. The table is recorded whether the answer
        // is yes or no.
        fi->OnTableEditing = [this](TFmTableEditingArgs& a) {
            editing.push_back(a.table);
            a.allow = a.fieldName != QStringLiteral("priceType_id");
        };
    }

    // The latest price of each type on or before the page's date, as the
    // goods card shows them; filled with the controls off, so not a change.
    void fillPage(TfmCard* card)
    {
        // Reads the history already in memory and sends no request, so a new date costs no load.
        // The walk moves the history's current row, so a caller that needs a certain row must
        // locate it afterwards.
        TJTable* history = card->findHiddenDetail(kHiddenPrices);
        TfrTable* p = page(card);
        const QDate at = date(card);
        p->table.disableControls();
        // Must come before the appends, since the page has no fields of its own from a table.
        // Nothing else here empties the page between two fills, so this call also has to leave it
        // open and without rows.
        p->defineFieldsFrom(*history);
        // Keyed by price type, so the page rows come out in ascending type order whatever the
        // order of the history. Tests rely on that when they take the first row to be type 1.
        std::map<qint64, std::pair<QDate, double>> latest;
        for (history->first(); !history->eof(); history->next()) {
            const QDate dt = history->fieldByName(QStringLiteral("dt"))->asDateTime().date();
            const qint64 type = history->fieldByName(QStringLiteral("priceType_id"))->asInteger();
            // Skips prices dated after the chosen day and those no newer than the one already
            // kept; of two on the same day the first met stays. With 2026-04-15, type 1 keeps 10
            // from March and skips 12 from May; with 2026-06-01 the May row replaces the March
            // one. A type with no price by that day gets no page row.
            if (dt > at || (latest.count(type) && latest[type].first >= dt))
                continue;
            latest[type] = {dt, history->fieldByName(QStringLiteral("price"))->asFloat()};
        }
        // The page receives copies of the values. Editing or deleting a page row therefore leaves
        // the history, and what is saved from it, as it was.
        for (const auto& [type, row] : latest) {
            p->table.append();
            p->table.fieldByName(QStringLiteral("priceType_id"))->setAsInteger(type);
            p->table.fieldByName(QStringLiteral("dt"))->setAsDateTime(row.first.startOfDay());
            p->table.fieldByName(QStringLiteral("price"))->setAsFloat(row.second);
            p->table.post();
        }
        // From here on a change on the page counts as the user's, so this has to follow the last
        // post.
        p->table.enableControls();
    }

    static TfrTable* page(TfmCard* card) { return qobject_cast<TfrTable*>(card->getFrameByPage(kPricePage)); }
    static QDateEdit* dateEdit(TfmCard* card)
    {
        // Gives the live editor, not a copy of the date: tests call setDate on it to act as a user
        // changing the filter.
        return qobject_cast<QDateEdit*>(page(card)->filterPanel->getFilterComponent(0));
    }
    static QDate date(TfmCard* card) { return dateEdit(card)->date(); }

    // "type:price" of the page's rows in order.
    static QStringList pageRows(TfmCard* card)
    {
        QStringList out;
        // The walk leaves the page at its end, so a test that needs a current row has to move
        // there after calling this.
        TJTable& t = page(card)->table;
        for (t.first(); !t.eof(); t.next())
            out << t.fieldByName(QStringLiteral("priceType_id"))->asString() + QLatin1Char(':') +
                       t.fieldByName(QStringLiteral("price"))->asString();
        return out;
    }

    QString value(const QString& sql) { return FirstRowText(client, sql); }
    // Asks the server directly, so unsaved card changes do not show. Each price reads type:whole
    // price:month, ordered by type and date, so item 1 gives "1:10:3 1:12:5 2:8:3". The item is
    // joined into the SQL as text and must be a plain number.
    QString serverPrices(const QString& item)
    {
        return value("select list(priceType_id || ':' || cast(price as integer) || ':' || "
                     "extract(month from dt), ' ') from (select * from tdGoodsPrice where item_id = " +
                     item + " order by priceType_id, dt)");
    }

    // Requests the work sends, counted by the busy cursor each batch raises.
    template <class Work>
    int batches(Work&& work)
    {
        // The recorder lives on the stack, so the client has to let go of it before this function
        // returns. An ASSERT inside the work's lambda leaves only the lambda, and the reset below
        // still runs.
        RecordingExecUi ui;
        client.setExecUi(&ui);
        work();
        client.setExecUi(nullptr);
        // Only the calls that switch the busy cursor on are counted; counting the switch-off calls
        // as well would give more than one per batch.
        return int(std::count(ui.busyCalls.begin(), ui.busyCalls.end(), true));
    }

    // These lists record events in the order they fire. Opening a card and filling its page may
    // already add entries, so tests clear a list before the step they measure. The pointers are
    // kept only to be compared, never followed.
    QList<QObject*> filterChanges;
    QStringList fieldChanges;
    std::vector<TDataSet*> posted;
    std::vector<TDataSet*> editing;
};

// ---- The hidden detail -----------------------------------------------------------

TEST_F(CardHiddenDetailEndToEnd, TheHistoryLoadsInTheHeadersOneBatchAndIsFoundByItsName)
{
    TfmCard* card = open(QStringLiteral("1"));
    ASSERT_TRUE(card);
    TJTable* history = card->findHiddenDetail(kHiddenPrices);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(card->findTable(kHiddenPrices), history);
    // The lookup ignores case, while "table" stands for the header's own table and an unknown name
    // gives null, not an error.
    EXPECT_EQ(card->findTable(QStringLiteral("TDGOODSPRICE")), history);
    EXPECT_EQ(card->findTable(QStringLiteral("table")), &card->table);
    EXPECT_EQ(card->findTable(QStringLiteral("noSuchTable")), nullptr);
    EXPECT_EQ(history->recordCount(), 3) << "item 2's price stays out";

    // Closing first makes the count below prove a fresh load; otherwise the three old rows could
    // pass for it.
    history->close();
    // One batch for header and history together; a hidden detail that loaded by itself would make
    // it two.
    EXPECT_EQ(batches([&] { card->refreshCard(); }), 1);
    EXPECT_EQ(history->recordCount(), 3);
    EXPECT_FALSE(card->hasChanges());
}

TEST_F(CardHiddenDetailEndToEnd, NewChangedAndDeletedRowsGoInTheHeadersPostArray)
{
    TfmCard* card = open(QStringLiteral("2"));
    ASSERT_TRUE(card);
    TJTable* history = card->findHiddenDetail(kHiddenPrices);
    ASSERT_EQ(history->recordCount(), 1);
    ASSERT_FALSE(card->hasChanges());

    // Item 2 has a single price, so this edits the row of 30 without a locate.
    history->edit();
    history->fieldByName(QStringLiteral("price"))->setAsFloat(31);
    history->post();
    EXPECT_TRUE(card->hasChanges()) << "a change of the hidden rows alone counts";
    // Hidden rows count by themselves and leave the header alone. An edit on the price page is
    // different: there the header goes into Edit.
    EXPECT_EQ(card->table.state(), TDataSetState::Browse);

    // item_id is left out on purpose: serverPrices selects by it, so the row shows up below only
    // if the link was filled in.
    history->append();
    history->fieldByName(QStringLiteral("priceType_id"))->setAsInteger(2);
    history->fieldByName(QStringLiteral("dt"))->setAsDateTime(QDate(2026, 4, 1).startOfDay());
    history->fieldByName(QStringLiteral("price"))->setAsFloat(25);
    history->post();
    // This row is added and deleted again before the save, so the server must show no type 3
    // afterwards.
    history->append();
    history->fieldByName(QStringLiteral("priceType_id"))->setAsInteger(3);
    history->fieldByName(QStringLiteral("dt"))->setAsDateTime(QDate(2026, 6, 1).startOfDay());
    history->fieldByName(QStringLiteral("price"))->setAsFloat(99);
    history->post();
    ASSERT_TRUE(history->locate(QStringLiteral("priceType_id"), TJValue(qint64(3))));
    history->deleteRecord();

    // The changed row and the new one travel in one request: 30 becomes 31, and type 2 appears
    // with 25 for April.
    EXPECT_EQ(batches([&] { EXPECT_TRUE(card->apply(false)); }), 1);
    EXPECT_EQ(serverPrices(QStringLiteral("2")), "1:31:3 2:25:4");
    EXPECT_FALSE(card->hasChanges());

    // an unposted row is posted by the save
    history->append();
    history->fieldByName(QStringLiteral("priceType_id"))->setAsInteger(4);
    history->fieldByName(QStringLiteral("dt"))->setAsDateTime(QDate(2026, 7, 1).startOfDay());
    history->fieldByName(QStringLiteral("price"))->setAsFloat(5);
    EXPECT_TRUE(card->hasChanges());
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(serverPrices(QStringLiteral("2")), "1:31:3 2:25:4 4:5:7");
    // Three rows remain: the edited one and those of types 2 and 4.
    EXPECT_EQ(history->recordCount(), 3);
}

TEST_F(CardHiddenDetailEndToEnd, RowsMadeUnderANewRecordTakeItsNewKey)
{
    // Record "-1" opens a card for a new item, whose real key is not known until it is saved.
    TfmCard* card = open(QStringLiteral("-1"));
    ASSERT_TRUE(card);
    card->table.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("Квас"));
    TJTable* history = card->findHiddenDetail(kHiddenPrices);
    for (int type : {1, 2}) {
        history->append();
        history->fieldByName(QStringLiteral("priceType_id"))->setAsInteger(type);
        history->fieldByName(QStringLiteral("dt"))->setAsDateTime(QDate(2026, 2, 1).startOfDay());
        // Gives 7 for type 1 and 14 for type 2, so a mix-up of the two rows would show in the
        // server's text.
        history->fieldByName(QStringLiteral("price"))->setAsFloat(type * 7);
        history->post();
    }
    // A single batch means the new key reaches the price rows within the request, without a second
    // trip after the header's insert.
    EXPECT_EQ(batches([&] { ASSERT_TRUE(card->apply(false)); }), 1);
    const QString id = card->selection().recordId;
    // The sequence was restarted at 100, so a smaller number would mean the selection still holds
    // the old id or another item's.
    ASSERT_GE(id.toInt(), 100);
    EXPECT_EQ(serverPrices(id), "1:7:2 2:14:2");
    // The rows in memory must carry the new key as well, or a later save from the open card would
    // not match the server.
    for (history->first(); !history->eof(); history->next())
        EXPECT_EQ(history->fieldByName(QStringLiteral("item_id"))->asString(), id);
}

TEST_F(CardHiddenDetailEndToEnd, TheExtraConditionOfTheHistoryHoldsUntilBeforeRefreshClearsIt)
{
    TfmCard* card = open(QStringLiteral("1"));
    ASSERT_TRUE(card);
    TSelection* sel = card->hiddenDetailSelection(kHiddenPrices);
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->table(), card->findHiddenDetail(kHiddenPrices));

    // The condition is added to the link by item, not put in its place: item 1 has one price of
    // type 2, hence one row.
    sel->additionalWhere = QStringLiteral("Main.priceType_id = 2");
    card->refreshCard();
    EXPECT_EQ(card->findHiddenDetail(kHiddenPrices)->recordCount(), 1) << "the condition is part of the load";

    // The handler runs before the load is put together, so clearing the condition works for this
    // very refresh and all three prices return.
    fi->BeforeRefresh = [](TFmTableArgs& a) {
        qobject_cast<TfmCard*>(a.fm)->hiddenDetailSelection(kHiddenPrices)->additionalWhere.clear();
    };
    card->refreshCard();
    EXPECT_EQ(card->findHiddenDetail(kHiddenPrices)->recordCount(), 3);
}

TEST_F(CardHiddenDetailEndToEnd, ANameTakenTwiceOrAFormThatIsNoCardIsRefused)
{
    TfmCard* card = open(QStringLiteral("1"));
    ASSERT_TRUE(card);
    // Turns the library's Error into its text so that it can be compared. Other exceptions pass
    // through and fail the test.
    const auto errorOf = [](auto&& work) {
        try {
            work();
        } catch (const Error& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    };
    // The name differs from the existing one only in case and still counts as taken.
    EXPECT_EQ(errorOf([&] { card->addHiddenDetail(QStringLiteral("tdgoodsprice"), QStringLiteral("item_id")); }),
              "Table \"tdgoodsprice\" already exists (TfmCard.addHiddenDetail).");
    QWidget plain;
    TSelection sel;
    // A plain QWidget is not a card. The same selection is used again below and then has exactly
    // one detail, so the refused call must add none.
    EXPECT_EQ(errorOf([&] { addHiddenDetail(&sel, &plain, kHiddenPrices, QStringLiteral("item_id")); }),
              "Unknown form type (addHiddenDetail).");
    // without a form: a detail of the selection only
    TCover alone = addHiddenDetail(&sel, nullptr, kHiddenPrices, QStringLiteral("item_id"));
    ASSERT_EQ(sel.getDetailCount(), 1);
    EXPECT_EQ(alone.selection(), sel.getDetail(0));
    EXPECT_EQ(alone.selection()->linkField, "item_id");
}

// ---- The page bound to no table --------------------------------------------------

TEST_F(CardHiddenDetailEndToEnd, ThePageTakesTheHistorysFieldsAndItsFilterRefillsItWithoutALoad)
{
    TfmCard* card = open(QStringLiteral("1"));
    ASSERT_TRUE(card);
    TfrTable* p = page(card);
    ASSERT_TRUE(p->boundToNoTable());
    TJTable* history = card->findHiddenDetail(kHiddenPrices);
    // The page's fields have to match the history's in number, order, name and type, including
    // those the page shows no column for.
    ASSERT_EQ(p->table.fieldCount(), history->fieldCount());
    for (int i = 0; i < history->fieldCount(); ++i) {
        EXPECT_EQ(p->table.field(i)->fieldName(), history->field(i)->fieldName());
        EXPECT_EQ(p->table.field(i)->dataType(), history->field(i)->dataType());
    }
    EXPECT_EQ(card->getTableByPage(kPricePage), &p->table);
    // The headers show the page's own captions, not the history's names.
    const QAbstractItemModel* model = p->view()->model();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->headerData(p->view()->columnOf(QStringLiteral("price")), Qt::Horizontal).toString(),
              QStringLiteral("Цена"));
    EXPECT_EQ(model->headerData(p->view()->columnOf(QStringLiteral("priceType_id")), Qt::Horizontal).toString(),
              QStringLiteral("Тип цены"));

    struct DateCase {
        QDate at;
        QStringList rows;
    };
    // The first date is before any price, so the page is empty. The second lies between the two
    // prices of type 1, and the third is after both.
    const DateCase cases[] = {
        {QDate(2026, 2, 28), {}},
        {QDate(2026, 4, 15), {"1:10", "2:8"}},
        {QDate(2026, 6, 1), {"1:12", "2:8"}},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.at.toString(Qt::ISODate).toStdString());
        filterChanges.clear();
        // setDate fires the filter event before it returns, so the page can be checked at once.
        // QDateEdit signals only a real change, so neighbouring cases need different dates.
        EXPECT_EQ(batches([&] { dateEdit(card)->setDate(c.at); }), 0) << "the card is not reloaded";
        ASSERT_EQ(filterChanges.size(), 1);
        EXPECT_EQ(filterChanges.front(), p) << "the event names the page";
        EXPECT_EQ(pageRows(card), c.rows);
    }
    EXPECT_FALSE(card->hasChanges()) << "rows the handlers put in are no change";
    EXPECT_EQ(card->table.state(), TDataSetState::Browse);

    // a filter change nobody handles still loads nothing
    fi->OnFilterPanelChange = nullptr;
    // The date differs from the last case, so an event does fire. With a refill the first row
    // would read 1:10; it stays 1:12.
    EXPECT_EQ(batches([&] { dateEdit(card)->setDate(QDate(2026, 4, 15)); }), 0);
    EXPECT_EQ(pageRows(card), (QStringList{"1:12", "2:8"})) << "the rows stay as they were";
}

TEST_F(CardHiddenDetailEndToEnd, AUserEditOnThePageFiresTheEventsAndMakesTheCardAskOnClose)
{
    TfmCard* card = open(QStringLiteral("1"));
    ASSERT_TRUE(card);
    // On this date the page shows 1:10 and 2:8, so row 0 is type 1.
    dateEdit(card)->setDate(QDate(2026, 4, 15));
    TfrTable* p = page(card);
    ASSERT_EQ(p->table.recordCount(), 2);
    // Cleared only after the filter has refilled the page, so that what follows comes from the
    // edit alone.
    fieldChanges.clear();
    posted.clear();

    // the grid's editor asks the entity first, with the page table
    const int priceColumn = p->grid->columnOf(QStringLiteral("price"));
    const int typeColumn = p->grid->columnOf(QStringLiteral("priceType_id"));
    ASSERT_GE(priceColumn, 0);
    ASSERT_GE(typeColumn, 0);
    auto* priceEditor = qobject_cast<TEditorDelegate*>(p->grid->columnDelegate(priceColumn));
    auto* typeEditor = qobject_cast<TEditorDelegate*>(p->grid->columnDelegate(typeColumn));
    ASSERT_TRUE(priceEditor && typeEditor);
    // Asking for permission calls OnTableEditing, which allows the price and refuses the price
    // type in the same row.
    EXPECT_TRUE(priceEditor->editingAllowed(p->grid->model()->index(0, priceColumn)));
    EXPECT_FALSE(typeEditor->editingAllowed(p->grid->model()->index(0, typeColumn)));
    ASSERT_FALSE(editing.empty());
    EXPECT_EQ(editing.back(), &p->table);

    p->table.first();
    p->table.edit();
    // Setting the value is enough to put the header into Edit; the page row is not posted until
    // later.
    p->table.fieldByName(QStringLiteral("price"))->setAsFloat(11);
    EXPECT_EQ(fieldChanges, QStringList{"price"});
    EXPECT_EQ(card->table.state(), TDataSetState::Edit) << "the header carries the change";
    EXPECT_TRUE(card->hasChanges());
    p->table.post();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back(), &p->table);

    // closing asks; No drops the change and nothing reaches the server
    TScriptedPrompt prompt{idNo};
    TPromptServiceScope scope(&prompt);
    QPointer<TfmCard> guard(card);
    EXPECT_EQ(batches([&] { EXPECT_TRUE(card->closeCard()); }), 0);
    ASSERT_EQ(prompt.questions().size(), 1);
    // The caption pattern "Товар ^name" is filled with the record's name, giving "Товар Вода" in
    // the question.
    EXPECT_EQ(prompt.lastQuestion().text, "Сохранить изменения в карточке \"Товар Вода\"?");
    EXPECT_EQ(serverPrices(QStringLiteral("1")), "1:10:3 1:12:5 2:8:3");
}

TEST_F(CardHiddenDetailEndToEnd, AUserDeletionOnThePageCountsAndTheSaveSendsOnlyTheHeader)
{
    TfmCard* card = open(QStringLiteral("1"));
    ASSERT_TRUE(card);
    dateEdit(card)->setDate(QDate(2026, 6, 1));
    TfrTable* p = page(card);
    ASSERT_EQ(p->table.recordCount(), 2);
    // The last page row is type 2 with price 8; its history row is untouched by the deletion.
    p->table.last();
    p->table.deleteRecord();
    EXPECT_TRUE(card->hasChanges());
    // The one request carries the header. Type 2 is still on the server afterwards, because the
    // deletion was made in the page's copy and not in the history.
    EXPECT_EQ(batches([&] { ASSERT_TRUE(card->apply(false)); }), 1);
    EXPECT_EQ(serverPrices(QStringLiteral("1")), "1:10:3 1:12:5 2:8:3") << "the page is never saved by itself";
    // The save also has to clear the page's part of the changed state, or the card would ask again
    // on closing.
    EXPECT_FALSE(card->hasChanges());
}

} // namespace
