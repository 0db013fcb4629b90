// The machine card's pages and the audit windows on zx-server. The demo's
// ТА-32 was loaded two days ago and sold since: its cells 1, 2, 12 and 14
// hold 6, 0, 7 and 10 of their 10, 10, 8 and 10 (cell 15 is switched off);
// its lists mark 1 and 12 expired, 12 stale and 14 blocked. ТА-31 used up
// coffee: container 1 holds 400 g against a minimum of 500. Audits 501 to
// 508: 502 was processed by its model's script, 507 belongs to ТА-37, taken
// off its point before the audit, 508 is a binary GPE audit.

#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "fleet/FleetServices.h"
#include "fleet/documents/VMAuditInterfaces.h"
#include "fleet/machine/VMCardPageRules.h"
#include "fleet/machine/VMCardPages.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmReg.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frMemo.h"
#include "framework/forms/frTable.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/report/Report.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "mainwindow/Notification.h"
#include "mainwindow/fmMain.h"
#include "fleet/tests/FleetSuite.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QScopeGuard>

#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

ZX_SUITE_LABELS(VMCardPagesEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

// Opens cards and lists in a main window on a running server and compares the pages with figures
// known from the demo data or read straight from the database. The helpers read a page into a map
// and run the card's draw handler for a chosen row. Tests that add visits give them ids from 9001
// on, to keep them apart from the demo's rows.
class VMCardPagesEndToEnd : public FleetSuite {
public:
    // Google Test calls this once before the first test of the suite, so the server is started
    // with these switches a single time and not per test.
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }

protected:
    static TJTable* page(TfmCard& card, const QString& caption) { return card.getTableByPage(caption); }

    // field of each row, keyed by keyField, as text.
    static std::map<QString, QString> column(TJTable& t, const char* keyField, const char* field)
    {
        // Walks the table by its record number, which counts from 1, and leaves the last row
        // current. A key that occurs twice keeps its last value. The map sorts keys as text, so
        // "12" comes before "2" in the expected lists below, and a null field reads as "null".
        std::map<QString, QString> out;
        for (int i = 0; i < t.recordCount(); ++i) {
            t.setRecNo(i + 1);
            out[CellText(t, keyField)] = CellText(t, field);
        }
        return out;
    }

    // How the card's draw handler paints the row whose keyField is key, as
    // the page's grid draws it while another row is the current one.
    static TFmGridDrawArgs drawRow(TfmCard& card, TJTable& t, const char* keyField, const QString& key)
    {
        TFmGridDrawArgs a;
        a.fm = &card;
        a.table = &t;
        // The grid is needed to find the row's node, so the frame is looked up through the caption
        // of the page that shows the table.
        auto* page = qobject_cast<TfrTable*>(card.findFrameByPage(pageOf(card, t)));
        EXPECT_TRUE(page);
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded above and the helper leaves before the null pointer is used.
        if (!page)
            return a;
        a.grid = page->grid;
        QAbstractItemModel* model = page->grid->model();
        TField* field = t.findField(QLatin1String(keyField));
        for (int r = 0; r < model->rowCount() && field; ++r) {
            const QModelIndex node = model->index(r, 0);
            // Gives the record behind a grid row. The order in the grid can differ from the order
            // in the table, and a negative number means that no record belongs to the row.
            const int row = page->grid->dataSetRow(node);
            // Reads the value from the record directly, without moving the table's current row.
            if (row >= 0 && field->valueAt(t.recordAt(row)).toString() == key)
                a.node = node;
        }
        EXPECT_TRUE(a.node.isValid()) << key.toStdString();
        // The current row is another one than the drawn row.
        t.first();
        // If the first row is the drawn one, the last is made current instead. A handler that read
        // the current row rather than the node would then return the wrong colour and be noticed.
        // This needs a table of at least two rows.
        if (CellText(t, keyField) == key)
            t.last();
        // The handler gets its arguments by reference and writes the colours into them, so the
        // caller finds the result in the returned value.
        fi("fiVMCard")->OnGridDrawCell(a);
        return a;
    }
    static QString pageOf(TfmCard& card, TJTable& t)
    {
        // The page is recognised by the identity of its table. Only the two pages with coloured
        // rows are tried; another table gives an empty caption, for which drawRow reports that it
        // found no frame.
        for (const QString& caption : {TVMCardPages::pageProducts(), TVMCardPages::pageConsumables()})
            if (card.getTableByPage(caption) == &t)
                return caption;
        return QString();
    }
};

