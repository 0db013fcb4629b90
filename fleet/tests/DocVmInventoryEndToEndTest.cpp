// Machine stock corrections over zx-server. The demo's draft correction
// КО-000003 of ТА-32 has spiral 1 a bar short, spiral 2 one over and spiral
// 12 as booked. The lines come from the goods subsystem's fill, which these
// tests stand in for with a fixture in the fleet's slot. The suite's server
// adds a written-off machine standing alone at a point of its own, which the
// machine dialog lists with the rest.

#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "fleet/documents/DocVmInventoryInterfaces.h"
#include "fleet/FleetServices.h"
#include "fleet/documents/fmVmInventoryDialog.h"
#include "framework/base/Availability.h"
#include "framework/forms/CardPageRows.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "mainwindow/MainMenu.h"
#include "fleet/tests/FleetSuite.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

#include <gtest/gtest.h>

// Drives the correction card, its machine dialog and the posting on a live server, and checks
// lines, prompts and register rows. Card tests that fill queue their replies first, answerDialog
// for the modal dialog and prompt.answer for the questions, then run the action through act. That
// order is needed because the action blocks while the dialog is open. The fill set by
// installFiller writes the lines and leaves its count and arguments in fillCall, where tests read
// them back. The dialog tests further down build the dialog themselves and wait for its tree.
ZX_SUITE_LABELS(DocVmInventoryEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// What the fixture fill was given, and the lines it makes: (cell, real, book).
struct TViFillCall {
    // Counts a fill that reports a cancel too, since it rises before that check; Cancel in the
    // machine dialog leaves it unchanged.
    int calls = 0;
    QString condition;
    int docId = -1;
    // Set by a test before the action; the fill then returns false without touching the lines.
    bool cancel = false;
};

} // namespace

// Fixture of the correction tests. GoogleTest makes a new object for each test, so fillCall starts
// from zero calls every time, while the server started in SetUpTestSuite serves the whole suite.
class DocVmInventoryEndToEnd : public FleetSuite {
public:
    static void SetUpTestSuite()
    {
        // The point goes in before the machine that refers to it. Fixed ids let the dialog test
        // look for machine 990 by number.
        startServer({QStringLiteral("insert into tbPoint (id, name) values (990, 'Точка 990, склад списанных')"),
                     QStringLiteral("insert into tbVM (id, isDeleted, name, location, point_id, firm_id, "
                                    "vmProtocol_id) values (990, 1, 'ТА-990 списан', 'Склад', 990, 1, 3)")});
    }

protected:
    void TearDown() override
    {
        // The installed fill holds a pointer to this fixture, so it is taken out before the object
        // goes. Left in place it would write through a dead fixture, and the menu test, which
        // starts by expecting no fill, would find one.
        setVmInventoryFiller(nullptr);
        FleetSuite::TearDown();
    }

