// Sales counter acts on zx-server. The demo's act АС-000001 (6001) is client
// 2's posted act for last month: ТА-31 and ТА-32 at point 72, ТА-32's two
// snack cells ending at 1254 and 911 with contract prices 40 and 50; the
// demo's collections (kind 3) of ТА-32 carry this month's counters. The
// suite adds act 96101 of client 3 (petrova's) and act 96102 whose lines
// make the per-product totals of the printed act.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/controls/DateInterval.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/forms/CardPageRows.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frPage.h"
#include "framework/report/Report.h"
#include "mainwindow/fmMain.h"
#include "service/fmDocCounterActPrice.h"
#include "service/fmDocCounterTypeDialog.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"
#include "trade/accruals/CounterActInterfaces.h"
#include "trade/accruals/CounterActReport.h"
#include "trade/tests/TradeCardSuite.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// Drives the counter act's card and list through the real forms against a server started with
// extra acts in its database. The tests set fields and trigger actions, then compare what the card
// shows with what SQL reads back. Questions are answered by setting prompt before the step that
// asks. Modal windows are worked by a timer that must be started before the step that opens them,
// as that step does not return until the window closes. Expected numbers come from the fixture,
// the demo data or a query made at run time.
ZX_SUITE_LABELS(CounterActEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QStringList CounterActFixture()
{
    // The two keys, the machine and the point are fixed here; the eight values left, from cell to
    // contractAmount, come in as one text through %1. Quantity and amounts are stored as given, so
    // a changed counter or price needs its results changed by hand: 110 - 100 = 10 and 10 * 45 =
    // 450.
    const QString line = QStringLiteral(
        "insert into tbDocCounterActCnt (docCounterAct_id, vm_id, point_id, cell, isSnack, nomenclature_id, normal_old, "
        "normal_new, price, contractPrice, quantity, amount, contractAmount) values (96102, 32, 72, %1)");
    // The order matters: both acts go in before the machine and the lines that refer to 96102.
    // Dates are counted from the demo's clock, which keeps the acts within the last days shown by
    // the lists. Act 96102 has serial numbers off and locations on, and the printed act is checked
    // for both.
    return {
        QStringLiteral("insert into tbDocCounterAct (id, isActual, docNo, docDt, firm_id, client_id, period_start_dt, "
                       "period_end_dt) values (96101, 1, 'АС-96101', dateadd(-1 day to zxDemoNow()), 1, 3, "
                       "dateadd(-10 day to zxDemoDay(0)), zxDemoDay(0))"),
        QStringLiteral("insert into tbDocCounterAct (id, isActual, docNo, docDt, firm_id, client_id, period_start_dt, "
                       "period_end_dt, printSerialNumber, printLocation) values (96102, 0, 'АС-96102', "
                       "dateadd(-2 day to zxDemoNow()), 1, 2, dateadd(-10 day to zxDemoDay(0)), zxDemoDay(0), 0, 1)"),
        QStringLiteral("insert into tbDocCounterActVM (docCounterAct_id, vm_id, point_id, location) values "
                       "(96102, 32, 72, 'Фуд-корт, у лифта')"),
        // Chips at the machine's price, chips at a contract price, wafers that
        // did not sell and coffee whose counter went down.
        line.arg(QStringLiteral("1, 1, 14, 100, 110, 45, null, 10, 450, null")),
        line.arg(QStringLiteral("2, 1, 14, 200, 205, 45, 40, 5, 225, 200")),
        line.arg(QStringLiteral("3, 1, 15, 50, 50, 55, 50, 0, 0, 0")),
        line.arg(QStringLiteral("4, 0, 10, 300, 297, 60, null, -3, -180, null")),
    };
}

// Runs work on the modal window of type W once it is up and ready.
template <class W>
void WhenUp(std::function<bool(W&)> ready, std::function<void(W&)> work)
{
    // The timer outlives this call, so the callbacks are copied into its lambda and not held by
    // reference. Nothing runs until an event loop turns, which is normally the one of the modal
    // window itself.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, ready, work] {
        // Gives null when no modal window is up and also when the one in front is of another type,
        // so a question shown before the wanted dialog only makes the timer wait for its next
        // tick.
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w || !ready(*w))
            return;
        // Stopped before work runs: work may turn the event loop again, and a further tick would
        // then start it a second time on the same window. The timer is deleted later because this
        // code is running from its own signal.
        timer->stop();
        timer->deleteLater();
        work(*w);
    });
    timer->start(5);
}

