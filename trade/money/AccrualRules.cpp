/*
 * Holds the date arithmetic, colours and SQL text of the accruals, without running a statement.
 * The SQL builders put table and document ids straight into the text as numbers and leave dates as
 * "?" parameters, so a caller must bind them in the order they stand. A document made from an
 * accrual is found by base_docJourn_id, a text of table id, hyphen and document id, and the
 * builders that look for payments all compose that same key. The only state is the replaceable
 * source of today's date.
 */
#include "trade/money/AccrualRules.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zx::AccrualRules {

namespace {

// A function-local static returned by reference, so setToday and today work on one shared object.
std::function<QDate()>& todaySource()
{
    static std::function<QDate()> source;
    return source;
}

// Both sides counted in kopecks, so that sums of doubles that print alike
// compare alike.
qint64 kopecks(double v)
{
    // 0.1 + 0.2 and 0.3 differ as doubles but both give 30. The value must be finite, which
    // paymentRowColour checks first.
    return qint64(std::llround(v * 100.0));
}

} // namespace

void setToday(std::function<QDate()> today)
{
    todaySource() = std::move(today);
}

// An empty std::function tests false, and the system date is then used.
QDate today()
{
    return todaySource() ? todaySource()() : QDate::currentDate();
}

QDate monthStart(int year, int month)
{
    if (month < 1 || month > 12)
        return {};
    return QDate(year, month, 1);
}

// Steps to the first of the next month and one day back, so month lengths and leap years are left
// to QDate: February of a leap year goes to 1 March and back to the 29th.
QDate monthEnd(int year, int month)
{
    const QDate start = monthStart(year, month);
    return start.isValid() ? start.addMonths(1).addDays(-1) : QDate();
}

// In a month of 30 days, a placing on the 10th and a removal on the 20th give daysTo 10, plus 1 is
// 11 days. A removal on the 5th with the same placing gives -5 + 1 = -4, which max turns into 0.
// Invalid month bounds give 0 as well.
int rentDays(const QDate& m1, const QDate& m2, const QDate& placing, const QDate& removal)
{
    if (!m1.isValid() || !m2.isValid())
        return 0;
    const QDate start = placing.isValid() && placing > m1 ? placing : m1;
    const QDate end = removal.isValid() && removal < m2 ? removal : m2;
    return int(std::max<qint64>(0, start.daysTo(end) + 1));
}

// Compares whole kopecks: 100.004 owed and 100 paid are both 10000, so the row keeps its normal
// colour. NaN or infinity gives no colour either.
std::optional<QColor> paymentRowColour(double owed, double paid)
{
    if (!std::isfinite(owed) || !std::isfinite(paid))
        return std::nullopt;
    const qint64 o = kopecks(owed);
    const qint64 p = kopecks(paid);
    if (p < o)
        return windowsColour(0xCCCCFF);
    if (p > o)
        return windowsColour(0xCCFFCC);
    return std::nullopt;
}