    // A fill that clears the lines and writes the given ones for ТА-32.
    void installFiller(QList<std::tuple<QString, double, double>> rows, bool withoutMachine = false,
                       int nomenclature = 14)
    {
        // Rows and options are copied into the closure, because the fill runs after installFiller
        // has returned; fillCall is reached through the fixture. No delta_quantity is written
        // here, so the deviations the tests read, such as 9 - 10 = -1, are worked out outside this
        // fill.
        setVmInventoryFiller([this, rows, withoutMachine, nomenclature](QWidget*, int docId, const QDateTime&,
                                                          const QString& condition, TJTable& lines) {
            ++fillCall.calls;
            fillCall.condition = condition;
            fillCall.docId = docId;
            // As the user's "Отмена": the lines stay as they were.
            if (fillCall.cancel)
                return false;
            // Going back to the first record each time empties the list wherever its current row
            // stood.
            while (!lines.isEmpty()) {
                lines.first();
                lines.deleteRecord();
            }
            bool first = true;
            for (const auto& [cell, real, reg] : rows) {
                lines.append();
                if (!(withoutMachine && first))
                    lines.fieldByName(QStringLiteral("vm_id"))->setAsInteger(32);
                first = false;
                lines.fieldByName(QStringLiteral("productType_id"))->setAsInteger(1);
                lines.fieldByName(QStringLiteral("cell_container"))->setAsString(cell);
                lines.fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(nomenclature);
                lines.fieldByName(QStringLiteral("real_quantity"))->setAsFloat(real);
                lines.fieldByName(QStringLiteral("reg_quantity"))->setAsFloat(reg);
                lines.fieldByName(QStringLiteral("price"))->setAsFloat(45);
                lines.post();
            }
            return true;
        });
    }
    // Answers the machine dialog once it is up and has its tree: ticks the
    // machines and presses OK, or Cancel without any.
    static void answerDialog(QList<int> machines)
    {
        // Call this before the action that opens the dialog: the timer fires in the dialog's own
        // event loop while the action is still blocked there. If no such dialog is the active
        // modal window at that moment, it ends without acting and does not try again.
        QTimer::singleShot(0, [machines] {
            auto* d = qobject_cast<TfmVmInventoryDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            if (!d->isLoaded()) {
                // The tree arrives after the window shows, so the same answer is queued for
                // another turn of the event loop until there are machines to tick.
                answerDialog(machines);
                return;
            }
            if (machines.isEmpty()) {
                d->reject();
                return;
            }
            for (int vm : machines)
                d->setMachineChecked(vm, true);
            d->accept();
        });
    }
    static QString act(TfmCard& card, const QString& caption)
    {
        // The handler is run directly, without a button click. An empty string means that no error
        // was raised, and a cancelled action comes back empty too, so callers also check the lines
        // or the call count.
        return errorOf([&] {
            TFmActionArgs a{&card, TDocVmInventoryInterfaces::pageGoods(), caption};
            fi("fiDocVmInventoryCard")->OnActionClick(a);
        });
    }
    static QStringList cells(TJTable& lines)
    {
        QStringList out;
        for (int i = 0; i < lines.recordCount(); ++i) {
            // Values are read by bookmark, with no call that moves the current row. Real 9 against
            // book 10 in cell 1 reads as "1=-1".
            const TBookmark rec = lines.recordAt(i);
            out << lines.fieldByName(QStringLiteral("cell_container"))->valueAt(rec).toString() + u'='
                       + lines.fieldByName(QStringLiteral("delta_quantity"))->valueAt(rec).toString();
        }
        return out;
    }

    TViFillCall fillCall;
};

// The first window is made with no fill installed and is gone before the second is made with one.
// The fill's empty row list does not matter, as this test never runs it; its presence alone
// enables the item.
TEST_F(DocVmInventoryEndToEnd, TheMenuWaitsForTheGoodsFillAndTheDemoCorrectionShowsItsDeviations)
{
    {
        TfmMain main(context);
        main.show();
        QAction* item = main.mainMenu()->item(QStringLiteral("mnDocVmInventory"));
        ASSERT_TRUE(item);
        EXPECT_FALSE(item->isEnabled());
        EXPECT_EQ(item->toolTip(), TAvailability::notImplementedTip());
        EXPECT_TRUE(main.close());
    }
    installFiller({});
    TfmMain main(context);
    main.show();
    QAction* item = main.mainMenu()->item(QStringLiteral("mnDocVmInventory"));
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    TfmTable* list = lastForm<TfmTable>(fi("fiDocVmInventory"));
    ASSERT_TRUE(list);
    // The document is looked up only once the list's table is open and its first load is over,
    // since before that the row may not be there to find.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active() && !list->firstLoad; }, 20000));
    showLastDays(list);
    ASSERT_TRUE(list->table.locate(QStringLiteral("docNo"), TJValue(QStringLiteral("КО-000003"))));
    // The locate above has put the list on the document, so the id read here is that document's.
    TfmCard* card = openCard("fiDocVmInventoryCard", CellText(list->table, "id"));
    ASSERT_TRUE(card);
    TJTable* lines = CardPageTable(*card, TDocVmInventoryInterfaces::pageGoods());
    ASSERT_TRUE(lines);
    EXPECT_EQ(cells(*lines), (QStringList{"1=-1", "2=1", "12=0"}));
    card->close();
    list->close();
    EXPECT_TRUE(main.close());
}