QDate FirstOfMonth(const QDate& d)
{
    return QDate(d.year(), d.month(), 1);
}

QString DayText(const QDate& d)
{
    return QDateTime(d, QTime(0, 0)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The day is always written with midnight, and a time of day other than midnight adds " +time". A
// period end stored as 31 March 23:59 gives "2026-03-31 00:00:00 +time" and so fails a comparison
// with the plain day. A missing field and a Null get texts of their own, which no date can equal.
QString DateCell(const TDataSet& t, const char* name)
{
    const TField* f = t.findField(QLatin1String(name));
    if (!f)
        return QStringLiteral("<no field>");
    return f->isNull() ? QStringLiteral("null") : DayText(f->asDateTime().date()) +
                                                      (f->asDateTime().time() == QTime(0, 0) ? QString()
                                                                                              : QStringLiteral(" +time"));
}

// The lines of a machine by cell: "cell old new quantity price amount
// contractPrice contractAmount", "-" for Null.
QStringList MachineLines(TJTable& lines, int vm)
{
    // Values are read through each record's bookmark, not through the current row. The sort is by
    // text, so the result does not depend on the table's order, but cell 10 would come before cell
    // 2.
    QStringList out;
    for (int i = 0; i < lines.recordCount(); ++i) {
        const TBookmark rec = lines.recordAt(i);
        if (lines.fieldByName(QStringLiteral("vm_id"))->intAt(rec) != vm)
            continue;
        QStringList cells;
        for (const char* f : {"cell", "normal_old", "normal_new", "quantity", "price", "amount", "contractPrice",
                              "contractAmount"}) {
            const TField* field = lines.fieldByName(QLatin1String(f));
            cells << (field->isNullAt(rec) ? QStringLiteral("-") : field->valueAt(rec).toString());
        }
        out << cells.join(u' ');
    }
    out.sort();
    return out;
}

bool TabShown(TfmCard& card, const QString& caption)
{
    // A negative index means that the card has no such page; it counts as not shown and must not
    // reach isTabVisible.
    const int index = card.getPageIndex(caption);
    return index >= 0 && card.PageControl->isTabVisible(index);
}

} // namespace

// Adds to the card suite the server's start with the fixture's rows and two shortcuts used by the
// tests below.
class CounterActEndToEnd : public TradeCardSuite {
public:
    // GoogleTest calls this once before the first test of the suite, not before each one, so the
    // fixture's fixed ids 96101 and 96102 are inserted a single time.
    static void SetUpTestSuite() { startServerWith({}, CounterActFixture()); }

protected:
    void pageAction(TfmCard* card, const QString& page, const QString& action)
    {
        // Hands the page's action straight to the card's interface, with no button looked up or
        // clicked. The call returns after the dialogs opened by the action are closed, so their
        // WhenUp has to be set before it.
        TFmActionArgs a{card, page, action};
        fi("fiDocCounterActCard")->OnActionClick(a);
    }
    // The list over the last seventy days, the act's row current.
    TfmTable* listOn(qint64 id)
    {
        TfmTable* list = openLoadedList("fiDocCounterAct");
        if (!list)
            return nullptr;
        // A date in last month is at most 61 days back, as 1 July is from 31 August, so seventy
        // days take it in on whatever day the suite runs.
        showLastDays(list, 70);
        // A row that is not found fails the test but still returns the list; only a list that did
        // not open gives null, which the callers check.
        EXPECT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(id))) << id;
        return list;
    }
};

