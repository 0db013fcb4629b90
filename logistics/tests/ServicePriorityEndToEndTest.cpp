// The service priority over zx-server's demo: the rates the server weighs
// for a machine the suite visits itself (a Friday-to-Monday interval across
// the weekend, then six hours of Monday), its forecast and text; the demo
// tree with the emptiest point first and its colours; the filters; a firm's
// login; a fleet visit seen after F5; the settings and detail dialogs.

#include "core/data/Field.h"
#include "core/text/CodePage.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/grid/TreeListView.h"
#include "logistics/priority/fmPointServicePriority.h"
#include "logistics/priority/fmPointServicePriorityInfo.h"
#include "logistics/priority/fmPointServicePrioritySettings.h"
#include "logistics/tests/LogisticsSuite.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

// Drives the service priority form against a demo server started once for the suite, with three
// visits of an extra machine written into its database. Each test shows a main window, gets the
// loaded form from open(), checks its rows, cells or dialogs, and closes the window at the end.
// Dialogs do not wait for a user: the tests put callbacks into the form's Exec, Ask and Choose
// hooks, and a scripted prompt takes the questions. Expected figures come from the visit script by
// hand arithmetic, or from a query on the same database, so changing a quantity or an hour in the
// script means working them out again.
ZX_SUITE_LABELS(ServicePriorityEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace service_priority_e2e {

// Machine 15390 at the business centre, of no model: 100 chips loaded on the Friday at
// least a week back at 16:00; on Monday at 09:00 65 chips and 39 drinks of
// 10 g of coffee beans each sold; at 15:00 12 chips and 6 drinks.
const char* const kTestVisits = R"(execute block as
  declare friday date;
  declare t integer;
begin
  select id from tbTable where name = 'tbDocVmService' into :t;
  friday = zxDemoDay(-13);
  friday = dateadd(mod(5 - extract(weekday from friday) + 7, 7) day to friday);
  insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, code, vmModel_id)
    values (15390, 'ТА-15390 Проверка', 'Холл', 72, 1, 3, '15390', null);
  insert into tbDocVMPlacing (id, isActual, docNo, docDt, vm_id, point_id, location, firm_id)
    values (15390, 1, 'УС-15390', dateadd(-100 day to zxDemoNow()), 15390, 72, 'Холл', 1);
  insert into tbDocVmService (id, vm_id, firm_id, employee_id, docNo, docDt, isActual, vmServiceKind_id,
      old_currency_id, old_currencyRate, new_currency_id, new_currencyRate, posting_priceType_id)
    values (15390, 15390, 1, 4, 'ОБ-15390', :friday + time '16:00', 1, 2, 1, 1, 1, 1, 1);
  insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume,
      new_normal_price, snack_in_quantity)
    values (15390, 15390, 1, 1, 14, 100, 70, 100);
  execute procedure ZX_POST_DOCUMENT(:t, 15390);
  insert into tbDocVmService (id, vm_id, firm_id, employee_id, docNo, docDt, isActual, vmServiceKind_id,
      prev_docVMService_id, old_currency_id, old_currencyRate, new_currency_id, new_currencyRate, posting_priceType_id)
    values (15391, 15390, 1, 4, 'ОБ-15391', dateadd(3 day to :friday) + time '09:00', 1, 1, 15390, 1, 1, 1, 1, 1);
  insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id,
      snack_volume, normal_quantity, normal_price, total_quantity, sale_total_amount)
    values (15391, 15391, 1, 1, 14, 14, 100, 65, 70, 65, 4550);
  insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, total_quantity, sale_total_amount,
      bev_container_1)
    values (15392, 15391, 2, 0, 39, 3900, 10);
  insert into tbDocVMServiceFiller (id, docVMService_id, container_no, containerType_id, new_containerType_id,
      gram_receipt, new_gram_receipt)
    values (15391, 15391, 1, 1, 1, 1, 1);
  execute procedure ZX_POST_DOCUMENT(:t, 15391);
  insert into tbDocVmService (id, vm_id, firm_id, employee_id, docNo, docDt, isActual, vmServiceKind_id,
      prev_docVMService_id, old_currency_id, old_currencyRate, new_currency_id, new_currencyRate, posting_priceType_id)
    values (15392, 15390, 1, 4, 'ОБ-15392', dateadd(3 day to :friday) + time '15:00', 1, 1, 15391, 1, 1, 1, 1, 1);
  insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id,
      snack_volume, normal_quantity, normal_price, total_quantity, sale_total_amount)
    values (15393, 15392, 1, 1, 14, 14, 100, 12, 70, 12, 840);
  insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, total_quantity, sale_total_amount,
      bev_container_1)
    values (15394, 15392, 2, 0, 6, 600, 10);
  insert into tbDocVMServiceFiller (id, docVMService_id, container_no, containerType_id, new_containerType_id,
      gram_receipt, new_gram_receipt)
    values (15392, 15392, 1, 1, 1, 1, 1);
  execute procedure ZX_POST_DOCUMENT(:t, 15392);