TEST_F(VMCardPagesEndToEnd, ProductsShowTheRegisterRestsOfTheLastServiceAndColourTheListedCells)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("32"));
    ASSERT_TRUE(card);
    TJTable* products = page(*card, TVMCardPages::pageProducts());
    ASSERT_TRUE(products && products->active());
    // The cell that is switched off, 15, has no row at all, while the sales without a cell get a
    // row 0 with no rest.
    EXPECT_EQ(column(*products, "cell", "snack_rest"),
              (std::map<QString, QString>{{"0", "null"}, {"1", "6"}, {"12", "7"}, {"14", "10"}, {"2", "0"}}))
        << "cell 0 holds the sales no cell accounts for";
    // Free places are the capacity less the rest: 10 - 6 = 4 for cell 1, 8 - 7 = 1 for cell 12 and
    // 10 - 0 = 10 for cell 2. Cell 14 is full, and its 0 is shown as null.
    EXPECT_EQ(column(*products, "cell", "snack_empty_cells"),
              (std::map<QString, QString>{{"0", "null"}, {"1", "4"}, {"12", "1"}, {"14", "null"}, {"2", "10"}}));

    // Cell 12 is in both the expired and the stale list and has to come out stale. Cell 14 is
    // blocked only, so its text turns red and its background stays as it was.
    const struct {
        const char* cell;
        QColor background;
        bool red;
    } looks[] = {
        {"1", vmCardAlarmColor(), false},
        {"12", vmCardStaleColor(), false},
        {"2", QColor(), false},
        {"14", QColor(), true},
    };
    for (const auto& l : looks) {
        SCOPED_TRACE(l.cell);
        const TFmGridDrawArgs a = drawRow(*card, *products, "cell", QLatin1String(l.cell));
        EXPECT_EQ(a.color, l.background);
        EXPECT_EQ(a.textColor == QColor(255, 0, 0), l.red);
    }
    // The focused cell is drawn as the grid draws focus.
    TFmGridDrawArgs focused;
    focused.fm = card;
    focused.table = products;
    focused.focused = true;
    // Cell 1 is made current because it is coloured when it has no focus. An unset colour here
    // therefore comes from the focus and not from a cell without a mark.
    products->locate(QStringLiteral("cell"), TJValue(1));
    fi("fiVMCard")->OnGridDrawCell(focused);
    EXPECT_FALSE(focused.color.isValid());
    EXPECT_TRUE(main.close());
}

TEST_F(VMCardPagesEndToEnd, ConsumablesWeighGramRecipesAndMarkWhatIsBelowItsMinimum)
{
    TfmMain main(context);
    main.show();
    // The coffee's minimum raised above what the machine holds.
    const QString last = QStringLiteral("(select last_docVMService_id from tbVM where id = 31)");
    // The old minimum is read before it is overwritten, so that the guard below can put it back.
    const QString minimum = value(QStringLiteral("select min_volume from tbDocVMServiceFiller where container_no = 1 "
                                                 "and docVMService_id = ") + last);
    // 5000 g is far above the 1760 g the container holds, so the mark does not hang on a narrow
    // difference. The change is made before the card is opened, since the card loads its rows
    // then.
    exec(QStringLiteral("update tbDocVMServiceFiller set min_volume = 5000 where container_no = 1 and docVMService_id = ")
         + last);
    // Runs when the test is left in whatever way, also through a failed ASSERT, which returns at
    // once. Without it the raised minimum would stay in the database for whoever reads machine 31
    // next.
    const auto restore = qScopeGuard([&] {
        exec(QStringLiteral("update tbDocVMServiceFiller set min_volume = %1 where container_no = 1 and "
                            "docVMService_id = ")
                 .arg(minimum == QStringLiteral("null") || minimum.isEmpty() ? QStringLiteral("null") : minimum)
             + last);
    });
    TfmCard* card = openCard("fiVMCard", QStringLiteral("31"));
    ASSERT_TRUE(card);
    TJTable* fillers = page(*card, TVMCardPages::pageConsumables());
    ASSERT_TRUE(fillers && fillers->active());
    // Packs in the register, weighed: the last loading's 2 kilos of coffee
    // less 240 g the drinks took; tea bags counted; five 200 g packs of
    // milk powder less 100 g.
    EXPECT_EQ(column(*fillers, "container_no", "rest"),
              (std::map<QString, QString>{{"1", "1760"}, {"2", "193"}, {"3", "900"}}));
    // Container 1 has 1760 against 5000 and is marked. The other two serve as counter-examples, so
    // a handler that coloured every row would fail.
    EXPECT_EQ(drawRow(*card, *fillers, "container_no", QStringLiteral("1")).color, vmCardAlarmColor());
    EXPECT_FALSE(drawRow(*card, *fillers, "container_no", QStringLiteral("2")).color.isValid());
    EXPECT_FALSE(drawRow(*card, *fillers, "container_no", QStringLiteral("3")).color.isValid()) << "above its minimum";
    EXPECT_TRUE(main.close());
}