// A new act made on 15 March covers March; another client (or firm) clears
// the contract, the same one again keeps it.
TEST_F(CounterActEndToEnd, ANewActCoversTheMonthAndAnotherClientClearsTheContract)
{
    SetTodayProvider([] { return QDate(2026, 3, 15); });
    // A failed ASSERT returns from the test at once, so the clock is put back by a guard. It is
    // declared before main and therefore runs after the main window is gone.
    const auto clock = qScopeGuard([] { SetTodayProvider({}); });
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocCounterActCard", QString());
    ASSERT_TRUE(card);
    EXPECT_EQ(DateCell(card->table, "period_start_dt"), QStringLiteral("2026-03-01 00:00:00"));
    EXPECT_EQ(DateCell(card->table, "period_end_dt"), QStringLiteral("2026-03-31 00:00:00"));
    for (const char* flag : {"printSerialNumber", "printLocation"})
        EXPECT_EQ(CellText(card->table, flag), QStringLiteral("1")) << flag;
    EXPECT_EQ(CellText(card->table, "printVmGroup"), QStringLiteral("0"));
    EXPECT_FALSE(card->canDuplicate);

    setField(card->table, "firm_id", TJValue(1));
    setField(card->table, "client_id", TJValue(2));
    // Set after the firm and the client, because a change of either clears it. Setting client 2
    // and firm 1 once more then shows that an equal value does not count as a change.
    setField(card->table, "contract_id", TJValue(1));
    setField(card->table, "client_id", TJValue(2));
    EXPECT_EQ(CellText(card->table, "contract_id"), QStringLiteral("1")) << "the same client";
    setField(card->table, "firm_id", TJValue(1));
    EXPECT_EQ(CellText(card->table, "contract_id"), QStringLiteral("1")) << "the same firm";
    setField(card->table, "client_id", TJValue(3));
    EXPECT_EQ(CellText(card->table, "contract_id"), QStringLiteral("null"));
    // The change of client has just cleared the contract; it is set again so that the change of
    // firm has something to clear.
    setField(card->table, "contract_id", TJValue(1));
    setField(card->table, "firm_id", TJValue(2));
    EXPECT_EQ(CellText(card->table, "contract_id"), QStringLiteral("null"));

    // The lines come from the fills only; the machines page takes no copy.
    auto* sales = qobject_cast<TfrPage*>(card->findFrameByPage(TCounterActInterfaces::pageSales()));
    ASSERT_TRUE(sales);
    EXPECT_FALSE(sales->canInsert);
    EXPECT_FALSE(sales->canCopyRec);
    auto* vms = qobject_cast<TfrPage*>(card->findFrameByPage(TCounterActInterfaces::pageVMs()));
    ASSERT_TRUE(vms);
    EXPECT_TRUE(vms->canInsert);
    EXPECT_FALSE(vms->canCopyRec);

    // The card holds edits that were not saved; No lets it close without writing the act.
    prompt.answer(idNo);
    card->close();
    EXPECT_TRUE(main.close());
}