end)";

// Shares the scripted prompt, the opening of the form and the small readers of its rows among the
// tests. Google Test builds a new fixture object for each test, so the list of questions starts
// empty, while the server belongs to the whole suite.
class ServicePriorityEndToEnd : public LogisticsSuite {
public:
    // Runs once, before the first test, so the visits are in the database before a form is loaded.
    // The script holds Cyrillic text in a narrow literal, hence the explicit conversion from
    // UTF-8.
    static void SetUpTestSuite()
    {
        startServerWith({QStringLiteral("--fleet-activity"), QStringLiteral("--faults")}, {QString::fromUtf8(kTestVisits)});
    }

protected:
    void SetUp() override
    {
        LogisticsSuite::SetUp();
        // The scope holds a pointer to the prompt member, so the prompt must outlive it. The
        // declaration order sees to that as well: m_prompts comes after prompt and is destroyed
        // before it.
        m_prompts = std::make_unique<TPromptServiceScope>(&prompt);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the scripted prompt is withdrawn while the base
        // fixture is still up.
        m_prompts.reset();
        LogisticsSuite::TearDown();
    }

    // Takes answers queued in advance and records the questions asked. open() reports a recorded
    // question as a failure, so a test queues its answers after open() has returned.
    TScriptedPrompt prompt;
    std::unique_ptr<TPromptServiceScope> m_prompts;