// A drink machine has consumables and recipes, a snack machine cells of
// snacks only; a combined one (ТА-39) shows all.
TEST_F(VMCardPagesEndToEnd, ThePagesShowWhatTheMachineKindHas)
{
    TfmMain main(context);
    main.show();
    // One machine of each kind: 31 sells drinks, 32 snacks and 39 both. The combined one shows
    // that the two arrangements add up instead of excluding each other.
    const struct {
        const char* vm;
        bool consumables, snack, recipes;
    } cases[] = {
        {"31", true, false, true},
        {"32", false, true, false},
        {"39", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vm);
        TfmCard* card = openCard("fiVMCard", QLatin1String(c.vm));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->PageControl->isTabVisible(card->getPageIndex(TVMCardPages::pageConsumables())),
                  c.consumables);
        EXPECT_TRUE(card->PageControl->isTabVisible(card->getPageIndex(TVMCardPages::pageProducts())));
        auto* products = qobject_cast<TfrTable*>(card->findFrameByPage(TVMCardPages::pageProducts()));
        ASSERT_TRUE(products && products->grid && products->grid->layoutModel());
        const GridLayoutModel& layout = *products->grid->layoutModel();
        const auto bandShown = [&](const char* caption) {
            // The band is found by its caption, and a missing one gives a negative index. That is
            // reported as a failure of its own, and the test of b keeps the index from being used,
            // so a renamed band is not mistaken for a hidden one.
            const int b = layout.findBand(QString::fromUtf8(caption));
            EXPECT_GE(b, 0) << caption;
            return b >= 0 && layout.band(b).visible;
        };
        EXPECT_EQ(bandShown("Снек"), c.snack);
        EXPECT_EQ(bandShown("Рецептура напитков"), c.recipes);
        // The bands every kind has stay.
        EXPECT_TRUE(bandShown("Цена"));
        EXPECT_TRUE(bandShown("Ячейка"));
        // A refresh keeps the same arrangement.
        card->refreshCard();
        // The refresh reloads the card's data, which must not bring back a band that was hidden
        // when the card was opened.
        EXPECT_EQ(bandShown("Снек"), c.snack);
        EXPECT_TRUE(card->close());
    }
    EXPECT_TRUE(main.close());
}