// The next period's act made from the demo's posted act in the list takes
// its client, contract, group and machines; the counters come from that act
// and this month's collections, the contract prices from the dialog, and
// the save brings the server's totals and names the counter that went down.
TEST_F(CounterActEndToEnd, TheNextPeriodFromTheListIsFilledCountedPricedAndPosted)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = listOn(6001);
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->parentWidget()) << "a list of the work area";
    // The newest card before the action, possibly none. The check below that the card is another
    // one keeps the test from going on with an old card if the action opens nothing. QPointer
    // turns null if that card is destroyed meanwhile.
    const QPointer<TfmCard> before = lastForm<TfmCard>(fi("fiDocCounterActCard"));
    fi("fiDocCounterAct")->doActionClick(list, QString(), TCounterActInterfaces::actionNextPeriod());
    TfmCard* card = loaded(lastForm<TfmCard>(fi("fiDocCounterActCard")));
    ASSERT_TRUE(card);
    ASSERT_NE(card, before.data());
    ASSERT_TRUE(card->parentWidget()) << "opened beside the list, not modally";

    // Last month's act is a whole month, so the next one is too: from the first of this month to
    // the day before the first of the next, for example 1 to 28 February 2026.
    const QDate start = FirstOfMonth(demoDay(0));
    EXPECT_EQ(CellText(card->table, "prev_docCounterAct_id"), QStringLiteral("6001"));
    EXPECT_EQ(CellText(card->table, "prev_docCounterAct_docNo"), QStringLiteral("АС-000001"));
    EXPECT_EQ(CellText(card->table, "client_id"), QStringLiteral("2"));
    EXPECT_EQ(CellText(card->table, "contract_id"), QStringLiteral("1")) << "kept after the client came";
    EXPECT_EQ(CellText(card->table, "firm_id"), QStringLiteral("1"));
    EXPECT_EQ(CellText(card->table, "vmGroup"), QStringLiteral("Бизнес-центр «Парус»"));
    EXPECT_EQ(DateCell(card->table, "period_start_dt"), DayText(start));
    EXPECT_EQ(DateCell(card->table, "period_end_dt"), DayText(start.addMonths(1).addDays(-1)));
    TJTable* vms = CardPageTable(*card, TCounterActInterfaces::pageVMs());
    ASSERT_TRUE(vms);
    QStringList machines;
    for (int i = 0; i < vms->recordCount(); ++i) {
        const TBookmark rec = vms->recordAt(i);
        machines << vms->fieldByName(QStringLiteral("vm_id"))->valueAt(rec).toString() + u'@'
                        + vms->fieldByName(QStringLiteral("point_id"))->valueAt(rec).toString() + u' '
                        + vms->fieldByName(QStringLiteral("location"))->valueAt(rec).toString();
    }
    // Sorted because the order of the copied machines is not part of what is checked.
    machines.sort();
    EXPECT_EQ(machines, (QStringList{QStringLiteral("31@72 1 этаж, у входа"), QStringLiteral("32@72 2 этаж, фуд-корт")}));

    // The counters: asked to save first, as the fill reads the act's
    // machines on the server.
    prompt.answer(idOk);
    WhenUp<TfmDocCounterTypeDialog>([](TfmDocCounterTypeDialog&) { return true; },
                                    [](TfmDocCounterTypeDialog& d) {
                                        // All three parts are asked for: the old counters are
                                        // expected from the previous act, the new ones from a
                                        // collection, and the prices along with them.
                                        for (QCheckBox* box : {d.edOld, d.edNew, d.edPrice})
                                            box->setChecked(true);
                                        d.edType->setCurrentIndex(1);
                                        d.btOk->click();
                                    });
    pageAction(card, TCounterActInterfaces::pageSales(), TCounterActInterfaces::actionSetCounters());
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Перед установкой счётчиков документ будет сохранён."));
    // Read only after the fill, since the save before it gives the act its server id; the machines
    // are then counted in the database under that id.
    const QString id = CellText(card->table, "id");
    ASSERT_GT(id.toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocCounterActVM where docCounterAct_id = ") + id), "2");
    TJTable* lines = CardPageTable(*card, TCounterActInterfaces::pageSales());
    ASSERT_TRUE(lines);
    // The last collection of ТА-32 in the period.
    const QString collection = value(QStringLiteral(
        "select first 1 id from tbDocVmService where vm_id = 32 and isActual = 1 and vmServiceKind_id = 3 and docDt < '%1' "
        "order by docDt desc").arg(DayText(start.addMonths(1))));
    // The query's upper bound is the first of the next month, exclusive, so a collection at any
    // hour of the period's last day still counts. Without a collection the expected counters below
    // would mean nothing, hence the stop.
    ASSERT_NE(collection, QStringLiteral("null"));
    const auto counter = [&](int cell) {
        return value(QStringLiteral("select normal_new from tbDocVMServiceSale where docVMService_id = %1 and cell = %2 "
                                    "and isSnack = 1").arg(collection).arg(cell)).toInt();
    };
    const int new1 = counter(1);
    const int new2 = counter(2);
    // The old counter is the end of the previous act and the quantity is new minus old, multiplied
    // by each of the two prices. If cell 1 ended at 1300, its line would be "1 1254 1300 46 45
    // 2070 40 1840".
    EXPECT_EQ(MachineLines(*lines, 32),
              (QStringList{QStringLiteral("1 1254 %1 %2 45 %3 40 %4")
                               .arg(new1).arg(new1 - 1254).arg((new1 - 1254) * 45).arg((new1 - 1254) * 40),
                           QStringLiteral("2 911 %1 %2 55 %3 50 %4")
                               .arg(new2).arg(new2 - 911).arg((new2 - 911) * 55).arg((new2 - 911) * 50)}));

    // One contract price for the chips.
    WhenUp<TfmDocCounterActPrice>([](TfmDocCounterActPrice& w) { return w.grid->rowCount() > 0; },
                                  [](TfmDocCounterActPrice& w) {
                                      // The window counts as ready only when the grid has rows; on
                                      // an empty grid this loop would set nothing and OK would be
                                      // pressed with no new price. Products are in column 0 and
                                      // contract prices in column 1.
                                      for (int r = 0; r < w.grid->rowCount(); ++r)
                                          if (w.grid->item(r, 0)->text() == QStringLiteral("Чипсы"))
                                              w.grid->item(r, 1)->setText(QStringLiteral("42"));
                                      w.btOk->click();
                                  });
    pageAction(card, TCounterActInterfaces::pageSales(), TCounterActInterfaces::actionContractPrices());
    // num reads the current row, so the line is located first. Only the contract's amount is
    // expected to follow the new price of 42.
    ASSERT_TRUE(lines->locate(QStringLiteral("vm_id;cell"), {TJValue(32), TJValue(1)}));
    EXPECT_EQ(num(*lines, "contractPrice"), 42);
    EXPECT_EQ(num(*lines, "contractAmount"), (new1 - 1254) * 42);

    // The wafers' counter was read wrong: it went down.
    ASSERT_TRUE(lines->locate(QStringLiteral("vm_id;cell"), {TJValue(32), TJValue(2)}));
    // Posting the row recounts it on the card: 900 - 911 = -11, and -11 * 50 = -550. The negative
    // quantity is kept, not cut to zero, and goes into the totals.
    lines->edit();
    lines->fieldByName(QStringLiteral("normal_new"))->setValue(TJValue(900));
    lines->post();
    EXPECT_EQ(num(*lines, "quantity"), -11);
    EXPECT_EQ(num(*lines, "contractAmount"), -550);

    // Summed over all machines before the save, so the totals in the list are compared with what
    // the card held when it was sent.
    double quantity = 0, amount = 0, contractAmount = 0;
    for (int i = 0; i < lines->recordCount(); ++i) {
        const TBookmark rec = lines->recordAt(i);
        quantity += lines->fieldByName(QStringLiteral("quantity"))->floatAt(rec);
        amount += lines->fieldByName(QStringLiteral("amount"))->floatAt(rec);
        contractAmount += lines->fieldByName(QStringLiteral("contractAmount"))->floatAt(rec);
    }
    // False means here that posting found errors, not that nothing was written: the act is then
    // found in the list with its totals and hasActError set.
    EXPECT_FALSE(card->apply(true)) << "posted with errors";
    EXPECT_TRUE(CellText(card->table, "actError")
                    .contains(QStringLiteral("ТА \"ТА-32 Снеки\", ячейка 2: счётчик уменьшился (911 -> 900)")))
        << CellText(card->table, "actError").toStdString();
    EXPECT_TRUE(TabShown(*card, QStringLiteral("Ошибки проведения")));
    EXPECT_TRUE(CellText(card->table, "docNo").startsWith(QStringLiteral("АС-"))) << "numbered by its numerator";

    TfmTable* after = listOn(id.toLongLong());
    ASSERT_TRUE(after);
    after->refreshTable();
    // Located again because the refresh reloads the rows, and CellText and num read whichever row
    // is current.
    ASSERT_TRUE(after->table.locate(QStringLiteral("id"), TJValue(id.toLongLong())));
    EXPECT_EQ(CellText(after->table, "vmCount"), QStringLiteral("2"));
    EXPECT_EQ(num(after->table, "quantity"), quantity);
    EXPECT_EQ(num(after->table, "amount"), amount);
    EXPECT_EQ(num(after->table, "contractAmount"), contractAmount);
    EXPECT_EQ(CellText(after->table, "hasActError"), QStringLiteral("1"));
    EXPECT_EQ(CellText(after->table, "client"), value(QStringLiteral("select name from tbClient where id = 2")));
    card->close();
    EXPECT_TRUE(main.close());
}