// The steps build on each other: each sets one field of the same card and leaves the rest. The
// second keeps currency 2 and goes 363 days back, before any rate; the third comes to 118 days
// back and finds 101.68; the fourth clears the currency. An empty rate reads as the text null, so
// it cannot pass for a zero.
TEST_F(DocVmInventoryEndToEnd, TheRateFollowsTheCurrencyAndTheDate)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVmInventoryCard", QString());
    ASSERT_TRUE(card);
    struct Step {
        const char* what;
        const char* field;
        TJValue value;
        const char* rate;
    };
    const Step steps[] = {
        {"dollars at a date with a rate", "currency_id", TJValue(2), "88.3"},
        {"a date before any rate of it", "docDt", TJValue::fromDateTime(QDateTime(demoDay(-363), QTime(12, 0))), "null"},
        {"back to a date with one", "docDt", TJValue::fromDateTime(QDateTime(demoDay(-118), QTime(12, 0))), "101.68"},
        {"no currency", "currency_id", TJValue(), "null"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        setField(card->table, s.field, s.value);
        EXPECT_EQ(CellText(card->table, "currencyRate"), QLatin1String(s.rate));
    }
    // The card holds unsaved edits, so No is ready for a question raised on closing.
    prompt.answer(idNo);
    card->close();
    EXPECT_TRUE(main.close());
}

// Takes one card through the ways a fill can end: no date, Cancel in the dialog, a fill, Cancel at
// the clearing question, a refill and a fill that reports a cancel. The steps share the lines and
// fillCall, so the order counts and the calls run 0, 1, 1, 2, 3. The rows deviate by -1,
// 0.0000004, 2 and 0.
TEST_F(DocVmInventoryEndToEnd, FillingAsksFirstFillsForTheChosenMachinesAndDropsLinesWithoutDeviation)
{
    installFiller({{QStringLiteral("1"), 9, 10}, {QStringLiteral("2"), 10.0000004, 10}, {QStringLiteral("3"), 12, 10},
                   {QStringLiteral("4"), 5, 5}});
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVmInventoryCard", QString());
    ASSERT_TRUE(card);
    TJTable* lines = CardPageTable(*card, TDocVmInventoryInterfaces::pageGoods());
    ASSERT_TRUE(lines);

    setField(card->table, "docDt", TJValue());
    EXPECT_EQ(act(*card, TDocVmInventoryInterfaces::actionFill()), QStringLiteral("Укажите дату документа."));
    setField(card->table, "docDt", TJValue::fromDateTime(QDateTime::currentDateTime()));

    // An empty document asks nothing before the dialog; Cancel there fills nothing.
    const int asked = int(prompt.questions().size());
    answerDialog({});
    EXPECT_EQ(act(*card, TDocVmInventoryInterfaces::actionFill()), QString());
    EXPECT_EQ(int(prompt.questions().size()), asked);
    EXPECT_EQ(fillCall.calls, 0);

    answerDialog({32});
    // No to the question about zero deviations keeps all four lines, including cells 2 and 4 at 0.
    prompt.answer(idNo);
    EXPECT_EQ(act(*card, TDocVmInventoryInterfaces::actionFill()), QString());
    EXPECT_EQ(fillCall.calls, 1);
    EXPECT_EQ(fillCall.condition, QStringLiteral(" in (32)"));
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Удалить записи с нулевым отклонением?"));
    EXPECT_EQ(cells(*lines), (QStringList{"1=-1", "2=0", "3=2", "4=0"})) << "a deviation under a millionth is none";

    // Again: the clearing question first; Cancel keeps the lines.
    prompt.answer(idCancel);
    // No dialog answer is queued here, because Cancel at the clearing question ends the action
    // before the machine dialog opens.
    EXPECT_EQ(act(*card, TDocVmInventoryInterfaces::actionFill()), QString());
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Перед заполнением табличная часть документа будет очищена."));
    EXPECT_EQ(fillCall.calls, 1);

    // Puts the current row in the middle of the list, so the refill does not start from the first
    // line.
    ASSERT_TRUE(lines->locate(QStringLiteral("cell_container"), TJValue(QStringLiteral("3"))));
    answerDialog({32});
    // Taken in order: OK to the clearing question, then, after the dialog and the fill, Yes to
    // deleting zero deviations. Cells 2 and 4 go, 1 and 3 stay.
    prompt.answer({idOk, idYes});
    EXPECT_EQ(act(*card, TDocVmInventoryInterfaces::actionFill()), QString());
    EXPECT_EQ(fillCall.calls, 2);
    EXPECT_EQ(cells(*lines), (QStringList{"1=-1", "3=2"}));

    // A cancelled fill changed nothing, so there are no new zero deviations to ask about.
    fillCall.cancel = true;
    answerDialog({32});
    // One answer is enough: the last question is still the clearing one, so no second was asked.
    // The count goes to 3 all the same, because the fill did run and returned false.
    prompt.answer(idOk);
    EXPECT_EQ(act(*card, TDocVmInventoryInterfaces::actionFill()), QString());
    EXPECT_EQ(fillCall.calls, 3);
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Перед заполнением табличная часть документа будет очищена."));
    EXPECT_EQ(cells(*lines), (QStringList{"1=-1", "3=2"}));
    prompt.answer(idNo);
    card->close();
    EXPECT_TRUE(main.close());
}