    // The workspace once its first load is done.
    TfmPointServicePriority* open()
    {
        TFmInterface* f = fi("fiPointServicePriority");
        // EXPECT with an early return, because the ASSERT macros cannot be used in a function that
        // returns a value. Callers therefore have to assert on the result themselves.
        EXPECT_TRUE(f);
        if (!f)
            return nullptr;
        f->open({}, QStringLiteral("0"), false);
        // A guarded pointer, since the wait below runs the event loop and the form may be deleted
        // in it; the pointer then turns null instead of dangling.
        QPointer<TfmPointServicePriority> form = lastForm<TfmPointServicePriority>(f);
        EXPECT_TRUE(form);
        if (!form)
            return nullptr;
        // Three things end the wait: the first refresh, the loss of the form, or a question. The
        // last two would otherwise cost the full 60 seconds before the test could fail.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !form || form->refreshCount() > 0 || !prompt.questions().isEmpty(); }, 60000));
        // No question is expected while the form loads, so the text of each one is reported as a
        // failure, which shows what went wrong.
        for (const auto& q : prompt.questions())
            ADD_FAILURE() << qPrintable(q.text);
        return form;
    }
    // Gives a demo day and time as the fractional day number that deadlines are kept in, so the
    // two can be compared as doubles. A difference of 1e-6 is under a tenth of a second.
    static double moment(int days, int hour, int minute = 0)
    {
        return ServicePriorityDayNumber(demoAt(days, QTime(hour, minute)));
    }
    // Counts rows of one kind by their image index, which tells snacks, containers and machines
    // apart. The comparison adds 1 or 0.
    static int countOf(const TfmPointServicePriority& form, int img)
    {
        int n = 0;
        for (const TServicePriorityRow& r : form.rows())
            n += r.img == img;
        return n;
    }
    // "Товар закончится через 1 д. 5 ч." or "… через 3 ч. 12 мин." back to days;
    // -1 when the text is neither.
    static double remainingDaysOf(const QString& text)
    {
        const QString prefix = QStringLiteral("Товар закончится через ");
        if (!text.startsWith(prefix))
            return -1;
        const QStringList parts = text.mid(prefix.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The words must come in pairs of number and unit. Refusing an odd count here is what
        // keeps parts[i + 1] in range below.
        if (parts.isEmpty() || parts.size() % 2)
            return -1;
        // Adds up the pairs in days: "1 д. 5 ч." gives 1 + 5/24, about 1.208.
        double days = 0;
        for (qsizetype i = 0; i < parts.size(); i += 2) {
            bool ok = false;
            const double n = parts[i].toDouble(&ok);
            if (!ok)
                return -1;
            if (parts[i + 1] == QStringLiteral("д."))
                days += n;
            else if (parts[i + 1] == QStringLiteral("ч."))
                days += n / 24;
            else if (parts[i + 1] == QStringLiteral("мин."))
                days += n / 24 / 60;
            else
                return -1;
        }
        return days;
    }
    // The ids of the tree's top nodes as shown.
    static QStringList topNodes(const TfmPointServicePriority& form)
    {
        QStringList ids;
        const QAbstractItemModel* m = form.treeList->viewModel();
        // The rows are counted without a parent index, so only the top level is walked, in the
        // order of the view's model rather than that of form.rows().
        for (int r = 0; r < m->rowCount(); ++r)
            ids << form.treeList->keyOf(m->index(r, 0)).toString();
        return ids;
    }
};

// Row keys are a letter and ids: p72 is the point, v15390 the machine, s15390_14 its goods 14, and
// f15390_1 its container 1. A change of ids in the visit script has to be followed here.
TEST_F(ServicePriorityEndToEnd, TheServerWeighsTheRatesOfTwoIntervalsAcrossAWeekendAsWorkedOutByHand)
{
    TfmMain main(context);
    main.show();
    TfmPointServicePriority* form = open();
    ASSERT_TRUE(form);
    // Friday 16:00 to Monday 09:00: 3,900 minutes, 65 chips, 1 an hour;
    // Saturday and Sunday whole days off. Monday 09:00 to 15:00: 12 chips,
    // 2 an hour. Working-day weights per quarter: 00-06 Monday's 360 min;
    // 06-12 Monday's 180 of the first and 180 of the second interval; 12-18
    // Friday's 120 and Monday's 180 of the second; 18-24 Friday's 360.
    // Days off: 720 min of each quarter, all of the first interval.
    const TServicePriorityRow* chips = form->row(QStringLiteral("s15390_14"));
    ASSERT_TRUE(chips);
    // Slot 2 is the working-day morning, (1 * 180 + 2 * 180) / 360 = 1.5, and slot 4 the
    // working-day afternoon, (1 * 120 + 2 * 180) / 300 = 1.6. The other quarters lie wholly in the
    // first interval and stay at 1.
    const double expected[] = {1, 1, 1.5, 1, (120 + 2 * 180) / 300.0, 1, 1, 1};
    for (int i = 0; i < 8; ++i) {
        // Asserted before the value is dereferenced, as a slot without a rate is empty. The field
        // name in the message tells which of the eight failed.
        ASSERT_TRUE(chips->v[size_t(i)]) << ServicePriorityRateField(i);
        EXPECT_NEAR(*chips->v[size_t(i)], expected[i], 1e-9) << ServicePriorityRateField(i);
    }
    // The drinks took 10 g each of container 1: 390 g over the first
    // interval (6 g/h), 60 g over the second (10 g/h).
    const TServicePriorityRow* beans = form->row(QStringLiteral("f15390_1"));
    ASSERT_TRUE(beans);
    // Same weights as for the chips: slot 2 is (6 * 180 + 10 * 180) / 360 = 8 and slot 4 is 2520 /
    // 300 = 8.4.
    const double grams[] = {6, 6, 8, 6, (6 * 120 + 10 * 180) / 300.0, 6, 6, 6};
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(beans->v[size_t(i)]) << ServicePriorityRateField(i);
        EXPECT_NEAR(*beans->v[size_t(i)], grams[i], 1e-9) << ServicePriorityRateField(i);
    }
    // 100 - 65 - 12 = 23 chips left at 15:00: 3 h of 1.6 and 6 h of 1 take
    // 10.8, Tuesday's night 6; the last 6.2 at 1.5 take 4 h 8 min.
    EXPECT_EQ(chips->rest, 23.0);
    // Repeats the script's date arithmetic, then adds 3 to get from Friday to Monday. Qt numbers
    // Sunday 7 and Firebird numbers it 0, but modulo 7 both give the same Friday, from 13 to 7
    // days back.
    QDate day = demoDay(-13);
    day = day.addDays((5 - day.dayOfWeek() + 7) % 7 + 3);
    ASSERT_TRUE(day.isValid());
    ASSERT_TRUE(chips->deadline);
    // 6.2 / 1.5 hours is exactly 248 minutes, so after 06:00 on Tuesday the forecast falls on
    // 10:08 sharp and can be compared for equality.
    EXPECT_EQ(ServicePriorityDateTime(*chips->deadline), QDateTime(day.addDays(1), QTime(10, 8)));
    // That Tuesday is at least three days before the demo's today, so the goods count as run out
    // whatever weekday the suite runs on, and the row is red.
    EXPECT_EQ(chips->delta, QStringLiteral("Товар закончился"));
    EXPECT_EQ(form->rowColour(QStringLiteral("s15390_14")), QColor(0xFF, 0xCC, 0xCC));
    const TServicePriorityRow* vm = form->row(QStringLiteral("v15390"));
    ASSERT_TRUE(vm);
    // On a machine's row the "rest" column shows the time of its last visit, not a quantity: here
    // the Monday visit at 15:00.
    EXPECT_EQ(form->cellText(QStringLiteral("v15390"), QStringLiteral("rest")),
              QDateTime(day, QTime(15, 0)).toString(QStringLiteral("dd.MM.yyyy hh:mm")));
    EXPECT_EQ(vm->parent_id, QStringLiteral("p72"));
    EXPECT_TRUE(main.close());
}