// The card's own next-period action saves first after the question; Cancel
// saves nothing and opens nothing.
TEST_F(CounterActEndToEnd, TheCardsNextPeriodSavesFirstAndCancelDoesNothing)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocCounterActCard", QStringLiteral("96101"));
    ASSERT_TRUE(card);
    // Leaves an unsaved change in the card, so that the database tells whether the action saved:
    // vmGroup is not filled by the fixture and stays Null until then.
    setField(card->table, "vmGroup", TJValue(QStringLiteral("Вокзал")));
    const QPointer<TfmCard> before = lastForm<TfmCard>(fi("fiDocCounterActCard"));
    prompt.answer(idCancel);
    click("fiDocCounterActCard", card, TCounterActInterfaces::actionNextPeriod());
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Перед созданием акта на следующий период текущий документ будет сохранён."));
    // The newest card is still the same one, so Cancel opened no other.
    EXPECT_EQ(lastForm<TfmCard>(fi("fiDocCounterActCard")), before.data());
    EXPECT_EQ(value(QStringLiteral("select coalesce(vmGroup, '-') from tbDocCounterAct where id = 96101")), "-");

    prompt.answer(idOk);
    click("fiDocCounterActCard", card, TCounterActInterfaces::actionNextPeriod());
    EXPECT_EQ(value(QStringLiteral("select vmGroup from tbDocCounterAct where id = 96101")), "Вокзал");
    TfmCard* next = loaded(lastForm<TfmCard>(fi("fiDocCounterActCard")));
    ASSERT_TRUE(next);
    ASSERT_NE(next, card);
    EXPECT_EQ(CellText(next->table, "prev_docCounterAct_id"), QStringLiteral("96101"));
    EXPECT_EQ(CellText(next->table, "client_id"), QStringLiteral("3"));
    // Ten days and today are no whole month: the end is the user's to give.
    EXPECT_EQ(DateCell(next->table, "period_start_dt"), DayText(demoDay(1)));
    // Act 96101 runs from ten days ago to today, eleven days in all. The next act starts on the
    // day after its end, and the end stays Null because no month length can be carried over.
    EXPECT_EQ(DateCell(next->table, "period_end_dt"), QStringLiteral("null"));
    prompt.answer(idNo);
    next->close();
    card->close();
    EXPECT_TRUE(main.close());
}

