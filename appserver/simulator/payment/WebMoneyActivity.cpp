/*
 * Makes the WebMoney payments of one tick and credits those that were waiting. tick reads the
 * machines and looks for waiting payments in a short transaction, then returns actions that do the
 * writing later: first the one that credits what waited, then at most one new payment. The draws
 * are made up front and captured by the action, which reads the terminal's state again, since that
 * decides whether the payment is credited, fails or waits.
 */
#include "appserver/simulator/payment/WebMoneyActivity.h"

#include <QLatin1String>

#include <array>
#include <random>

namespace zx {

namespace {

// Our own arithmetic over the generator, as the fleet's draws are: a seed
// makes the same payments wherever the server was built.
class TWmDraw {
public:
    TWmDraw(uint32_t seed, qint64 tick)
    {
        // The tick is split into two 32-bit halves because seed_seq works on 32-bit values, so
        // ticks that differ only in the high half still differ in their draws.
        std::seed_seq seq{seed, uint32_t(tick), uint32_t(quint64(tick) >> 32), 0x3e7au};
        m_rng.seed(seq);
    }
    // Multiplies the 32-bit draw by n and keeps the high half, which is in 0..n-1: half the range,
    // 0x80000000, with n = 5 gives 2.
    int below(size_t n) { return int((uint64_t(m_rng()) * uint64_t(n)) >> 32); }
    int between(int lo, int hi) { return lo + below(size_t(hi - lo + 1)); }
    bool chance(double p) { return double(m_rng()) / 4294967296.0 < p; }

private:
    std::mt19937 m_rng;
};

struct TWmPayer {
    const char* wmid;
    const char* purse;
};
constexpr std::array<TWmPayer, 5> kWmPayers = {{
    {"318402657193", "R205847361920"},
    {"412093586274", "R731946205813"},
    {"127465830916", "R508316472095"},
    {"294718305627", "R664201938547"},
    {"385062917403", "R192735480616"},
}};

// What a terminal answers when the machine would not take the credit.
constexpr std::array<const char*, 3> kWmCreditErrors = {
    "Торговый автомат не ответил на команду занесения кредита",
    "Торговый автомат занят: идёт продажа",
    "Превышен максимальный кредит торгового автомата",
};

// A machine as it was at the draw. Its online flag only decides whether a credit failure is drawn;
// the action asks the database again.
struct TWmMachine {
    int vmId;
    TJValue pointId;
    bool online;
};

TJValue wmI(int v) { return TJValue(v); }

} // namespace

std::vector<TKernelSimulator::TDeviceAction> TWebMoneyActivity::tick(TFbDatabase& db, uint32_t seed, qint64 tick,
                                                                     const TJValue& now)
{
    std::vector<TKernelSimulator::TDeviceAction> events;
    std::vector<TWmMachine> machines;
    bool waitingOnline = false;
    {
        TFbTransaction tr = db.startTransaction();
        for (const TFbRow& r : db.select(tr, "select v.id, v.point_id, t.isConnected from tbVM v "
                                             "join tbTerminal t on t.id = v.terminal_id "
                                             "where v.isDeleted = 0 and t.isDeleted = 0 order by v.id"))
            machines.push_back({r[0].toInt(), r[1], r[2].toInt() != 0});
        // Asks only whether at least one such payment exists, so that a tick with nothing to
        // credit queues no update. The status, credit and connection conditions match those of the
        // update below.
        waitingOnline = !db.selectValue(tr, "select first 1 1 from tbWebMoneyPayments p "
                                            "join tbVM v on v.id = p.vm_id join tbTerminal t on t.id = v.terminal_id "
                                            "where p.credit_dt is null and p.credit_err is null "
                                            "and p.paymentStatus_id = 1 and t.isConnected = 1")
                               .isNull();
        tr.commit();
    }
    // A terminal back on line credits what waited for it; no draw.
    if (waitingOnline)
        events.push_back([now](TFbTransaction& t) {
            t.database().execute(t,
                                 "update tbWebMoneyPayments p set credit_dt = ?, paymentStatus_id = 2 "
                                 "where p.credit_dt is null and p.credit_err is null and p.paymentStatus_id = 1 "
                                 "and exists (select 1 from tbVM v join tbTerminal t on t.id = v.terminal_id "
                                 "where v.id = p.vm_id and t.isConnected = 1)",
                                 {now});
        });

    TWmDraw draw(seed, tick);
    // With no machines the chance is not drawn at all. The test also keeps below() from being
    // called with an empty list, where index 0 would not exist.
    if (machines.empty() || !draw.chance(kPaymentChance))
        return events;
    const TWmMachine m = machines[size_t(draw.below(machines.size()))];
    const TWmPayer& payer = kWmPayers[size_t(draw.below(kWmPayers.size()))];
    // Whole tens from 50 to 300.
    const int amount = 10 * draw.between(5, 30);
    // An offline machine skips this draw because of the short circuit, so connection states affect
    // the sequence as well as the seed does.
    const bool fails = m.online && draw.chance(kCreditFailureChance);
    const QString error = fails ? QString::fromUtf8(kWmCreditErrors[size_t(draw.below(kWmCreditErrors.size()))])
                                : QString();
    // Everything is captured by value, the payer included although it is a reference here, because
    // the action outlives this call.
    events.push_back([now, m, payer, amount, error](TFbTransaction& t) {
        TFbDatabase& d = t.database();
        // The machine may have gone, or lost its terminal, since the draw. A
        // terminal that has never reported holds the payment as one off line.
        const TJValue online = d.selectValue(t, "select coalesce(t.isConnected, 0) from tbVM v join tbTerminal t "
                                                "on t.id = v.terminal_id where v.id = ? and v.isDeleted = 0",
                                             {wmI(m.vmId)});
        // No row means the machine or its terminal link is gone, and the payment is dropped. The
        // coalesce in the query keeps a null isConnected from looking like that.
        if (online.isNull())
            return;
        // The drawn error counts only if the terminal is on line now. If it went off line after
        // the draw, both flags are false, the error is dropped and the payment is stored as
        // waiting with status 1.
        const bool credited = online.toInt() != 0 && error.isEmpty();
        const bool failed = online.toInt() != 0 && !error.isEmpty();
        const qint64 number = d.selectValue(t, "select gen_id(sqWebMoneyTxn, 1) from rdb$database").toInt64();
        // The purse's running balance is carried from payment to payment: a last rest of 400 and
        // an amount of 150 store 550, and the first payment starts from 0. The id breaks ties
        // between equal dates.
        const TJValue rest = d.selectValue(t, "select first 1 rest from tbWebMoneyPayments where dest_purse = ? "
                                              "order by txn_date desc, id desc",
                                           {TJValue(businessPurse())});
        // Status 2 goes with a credit time, 3 with an error, and 1 with neither, which is what the
        // waiting query looks for. Sequence number 42 becomes the transaction WM00000042.
        d.execute(t,
                  "insert into tbWebMoneyPayments (txn_date, paymentStatus_id, wmtranid, txn_id, account, amount, rest, "
                  "vm_id, point_id, credit_dt, credit_err, source_wmid, source_purse, dest_purse) "
                  "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {now, wmI(credited ? 2 : failed ? 3 : 1), TJValue(QString::number(1700000000 + number)),
                   TJValue(QStringLiteral("WM%1").arg(number, 8, 10, QLatin1Char('0'))), TJValue(QString::number(m.vmId)),
                   TJValue(double(amount)), TJValue((rest.isNull() ? 0.0 : rest.toDouble()) + amount), wmI(m.vmId),
                   m.pointId, credited ? now : TJValue(), failed ? TJValue(error) : TJValue(),
                   TJValue(QString::fromLatin1(payer.wmid)), TJValue(QString::fromLatin1(payer.purse)),
                   TJValue(businessPurse())});
    });
    return events;
}

} // namespace zx