TEST_F(ServicePriorityEndToEnd, TheDemoTreeRanksTheEmptiestPointFirst)
{
    TfmMain main(context);
    main.show();
    TfmPointServicePriority* form = open();
    ASSERT_TRUE(form);
    // The business centre's waffles are sold out; the university's chips run
    // out tomorrow; the station's nut bars later.
    const QStringList top = topNodes(*form);
    ASSERT_GE(top.size(), 3);
    // Only the first three places are compared; further points may follow in whatever order the
    // demo gives them.
    EXPECT_EQ(top.mid(0, 3), (QStringList{QStringLiteral("p72"), QStringLiteral("p74"), QStringLiteral("p73")}));

    const TServicePriorityRow* waffles = form->row(QStringLiteral("s32_15"));
    ASSERT_TRUE(waffles);
    EXPECT_FALSE(waffles->rest);
    EXPECT_EQ(waffles->delta, QStringLiteral("Товар закончился"));

    // Two cells of chips, 6 and 5, sold at 5 a day from yesterday's visit at
    // 10:00: 2.2 days.
    const TServicePriorityRow* chips = form->row(QStringLiteral("s15300_14"));
    ASSERT_TRUE(chips);
    EXPECT_EQ(chips->rest, 11.0);
    ASSERT_TRUE(chips->deadline);
    // 11 chips at 5 a day last 2.2 days, that is 2 days 4 h 48 min. Counted from yesterday at
    // 10:00, this ends tomorrow at 14:48.
    EXPECT_NEAR(*chips->deadline, moment(1, 14, 48), 1e-6);
    // The machine and its point carry the earliest deadline below them: the chips' one, not that
    // of the waffles, which last until 10:00 the day after tomorrow. This is what places p74 among
    // the points.
    EXPECT_EQ(*form->row(QStringLiteral("v15300"))->deadline, *chips->deadline);
    EXPECT_EQ(*form->row(QStringLiteral("p74"))->deadline, *chips->deadline);
    const TServicePriorityRow* waffles74 = form->row(QStringLiteral("s15300_15"));
    ASSERT_TRUE(waffles74);
    EXPECT_NEAR(*waffles74->deadline, moment(2, 10), 1e-6);
    // The colours and the remaining time depend on the form's clock, while the goods are laid out
    // around the demo's day. They are compared only when the two dates agree: red for run out,
    // yellow for tomorrow, green for the day after.
    if (demoDay(0) == QDate::currentDate()) {
        EXPECT_EQ(form->rowColour(QStringLiteral("s32_15")), QColor(0xFF, 0xCC, 0xCC));
        EXPECT_EQ(form->rowColour(QStringLiteral("s15300_14")), QColor(0xEE, 0xEE, 0x00));
        EXPECT_EQ(form->rowColour(QStringLiteral("s15300_15")), QColor(0x99, 0xFF, 0x99));
        // The text is read back: it must tell the time left from the form's own
        // "now" to the deadline, to the hour (whatever hour the suite runs at).
        EXPECT_NEAR(remainingDaysOf(chips->delta), *chips->deadline - form->now(), 0.5 / 24 + 1e-6)
            << qPrintable(chips->delta);
    }
    // A machine that sold nothing in the month: no rates, no forecast.
    const TServicePriorityRow* quiet = form->row(QStringLiteral("s1062_34"));
    ASSERT_TRUE(quiet);
    EXPECT_FALSE(quiet->v[0]);
    // The deadline is still set without rates, to the form's horizon. Such a row has to look as if
    // it had none: no text, a blank cell and no valid colour.
    EXPECT_EQ(*quiet->deadline, form->horizon());
    EXPECT_TRUE(quiet->delta.isEmpty());
    EXPECT_TRUE(form->cellText(QStringLiteral("s1062_34"), QStringLiteral("deadline")).isEmpty());
    EXPECT_FALSE(form->rowColour(QStringLiteral("s1062_34")).isValid());
    // The coffee machine's beans are counted in grams.
    const TServicePriorityRow* beans = form->row(QStringLiteral("f31_1"));
    ASSERT_TRUE(beans);
    EXPECT_EQ(beans->name, QStringLiteral("Кофе в зёрнах"));
    // Works out the stock from the register itself: receipts less issues, times the base weight,
    // times 1000 for grams, rounded to whole grams like the row. coalesce keeps a movement with
    // only one side filled from dropping out of the sum.
    EXPECT_EQ(beans->rest, std::round(value(QStringLiteral(
                                          "select sum((coalesce(r.quantity_in, 0) - coalesce(r.quantity_out, 0)) * "
                                          "n.base_weight) * 1000 from tbRegVMGoods r join tbNomenclature n on n.id = "
                                          "r.nomenclature_id where r.vm_id = 31 and r.productType_id = 2 and "
                                          "r.cell_container = 1"))
                                          .toDouble()));
    EXPECT_TRUE(main.close());
}