// Each refusal is reached with one field empty and the other two filled, so the message belongs to
// that field. That is why the field cleared last is filled again before the next one is emptied.
// With all three set, No leaves the fill's price of 45 and Yes brings 50.
TEST_F(DocVmInventoryEndToEnd, RecomputingPricesNeedsPriceTypeCurrencyAndDate)
{
    // Goods item 10 costs 50 roubles at the retail prices since March 2025.
    installFiller({{QStringLiteral("1"), 9, 10}}, false, 10);
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVmInventoryCard", QString());
    ASSERT_TRUE(card);
    answerDialog({32});
    prompt.answer(idNo);
    ASSERT_EQ(act(*card, TDocVmInventoryInterfaces::actionFill()), QString());
    setField(card->table, "currency_id", TJValue(1));
    setField(card->table, "priceType_id", TJValue());
    EXPECT_EQ(act(*card, TDocVmInventoryInterfaces::actionRecalcPrices()),
              QStringLiteral("Укажите тип цен оприходования."));
    setField(card->table, "priceType_id", TJValue(1));
    setField(card->table, "currency_id", TJValue());
    EXPECT_EQ(act(*card, TDocVmInventoryInterfaces::actionRecalcPrices()), QStringLiteral("Укажите валюту."));
    setField(card->table, "currency_id", TJValue(1));
    setField(card->table, "docDt", TJValue());
    EXPECT_EQ(act(*card, TDocVmInventoryInterfaces::actionRecalcPrices()), QStringLiteral("Укажите дату документа."));
    setField(card->table, "docDt", TJValue::fromDateTime(QDateTime::currentDateTime()));
    prompt.answer(idNo);
    EXPECT_EQ(act(*card, TDocVmInventoryInterfaces::actionRecalcPrices()), QString());
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Пересчитать цены оприходования?"));
    TJTable* lines = CardPageTable(*card, TDocVmInventoryInterfaces::pageGoods());
    EXPECT_EQ(CellText(*lines, "price"), QStringLiteral("45")) << "No changes nothing";
    prompt.answer(idYes);
    EXPECT_EQ(act(*card, TDocVmInventoryInterfaces::actionRecalcPrices()), QString());
    // Compared as a number, so the way the new price is written out does not matter.
    EXPECT_EQ(CellText(*lines, "price").toDouble(), 50);
    prompt.answer(idNo);
    card->close();
    EXPECT_TRUE(main.close());
}