// "Отобразить остатки товаров в автомате" opens the goods register on the
// card's machine. ТА-31 stands at the same point as ТА-32 and holds other
// goods: none of them may show.
TEST_F(VMCardPagesEndToEnd, TheMachinesGoodsRegisterHoldsOnlyItsOwnMovements)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("32"));
    ASSERT_TRUE(card);
    // The action is identified by its caption, as when the user picks it on the card, and the card
    // passed along supplies the machine.
    TFmActionArgs act{card, QString(), QStringLiteral("Отобразить остатки товаров в автомате")};
    fi("fiVMCard")->OnActionClick(act);
    // The pointer turns null by itself if the form is deleted, which can happen while the wait
    // below runs the event loop.
    QPointer<TfmReg> reg = lastForm<TfmReg>(fi("fiRegVMGoodsVM"));
    ASSERT_TRUE(reg);
    EXPECT_TRUE(reg->parentWidget()) << "opened from a card in the main window: a window of its own";
    // The register fills itself in the background, so the test waits up to 20 seconds for its
    // first query. The condition also ends the wait when the form is gone, and the check after it
    // tells the two outcomes apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reg || reg->queryCount() > 0; }, 20000));
    ASSERT_TRUE(reg);

    // What machine 32 holds, by goods, straight from the register table.
    std::map<QString, double> expected;
    {
        TJTable t;
        t.JClient = &admin;
        // The balance is what came in less what went out. Each side is coalesced, because a null
        // in one of them would make the difference null and drop the movement from the sum.
        t.SQL = {QStringLiteral("select n.name, sum(coalesce(r.quantity_in, 0) - coalesce(r.quantity_out, 0)) "
                                "from tbRegVMGoods r join tbNomenclature n on n.id = r.nomenclature_id "
                                "where r.vm_id = 32 and r.docDt <= current_timestamp group by n.name")};
        t.selectFromDB(30);
        for (t.first(); !t.eof(); t.next())
            expected[t.field(0)->asString()] = t.field(1)->asFloat();
    }
    ASSERT_FALSE(expected.empty());
    // Picks goods that machine 31 has moved and machine 32 has not. The name must not be empty, or
    // the check for its absence would pass without having tested anything.
    const QString othersGoods = value(QStringLiteral(
        "select first 1 n.name from tbRegVMGoods r join tbNomenclature n on n.id = r.nomenclature_id "
        "where r.vm_id = 31 and r.nomenclature_id not in (select nomenclature_id from tbRegVMGoods where vm_id = 32)"));
    ASSERT_FALSE(othersGoods.isEmpty());

    TDataSet& result = reg->tbResult();
    std::map<QString, double> shown;
    QStringList points;
    QString bottomOf12;
    const QString goods12 = value(QStringLiteral("select name from tbNomenclature where id = 12"));
    // The result is a tree stored as flat rows, and the prefix of the id tells the level: "0_"
    // rows are points and "1_" rows are goods. The row of goods 12 is remembered, since its id is
    // needed to open the documents below it.
    for (int i = 0; i < result.recordCount(); ++i) {
        const auto rec = result.recordAt(i);
        const QString id = result.fieldByName(QStringLiteral("id"))->valueAt(rec).toString();
        const QString category = result.fieldByName(QStringLiteral("category"))->valueAt(rec).toString();
        if (id.startsWith(QLatin1String("0_")))
            points << category;
        if (id.startsWith(QLatin1String("1_"))) {
            shown[category] = result.fieldByName(QStringLiteral("quantity_1"))->valueAt(rec).toDouble();
            if (category == goods12)
                bottomOf12 = id;
        }
    }
    // Comparing the complete maps catches goods that are missing, goods that are too many and
    // wrong balances alike.
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown.count(othersGoods), 0u);
    // One point is expected, although machine 31 stands there too: the narrowing is by machine and
    // not by place.
    EXPECT_EQ(points, QStringList{value(QStringLiteral("select name from tbPoint where id = 72"))});

    // The documents behind a row are the machine's own too.
    ASSERT_FALSE(bottomOf12.isEmpty());
    // Opening the row adds the documents to the same result, with the goods row as their parent.
    // The condition for the machine has to be in this second query too, or documents of other
    // machines would appear under a correct balance.
    reg->drillDown(bottomOf12);
    EXPECT_TRUE(reg->lastDrillSql().contains(QStringLiteral("and (Main.vm_id = 32)")));
    int documents = 0;
    // Adds 1 for each row whose parent is the opened one.
    for (int i = 0; i < result.recordCount(); ++i)
        documents += result.fieldByName(QStringLiteral("parent_id"))->valueAt(result.recordAt(i)).toString()
                     == bottomOf12;
    // Those of the report's period: the demo's weekly visits of the months
    // before it stay out.
    const int inPeriod = value(QStringLiteral("select count(distinct docId) from tbRegVMGoods where vm_id = 32 and "
                                              "nomenclature_id = 12 and docDt >= '%1' and docDt < '%2'")
                                   .arg(reg->periodStart().toString(Qt::ISODate),
                                        reg->periodEnd().addDays(1).toString(Qt::ISODate)))
                             .toInt();
    // Without this the equality below would also hold for 0 and 0.
    EXPECT_GT(inPeriod, 0);
    EXPECT_EQ(documents, inPeriod);
    reg->close();
    EXPECT_TRUE(main.close());
}

TEST_F(VMCardPagesEndToEnd, ADocumentPostedOnTheServerShowsAfterTheRefresh)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("33"));
    ASSERT_TRUE(card);
    TJTable* products = page(*card, TVMCardPages::pageProducts());
    ASSERT_TRUE(products);
    // At first the cells of the machine's last posted visit, whichever the demo's is.
    QStringList before = value(QStringLiteral("select coalesce(list(s.cell, ','), '') from tbDocVMServiceSale s join tbVM v "
                                              "on v.last_docVMService_id = s.docVMService_id where v.id = 33"))
                             .split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList shown;
    for (const auto& line : column(*products, "cell", "snack_volume"))
        shown << line.first;
    // LIST promises no order, so both sides are sorted as text before they are compared.
    before.sort();
    shown.sort();
    EXPECT_EQ(shown, before);
    // Cell 41 must be new to the machine, or its appearance after the refresh would prove nothing.
    EXPECT_FALSE(before.contains(QStringLiteral("41")));
    // The document comes first, then its line, and the machine is pointed at it last, since each
    // step refers to the one before. The products page follows last_docVMService_id, so the insert
    // alone would not change it.
    exec(QStringLiteral("insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id) "
                        "values (9001, 33, 'ОБ-009001', current_timestamp, 1, 1)"));
    exec(QStringLiteral("insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, "
                        "snack_volume) values (9001, 41, 1, 12, 5)"));
    exec(QStringLiteral("update tbVM set last_docVMService_id = 9001 where id = 33"));
    card->refreshCard();
    // The page is asked for its table again instead of relying on the pointer from before the
    // refresh.
    products = page(*card, TVMCardPages::pageProducts());
    ASSERT_TRUE(products);
    // The new visit replaces the earlier cells and is not added to them, so 41 is the only row
    // left.
    EXPECT_EQ(column(*products, "cell", "snack_volume"), (std::map<QString, QString>{{"41", "5"}}));
    TJTable* services = page(*card, TVMCardPages::pageServices());
    ASSERT_TRUE(services);
    // The services page has to show the same document, found by its id among the machine's other
    // visits.
    EXPECT_TRUE(services->locate(QStringLiteral("id"), TJValue(9001)));
    EXPECT_TRUE(main.close());
}

