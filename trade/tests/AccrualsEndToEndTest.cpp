// Salary and rent accruals on zx-server, as the bookkeeper works them, on a
// clock of 20 May 2031 and a calendar of that May (weekdays working). The
// suite's employees and machines:
//   9801 discharged on 10 May, 9802 hired on 1 June, 9803 discharged on
//   30 April;
//   9811 placed on 10 April at point 72; 9812 placed in March at 73 and
//   removed on 5 April; 9813 placed and removed before April; 9814 placed
//   at 72 in March and moved to 73 on 12 April; 9815 placed at 74 on
//   30 April; 9816 placed on 3 April by a placing never posted.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/controls/DateInterval.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmReg.h"
#include "framework/forms/frPage.h"
#include "framework/grid/GridView.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "stock/rules/fmPayments.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"
#include "trade/money/AccrualRules.h"
#include "trade/money/RentInterfaces.h"
#include "trade/money/SalaryInterfaces.h"
#include "trade/tests/TradeCardSuite.h"

#include <QAbstractItemView>
#include <QTableView>
#include <QAction>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <utility>

// Drives the salary and rent accrual cards against a running server and reads the outcome three
// ways: from the cards' own tables, from the database by SQL, and from the payment and register
// forms opened on the way. The server starts once for the suite with rows inserted by
// AccrualFixture, and each test then runs on the clock set in SetUp. Most checks follow one path:
// open a card, set fields or call an action handler, and compare the resulting lines. Posting is
// exercised both through the card and by calling the server's procedure directly, whose refusals
// land in the document's actError.
ZX_SUITE_LABELS(AccrualsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The day the accrual rules take for today. A new card takes its period from it, so the expected
// month 5 and year 2031 depend on this date, as do the fixture's May calendar and currency rates.
const QDate kMay20(2031, 5, 20);

// Counts Monday to Friday of May 2031 by walking the days until the month changes. The month
// begins on a Thursday and has 31 days, so Thursday and Friday come five times and the other three
// weekdays four times: 22. AccrualFixture marks working days by the same test, and the two must
// stay alike.
int MayWeekdays()
{
    int n = 0;
    for (QDate d(2031, 5, 1); d.month() == 5; d = d.addDays(1))
        n += d.dayOfWeek() <= 5 ? 1 : 0;
    return n;
}

// Builds the SQL run when the suite's server starts. The calendar gets May 2031 only, which lets a
// test see what happens for a month without calendar rows. Employees, currency rates, machines and
// their movements follow, machines before the documents that refer to them.
QStringList AccrualFixture()
{
    QStringList s;
    for (QDate d(2031, 5, 1); d.month() == 5; d = d.addDays(1))
        s << QStringLiteral("insert into tbWorkday (dt, isWorkday) values ('%1', %2)")
                 .arg(d.toString(Qt::ISODate))
                 .arg(d.dayOfWeek() <= 5 ? 1 : 0);
    // The three dates lie on either side of May: a discharge within the month keeps the employee
    // in the fill, while a discharge on the day before it or a hiring on the day after it leaves
    // him out. The names begin with Я so that they sort to the end of a list ordered by name.
    s << QStringLiteral("insert into tbEmployee (id, name, dischargeDate) values (9801, 'Я-тест уволен 10 мая', "
                        "'2031-05-10')")
      << QStringLiteral("insert into tbEmployee (id, name, receivingDate) values (9802, 'Я-тест принят 1 июня', "
                        "'2031-06-01')")
      << QStringLiteral("insert into tbEmployee (id, name, dischargeDate) values (9803, 'Я-тест уволен 30 апреля', "
                        "'2031-04-30')")
      << QStringLiteral("insert into tbCurrencyRate (currency_id, dt, rate) values (2, '2031-05-01', 90)")
      << QStringLiteral("insert into tbCurrencyRate (currency_id, dt, rate) values (2, '2031-05-15', 95)");
    for (int vm = 9811; vm <= 9816; ++vm)
        s << QStringLiteral("insert into tbVM (id, name, firm_id, vmProtocol_id) values (%1, 'ТА-%1 аренда', 1, 3)")
                 .arg(vm);
    // Adds a placing document for a machine. With actual = 0 the document stays unposted, and the
    // rent fill must not count it. The document number is made from the machine's id, so a second
    // placing of the same machine needs a number of its own.
    const auto placing = [&](int vm, int point, const char* at, int actual = 1) {
        s << QStringLiteral("insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, firm_id) "
                            "values (%4, 'УС-Т%1', '%3', %1, %2, 1)")
                 .arg(vm)
                 .arg(point)
                 .arg(QLatin1String(at))
                 .arg(actual);
    };
    // Adds a posted removal to warehouse 1. A machine that merely moves to another point gets no
    // removal here: the later placing alone ends its stay at the first point, as with 9814.
    const auto removal = [&](int vm, const char* at) {
        s << QStringLiteral("insert into tbDocVMRemoval (isActual, docNo, docDt, vm_id, warehouse_id, firm_id) "
                            "values (1, 'СН-Т%1', '%2', %1, 1, 1)")
                 .arg(vm)
                 .arg(QLatin1String(at));
    };
    placing(9811, 72, "2031-04-10 10:00:00");
    placing(9812, 73, "2031-03-01 10:00:00");
    removal(9812, "2031-04-05 15:00:00");
    placing(9813, 73, "2031-02-01 10:00:00");
    removal(9813, "2031-03-20 15:00:00");
    placing(9814, 72, "2031-03-15 10:00:00");
    // Written out because the helper would repeat the number УС-Т9814. This move on 12 April
    // splits the machine's month between points 72 and 73.
    s << QStringLiteral("insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, firm_id) "
                        "values (1, 'УС-Т9814б', '2031-04-12 12:00:00', 9814, 73, 1)");
    // Placed at six in the evening of the month's last day, so the expected single day shows that
    // days are counted by date and not by elapsed hours.
    placing(9815, 74, "2031-04-30 18:00:00");
    placing(9816, 72, "2031-04-03 10:00:00", 0);
    return s;
}

// The suite's fixture: the trade card helpers plus a fixed clock for the accrual rules, ways to
// call a card's action and post a document, and a reader that turns a page into a comparable map.
class AccrualsEndToEnd : public TradeCardSuite {
public:
    // Runs once for all the tests, so the fixture's rows are inserted a single time. Documents
    // that a test adds by SQL use ids apart from the fixture's, such as 9890 and 9891.
    static void SetUpTestSuite() { startServerWith({}, AccrualFixture()); }

protected:
    void SetUp() override
    {
        TradeCardSuite::SetUp();
        // Replaces the rules' source of today's date. It is a process-wide setting, so TearDown
        // has to take it back or later suites in the same program would go on living in May 2031.
        AccrualRules::setToday([] { return kMay20; });
    }
    void TearDown() override
    {
        AccrualRules::setToday({});
        TradeCardSuite::TearDown();
    }
    TfmCard* last(const char* fiName) { return loaded(lastForm<TfmCard>(fi(fiName))); }
    // Calls the interface's action handler directly, without a button, and returns the text of the
    // error it raised. An empty string means the action went through, which is why the tests
    // compare with QString().
    QString act(const char* fiName, TfmCard* card, const QString& page, const QString& action)
    {
        return errorOf([&] {
            TFmActionArgs a{card, page, action};
            fi(fiName)->OnActionClick(a);
        });
    }
    // Posts by the server's procedure, without a card. A refused document does not make the call
    // fail: the reasons are written to the document's actError, where the tests read them.
    void post(const char* table, const QString& id)
    {
        exec(QStringLiteral("execute procedure ZX_POST_DOCUMENT(%1, %2)").arg(tableId(table), id));
    }
    // The rows of a page keyed by the fields named, each with the values
    // asked for, "null" for an empty one.
    static std::map<QString, QString> rows(TJTable& t, const QStringList& key, const QStringList& values)
    {
        // Key parts are joined with @ and values with a space, giving entries such as 9811@72 with
        // 21. Rows with equal keys fall into one entry, the last one winning, so comparing the
        // map's size with the record count reveals duplicates. Values are read by bookmark,
        // without making each row current.
        std::map<QString, QString> out;
        for (int i = 0; i < t.recordCount(); ++i) {
            const TBookmark rec = t.recordAt(i);
            const auto text = [&](const QString& name) {
                const TField* f = t.fieldByName(name);
                return f->isNullAt(rec) ? QStringLiteral("null") : f->valueAt(rec).toString();
            };
            QStringList k, v;
            for (const QString& name : key)
                k << text(name);
            for (const QString& name : values)
                v << text(name);
            out[k.join(u'@')] = v.join(u' ');
        }
        return out;
    }
};

} // namespace

