/*
 * Plays the buyers and machines behind QR code orders, one tick at a time. QrOrdersOfTick reads
 * the connected terminals and the open orders in a short transaction, draws what happens to each
 * from the seed and the tick, and returns the outcomes as actions without writing anything itself.
 * The actions come from qrMove and qrIssue, and run later in a transaction given to them, where
 * their SQL checks again that the order or terminal still allows the step.
 */
#include "appserver/simulator/payment/QrOrders.h"

#include "appserver/base/FbDatabase.h"

#include <QString>

#include <array>
#include <random>

namespace zx {

namespace {

// Chances per tick: a terminal issues a code; an issued order is paid, or
// lapses; a paid one is dispensed (else refunded).
constexpr double kQrIssueChance = 0.3;
constexpr double kQrPayChance = 0.6;
// Tried only after the pay draw has missed, so an issued order lapses with 0.4 * 0.1 = 0.04 a tick
// and stays as it is with 0.36.
constexpr double kQrLapseChance = 0.1;
constexpr double kQrDispenseChance = 0.85;

// Why a paid order was not dispensed.
const std::array<const char*, 4> kQrDispenseErrors = {
    "Товар не выдан: застрял стакан",
    "Товар не выдан: ошибка мотора спирали",
    "Товар не выдан: нет воды",
    "Автомат не ответил на команду выдачи",
};

class TQrDraw {
public:
    // seed_seq takes 32-bit values, so the tick goes in as its low and high halves. The last
    // constant differs from the one in TWmDraw, which keeps the two sequences apart for the same
    // seed and tick.
    TQrDraw(uint32_t seed, qint64 tick)
    {
        std::seed_seq seq{seed, uint32_t(tick), uint32_t(quint64(tick) >> 32), 0x9a7eu};
        m_rng.seed(seq);
    }
    // Scales a 32-bit draw to 0..n-1 by multiplying and keeping the high half: with n = 4, a draw
    // of 0xC0000000 gives 3.
    int below(size_t n) { return int((uint64_t(m_rng()) * uint64_t(n)) >> 32); }
    int between(int lo, int hi) { return lo + below(size_t(hi - lo + 1)); }
    // Dividing by 2^32 gives a value from 0 up to but not including 1.
    bool chance(double p) { return double(m_rng()) / 4294967296.0 < p; }

private:
    std::mt19937 m_rng;
};

TJValue qrI(int v) { return TJValue(v); }
TJValue qrStatus(TQrOrderStatus s) { return TJValue(int(s)); }

// Each step moves the order only from the status it was drawn in: a tick's
// actions run after the draw, and nothing else may have moved it since.
TKernelSimulator::TDeviceAction qrMove(const TJValue& now, int orderId, TQrOrderStatus from, TQrOrderStatus to,
                                       const QString& error)
{
    return [now, orderId, from, to, error](TFbTransaction& tr) {
        const bool paid = to == TQrOrderStatus::Paid;
        const bool refunded = to == TQrOrderStatus::Refunded;
        // A flag of 0 makes iif write the column's own value back, so a payment time set earlier
        // survives the later steps.
        tr.database().execute(tr,
                              "update tbSbpPayments set sbpPaymentStatus_id = ?, "
                              "payment_dt = iif(cast(? as integer) = 1, cast(? as timestamp), payment_dt), "
                              "refund_dt = iif(cast(? as integer) = 1, cast(? as timestamp), refund_dt), "
                              "dispense_error = iif(cast(? as integer) = 1, cast(? as varchar(500)), dispense_error) "
                              "where id = ? and sbpPaymentStatus_id = ?",
                              {qrStatus(to), qrI(paid ? 1 : 0), now, qrI(refunded ? 1 : 0), now, qrI(refunded ? 1 : 0),
                               error.isEmpty() ? TJValue() : TJValue(error), qrI(orderId), qrStatus(from)});
    };
}

TKernelSimulator::TDeviceAction qrIssue(const TJValue& now, int terminalId, int amount)
{
    // The insert takes its row from a select: a terminal that has since been deleted, or lost its
    // payment system or its last machine, yields no row and no order. Of several machines the one
    // with the lowest id gets it.
    return [now, terminalId, amount](TFbTransaction& tr) {
        tr.database().execute(
            tr,
            "insert into tbSbpPayments (qr_code_dt, sbpPaymentStatus_id, amount, extPaymentSystem_id, terminal_id, vm_id, "
            "point_id) select cast(? as timestamp), ?, ?, t.extPaymentSystem_id, t.id, v.id, v.point_id "
            "from tbTerminal t join tbVM v on v.id = (select first 1 m.id from tbVM m where m.terminal_id = t.id "
            "and m.isDeleted = 0 order by m.id) where t.id = ? and t.isDeleted = 0 and t.extPaymentSystem_id is not null",
            {now, qrStatus(TQrOrderStatus::Issued), qrI(amount), qrI(terminalId)});
    };
}

} // namespace

std::vector<TKernelSimulator::TDeviceAction> QrOrdersOfTick(TFbDatabase& db, const TJValue& now, uint32_t seed,
                                                            qint64 tick)
{
    std::vector<TKernelSimulator::TDeviceAction> events;
    TFbTransaction tr = db.startTransaction();
    std::vector<int> terminals;
    for (const TFbRow& r : db.select(tr, "select t.id from tbTerminal t where t.isDeleted = 0 and t.isConnected = 1 "
                                         "and t.extPaymentSystem_id is not null and exists (select 1 from tbVM v "
                                         "where v.terminal_id = t.id and v.isDeleted = 0) order by t.id"))
        terminals.push_back(r[0].toInt());
    std::vector<std::pair<int, int>> open;
    for (const TFbRow& r : db.select(tr, "select id, sbpPaymentStatus_id from tbSbpPayments "
                                         "where sbpPaymentStatus_id in (1, 2) order by id"))
        open.emplace_back(r[0].toInt(), r[1].toInt());
    tr.commit();

    TQrDraw draw(seed, tick);
    // Both lists are in id order, and orders are drawn before terminals. Changing the order or
    // number of draws changes every later outcome for the same seed.
    for (const auto& [id, status] : open) {
        if (status == int(TQrOrderStatus::Issued)) {
            if (draw.chance(kQrPayChance))
                events.push_back(qrMove(now, id, TQrOrderStatus::Issued, TQrOrderStatus::Paid, QString()));
            else if (draw.chance(kQrLapseChance))
                events.push_back(qrMove(now, id, TQrOrderStatus::Issued, TQrOrderStatus::Cancelled, QString()));
        } else if (draw.chance(kQrDispenseChance)) {
            events.push_back(qrMove(now, id, TQrOrderStatus::Paid, TQrOrderStatus::Dispensed, QString()));
        } else {
            const char* error = kQrDispenseErrors[size_t(draw.below(kQrDispenseErrors.size()))];
            events.push_back(
                qrMove(now, id, TQrOrderStatus::Paid, TQrOrderStatus::Refunded, QString::fromUtf8(error)));
        }
    }
    // Amounts run from 50 to 180 in steps of 10. A code issued here was not in the open list, so a
    // later tick is the first that can move it.
    for (int terminal : terminals)
        if (draw.chance(kQrIssueChance))
            events.push_back(qrIssue(now, terminal, 10 * draw.between(5, 18)));
    return events;
}

} // namespace zx