TEST_F(VMCardPagesEndToEnd, EventsAreTheMachinesOwnAndItsTerminalsUnassignedOnes)
{
    // Two events of the same terminal, 301, differ only in the machine they name: none here, 37 in
    // the next one. Machine 31 has this terminal, machine 37 has none.
    exec(QStringLiteral("insert into tbTerminalLog (event_id, event_no, event_dt, event_descr, terminal_id, vm_id) "
                        "values (2, 900001, current_timestamp, 'ничей 301', 301, null)"));
    exec(QStringLiteral("insert into tbTerminalLog (event_id, event_no, event_dt, event_descr, terminal_id, vm_id) "
                        "values (2, 900002, current_timestamp, 'свой 37', 301, 37)"));
    TfmMain main(context);
    main.show();
    const std::pair<const char*, std::vector<const char*>> cases[] = {
        {"37", {"свой 37"}},    // no terminal: its own events only
        {"31", {"ничей 301"}},  // the terminal's events of no machine
    };
    for (const auto& [key, shown] : cases) {
        SCOPED_TRACE(key);
        TfmCard* card = openCard("fiVMCard", QLatin1String(key));
        ASSERT_TRUE(card);
        TJTable* events = page(*card, TVMCardPages::pageEvents());
        ASSERT_TRUE(events && events->active());
        // Both texts are looked for on both cards, so the test checks what must be missing as well
        // as what must be there. The event of machine 37 came through the terminal of 31 and still
        // must not show on the card of 31.
        for (const char* text : {"ничей 301", "свой 37"}) {
            const bool expected = std::find_if(shown.begin(), shown.end(), [&](const char* s) {
                                      // The texts are compared as strings, because comparing the
                                      // char pointers would compare addresses.
                                      return QString::fromUtf8(s) == QString::fromUtf8(text);
                                  }) != shown.end();
            EXPECT_EQ(events->locate(QStringLiteral("event_descr"), TJValue(QString::fromUtf8(text))), expected)
                << text;
        }
        // The card is closed before the next machine is opened, so the next round starts with a
        // card of its own.
        card->close();
    }
    EXPECT_TRUE(main.close());
}

TEST_F(VMCardPagesEndToEnd, TheAuditListShowsWhereTheMachineStoodAndOnlyTheUsersMachines)
{
    {
        // The inner block ends the first user's main window before the second user logs in and
        // gets another one.
        TfmMain main(context);
        main.show();
        TfmTable* list = openLoadedList("fiVMAudit");
        showLastDays(list);
        ASSERT_TRUE(list);
        TJTable& t = list->table;
        ASSERT_TRUE(t.locate(QStringLiteral("id"), TJValue(501)));
        EXPECT_EQ(CellText(t, "point"), QStringLiteral("Точка 72, бизнес-центр"));
        EXPECT_FALSE(CellText(t, "firm").isEmpty());
        // Removed a month ago, audited ten days ago: nowhere.
        ASSERT_TRUE(t.locate(QStringLiteral("id"), TJValue(507)));
        // All four fields describe where the machine stood at the time of the audit, so a machine
        // standing nowhere leaves them null together. Its last known point must not be shown
        // instead.
        for (const char* field : {"point", "location", "subdivision", "firm"})
            EXPECT_EQ(CellText(t, field), QStringLiteral("null")) << field;
        EXPECT_TRUE(main.close());
    }
    // The session is declared before the main window that uses its context, so it is destroyed
    // after that window.
    auto smirnov = loginAs(QStringLiteral("smirnov"), QStringLiteral("123"));
    ASSERT_TRUE(smirnov);
    TfmMain main(smirnov->context);
    main.show();
    TfmTable* list = openLoadedList("fiVMAudit");
    showLastDays(list);
    ASSERT_TRUE(list);
    // The list must open for this user without asking or complaining. A question that did come up
    // is reported with its own text, which tells more than a wrong list of machines.
    for (const auto& q : prompt.questions())
        ADD_FAILURE() << q.text.toStdString();
    // A machine can have several audits in the list, so its serial number is collected once.
    QStringList machines;
    for (int i = 0; i < list->table.recordCount(); ++i) {
        list->table.setRecNo(i + 1);
        const QString serial = CellText(list->table, "serialNumber");
        if (!machines.contains(serial))
            machines << serial;
    }
    machines.sort();
    EXPECT_EQ(machines, (QStringList{QStringLiteral("SN-0031"), QStringLiteral("SN-0032")}));
    EXPECT_TRUE(main.close());
}