// ---- Salary

TEST_F(AccrualsEndToEnd, ANewSalaryTakesTheMonthAndItsWorkingDaysAndLosesThemWithTheYear)
{
    TfmMain main(context);
    main.show();
    for (const char* item : {"mnDocSalary", "mnRegSalary", "mnDocRent"}) {
        QAction* a = main.mainMenu()->item(QLatin1String(item));
        ASSERT_TRUE(a) << item;
        EXPECT_TRUE(a->isEnabled()) << item;
    }
    TfmCard* card = openCard("fiDocSalaryCard", QString());
    ASSERT_TRUE(card);
    EXPECT_EQ(CellText(card->table, "period_month_id"), "5");
    EXPECT_EQ(CellText(card->table, "period_month"), "Май");
    EXPECT_EQ(CellText(card->table, "period_year"), "2031");
    EXPECT_EQ(CellText(card->table, "workingDays"), QString::number(MayWeekdays()));

    // Clearing either half of the period must empty the working days at once, and restoring it
    // must count them again, without the card being saved or reopened.
    setField(card->table, "period_year", TJValue());
    EXPECT_EQ(CellText(card->table, "workingDays"), "null");
    setField(card->table, "period_year", TJValue(2031));
    EXPECT_EQ(CellText(card->table, "workingDays"), QString::number(MayWeekdays()));
    // A month the calendar does not know has no working days to count.
    setField(card->table, "period_month_id", TJValue(6));
    EXPECT_EQ(CellText(card->table, "workingDays"), "null");

    // The fill needs the period.
    setField(card->table, "period_month_id", TJValue());
    TJTable* lines = card->getTableByPage(TSalaryInterfaces::pageEmployees());
    ASSERT_TRUE(lines);
    EXPECT_EQ(act("fiDocSalaryCard", card, TSalaryInterfaces::pageEmployees(), TSalaryInterfaces::actionFill()),
              "Укажите месяц периода начисления.");
    // Now both the year and the month are empty and the message names the year, so the year is
    // checked first. The message before it named the month because the year was still 2031.
    setField(card->table, "period_year", TJValue());
    EXPECT_EQ(act("fiDocSalaryCard", card, TSalaryInterfaces::pageEmployees(), TSalaryInterfaces::actionFill()),
              "Укажите год периода начисления.");
    // A refused fill must leave the page untouched, not partly filled.
    EXPECT_TRUE(lines->isEmpty());

    // The answer is queued before close() because the card still holds unsaved edits and asks
    // about them. With No the test's document is not stored.
    prompt.answer(idNo);
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(AccrualsEndToEnd, TheFillListsTheMonthsEmployeesOnceAndANewDateRewritesTheRates)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocSalaryCard", QString());
    ASSERT_TRUE(card);
    TJTable* lines = card->getTableByPage(TSalaryInterfaces::pageEmployees());
    ASSERT_TRUE(lines);
    EXPECT_EQ(act("fiDocSalaryCard", card, TSalaryInterfaces::pageEmployees(), TSalaryInterfaces::actionFill()),
              QString());
    // Reads the page anew at each call, so the lists before and after the second fill can be
    // compared as whole maps.
    const auto employees = [&] { return rows(*lines, {"employee_id"}, {"employee"}); };
    const std::map<QString, QString> once = employees();
    EXPECT_EQ(once.count("9801"), 1u) << "discharged on 10 May: worked in May";
    EXPECT_EQ(once.count("9802"), 0u) << "hired on 1 June";
    EXPECT_EQ(once.count("9803"), 0u) << "discharged on 30 April";
    // The map holds one entry per employee, so a repeated employee would make it smaller than the
    // number of lines.
    EXPECT_EQ(int(once.size()), lines->recordCount()) << "nobody twice";
    EXPECT_EQ(once.at("9801"), "Я-тест уволен 10 мая");
    // By name: the suite's employee, whose name sorts last, comes last.
    lines->last();
    EXPECT_EQ(CellText(*lines, "employee_id"), "9801");

    EXPECT_EQ(act("fiDocSalaryCard", card, TSalaryInterfaces::pageEmployees(), TSalaryInterfaces::actionFill()),
              QString());
    EXPECT_EQ(employees(), once) << "a second fill adds nobody";

    // The dollar line takes the rate of the document's date, and a new date
    // rewrites it; a line without currency has none.
    setField(card->table, "docDt", TJValue::fromDateTime(QDateTime(kMay20, QTime(12, 0))));
    ASSERT_TRUE(lines->locate(QStringLiteral("employee_id"), TJValue(9801)));
    setField(*lines, "currency_id", TJValue(2));
    // The fixture has a rate of 90 from 1 May and 95 from 15 May. On 20 May the latest rate not
    // after the date is 95, and on 10 May it is 90.
    EXPECT_EQ(CellText(*lines, "currencyRate"), "95");
    // Posts the line into the page's table, so the date change that follows has to rewrite a
    // finished line and not one still being edited.
    lines->post();
    setField(card->table, "docDt", TJValue::fromDateTime(QDateTime(QDate(2031, 5, 10), QTime(12, 0))));
    // The line is looked up again because the rewrite goes through the lines and its final
    // position is not something to rely on.
    ASSERT_TRUE(lines->locate(QStringLiteral("employee_id"), TJValue(9801)));
    EXPECT_EQ(CellText(*lines, "currencyRate"), "90");
    lines->first();
    // The first line stands for the employees who were given no currency. The check is skipped if
    // the list happens to begin with 9801, the one line that does have a rate.
    if (CellText(*lines, "employee_id") != "9801")
        EXPECT_EQ(CellText(*lines, "currencyRate"), "null");

    prompt.answer(idNo);
    card->close();
    EXPECT_TRUE(main.close());
}

