#include "appserver/simulator/payment/PaymentServices.h"

#include "appserver/simulator/SimulatorRows.h"

#include <QtGlobal>

namespace zx {

using namespace sim;

namespace {

// Sums of money compared in kopecks: 0.1 + 0.2 of a double is not 0.3.
qint64 kopecks(double v)
{
    return qRound64(v * 100.0);
}

} // namespace

std::vector<TJValue> TPaymentServices::refundWebMoney(const TKernelCall& c)
{
    const QString txnId = c.s(0).trimmed();
    if (txnId.isEmpty())
        refuse(QStringLiteral("Не указан платёж."));
    const double amount = c.d(1);
    requirePositive(amount);
    TFbDatabase& db = c.db();
    // The row is locked first, so two refunds of one payment at once are
    // counted one after the other.
    const std::vector<TFbRow> rows =
        db.select(c.tr,
                  "select id, amount, returned_credit, wmtranid, dest_purse, source_purse "
                  "from tbWebMoneyPayments where txn_id = ? with lock",
                  {S(txnId)});
    if (rows.empty())
        refuse(paymentNotFoundText());
    const TFbRow& p = rows.front();
    const qint64 left = kopecks(p[1].toDouble()) - kopecks(p[2].isNull() ? 0.0 : p[2].toDouble());
    const qint64 asked = kopecks(amount);
    if (asked <= 0)
        refuse(QStringLiteral("Сумма должна быть больше нуля."));
    if (asked > left)
        refuse(refundTooLargeText());
    const TJValue now = db.selectValue(c.tr, "select current_timestamp from rdb$database");
    const TJValue operation = db.selectValue(c.tr, "select gen_id(sqWebMoneyReturnOperation, 1) from rdb$database");
    db.execute(c.tr,
               "insert into tbWebMoneyReturn (webMoneyPayments_id, dt, amount, operation_id, source_wmtranid, "
               "source_purse, dest_purse) values (?, ?, ?, ?, ?, ?, ?)",
               {p[0], now, D(double(asked) / 100.0), I(operation.toInt()), p[3], p[4], p[5]});
    // Nothing left: the payment is returned whole.
    db.execute(c.tr,
               "update tbWebMoneyPayments set returned_credit = returned_credit + ?, returned_credit_dt = ?, "
               "paymentStatus_id = iif(? = 1, 4, paymentStatus_id) where id = ?",
               {D(double(asked) / 100.0), now, I(asked == left ? 1 : 0), p[0]});
    return {};
}

} // namespace zx