TEST_F(VMCardPagesEndToEnd, RequestingAllAuditsAddsTheOnLineMachinesAndQueuesTheNotice)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiVMAudit");
    ASSERT_TRUE(list);
    // Count and highest id are both taken before the request: the count shows that a cancel adds
    // nothing, and the id separates the new audits from the old ones.
    const int before = value(QStringLiteral("select count(*) from tbVMAudit")).toInt();
    // The audits asked for come after every audit the database holds.
    const QString last = value(QStringLiteral("select max(id) from tbVMAudit"));
    // The machines that should be asked: not deleted and with a connected terminal. The inner
    // query sorts them, and the query for the result does the same, so the two joined lists can be
    // compared as text.
    const QString online = value(QStringLiteral(
        "select list(id) from (select v.id from tbVM v join tbTerminal t on t.id = v.terminal_id "
        "where v.isDeleted = 0 and t.isConnected = 1 order by v.id)"));
    // The answer is set before the action starts, because the action asks its question while it
    // runs.
    prompt.answer(idCancel);
    TFmActionArgs a{list, QString(), TVMAuditInterfaces::actionRequestAll()};
    fi("fiVMAudit")->OnActionClick(a);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbVMAudit")).toInt(), before) << "cancelled";
    prompt.answer(idOk);
    // Taken after the cancelled attempt, so the difference belongs to the confirmed request alone.
    const size_t notices = main.notification()->items().size();
    fi("fiVMAudit")->OnActionClick(a);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Будут запрошены файлы аудита со всех автоматов."));
    // Exactly one new audit per machine: a machine left out, one too many or a double request
    // would all change this list.
    EXPECT_EQ(value(QStringLiteral("select list(vm_id) from (select vm_id from tbVMAudit where id > %1 "
                                   "order by vm_id)")
                        .arg(last)),
              online);
    // One notice covers the whole request, however many machines were asked.
    EXPECT_EQ(main.notification()->items().size(), notices + 1);
    EXPECT_TRUE(main.close());
}

TEST_F(VMCardPagesEndToEnd, AProcessedAuditShowsBothTextsAndTheRerunStartsFromTheReceivedFile)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMAuditCard", QStringLiteral("502"));
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->findFrameByPage(TVMAuditInterfaces::pageEvaDts()));
    ASSERT_TRUE(card->findFrameByPage(TVMAuditInterfaces::pageSourceEvaDts()));
    // The processed text has 4500 where the received one has 0, so each of the two values shows
    // which text a field or a page holds.
    EXPECT_TRUE(CellText(card->table, "audit_file").contains(QStringLiteral("PA1*1*4500")));
    EXPECT_TRUE(CellText(card->table, "source_audit_file").contains(QStringLiteral("PA1*1*0")));
    // The pages show the texts the card loaded.
    auto* shown = qobject_cast<TfrMemo*>(card->findFrameByPage(TVMAuditInterfaces::pageEvaDts()));
    auto* source = qobject_cast<TfrMemo*>(card->findFrameByPage(TVMAuditInterfaces::pageSourceEvaDts()));
    ASSERT_TRUE(shown && source);
    EXPECT_TRUE(shown->memo->toPlainText().contains(QStringLiteral("PA1*1*4500")));
    EXPECT_TRUE(source->memo->toPlainText().contains(QStringLiteral("PA1*1*0")));
    EXPECT_TRUE(shown->memo->isReadOnly());
    // Without the audit formats the rendered page is greyed.
    const int audit = card->getPageIndex(TVMAuditInterfaces::pageAudit());
    // The page has to exist even though it cannot be used; it is greyed and not removed.
    ASSERT_GE(audit, 0);
    EXPECT_FALSE(card->PageControl->isTabEnabled(audit));
    // ...and is not the open one: the card opens on a page it can show.
    EXPECT_NE(card->PageControl->currentIndex(), audit);
    EXPECT_TRUE(card->PageControl->isTabEnabled(card->PageControl->currentIndex()));

    // Every "PA1" turns into four joined by apostrophes, seven times over:
    // the received file's two become 32768, far over 64 KB.
    QString script;
    // Seven rounds multiply the count by 4 to the power of 7, or 16384, and the two in the
    // received file become 32768. With three characters each that is far beyond 65536, so a text
    // cut off at that size would be noticed.
    for (int i = 0; i < 7; ++i)
        script += QStringLiteral("replace PA1 PA1''PA1''PA1''PA1\n");
    exec(QStringLiteral("update tbVMModel set auditScript = '%1' where id = 6").arg(script));
    // The script was changed behind the card's back, so the card is refreshed before the action
    // runs.
    card->refreshCard();
    TFmActionArgs run{card, QString(), TVMAuditInterfaces::actionScript()};
    fi("fiVMAuditCard")->OnActionClick(run);
    // This column keeps the received file, and the processed text goes to modified_audit_file.
    // Starting from the received text is the point of the test: a rerun on the already processed
    // one would give another result.
    const QString received = value(QStringLiteral("select audit_file from tbVMAudit where id = 502"));
    QString expected = received;
    // QString::replace does not search the text it has just inserted, so each pass makes four out
    // of one, as the script's lines are expected to do.
    for (int i = 0; i < 7; ++i)
        expected.replace(QStringLiteral("PA1"), QStringLiteral("PA1'PA1'PA1'PA1"));
    EXPECT_GT(expected.size(), 65536);
    // The length is worked out on the server and covers the whole text; the check after it
    // compares only the beginning.
    EXPECT_EQ(value(QStringLiteral("select char_length(modified_audit_file) from tbVMAudit where id = 502")).toInt(),
              expected.size());
    EXPECT_EQ(value(QStringLiteral("select iif(modified_audit_file starting with '%1', 1, 0) from tbVMAudit "
                                   "where id = 502")
                        .arg(expected.left(200).replace(QLatin1Char('\''), QStringLiteral("''")))),
              QStringLiteral("1"));
    EXPECT_EQ(CellText(card->table, "audit_file").size(), expected.size()) << "the card shows it";
    EXPECT_TRUE(main.close());
}