// A line paid 3 000 in cash and 2 000 (in two orders) by card shows 5 000
// paid; the register has both sides.
TEST_F(AccrualsEndToEnd, ALinePaidInCashAndToCardShowsItsPaymentsAndTheRegisterBothSides)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocSalaryCard", QString());
    ASSERT_TRUE(card);
    setField(card->table, "docDt", TJValue::fromDateTime(QDateTime(kMay20, QTime(12, 0))));
    setField(card->table, "firm_id", TJValue(1));
    setField(card->table, "cashFlowType_id", TJValue(10));
    TJTable* lines = card->getTableByPage(TSalaryInterfaces::pageEmployees());
    ASSERT_TRUE(lines);
    // Entered by hand instead of by the fill, so the document has a single line and its total is
    // exactly 5 000.
    lines->append();
    setField(*lines, "employee_id", TJValue(9801));
    setField(*lines, "employee", TJValue(QStringLiteral("Я-тест уволен 10 мая")));
    setField(*lines, "amount", TJValue(5000.0));
    setField(*lines, "currency_id", TJValue(1));
    lines->post();
    setField(card->table, "note", TJValue(QStringLiteral("   ")));

    // The payment saves the accrual first, after asking.
    prompt.answer(idOk);
    click("fiDocSalaryCard", card, TSalaryInterfaces::actionCashExpense());
    ASSERT_EQ(asked().size(), 1);
    EXPECT_EQ(asked().front(), "Перед созданием расходного кассового ордера текущий документ будет сохранён.");
    const QString id = CellText(card->table, "id");
    ASSERT_NE(id, "null");
    // In SQL a null operand makes the whole concatenation null, so the fields that may be empty
    // are wrapped in coalesce and show up as a dash or as "no note".
    EXPECT_EQ(value(QStringLiteral("select quantity || ' ' || amount || ' ' || coalesce(actError, '-') || ' ' || "
                                   "coalesce(note, 'no note') from tbDocSalary where id = ") + id),
              "1 5000.00 - no note")
        << "posted, and a blank note is no note";
    TfmCard* cash = last("fiDocCashExpenseCard");
    ASSERT_TRUE(cash);
    // Payments point to their accrual by the table's id and the document's id joined with a
    // hyphen. The same text is used below to link the payments inserted by SQL.
    const QString link = tableId("tbDocSalary") + u'-' + id;
    EXPECT_EQ(CellText(cash->table, "employee_id"), "9801");
    EXPECT_EQ(CellText(cash->table, "base_docJourn_id"), link);
    EXPECT_EQ(CellText(cash->table, "cashExpenseKind_id"), "7");
    EXPECT_DOUBLE_EQ(num(cash->table, "contract_amount"), 5000) << "what the employee is still owed";
    // Drops the proposed order before closing its card, so it leaves no payment behind. The
    // payments that count are inserted next.
    cash->table.cancel();
    cash->close();

    // Inserts and posts one payment to employee 9801. The first arg call fills %1 to %3 together,
    // and the later ones take the amount, the link and the payment kind in that order. The amount
    // also goes into the document number, so 3000 gives Т-3000, which the test looks for later.
    // The date, 21 May, falls inside the period the register is asked for.
    const auto pay = [&](const char* table, const char* kind, const char* account, double amount) {
        exec(QStringLiteral("insert into %1 (isActual, docNo, docDt, firm_id, base_docJourn_id, %3, %2, cashFlowType_id, "
                            "employee_id, amount, currency_id, currencyRate, contract_amount, contract_currency_id, "
                            "contract_currencyRate) values (1, 'Т-%4', '2031-05-21 10:00:00', 1, '%5', 1, %6, 10, 9801, "
                            "%4, 1, 1, %4, 1, 1)")
                 .arg(QLatin1String(table), QLatin1String(kind), QLatin1String(account))
                 .arg(amount)
                 .arg(link)
                 .arg(QLatin1String(table) == QLatin1String("tbDocCashExpense") ? 7 : 5));
        // The highest id is the row just inserted. Posting is needed for the payment to reach the
        // register as an outgoing amount.
        post(table, value(QStringLiteral("select max(id) from %1").arg(QLatin1String(table))));
    };
    pay("tbDocCashExpense", "cashExpenseKind_id", "cash_id", 3000);
    pay("tbDocBankExpense", "bankExpenseKind_id", "bankAccount_id", 1500);
    pay("tbDocBankExpense", "bankExpenseKind_id", "bankAccount_id", 500);
    card->refreshCard();
    // The page's table is asked for again after the refresh, and the employee is located again, so
    // the checks do not depend on what the refresh did to the earlier table or its position.
    lines = card->getTableByPage(TSalaryInterfaces::pageEmployees());
    ASSERT_TRUE(lines->locate(QStringLiteral("employee_id"), TJValue(9801)));
    EXPECT_DOUBLE_EQ(num(*lines, "cash_paid_amount"), 3000);
    EXPECT_DOUBLE_EQ(num(*lines, "bank_paid_amount"), 2000);
    EXPECT_DOUBLE_EQ(num(*lines, "paid_amount"), 5000);
    EXPECT_EQ(value(QStringLiteral("select sum(amount_in) || ' ' || sum(amount_out) from tbRegSalary "
                                   "where employee_id = 9801")),
              "5000.00 5000.00");
    // "Начисленная и выплаченная зарплата" over May shows both sides.
    {
        auto reg = TfmReg::create(fi("fiRegSalary"), &admin);
        ASSERT_TRUE(reg);
        auto* period = reg->findChild<TDateInterval*>();
        ASSERT_TRUE(period);
        period->SetDates(QDate(2031, 5, 1), QDate(2031, 5, 31));
        reg->refresh(false);
        TDataSet& sums = reg->tbResult();
        // The register may list other rows, so the search wants one row that carries both 5 000
        // accrued and 5 000 paid. Two separate rows with one side each would not do.
        bool found = false;
        for (sums.first(); !sums.eof(); sums.next())
            found = found || (num(sums, "amount_in") == 5000 && num(sums, "amount_out") == 5000);
        EXPECT_TRUE(found) << "a row accrued 5 000 and paid 5 000";
    }

    // One cash order opens its card; the two bank orders the list first.
    TFmButtonColumnArgs b{card, lines, QStringLiteral("cash_paid_amount"), 0};
    fi("fiDocSalaryCard")->OnButtonColumnClick(b);
    TfmCard* opened = last("fiDocCashExpenseCard");
    ASSERT_TRUE(opened);
    EXPECT_EQ(CellText(opened->table, "docNo"), "Т-3000");
    opened->close();
    int listed = -1;
    QString caption;
    // The list is modal, so the click below does not return until it closes. The check is
    // therefore queued beforehand and runs in the list's own event loop, where it reads the
    // caption and row count and then rejects the list. If no such list is active, listed stays -1
    // and the expectation fails.
    QTimer::singleShot(0, [&] {
        auto* list = qobject_cast<TfmPayments*>(QApplication::activeModalWidget());
        if (!list)
            return;
        caption = list->windowTitle();
        listed = list->grid->model()->rowCount();
        list->reject();
    });
    TFmButtonColumnArgs bb{card, lines, QStringLiteral("bank_paid_amount"), 0};
    fi("fiDocSalaryCard")->OnButtonColumnClick(bb);
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(caption, "Исходящие платёжные поручения");

    card->close();
    EXPECT_TRUE(main.close());
}