// The printed act: serial numbers only when the act prints them, the
// contract's price and amount where a line has one, and one total per
// product, the one that sold nothing too.
TEST_F(CounterActEndToEnd, ThePrintedActTotalsEachProduct)
{
    // The query is run by itself first, which lets the totals be checked as numbers before they
    // are looked for among the printed texts.
    TJTable totals;
    totals.JClient = &admin;
    totals.SQL = {TCounterActReport::totalsSql()};
    totals.addParam(TJValue(96102));
    totals.selectFromDB(30);
    QStringList rows;
    for (totals.first(); !totals.eof(); totals.next())
        rows << CellText(totals, "nomenclature") + u' ' + CellText(totals, "quantity") + u' '
                    + CellText(totals, "amount") + u' ' + CellText(totals, "price");
    // Chips take 450 from the line without a contract amount and 200, not 225, from the other: 650
    // / 15 = 43.33. Coffee gives -180 / -3 = 60. Wafers have quantity 0, so there is no price to
    // derive and it is Null. The rows are not sorted here, so their order is checked too.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Вафли 'Артек' 0 0 null"), QStringLiteral("Кофе 100% арабика -3 -180 60"),
                                 QStringLiteral("Чипсы 15 650 43.33")}));

    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocCounterActCard", QStringLiteral("96102"));
    ASSERT_TRUE(card);
    ASSERT_EQ(card->printReports().size(), 1u);
    EXPECT_EQ(card->printReports()[0]->name, QStringLiteral("Акт фиксации счётчиков продаж"));
    TPrintReports& reports = TPrintReports::of(*TFmInterface::fmManager());
    std::optional<TPreparedReport> prepared;
    // Takes the place of the preview window and keeps the prepared pages. The hook refers to the
    // local prepared, so the guard on the next line has to clear it before the test returns, also
    // after a failed ASSERT.
    reports.ShowPreview = [&](TReport& r) { prepared = r.prepare(); };
    const auto restore = qScopeGuard([&] { reports.ShowPreview = nullptr; });
    card->mnPrintReport->trigger();
    ASSERT_TRUE(prepared) << asked().join(u'|').toStdString();
    // Each text is followed by a bar, so "|40|200|" matches only two whole neighbouring items and
    // not digits inside longer numbers.
    QString texts;
    for (const TPreparedPage& page : prepared->pages)
        for (const TPreparedText& item : page.items)
            texts += item.text + u'|';
    const QString serial = value(QStringLiteral("select serialNumber from tbVM where id = 32"));
    EXPECT_FALSE(texts.contains(serial)) << "the act does not print serial numbers";
    EXPECT_TRUE(texts.contains(QStringLiteral("Фуд-корт, у лифта"))) << texts.toStdString();
    // All four lines are counted, including the wafers that did not sell.
    EXPECT_TRUE(texts.contains(QStringLiteral("строк: 4"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("|40|200|"))) << "the contract's price and amount";
    EXPECT_TRUE(texts.contains(QStringLiteral("Итого по продуктам")));
    card->close();
    EXPECT_TRUE(main.close());
}