TEST_F(ServicePriorityEndToEnd, TheFiltersNarrowSnacksAndContainers)
{
    TfmMain main(context);
    main.show();
    TfmPointServicePriority* form = open();
    ASSERT_TRUE(form);
    const int snacks = countOf(*form, spiSnack);
    const int containers = countOf(*form, spiContainer);
    ASSERT_GT(snacks, 0);
    // More than one is needed, because the filter by type must later leave fewer containers than
    // there were.
    ASSERT_GT(containers, 1);

    form->SNACK_FILTER = 1;
    form->SNACK_IDS.clear();
    // The filter fields are plain values on the form and take effect only with the next refresh,
    // so each change is followed by one.
    form->refreshData();
    EXPECT_EQ(countOf(*form, spiSnack), 0) << "only the listed, none listed";
    form->SNACK_FILTER = 2;
    form->refreshData();
    EXPECT_EQ(countOf(*form, spiSnack), snacks) << "all but the listed, none listed";
    // The mode is still 2, all but the listed. The entry that is not a number must be passed over
    // without spoiling the list: goods 14 go, goods 15 stay.
    form->SNACK_IDS = QStringLiteral("14, x");
    form->refreshData();
    EXPECT_FALSE(form->row(QStringLiteral("s15300_14")));
    EXPECT_TRUE(form->row(QStringLiteral("s15300_15")));

    form->CONTAINER_TYPE_FILTER = 1;
    form->CONTAINER_TYPE_IDS = QStringLiteral("1");
    form->refreshData();
    for (const TServicePriorityRow& r : form->rows())
        if (r.img == spiContainer)
            EXPECT_EQ(r.containerType_id, 1) << qPrintable(r.id);
    EXPECT_TRUE(form->row(QStringLiteral("f31_1")));
    EXPECT_LT(countOf(*form, spiContainer), containers);
    EXPECT_TRUE(main.close());
}

TEST_F(ServicePriorityEndToEnd, AFirmsLoginSeesItsPointsOnly)
{
    auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    // Built on the context of the firm's login instead of the fixture's. The login is declared
    // first, so it outlives the window that uses its context.
    TfmMain main(petrova->context);
    main.show();
    TfmPointServicePriority* form = open();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->row(QStringLiteral("p72")));
    EXPECT_FALSE(form->row(QStringLiteral("p74")));
    EXPECT_FALSE(form->row(QStringLiteral("v15300")));
    EXPECT_FALSE(form->row(QStringLiteral("s15300_14")));
    // A machine left without its point would hang loose in the tree, so each machine's parent must
    // be among the visible rows too.
    for (const TServicePriorityRow& r : form->rows())
        if (r.img == spiVM)
            EXPECT_TRUE(form->row(r.parent_id)) << qPrintable(r.id);
    EXPECT_TRUE(main.close());
}