// Posting refuses a line without employee or currency and an employee
// twice, and moves nothing then.
TEST_F(AccrualsEndToEnd, PostingRefusesIncompleteLinesAndAnEmployeeTwice)
{
    exec("insert into tbDocSalary (id, isActual, docDt, firm_id, period_month_id, period_year) "
         "values (9890, 1, '2031-05-20 10:00:00', 1, 5, 2031)");
    exec("insert into tbDocSalaryDetail (id, docSalary_id, employee_id, amount, currency_id, currencyRate) "
         "values (98901, 9890, 9801, 100, 1, 1)");
    // The same employee again, this time without currency, so this one line gives rise to two of
    // the three messages.
    exec("insert into tbDocSalaryDetail (id, docSalary_id, employee_id, amount, currency_id, currencyRate) "
         "values (98902, 9890, 9801, 200, null, null)");
    exec("insert into tbDocSalaryDetail (id, docSalary_id, employee_id, amount, currency_id, currencyRate) "
         "values (98903, 9890, null, 300, 2, 95)");
    post("tbDocSalary", "9890");
    // The messages are separated by a carriage return and line feed, which are turned into | to
    // compare them on one line. All the reasons are reported together, not just the first one
    // found.
    EXPECT_EQ(value("select replace(actError, ascii_char(13) || ascii_char(10), '|') from tbDocSalary where id = 9890"),
              "Не указан сотрудник в строках: 1.|Не указана валюта в строках: 1.|Сотрудник указан дважды: "
              "Я-тест уволен 10 мая.");
    EXPECT_EQ(value("select count(*) from tbRegSalary where docId = 9890 and table_id = " + tableId("tbDocSalary")),
              "0");
    // Totals are worked out even though posting was refused. The line without a rate counts at
    // face value, 200, and the line without an employee is counted too: 100 + 200 + 28 500 = 28
    // 800 over 3 lines.
    EXPECT_EQ(value("select quantity || ' ' || amount from tbDocSalary where id = 9890"), "3 28800.00")
        << "the totals follow the lines: 100 + 200 + 300 × 95";

    // A rent line without machine or landlord stops the rent's posting; its
    // totals count the fixed and the variable rent.
    exec("insert into tbDocRent (id, isActual, docDt, firm_id, currency_id, currencyRate, period_month_id, period_year) "
         "values (9891, 1, '2031-05-20 10:00:00', 1, 2, 95, 5, 2031)");
    exec("insert into tbDocRentDetail (id, docRent_id, vm_id, point_id, client_id, amount, amount_percent) "
         "values (98911, 9891, 9811, 72, 2, 1000, 250.5)");
    // Lacks the machine, the landlord and the variable rent. The missing variable rent must count
    // as zero, or the document's total would be lost.
    exec("insert into tbDocRentDetail (id, docRent_id, amount) values (98912, 9891, 10)");
    post("tbDocRent", "9891");
    EXPECT_EQ(value("select replace(actError, ascii_char(13) || ascii_char(10), '|') from tbDocRent where id = 9891"),
              "Не указан ТА в строках: 1.|Не указан контрагент в строках: 1.");
    // The line was inserted without a total, so 1250.5 is the server's own sum of 1000 and 250.5.
    EXPECT_EQ(value("select total_amount from tbDocRentDetail where id = 98911"), "1250.5");
    // The quantity counts machines, so the line without one adds nothing to it, yet its 10 still
    // enters the amount.
    EXPECT_EQ(value("select vm_quantity || ' ' || amount from tbDocRent where id = 9891"), "1 119747.50")
        << "(1250.5 + 10) × 95";
    // The demo's posted rent: six lines, five machines, the month's total.
    EXPECT_EQ(value("select vm_quantity || ' ' || amount from tbDocRent where id = 6201"), "5 15650.00");
}