TEST_F(VMCardPagesEndToEnd, AServerSideDocumentShowsOnTheAuditsServicesPage)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMAuditCard", QStringLiteral("504"));
    ASSERT_TRUE(card);
    TFmActionArgs make{card, QString(), TVMAuditInterfaces::actionServerDocument()};
    // The document is created by the action, and the page is read right after it. The test does
    // not refresh the card, so the action itself has to bring the new row onto the page.
    fi("fiVMAuditCard")->OnActionClick(make);
    TJTable* services = page(*card, TVMAuditInterfaces::pageServices());
    ASSERT_TRUE(services && services->active());
    // Exactly one row, as the audit had no document before and must not get two.
    ASSERT_EQ(services->recordCount(), 1);
    EXPECT_EQ(CellText(*services, "vmAudit_id"), QStringLiteral("504"));
    EXPECT_EQ(value(QStringLiteral("select vmServiceKind_id from tbDocVmService where vmAudit_id = 504")),
              QStringLiteral("4")) << "a repair visit";
    EXPECT_TRUE(main.close());
}

TEST_F(VMCardPagesEndToEnd, AGpeAuditIsDecodedWithoutTheCardCountingAsChanged)
{
    // Stands in for the real decoder. Its answer begins with a fixed word, so the check below can
    // tell decoded text from raw bytes.
    setGpeAuditDecoder([](const QByteArray& bytes) { return QStringLiteral("GPE %1 bytes").arg(bytes.size()); });
    // The decoder is set for the whole process and not for this card. The guard clears it on every
    // way out, so that later tests do not meet it.
    const auto clear = qScopeGuard([] { setGpeAuditDecoder({}); });
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMAuditCard", QStringLiteral("508"));
    ASSERT_TRUE(card);
    // The kind of audit decides the pages: a binary one gets the GPE page and has no EVA DTS page.
    EXPECT_TRUE(card->findFrameByPage(TVMAuditInterfaces::pageGpe()));
    EXPECT_FALSE(card->findFrameByPage(TVMAuditInterfaces::pageEvaDts()));
    EXPECT_TRUE(CellText(card->table, "gpe_audit_file").startsWith(QStringLiteral("GPE ")));
    // The decoded text is put into the card after loading. If that counted as an edit, closing
    // would ask whether to save, so the number of questions has to stay the same.
    const qsizetype asked = prompt.questions().size();
    EXPECT_TRUE(card->close());
    EXPECT_EQ(prompt.questions().size(), asked) << "no save question";
    EXPECT_TRUE(main.close());
}

namespace {

// The texts of a prepared report, page after page.
QStringList VMCardPagesPrintedTexts(const TPreparedReport& report)
{
    // Keeps the order of the pages and of the items on them. The test below depends on it, as it
    // finds a cell number as the text right before the name of the goods.
    QStringList texts;
    for (const TPreparedPage& page : report.pages)
        for (const TPreparedText& item : page.items)
            texts << item.text;
    return texts;
}

} // namespace