// Follows a correction through posting, unposting and a refused posting. Rests are compared with
// those taken before the document, so the demo's own stock need not be known: real 9 against book
// 10 takes 1 out of cell 1, and real 12 against 10 adds 2 to cell 3.
TEST_F(DocVmInventoryEndToEnd, PostingMovesEachDeviationIntoTheMachineAndNamesLinesWithoutAMachine)
{
    // The rest of one cell of machine 32, incoming less outgoing. The inner coalesce counts an
    // empty side as 0; the outer one gives 0 for a cell with no register rows at all.
    const auto rest = [&](const char* cell) {
        return value(QStringLiteral("select coalesce(sum(coalesce(quantity_in, 0) - coalesce(quantity_out, 0)), 0) "
                                    "from tbRegVMGoods where vm_id = 32 and productType_id = 1 and cell_container = '%1'")
                         .arg(QLatin1String(cell)))
            .toDouble();
    };
    const double before1 = rest("1"), before3 = rest("3");
    installFiller({{QStringLiteral("1"), 9, 10}, {QStringLiteral("3"), 12, 10}});
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVmInventoryCard", QString());
    ASSERT_TRUE(card);
    setField(card->table, "firm_id", TJValue(1));
    setField(card->table, "currency_id", TJValue(1));
    answerDialog({32});
    prompt.answer(idNo);
    ASSERT_EQ(act(*card, TDocVmInventoryInterfaces::actionFill()), QString());
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(CellText(card->table, "actError"), QStringLiteral("null"));
    EXPECT_DOUBLE_EQ(rest("1"), before1 - 1);
    EXPECT_DOUBLE_EQ(rest("3"), before3 + 2);
    // Its own batch for goods the books did not have, priced at the line.
    const QString key = value(QStringLiteral("select t.id || '-' || %1 from tbTable t where t.name = "
                                             "'tbDocVmInventory'")
                                  .arg(CellText(card->table, "id")));
    // The batch key is the id of the document's table and the document's own id joined by a
    // hyphen, so table 7 and document 12 would give 7-12. The condition on quantity_in picks the
    // incoming row, whose cost is the line's 45.
    EXPECT_EQ(value(QStringLiteral("select posting_docJourn_id || ' ' || primeCost from tbRegVMGoods where vm_id = 32 "
                                   "and cell_container = '3' and docId = %1 and quantity_in > 0")
                        .arg(CellText(card->table, "id"))),
              key + QStringLiteral(" 45.0000"));
    // Unposted, it moves nothing.
    setField(card->table, "isActual", TJValue(0));
    // Saving with isActual at 0 takes the posting back, so cell 1 returns from before1 - 1 to
    // before1.
    ASSERT_TRUE(card->apply(true));
    EXPECT_DOUBLE_EQ(rest("1"), before1);
    card->close();

    // The same rows, but the first has no machine. The save must then return false and leave the
    // reason in actError, with lines counted from 1.
    installFiller({{QStringLiteral("1"), 9, 10}, {QStringLiteral("3"), 12, 10}}, true);
    card = openCard("fiDocVmInventoryCard", QString());
    ASSERT_TRUE(card);
    setField(card->table, "firm_id", TJValue(1));
    setField(card->table, "currency_id", TJValue(1));
    answerDialog({32});
    prompt.answer(idNo);
    ASSERT_EQ(act(*card, TDocVmInventoryInterfaces::actionFill()), QString());
    EXPECT_FALSE(card->apply(true));
    EXPECT_EQ(CellText(card->table, "actError"), QStringLiteral("Строка 1: не указан торговый автомат."));
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(DocVmInventoryEndToEnd, ThePostingDocumentButtonOpensThatDocumentsCard)
{
    const QString key = value(QStringLiteral("select t.id || '-' || p.id from tbTable t, tbDocVMPlacing p where "
                                             "t.name = 'tbDocVMPlacing' and p.docNo = 'УС-000012'"));
    exec(QStringLiteral("update tbDocVmInventoryDetail set posting_docJourn_id = '%1' where id = 1").arg(key));
    exec(QStringLiteral("update tbDocVmInventoryDetail set posting_docJourn_id = '999-1' where id = 2"));
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocVmInventoryCard", QStringLiteral("1"));
    ASSERT_TRUE(card);
    TJTable* lines = CardPageTable(*card, TDocVmInventoryInterfaces::pageGoods());
    ASSERT_TRUE(lines && lines->locate(QStringLiteral("id"), TJValue(1)));
    // Only the start is compared, as the text goes on with the document's date.
    EXPECT_TRUE(CellText(*lines, "postingDoc").startsWith(QStringLiteral("Установка ТА № УС-000012 от ")));
    TFmButtonColumnArgs a{card, lines, QStringLiteral("postingDoc"), 0};
    fi("fiDocVmInventoryCard")->OnButtonColumnClick(a);
    TfmCard* placing = loaded(lastForm<TfmCard>(fi("fiDocVMPlacingCard")));
    ASSERT_TRUE(placing);
    EXPECT_EQ(CellText(placing->table, "docNo"), QStringLiteral("УС-000012"));
    placing->close();
    // A key the journal has no number for shows itself and opens nothing.
    ASSERT_TRUE(lines->locate(QStringLiteral("id"), TJValue(2)));
    EXPECT_EQ(CellText(*lines, "postingDoc"), QStringLiteral("<999-1>"));
    card->close();
    EXPECT_TRUE(main.close());
}

// ---- The machine dialog -----------------------------------------------------

namespace {

// The dialog shown as the card shows it, once its tree is there.
bool shownAndLoaded(TfmVmInventoryDialog& d)
{
    d.show();
    // The wait also ends when the dialog hides, as it does after a failed load, so a failure shows
    // at once and not after 20 seconds. The last isLoaded tells the two endings apart.
    return QTest::qWaitFor([&] { return d.isLoaded() || !d.isVisible(); }, 20000) && d.isLoaded();
}

// Looks at the roots alone, so a machine found here stands at the top and not under a point. An
// empty result means that no root has the text.
QString topLevelText(const QTreeWidget& tree, const QString& text)
{
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        if (tree.topLevelItem(i)->text(0) == text)
            return text;
    return QString();
}

} // namespace

// The window comes up before the statement runs; then every machine is
// there, written-off ones too, and one standing alone at a point no machine
// in use is at sits at the top of the tree, since its point has no row.
TEST_F(DocVmInventoryEndToEnd, TheDialogLoadsOnceShownAndListsEveryMachine)
{
    TfmMain main(context);
    main.show();
    TfmVmInventoryDialog d(&admin, &main);
    EXPECT_FALSE(d.isLoaded());
    EXPECT_EQ(d.tree->topLevelItemCount(), 0) << "nothing is asked before the window is drawn";
    ASSERT_TRUE(shownAndLoaded(d));

    QList<int> listed = d.machineIds();
    std::sort(listed.begin(), listed.end());
    QList<int> all;
    // The expected ids come from tbVM with no condition on isDeleted, so written-off machines
    // count. The list aggregate gives one comma-separated text, hence the split and the trim. Both
    // sides are sorted, so the tree's own order plays no part.
    const QStringList ids = value(QStringLiteral("select list(id) from (select id from tbVM order by id)"))
                                .split(u',', Qt::SkipEmptyParts);
    for (const QString& id : ids)
        all << id.trimmed().toInt();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(listed, all);
    EXPECT_TRUE(listed.contains(38)) << "written off, at a point with machines in use";
    EXPECT_TRUE(listed.contains(990));
    EXPECT_EQ(topLevelText(*d.tree, QStringLiteral("ТА-990 списан, Склад")), QStringLiteral("ТА-990 списан, Склад"));
    EXPECT_TRUE(topLevelText(*d.tree, QStringLiteral("Точка 990, склад списанных")).isEmpty())
        << "a point is listed only for a machine in use";
    d.reject();
    EXPECT_TRUE(main.close());
}

// OK gives the shorter list: the chosen machines, or those left out, or
// every machine; none chosen is refused. The top-level machine and the
// points' boxes count as any other.
TEST_F(DocVmInventoryEndToEnd, OkGivesTheMachinesAsTheShorterCondition)
{
    TfmMain main(context);
    main.show();
    TfmVmInventoryDialog d(&admin, &main);
    ASSERT_TRUE(shownAndLoaded(d));
    const QList<int> all = d.machineIds();
    const int n = int(all.size());
    // Keeps the case "three" below half: of 6 machines, 3 would already be half and give the "not
    // in" form.
    ASSERT_GE(n, 8);
    const auto ids = [](const QList<int>& list) {
        QStringList out;
        for (int id : list)
            out << QString::number(id);
        return out.join(u',');
    };
    struct Case {
        const char* what;
        int checked;
        QString condition;
    };
    // Machines are ticked from the front of machineIds, so those left out are the tail. With n = 8
    // half is 4 against 4, and the tie goes to "not in"; with n = 9 it is 5 ticked and 4 listed as
    // left out. With all ticked no list is needed, and the condition just asks for an id above 0.
    const Case cases[] = {
        {"none", 0, QString()},
        {"one", 1, QStringLiteral(" in (") + ids(all.mid(0, 1)) + u')'},
        {"three", 3, QStringLiteral(" in (") + ids(all.mid(0, 3)) + u')'},
        {"all but two", n - 2, QStringLiteral(" not in (") + ids(all.mid(n - 2)) + u')'},
        {"half or more", (n + 1) / 2, QStringLiteral(" not in (") + ids(all.mid((n + 1) / 2)) + u')'},
        {"all", n, QStringLiteral(" > 0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one dialog, so the ticks of the case before are cleared first.
        d.setAllChecked(false);
        for (int i = 0; i < c.checked; ++i)
            ASSERT_TRUE(d.setMachineChecked(all[i], true));
        const QString error = errorOf([&] { d.accept(); });
        if (c.checked == 0) {
            EXPECT_EQ(error, QStringLiteral("Не выбран ни один торговый автомат."));
            EXPECT_TRUE(d.isVisible()) << "a refused OK keeps the dialog open";
            continue;
        }
        EXPECT_EQ(error, QString());
        EXPECT_EQ(d.condition(), c.condition);
        // An accepted OK hides the dialog, so it is shown again for the next case.
        d.show();
    }
    // "Выделить все ТА" ticks every point's machines and the one at the top.
    d.setAllChecked(false);
    d.btCheckAll->click();
    EXPECT_EQ(d.machineIds(true).size(), n);
    ASSERT_EQ(errorOf([&] { d.accept(); }), QString());
    EXPECT_EQ(d.condition(), QStringLiteral(" > 0"));
    d.show();
    d.btUncheckAll->click();
    EXPECT_TRUE(d.machineIds(true).isEmpty());
    // A point's box ticks the machines standing there, written-off ones too.
    QList<int> atPoint;
    for (const QString& id : value(QStringLiteral("select list(id) from tbVM where point_id = 72"))
                                 .split(u',', Qt::SkipEmptyParts))
        atPoint << id.trimmed().toInt();
    ASSERT_TRUE(atPoint.contains(38));
    // Without the recursive flag findItems searches the roots only, so this also shows that the
    // point is a top-level row and occurs once.
    const QList<QTreeWidgetItem*> points =
        d.tree->findItems(QStringLiteral("Точка 72, бизнес-центр"), Qt::MatchExactly);
    ASSERT_EQ(points.size(), 1);
    // Only the point's own box is set, and its machines must follow. Everything was unticked just
    // above, so the ticked ids can come from this box alone.
    points.front()->setCheckState(0, Qt::Checked);
    QList<int> ticked = d.machineIds(true);
    std::sort(ticked.begin(), ticked.end());
    std::sort(atPoint.begin(), atPoint.end());
    EXPECT_EQ(ticked, atPoint);
    EXPECT_TRUE(main.close());
}

// The user sizes and moves the dialog once and finds it so the next time.
TEST_F(DocVmInventoryEndToEnd, TheDialogComesBackWhereTheUserLeftIt)
{
    TfmMain main(context);
    main.show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QRect placed;
    {
        TfmVmInventoryDialog first(&admin, &main);
        ASSERT_TRUE(shownAndLoaded(first));
        // Off the screen's corner and larger than the minimum size by uneven amounts, so a default
        // placement would hardly match it and the layout has no need to stretch it.
        placed = QRect(screen.left() + 30, screen.top() + 40, first.minimumSizeHint().width() + 37,
                       first.minimumSizeHint().height() + 53);
        first.setGeometry(placed);
        // Makes sure the window system took the rectangle, since the comparisons below mean
        // nothing otherwise.
        ASSERT_EQ(first.geometry(), placed);
        first.reject();
    }
    TfmVmInventoryDialog second(&admin, &main);
    // The place is restored before the first show, and showing the dialog must not change it.
    EXPECT_EQ(second.geometry(), placed);
    second.show();
    EXPECT_EQ(second.geometry(), placed);
    second.reject();
    EXPECT_TRUE(main.close());
}

// A server that cannot be reached: the user is told why and the dialog
// closes as Cancel, leaving nothing to fill.
TEST_F(DocVmInventoryEndToEnd, ALoadThatFailsIsAWarningAndCancel)
{
    TfmMain main(context);
    main.show();
    // Listening for a moment gets a port number the system had free. Once the probe is closed it
    // no longer answers there, so the client's connection fails.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString port = QString::number(probe.serverPort());
    probe.close();
    // Declared before the dialog, so it outlives the dialog that uses it.
    TJClient unreachable;
    PrepareClient(unreachable, port);
    TfmVmInventoryDialog d(&unreachable, &main);
    const int asked = int(prompt.questions().size());
    d.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 60000));
    EXPECT_EQ(d.result(), int(QDialog::Rejected));
    EXPECT_FALSE(d.isLoaded());
    // Without a new question, lastQuestion below would describe an older one. The text is only
    // checked for being there, since the wording of a connection error can vary.
    ASSERT_GT(int(prompt.questions().size()), asked);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_FALSE(prompt.lastQuestion().text.isEmpty());
    EXPECT_TRUE(main.close());
}