// ---- Rent

TEST_F(AccrualsEndToEnd, TheFillCountsTheDaysAsTheLineRuleDoes)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocRentCard", QString());
    ASSERT_TRUE(card);
    // Only the month is changed: the year stays 2031 from the suite's clock, so the fill covers
    // April 2031, for which the fixture's movements were laid out.
    setField(card->table, "period_month_id", TJValue(4));
    EXPECT_EQ(act("fiDocRentCard", card, TRentInterfaces::pageVMs(), TRentInterfaces::actionFill()), QString());
    TJTable* lines = card->getTableByPage(TRentInterfaces::pageVMs());
    ASSERT_TRUE(lines);
    std::map<QString, QString> filled;
    // Demo machines stand at points in that month too. Keeping only ids that begin with 981 leaves
    // the suite's machines to compare.
    for (const auto& [key, days] : rows(*lines, {"vm_id", "point_id"}, {"days"}))
        if (key.startsWith(QStringLiteral("981")))
            filled[key] = days;
    // Both end days count. For 9811, 10 to 30 April is 21 days. For 9814, 1 to 12 April is 12 days
    // at point 72 and 12 to 30 April is 19 at point 73, so the day of the move counts at both
    // points and the two add up to 31 in a month of 30.
    const std::map<QString, QString> want = {
        {"9811@72", "21"}, {"9812@73", "5"}, {"9814@72", "12"}, {"9814@73", "19"}, {"9815@74", "1"},
    };
    EXPECT_EQ(filled, want) << "9813 left before April, 9816 was never posted";

    // The line's own rule gives the same days for where each machine stood
    // last, and 0 for one that left before the month.
    for (int vm : {9811, 9812, 9813, 9814, 9815}) {
        SCOPED_TRACE(vm);
        lines->append();
        setField(*lines, "vm_id", TJValue(vm));
        // The point is the one the line's rule looked up, so the comparison covers the place as
        // well as the days: 9814 must come out at 73 with 19 days. A wrong point has no entry in
        // the map, or one with other days.
        const QString key = QString::number(vm) + u'@' + CellText(*lines, "point_id");
        // Handled apart because the fill gives this machine no line, so the expected map has no
        // entry to look up.
        if (vm == 9813)
            EXPECT_EQ(CellText(*lines, "days"), "0");
        else
            EXPECT_EQ(CellText(*lines, "days"), want.at(key));
        // Each trial line is dropped before the next one, so nothing is added to the filled page.
        lines->cancel();
    }
    prompt.answer(idNo);
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(AccrualsEndToEnd, TheDemoMonthFillsFromLastMonthAndALineFollowsItsMachine)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocRentCard", QString());
    ASSERT_TRUE(card);
    // The demo data is laid out around its own today, not around the suite's May 2031, so the
    // period is set from demoDay to make the previous month the one with the demo's rent.
    const QDate today = demoDay(0);
    setField(card->table, "period_year", TJValue(today.year()));
    setField(card->table, "period_month_id", TJValue(today.month()));
    EXPECT_EQ(act("fiDocRentCard", card, TRentInterfaces::pageVMs(), TRentInterfaces::actionFill()), QString());
    TJTable* lines = card->getTableByPage(TRentInterfaces::pageVMs());
    ASSERT_TRUE(lines);
    const int days = today.daysInMonth();
    const auto got = rows(*lines, {"vm_id", "point_id"},
                          {"client_id", "contract_id", "days", "amount", "amount_percent", "total_amount"});
    // Client, contract and amounts come from last month's rent, while the days are counted anew: a
    // machine that never moved gets the whole month. The total is the two rents together, 3000 +
    // 450 = 3450.
    EXPECT_EQ(got.at("31@72"), QStringLiteral("2 1 %1 3000 450 3450").arg(days));
    EXPECT_EQ(got.at("32@72"), QStringLiteral("2 1 %1 3000 300 3300").arg(days));
    // Machine 33 went to point 75 for four days twelve days before the
    // demo's today and came back: when that trip lies in this month, it
    // stood at 73 for fewer days than the month has.
    const bool tripThisMonth =
        value(QStringLiteral("select count(*) from tbDocVMPlacing where vm_id = 33 and point_id = 75 and isActual = 1 "
                             "and extract(year from docDt) = %1 and extract(month from docDt) = %2")
                  .arg(today.year())
                  .arg(today.month()))
            .toInt()
        > 0;
    // Split so that the days, at index 2, can be checked apart from the other five values, since
    // they depend on when in the month the demo's today falls.
    const QStringList vm33 = got.at("33@73").split(u' ');
    ASSERT_EQ(vm33.size(), 6);
    EXPECT_EQ((QStringList{vm33[0], vm33[1], vm33[3], vm33[4], vm33[5]}),
              (QStringList{"3", "2", "4000", "600", "4600"}));
    if (tripThisMonth)
        EXPECT_LT(vm33[2].toInt(), days);
    else
        EXPECT_EQ(vm33[2].toInt(), days);
    // A machine standing where last month's rent had none starts without
    // amounts.
    EXPECT_EQ(got.at("34@72"), QStringLiteral("2 1 %1 null null null").arg(days));
    for (const char* gone : {"6201@72", "6201@75", "6202@73"})
        EXPECT_EQ(got.count(QLatin1String(gone)), 0u) << gone << " left last month";
    // The count is taken before the second fill, which must recognise the machine and point pairs
    // already listed and add nothing.
    const int count = lines->recordCount();
    EXPECT_EQ(act("fiDocRentCard", card, TRentInterfaces::pageVMs(), TRentInterfaces::actionFill()), QString());
    EXPECT_EQ(lines->recordCount(), count) << "no machine and point twice";

    // Another machine on a line looks its place up again; a new client
    // drops the contract; the total follows the two rents.
    ASSERT_TRUE(lines->locate(QStringLiteral("vm_id;point_id"), {TJValue(31), TJValue(72)}));
    setField(*lines, "vm_id", TJValue(33));
    EXPECT_EQ(CellText(*lines, "point_id"), "73");
    EXPECT_EQ(CellText(*lines, "client_id"), "3");
    EXPECT_EQ(CellText(*lines, "contract_id"), "2");
    if (tripThisMonth)
        EXPECT_LT(CellText(*lines, "days").toInt(), days);
    else
        EXPECT_EQ(CellText(*lines, "days"), QString::number(days));
    setField(*lines, "client_id", TJValue(2));
    EXPECT_EQ(CellText(*lines, "contract_id"), "null");
    setField(*lines, "amount", TJValue(1000.0));
    setField(*lines, "amount_percent", TJValue(250.5));
    EXPECT_EQ(CellText(*lines, "total_amount"), "1250.5");
    // Clearing the machine must also clear what was looked up from it, or the line would keep a
    // place and days that belong to no machine.
    setField(*lines, "vm_id", TJValue());
    EXPECT_EQ(CellText(*lines, "point_id"), "null");
    EXPECT_EQ(CellText(*lines, "days"), "null");
    lines->cancel();

    prompt.answer(idNo);
    card->close();
    EXPECT_TRUE(main.close());
}

