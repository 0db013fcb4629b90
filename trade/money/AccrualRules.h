#pragma once

#include <QColor>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace zx {

// The period arithmetic, the statements and the payment colours that the
// salary and rent accruals share. No widget and no connection: the cards
// run what these build.
namespace AccrualRules {

// The day the accrual cards take as today for a new document; tests set it,
// an empty function restores the system date.
void setToday(std::function<QDate()> today);
QDate today();

// The first and the last day of a period; invalid for a month outside 1-12
// or a year outside the calendar.
QDate monthStart(int year, int month);
QDate monthEnd(int year, int month);

// The days a machine stood at its place in the month m1 … m2, both the first
// and the last day counted: from the placing (or the month's first day when
// it was placed earlier) to the removal (or the month's end when there is
// none or it comes later). An invalid placing counts from m1; a removal
// before the start gives 0.
int rentDays(const QDate& m1, const QDate& m2, const QDate& placing, const QDate& removal);

// The colour of a payment row of the rent: light red while the landlord is
// owed more than he was paid, light green when he was paid more, none when
// the two agree (to the kopeck).
std::optional<QColor> paymentRowColour(double owed, double paid);
// The Windows colour value 0x00BBGGRR as a colour.
QColor windowsColour(unsigned value);

// "(select sum(amount*currencyRate) ...)": what the posted cash (or bank)
// expense orders made from the salary accrual paid the line's employee.
QString salaryPaidSubselect(int salaryTableId, bool bank);
// Payment documents made from the accrual, posted or not, for the list a
// paid column's button opens. condition: " and Main.employee_id = 7" and the
// like.
QString paymentsListSql(bool bank, int tableId, qint64 docId, const QString& condition);
// The condition of the rent payments of one landlord and contract: an empty
// contract finds the payments made without one.
QString rentPaymentCondition(qint64 clientId, std::optional<qint64> contractId);

// The employees to accrue a month's salary to, by name: not deleted, hired
// by the month's end, not discharged before its start (parameters: the
// month's last and first day).
QString salaryEmployeesSql();
// The working days of a period in the calendar (parameters: first and last
// day).
QString workingDaysSql();

// The derived table of the rent's "Оплата" page, with the one parameter
// ?docRent_id: per landlord and contract what the lines owe (fixed and
// variable rent) and what posted expense orders paid.
QString rentPaymentsFrom(int rentTableId);
// Where machine vm stood by the month's end (one parameter: the month's
// last day) and when it was removed from there.
QString rentPlacementSql(qint64 vm);
// The machines and points of the month with their days and last month's
// amounts; k = year × 12 + month. Seven parameters: dt2, dt2, dt1, dt1 − 1
// day, dt2, dt2, dt1.
QString rentFillSql(int k);

} // namespace AccrualRules

} // namespace zx