TEST_F(ServicePriorityEndToEnd, AFleetVisitMovesItsMachineAfterF5)
{
    TfmMain main(context);
    main.show();
    TfmPointServicePriority* form = open();
    ASSERT_TRUE(form);
    // One string of machine:visit pairs, limited to machines that stand at a point and have been
    // visited. Any new visit to one of them changes the string, so comparing two such strings is
    // enough to notice it.
    const QString before = value(QStringLiteral("select list(id || ':' || last_docVmService_id, ',') from "
                                                "(select id, last_docVmService_id from tbVM where isDeleted = 0 "
                                                "and point_id is not null and last_docVmService_id is not null order by id)"));
    QString after = before;
    // Advances the fleet 20 ticks at a time, 600 at most, and stops at the first change, so the
    // test takes no longer than the first visit needs.
    for (int i = 0; i < 30 && after == before; ++i) {
        ControlServer(admin, {QStringLiteral("fleet,ticks=20")});
        after = value(QStringLiteral("select list(id || ':' || last_docVmService_id, ',') from "
                                     "(select id, last_docVmService_id from tbVM where isDeleted = 0 "
                                     "and point_id is not null and last_docVmService_id is not null order by id)"));
    }
    ASSERT_NE(after, before) << "no fleet visit in 600 ticks";
    const QStringList was = before.split(QLatin1Char(',')), now = after.split(QLatin1Char(','));
    QString vmId, lastDoc, oldDoc;
    // Pairs are looked up by content and not by position, so a machine that joins the list does
    // not shift the comparison. Several machines may have moved; the first one is enough.
    for (const QString& pair : now)
        if (!was.contains(pair)) {
            vmId = pair.section(QLatin1Char(':'), 0, 0);
            lastDoc = pair.section(QLatin1Char(':'), 1);
            break;
        }
    ASSERT_FALSE(vmId.isEmpty());
    for (const QString& pair : was)
        if (pair.section(QLatin1Char(':'), 0, 0) == vmId)
            oldDoc = pair.section(QLatin1Char(':'), 1);
    // The visit names the one before as its previous: their span is an
    // interval of the rates.
    EXPECT_EQ(value(QStringLiteral("select prev_docVMService_id from tbDocVmService where id = ") + lastDoc), oldDoc);
    // Must be read before F5, while the form still shows the state from before the visit. With no
    // row or no visit time it falls back to 0, which any real time exceeds.
    const double oldAudit = form->row(QStringLiteral("v") + vmId) && form->row(QStringLiteral("v") + vmId)->last_audit
        ? *form->row(QStringLiteral("v") + vmId)->last_audit
        : 0;
    // The row is checked straight after the key with no wait between, so the refresh has to be
    // finished when the key handler returns.
    QTest::keyClick(form, Qt::Key_F5);
    const TServicePriorityRow* vm = form->row(QStringLiteral("v") + vmId);
    ASSERT_TRUE(vm);
    ASSERT_TRUE(vm->last_audit);
    EXPECT_GT(*vm->last_audit, oldAudit);
    // Both sides are cut to the minute: the first 16 characters of the database text are exactly
    // "dd.MM.yyyy hh:mm", and seconds are left out.
    EXPECT_EQ(ServicePriorityDateTime(*vm->last_audit).toString(QStringLiteral("dd.MM.yyyy hh:mm")),
              QDateTime::fromString(value(QStringLiteral("select d.docDt from tbDocVmService d join tbVM v on "
                                                         "d.id = v.last_docVmService_id where v.id = ")
                                          + vmId)
                                        .left(16),
                                    QStringLiteral("dd.MM.yyyy hh:mm"))
                  .toString(QStringLiteral("dd.MM.yyyy hh:mm")));
    EXPECT_TRUE(main.close());
}