// Last month's demo rent: the business centre is owed 8 250 and got 7 000
// (red), the station 5 400 and got 5 500 (green), the atrium 2 000 paid
// without contract (plain).
TEST_F(AccrualsEndToEnd, ThePaymentsPageShowsEachLandlordOwedAgainstPaidInColour)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocRentCard", QStringLiteral("6201"));
    ASSERT_TRUE(card);
    TJTable* pay = card->getTableByPage(TRentInterfaces::pagePayments());
    ASSERT_TRUE(pay);
    // The key is the client and the contract joined with a hyphen. Without a contract the second
    // part is empty, as in "2-", so one landlord can have two rows that stay apart. Paid is cash
    // and bank together: 5000 + 2000 = 7000 against 8250 owed.
    EXPECT_EQ(rows(*pay, {"id"}, {"client_id", "contract_id", "amount", "cash_paid_amount", "bank_paid_amount",
                                  "paid_amount"}),
              (std::map<QString, QString>{{"2-1", "2 1 8250 5000 2000 7000"},
                                          {"2-", "2 null 2000 2000 0 2000"},
                                          {"3-2", "3 2 5400 0 5500 5500"}}));

    // The colours are not in the page's data, so they are taken from the grid through the frame
    // that shows the page.
    auto* frame = qobject_cast<TfrPage*>(card->getFrameByPage(TRentInterfaces::pagePayments()));
    ASSERT_TRUE(frame && frame->view());
    QAbstractItemView* pane = frame->view()->pane(TGridPaneSide::Center);
    ASSERT_TRUE(pane);
    std::map<QString, QColor> colours;
    for (int row = 0; row < pay->recordCount(); ++row) {
        const TBookmark rec = pay->recordAt(row);
        // Takes the background the grid would draw for a cell of this record and files it under
        // the row's key, so the checks below do not depend on the order of the rows.
        colours[pay->fieldByName(QStringLiteral("id"))->valueAt(rec).toString()] =
            frame->view()->cellDrawArgs(pane->model()->index(row, 2)).background;
    }
    EXPECT_EQ(colours.at("2-1"), QColor(0xFF, 0xCC, 0xCC));
    EXPECT_EQ(colours.at("3-2"), QColor(0xCC, 0xFF, 0xCC));
    // The settled row is only required to be neither red nor green, because its ordinary
    // background is the grid's own choice.
    EXPECT_NE(colours.at("2-"), QColor(0xFF, 0xCC, 0xCC));
    EXPECT_NE(colours.at("2-"), QColor(0xCC, 0xFF, 0xCC));

    // The contract-less row's cash button finds the payment made without one.
    ASSERT_TRUE(pay->locate(QStringLiteral("id"), TJValue(QStringLiteral("2-"))));
    // The row's contract is empty, so the search must test for null. A comparison with a value
    // would not find the order.
    TFmButtonColumnArgs b{card, pay, QStringLiteral("cash_paid_amount"), 0};
    fi("fiDocRentCard")->OnButtonColumnClick(b);
    TfmCard* opened = last("fiDocCashExpenseCard");
    ASSERT_TRUE(opened);
    EXPECT_EQ(CellText(opened->table, "docNo"), "РК-000016");
    opened->close();

    // A payment made from the row names the landlord and the link; the
    // expense card's fill proposes what the landlord is still owed.
    ASSERT_TRUE(pay->locate(QStringLiteral("id"), TJValue(QStringLiteral("2-1"))));
    click("fiDocRentCard", card, TRentInterfaces::actionBankExpense());
    EXPECT_TRUE(asked().isEmpty()) << "nothing to save";
    TfmCard* bank = last("fiDocBankExpenseCard");
    ASSERT_TRUE(bank);
    EXPECT_EQ(CellText(bank->table, "client_id"), "2");
    EXPECT_EQ(CellText(bank->table, "contract_id"), "1");
    EXPECT_EQ(CellText(bank->table, "base_docJourn_id"), tableId("tbDocRent") + QStringLiteral("-6201"));
    // The proposal is the row's debt, 8250 - 7000 = 1250, and not the whole rent.
    EXPECT_DOUBLE_EQ(num(bank->table, "contract_amount"), 1250);
    // Cancelled so that the proposed payment is not stored and the bank card has no edits left
    // when it closes.
    bank->table.cancel();
    bank->close();
    card->close();
    EXPECT_TRUE(main.close());
}