// Red is the lowest byte, the reverse of the usual RGB notation: 0xCCCCFF becomes red 255, green
// 204, blue 204.
QColor windowsColour(unsigned value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// Meant to stand inside a select whose Main has docSalary_id and employee_id. For table id 12 the
// key is '12-' joined to the line's document id. Each order is converted at its own rate, and with
// no orders the sum is null, not 0.
QString salaryPaidSubselect(int salaryTableId, bool bank)
{
    return QStringLiteral("(select sum(amount*currencyRate)  from ")
           + (bank ? QStringLiteral("tbDocBankExpense") : QStringLiteral("tbDocCashExpense"))
           + QStringLiteral("  where isActual=1  and base_docJourn_id = '") + QString::number(salaryTableId)
           + QStringLiteral("-' || cast(Main.docSalary_id as varchar(10)) ")
           + QStringLiteral(" and employee_id = Main.employee_id)");
}

// Table 12 and document 345 look for '12-345'. The condition is appended as it is after the
// closing quote, so it must be empty or start with "and". The left joins keep documents that have
// no currency or kind.
QString paymentsListSql(bool bank, int tableId, qint64 docId, const QString& condition)
{
    const QString head = bank ? QStringLiteral("select Main.id, Main.isDeleted, Main.isActual, Main.docDt, Main.docNo, "
                                               "Main.amount, Main.note,  C.name as currency, K.name as kind from "
                                               "tbDocBankExpense Main left join tbCurrency C On C.id = "
                                               "Main.currency_id left join tbBankExpenseKind K on K.id = "
                                               "Main.bankExpenseKind_id where Main.base_docJourn_id = '")
                              : QStringLiteral("select Main.id, Main.isDeleted, Main.isActual, Main.docDt, Main.docNo, "
                                               "Main.amount, Main.note,  C.name as currency, K.name as kind from "
                                               "tbDocCashExpense Main left join tbCurrency C On C.id = "
                                               "Main.currency_id left join tbCashExpenseKind K on K.id = "
                                               "Main.cashExpenseKind_id where Main.base_docJourn_id = '");
    return head + QString::number(tableId) + u'-' + QString::number(docId) + QStringLiteral("' ") + condition;
}

QString rentPaymentCondition(qint64 clientId, std::optional<qint64> contractId)
{
    // "= 0" would find nothing: a payment without contract stores none.
    return QStringLiteral(" and Main.client_id = ") + QString::number(clientId)
           + (contractId ? QStringLiteral(" and Main.contract_id = ") + QString::number(*contractId)
                         : QStringLiteral(" and Main.contract_id is null"));
}

// The "?" marks take the month's last day first, then its first day. An empty hiring or discharge
// date sets no limit on that side.
QString salaryEmployeesSql()
{
    return QStringLiteral("select id, name from tbEmployee where isDeleted = 0   and (receivingDate is null or "
                          "receivingDate <= ?)   and (dischargeDate is null or dischargeDate >= ?) order by name");
}

// Both ends are included. The sum is null when the calendar has no rows for the period.
QString workingDaysSql()
{
    return QStringLiteral("select sum(isWorkday) from tbWorkday where dt between ? and ?");
}

// Three selects are joined by union all: the accrual's lines, the cash orders and the bank orders.
// Each fills its own amount column and puts 0 in the others, and the outer group by folds them
// into one row per landlord and contract. Lines owing 100, a cash order of 60 and a bank order of
// 40 become 100, 60, 40 and paid 100. The key of client 7 with contract 3 is "7-3", without a
// contract "7-".
QString rentPaymentsFrom(int rentTableId)
{
    const QString t = QString::number(rentTableId);
    // A landlord paid without a contract still has a row (and a key), and
    // he is owed the variable rent as well as the fixed one.
    return QStringLiteral("(select cast(client_id as varChar(10)) || '-' || coalesce(cast(contract_id as varChar(10)), "
                          "'') as id,        client_id, contract_id, sum(amount) as amount, sum(cash_paid_amount) as "
                          "cash_paid_amount, sum(bank_paid_amount) as bank_paid_amount,         sum(cash_paid_amount) "
                          "+ sum(bank_paid_amount) as paid_amount  from (select Main.client_id, Main.contract_id, "
                          "sum((coalesce(Main.amount, 0) + coalesce(Main.amount_percent, 0))*Doc.currencyRate) as "
                          "amount, 0.0 as cash_paid_amount, 0.0 as bank_paid_amount from tbDocRentDetail Main inner "
                          "join tbDocRent Doc On Doc.id = Main.docRent_id where Main.docRent_id = ?docRent_id and "
                          "Main.client_id is not null group by Main.client_id, Main.contract_id union all select "
                          "client_id, contract_id, 0 as amount,  sum(amount*currencyRate) as cash_paid_amount, 0.0 as "
                          "bank_paid_amount from tbDocCashExpense where isActual=1 and base_docJourn_id = '")
           + t + QStringLiteral("-' || ?docRent_id ") + QStringLiteral("group by client_id, contract_id ")
           + QStringLiteral("union all ")
           + QStringLiteral("select client_id, contract_id, 0 as amount, 0 as cash_paid_amount, "
                            "sum(amount*currencyRate) as bank_paid_amount ")
           + QStringLiteral("from tbDocBankExpense ") + QStringLiteral("where isActual=1 and base_docJourn_id = '") + t
           + QStringLiteral("-' || ?docRent_id ") + QStringLiteral("group by client_id, contract_id) M ")
           + QStringLiteral("group by client_id, contract_id) Main");
}

// Takes the latest posted placing dated no later than the parameter, then the earliest posted
// removal after it. That removal may fall after the month, and rentDays cuts it back. The left
// joins start from tbVM, so a machine never placed still gives a row, with an empty place. The
// braced parts spell the one-row limit in three ways: first 1, top 1 and rownum.
QString rentPlacementSql(qint64 vm)
{
    const QString v = QString::number(vm);
    return QStringLiteral("select P.id as point_id, P.name as point,        Client.id as client_id, Client.name as "
                          "client,        Contract.id as contract_id, Contract.name as contract,        "
                          "Placing.docDate as placing_dt,        (select min(docDate) from tbDocVmRemoval where vm_id = ")
           + v
           + QStringLiteral(" and docDt > Placing.docDt and isActual = 1) as removal_dt ") + QStringLiteral("from tbVM Main ")
           + QStringLiteral("left join tbDocVmPlacing Placing On Placing.id = ({O select id from (}")
           + QStringLiteral("select {F first 1}{M top 1} id ") + QStringLiteral("from tbDocVmPlacing ")
           + QStringLiteral("where vm_id = ") + v + QStringLiteral(" and docDate <= ? and isActual = 1 ")
           + QStringLiteral("order by docDt desc ") + QStringLiteral("{O ) where rownum <= 1}") + QStringLiteral(")")
           + QStringLiteral("left join tbPoint P on P.id = Placing.point_id ")
           + QStringLiteral("left join tbClient Client on Client.id = P.client_id ")
           + QStringLiteral("left join tbContract Contract on Contract.id = P.contract_id ")
           + QStringLiteral("where Main.id = ") + v;
}

QString rentFillSql(int k)
{
    const QString K = QString::number(k);
    // Finds the newest accrual line of the same machine and point in an earlier period, not
    // necessarily the month just before. Counting year * 12 + month keeps periods in sequence over
    // the new year: December 2025 is 24312 and January 2026 is 24313.
    const QString previous = QStringLiteral("        from tbDocRentDetail D \n"
                                            "        inner join tbDocRent R on R.id = D.docRent_id \n"
                                            "        where D.vm_id = Main.vm_id and D.point_id = Main.point_id and "
                                            "R.period_year*12 + R.period_month_id < ")
                             + K + QStringLiteral("\n        order by (R.period_year * 12 + R.period_month_id) desc \n");
    // From the inside out: each placing gets the date of the next placing and of the next removal,
    // the earlier of them ends the stay, and dt2 does when there is neither. Stays that ended
    // before dt1 drop out, and the rest are summed per machine and point. In a month of 30 days, a
    // placing on the 10th counts from the 9th, so a removal on the 20th gives 11 days, as in
    // rentDays. The parameters are positional: moving a line that holds "?" changes the binding
    // order.
    QStringList lines = {
        QStringLiteral("select Main.vm_id, VM.name as vm, "),
        QStringLiteral("Main.point_id, P.name as point, "),
        QStringLiteral("Client.id as client_id, Client.name as client, "),
        QStringLiteral("Contract.id as contract_id, Contract.name as contract, "),
        QStringLiteral("days, "),
        QStringLiteral("(select first 1 D.amount \n") + previous + QStringLiteral("       ) as amount, "),
        QStringLiteral("       (select first 1 D.amount_percent \n") + previous
            + QStringLiteral("       ) as amount_percent "),
        QStringLiteral("from ( "),
        QStringLiteral("    select vm_id, point_id, sum(dateDiff(DAY, placement_dt, case when removal_dt <= ? /* dt2 */ "
                       "then removal_dt else ? /* dt2 */ end)) as days "),
        QStringLiteral("    from ( "),
        QStringLiteral("          select vm_id, "),
        QStringLiteral("                 point_id, "),
        // Counted from the day before, so that the placing day is one of the
        // days, as the line's own rule counts it.
        QStringLiteral("                 case when docDate < ? /* dt1 */ then ? /* dt1-1 */ else dateadd(-1 day to "
                       "docDate) end as placement_dt, "),
        QStringLiteral("                 case when removal_dt1 < removal_dt2 then removal_dt1 "),
        QStringLiteral("                     when removal_dt2 < removal_dt1 then removal_dt2 "),
        QStringLiteral("                     when removal_dt1 is not null then removal_dt1 "),
        QStringLiteral("                     when removal_dt2 is not null then removal_dt2 "),
        QStringLiteral("                     else ? /* dt2 */ "),
        QStringLiteral("                 end as removal_dt "),
        QStringLiteral("          from ( "),
        QStringLiteral("                select vm_id, point_id, docDate, "),
        QStringLiteral("                      (select {F first 1}{M top 1} docDate from tbDocVmPlacing where docDate > "
                       "Main.docDt and vm_id = Main.vm_id and isActual = 1 order by docDt) as removal_dt1, "),
        QStringLiteral("                      (select {F first 1}{M top 1} docDate from tbDocVmRemoval where docDate > "
                       "Main.docDt and vm_id = Main.vm_id and isActual = 1 order by docDt) as removal_dt2 "),
        QStringLiteral("                from tbDocVmPlacing Main "),
        // Posted placings only, as the line's rule reads them; one made on
        // the month's last day stands there that day.
        QStringLiteral("                where docDate <= ? /* dt2 */ and isActual = 1 "),
        QStringLiteral("          ) Main "),
        QStringLiteral("    ) Main "),
        QStringLiteral("    where removal_dt >= ? /* dt1 */ "),
        QStringLiteral("    group by vm_id, point_id "),
        QStringLiteral("    ) Main "),
        QStringLiteral("inner join tbVM VM on VM.id = Main.vm_id "),
        QStringLiteral("left join tbPoint P on P.id = Main.point_id "),
        QStringLiteral("left join tbClient Client on Client.id = P.client_id "),
        QStringLiteral("left join tbContract Contract on Contract.id = P.contract_id "),
    };
    return lines.join(u'\n');
}

} // namespace zx::AccrualRules