TEST_F(ServicePriorityEndToEnd, TheSettingsDialogRoundTripsItsLists)
{
    TfmMain main(context);
    main.show();
    TfmPointServicePriority* form = open();
    ASSERT_TRUE(form);
    const int refreshes = form->refreshCount();
    // Stands in for running the dialog modally. The callback loads and drives the dialog itself,
    // and what it returns tells openSettings() whether anything was saved.
    form->ExecSettings = [](TfmPointServicePrioritySettings& d) {
        d.load();
        EXPECT_EQ(d.grContainerType->count(), 0);
        EXPECT_FALSE(d.grContainerType->isEnabled());
        d.edSaleRateInterval->setValue(20);
        d.edContainerTypeFilterType->setCurrentIndex(1);
        EXPECT_TRUE(d.grContainerType->isEnabled());
        // Replaces the picker: it fills in the id and name of the chosen entry and returns true
        // for a choice made.
        d.ChooseValue = [](const QString& fi, int& id, QString& name) {
            EXPECT_EQ(fi, QStringLiteral("fiContainerType"));
            id = 2;
            name = QStringLiteral("Сухое молоко");
            return true;
        };
        d.addContainerType();
        d.ChooseValue = [](const QString&, int& id, QString& name) {
            id = 1;
            name = QStringLiteral("Кофе в зёрнах");
            return true;
        };
        d.addContainerType();
        d.btOkClick();
        return d.saved();
    };
    form->openSettings();
    EXPECT_EQ(form->SALE_RATE_INTERVAL, 20);
    EXPECT_EQ(form->CONTAINER_TYPE_FILTER, 1);
    // The ids are stored in the order they were added, 2 before 1. The exact refresh count below
    // shows that one save reloads the form once.
    EXPECT_EQ(form->CONTAINER_TYPE_IDS, QStringLiteral("2,1"));
    EXPECT_EQ(form->refreshCount(), refreshes + 1);
    for (const TServicePriorityRow& r : form->rows())
        if (r.img == spiContainer)
            EXPECT_TRUE(r.containerType_id == 1 || r.containerType_id == 2) << qPrintable(r.id);

    // Read back by name; a removal asked and confirmed, then the dialog
    // cancelled with its change kept on "Да".
    form->ExecSettings = [this](TfmPointServicePrioritySettings& d) {
        d.load();
        EXPECT_EQ(d.edSaleRateInterval->value(), 20);
        EXPECT_EQ(d.edContainerTypeFilterType->currentIndex(), 1);
        EXPECT_EQ(d.grContainerType->count(), 2);
        EXPECT_EQ(d.grContainerType->item(0)->text(), QStringLiteral("Кофе в зёрнах"));
        // The reloaded list puts "Кофе в зёрнах" first although it was added last, so row 1 is
        // container type 2. Removing it leaves "1".
        d.grContainerType->setCurrentRow(1);
        // Answers are taken in the order of the questions: the first confirms the removal, the
        // second is for reject(), which asks because the dialog has a change to save.
        prompt.answer({idOk, idYes});
        d.removeContainerType();
        d.reject();
        return d.saved();
    };
    form->openSettings();
    // Asserted, not just expected, since the next lines index the list of questions.
    ASSERT_GE(prompt.questions().size(), 2);
    EXPECT_EQ(prompt.questions()[0].text, QStringLiteral("Запись будет удалена."));
    EXPECT_EQ(prompt.questions()[1].text, QStringLiteral("Сохранить изменения?"));
    EXPECT_EQ(form->CONTAINER_TYPE_IDS, QStringLiteral("1"));

    // "Отмена" on the question keeps the dialog and its edit; "Нет" drops it.
    prompt.clear();
    form->ExecSettings = [this](TfmPointServicePrioritySettings& d) {
        d.load();
        d.edMaxCalculatedDelay->setValue(40);
        // Two answers for two calls of reject(): the first is called off and leaves the 40 in the
        // editor, the second discards it. The form's own value therefore stays at 10.
        prompt.answer({idCancel, idNo});
        d.reject();
        EXPECT_TRUE(d.changed()) << "still open, still changed";
        EXPECT_EQ(d.edMaxCalculatedDelay->value(), 40);
        d.reject();
        EXPECT_FALSE(d.changed());
        return d.saved();
    };
    const int before = form->refreshCount();
    form->openSettings();
    EXPECT_EQ(prompt.questions().size(), 2);
    EXPECT_EQ(form->MAX_CALCULATED_DELAY, 10);
    EXPECT_EQ(form->refreshCount(), before) << "nothing saved, nothing refreshed";
    // The form is left with no container filter and an interval of 30, in place of the values
    // saved through the dialog above.
    form->CONTAINER_TYPE_FILTER = 0;
    form->SALE_RATE_INTERVAL = 30;
    EXPECT_TRUE(main.close());
}