// petrova sees the acts of her clients only.
TEST_F(CounterActEndToEnd, ARestrictedUserSeesHisClientsActsOnly)
{
    // Declared before the main window, which works with its context and must be destroyed first.
    auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    TfmMain main(petrova->context);
    main.show();
    TfmTable* list = openLoadedList("fiDocCounterAct");
    ASSERT_TRUE(list);
    showLastDays(list, 70);
    ASSERT_TRUE(list->table.active());
    QStringList clients;
    // The client is looked up by the act's id in the database, so the check does not rely on what
    // the list itself shows.
    for (list->table.first(); !list->table.eof(); list->table.next())
        clients << CellText(list->table, "docNo") + u'@' + value(QStringLiteral("select client_id from tbDocCounterAct "
                                                                               "where id = ")
                                                                + CellText(list->table, "id"));
    // Without this check an empty list would pass the loop below, which has nothing to fail on.
    EXPECT_TRUE(clients.contains(QStringLiteral("АС-96101@3"))) << clients.join(u' ').toStdString();
    // The "@" keeps a client such as 13 from passing as 3. Act 96102 of client 2 is only two days
    // old, so it would show up here if the list were not restricted.
    for (const QString& c : clients)
        EXPECT_TRUE(c.endsWith(QStringLiteral("@3"))) << c.toStdString();
    EXPECT_TRUE(main.close());
}