// The service form shows the cells and containers of the machine's last
// visit, even unposted, but the drinks of its last posted one; the operator
// and the date stay blank when it is printed from the card.
TEST_F(VMCardPagesEndToEnd, TheServiceFormListsTheLastVisitAndTheDrinksOfTheLastPostedOne)
{
    // The first visit is posted and dated a day ahead, the second unposted and two days ahead, so
    // both lie after the visits made up to now and in a known order.
    exec(QStringLiteral("insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id) "
                        "values (9101, 34, 'ОБ-009101', dateadd(1 day to current_timestamp), 1, 1)"));
    // The drink of the posted visit, in cell 7. It is the one the form must show, although a later
    // visit exists.
    exec(QStringLiteral("insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, "
                        "new_normal_price) values (9101, 7, 0, 11, 60)"));
    exec(QStringLiteral("insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id) "
                        "values (9102, 34, 'ОБ-009102', dateadd(2 day to current_timestamp), 0, 1)"));
    // Cell 12 is inserted before cell 3, so the right order on the form cannot come from the order
    // of the inserts. Cell 5 holds a drink of the unposted visit and must not be printed.
    for (const char* line : {"(9102, 12, 1, 14, 75, 10)", "(9102, 3, 1, 15, 40, 8)", "(9102, 5, 0, 10, 90, null)"})
        exec(QStringLiteral("insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, "
                            "new_normal_price, snack_volume) values ") + QLatin1String(line));
    exec(QStringLiteral("insert into tbDocVMServiceFiller (docVMService_id, container_no, new_nomenclature_id, "
                        "volume, min_volume) values (9102, 2, 17, 1.5, 0.3)"));
    // The machine points at the unposted visit, which makes it the last one for the snacks and
    // containers.
    exec(QStringLiteral("update tbVM set last_docVMService_id = 9102 where id = 34"));

    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMCard", QStringLiteral("34"));
    ASSERT_TRUE(card);
    ASSERT_EQ(card->printReports().size(), 1u);
    EXPECT_EQ(card->printReports()[0]->name, "Бланк обслуживания ТА");

    TPrintReports& print = TPrintReports::of(*TFmInterface::fmManager());
    std::optional<TPreparedReport> prepared;
    QVariant waybill;
    // Takes the place of the preview window: the report is prepared at once and kept for the
    // checks, along with the waybill number it was given.
    print.ShowPreview = [&](TReport& report) {
        waybill = report.variableValue(QStringLiteral("docWaybill_id"));
        prepared = report.prepare();
    };
    // The hook refers to local variables of this test, so it is removed before they are gone. A
    // later print would otherwise write into dead memory.
    const auto restore = qScopeGuard([&] { print.ShowPreview = nullptr; });
    card->mnPrintReport->trigger();
    ASSERT_TRUE(prepared);
    // Printed from the card there is no waybill, and the report gets 0 and not an empty value.
    EXPECT_EQ(waybill.toString(), "0");
    const QStringList texts = VMCardPagesPrintedTexts(*prepared);
    for (const char* text : {"Обслуживание ТА", "ТА: ТА-34 Снеки", "Местоположение: 3 этаж, у лифтов", "Бункер сдачи",
                             "Стекер", "Сейф", "Сумма возврата по жалобам:", "№ файла аудита:", "Снеки", "Кофе 1000 г",
                             "кг", "Дата и время начала обслуживания:", "Оператор:"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    // The caption with its blank is 16 characters long, so a longer line means that a name
    // follows. If no line matches, value(0) gives an empty text and the check fails without
    // reading past the list.
    EXPECT_TRUE(texts.filter(QStringLiteral("Торговая точка: ")).value(0).size() > 16) << "the point's name";
    // Snack cells in their order, the drink of the unposted visit left out.
    const qsizetype vafli = texts.indexOf(QStringLiteral("Вафли 'Артек'"));
    const qsizetype chips = texts.indexOf(QStringLiteral("Чипсы"));
    // At least 1 and not 0, because the text before the name is read below; a name that is missing
    // gives -1 and stops the test here.
    ASSERT_GE(vafli, 1);
    ASSERT_GE(chips, 1);
    EXPECT_LT(vafli, chips);
    // Cell 3 comes before cell 12, which is the order of numbers; sorted as text, "12" would come
    // first.
    EXPECT_EQ(texts[vafli - 1], "3");
    EXPECT_EQ(texts[chips - 1], "12");
    EXPECT_FALSE(texts.contains(QStringLiteral("Кофе 100% арабика")));
    // Printed once, from the posted visit, with its cell number 7 right before it.
    EXPECT_EQ(texts.count(QStringLiteral("Чай")), 1);
    EXPECT_EQ(texts[texts.indexOf(QStringLiteral("Чай")) - 1], "7");

    // Without a location the line is blank, not a caption with nothing after it.
    exec(QStringLiteral("update tbVM set location = '  ' where id = 34"));
    // Emptied so that the check after the second print sees that print's own report and not the
    // first one. The card is not refreshed in between, so the changed location has to be read when
    // the form is printed.
    prepared.reset();
    card->mnPrintReport->trigger();
    ASSERT_TRUE(prepared);
    EXPECT_TRUE(VMCardPagesPrintedTexts(*prepared).filter(QStringLiteral("Местоположение")).isEmpty());
    EXPECT_TRUE(main.close());
}