TEST_F(ServicePriorityEndToEnd, TheTreeIsSavedAsTextWithItsComments)
{
    TfmMain main(context);
    main.show();
    TfmPointServicePriority* form = open();
    ASSERT_TRUE(form);
    // The goods rows, whose forecast text is looked for below, lie under points and machines, so
    // the nodes are opened before the export.
    form->treeList->expandAll();
    // Declared before the QFile, so the file is closed before the directory is removed with its
    // contents.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("priority.txt"));
    // Takes the place of the file name dialog, so that exportTable() runs through without a user.
    form->AskExportName = [&] { return file; };
    form->exportTable();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The export is written in code page 1251, so the bytes must be decoded as such before
    // Cyrillic text can be searched in them.
    const QString text = fromCp1251(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Точка 74, университет"))) << qPrintable(text.left(300));
    EXPECT_TRUE(text.contains(QStringLiteral("Товар закончился")));
    EXPECT_TRUE(text.contains(QStringLiteral("Время окончания товара")));
    EXPECT_TRUE(main.close());
}

TEST_F(ServicePriorityEndToEnd, TheDetailDialogShowsTheRatesPerDay)
{
    TfmMain main(context);
    main.show();
    TfmPointServicePriority* form = open();
    ASSERT_TRUE(form);
    // The expectations sit inside a callback, and if the dialog never opened they would be skipped
    // in silence. The flag, cleared before each round, catches that.
    bool shown = false;
    form->ExecInfo = [&](TfmPointServicePriorityInfo& d) {
        shown = true;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Чипсы"));
        EXPECT_EQ(d.edRest->text(), QStringLiteral("23"));
        EXPECT_EQ(d.lbRest->text(), QStringLiteral("Кол-во, шт.:"));
        EXPECT_EQ(d.pnVelocity->title(), QStringLiteral("Скорость продаж, шт./сутки"));
        // Per day: 1, 1.5 and 1.6 an hour.
        EXPECT_EQ(d.edRates[0]->text(), FormatFloat(QStringLiteral("#,##0.00"), 24));
        EXPECT_EQ(d.edRates[2]->text(), FormatFloat(QStringLiteral("#,##0.00"), 36));
        EXPECT_EQ(d.edRates[4]->text(), FormatFloat(QStringLiteral("#,##0.00"), 38.4));
        EXPECT_FALSE(d.edDeadline->text().isEmpty());
        EXPECT_EQ(d.lbDelta->text(), QStringLiteral("Товар закончился"));
    };
    ASSERT_TRUE(form->locateRow(QStringLiteral("s15390_14")));
    form->editCurrent();
    EXPECT_TRUE(shown);

    shown = false;
    form->ExecInfo = [&](TfmPointServicePriorityInfo& d) {
        shown = true;
        EXPECT_EQ(d.lbRest->text(), QStringLiteral("Кол-во, гр.:"));
        EXPECT_EQ(d.pnVelocity->title(), QStringLiteral("Скорость продаж, гр./сутки"));
        // 6 grams an hour become 144 a day. Containers are labelled in grams where goods are
        // labelled in pieces.
        EXPECT_EQ(d.edRates[0]->text(), FormatFloat(QStringLiteral("#,##0.00"), 6 * 24));
    };
    ASSERT_TRUE(form->locateRow(QStringLiteral("f15390_1")));
    form->editCurrent();
    EXPECT_TRUE(shown);

    // Enter on goods opens their detail; on a machine it opens or closes
    // the node.
    QAbstractItemView* pane = form->treeList->pane(TGridPaneSide::Center);
    ASSERT_TRUE(pane);
    shown = false;
    form->ExecInfo = [&](TfmPointServicePriorityInfo&) { shown = true; };
    ASSERT_TRUE(form->locateRow(QStringLiteral("f15390_1")));
    QTest::keyClick(pane, Qt::Key_Return);
    EXPECT_TRUE(shown);
    shown = false;
    ASSERT_TRUE(form->locateRow(QStringLiteral("v15390")));
    const QModelIndex node = form->treeList->indexOfKey(TJValue(QStringLiteral("v15390")));
    ASSERT_TRUE(node.isValid());
    // The state is noted first and only a change is demanded, so it does not matter whether the
    // node starts open or closed.
    const bool open = form->treeList->isExpanded(node);
    QTest::keyClick(pane, Qt::Key_Return);
    EXPECT_FALSE(shown);
    // The index is looked up again, as a QModelIndex is not meant to be kept across changes of the
    // model.
    EXPECT_NE(form->treeList->isExpanded(form->treeList->indexOfKey(TJValue(QStringLiteral("v15390")))), open);
    EXPECT_TRUE(main.close());
}

} // namespace service_priority_e2e
