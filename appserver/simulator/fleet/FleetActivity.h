#pragma once

#include "appserver/base/FbDatabase.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace zx {

class TKernelSimulator;

// A fleet that lives on its own, for demos and for the monitor's tests:
// terminals drop off line and come back, machines fail or run short of
// cups and get seen to, sales come in, SIM balances run down and the GSM
// signal wanders. Audits arrive as posted service documents with their sales
// and put the cash into the machine; operators load machines and collect
// their notes, leaving change, so the park's money and sales go on moving.
// Terminals on line report events to their log (their connections dropping
// and coming back among them) and their temperature sensors drift; each
// sensor logs what it reads once its setting's period has passed. The
// server's modem sends the SMS waiting in the journal and hears of their
// delivery a tick later; a terminal that receives its configuration SMS
// answers it. The fiscal servers on line report, and their cash registers
// hand their waiting documents to the fiscal data operators. Each tick
// draws a few such events and hands them to the
// simulator's device queue, where they run as any device event does, each
// in a transaction of its own.
//
// The draws come from a generator seeded with the seed and the tick's
// number only, over the undeleted rows in id order. The clock never enters
// the draws, but it decides what falls due: balance requests, sensor logs,
// the timetables' audits and sales downtimes. A tick happens at one moment,
// which its events write and its choices count from: the activity's own
// clock when it is given one, else the database's time as the tick is
// drawn. So two servers started from the same database with the same seed
// and the same clock make the same changes after the same number of ticks,
// however long each took, which is what lets tests step it.
class TFleetActivity {
public:
    // A tick draws this many new events, recoveries of what broke aside.
    static constexpr int kMinEventsPerTick = 2;
    static constexpr int kMaxNewEventsPerTick = 4;
    // Everything one tick may queue, recoveries included.
    static constexpr int kMaxEventsPerTick = 12;
    // The activity leaves the rest of the device queue to the devices'
    // answers to commands: a tick that would go past this is skipped.
    static constexpr size_t kMaxQueued = 5000;
    // A step over the wire is bounded in time.
    static constexpr int kMaxStepTicks = 1000;
    // What a SIM card is charged at a time, kopecks.
    static constexpr int kMinCharge = 5;
    static constexpr int kMaxCharge = 150;
    // The range a GSM module reports, dBm.
    static constexpr int kStrongestSignal = -51;
    static constexpr int kWeakestSignal = -113;
    // Items an audit reports sold since the machine's previous one.
    static constexpr int kMinAuditQuantity = 1;
    static constexpr int kMaxAuditQuantity = 24;
    // Change left by a collection, in loads of 500 roubles.
    static constexpr int kMaxChangeLoads = 3;

    // The server's GSM modem sends at most this many waiting SMS a tick, and
    // hears back about as many sent ones.
    static constexpr int kMaxModemPerTick = 20;

    TFleetActivity(TKernelSimulator& kernel, uint32_t seed) : m_kernel(kernel), m_seed(seed) {}

    // While this answers a text the modem is broken: what it tries to send
    // fails with that text. Set once, before the first tick.
    using TModemFault = std::function<std::optional<QString>()>;
    void setModemFault(TModemFault fault) { m_modemFault = std::move(fault); }

    // Why an SMS to a number that is no terminal's SIM card was not delivered.
    static QString unreachableText() { return QStringLiteral("Абонент недоступен"); }

    // New equipment now and then: a terminal nobody set up registers itself
    // on line, and on a later tick the office binds a waiting one to a new
    // machine at the point of the fleet's first machine. Drawn from a stream
    // of its own; off unless asked for, since every new row changes what
    // later ticks pick from. Set once, before the first tick.
    static constexpr double kArrivalChance = 0.01;
    static constexpr double kBindingChance = 0.34;
    void setArrivals(bool on) { m_arrivals = on; }
    // The name a terminal that registered itself takes, before its number.
    static QString arrivedTerminalName() { return QStringLiteral("Новый терминал"); }

    // The moment of a tick, by its number. Set once, before the first tick.
    using TClock = std::function<QDateTime(qint64 tick)>;
    void setClock(TClock clock) { m_clock = std::move(clock); }

    uint32_t seed() const { return m_seed; }
    // Ticks drawn so far, skipped ones included.
    qint64 ticks() const;

    // Draws the next tick over db's fleet and queues its events to run now;
    // returns how many were queued (0 when the queue had no room for them).
    int queueTick(TFbDatabase& db);
    // Draws ticks one after another, running each tick's events before the
    // next is drawn (the next one sees what they did); returns how many ran.
    int step(TFbDatabase& db, int ticks);

    // Why a step is refused on a server started without the activity.
    static QString offText()
    {
        return QStringLiteral("Имитация работы парка выключена: сервер запущен без --fleet-activity.");
    }
    // The low-product text a machine reports without an error of its own.
    static QString lowProductText() { return QStringLiteral("Заканчиваются стаканчики"); }
    // The state text of a machine without sales for its profile's delay.
    static QString noSalesText() { return QStringLiteral("Нет продаж"); }

private:
    TKernelSimulator& m_kernel;
    const uint32_t m_seed;
    // Held over a whole tick, so ticks of the timer and of a step never
    // share a number.
    mutable std::mutex m_mutex;
    qint64 m_tick = 0;
    TModemFault m_modemFault;
    TClock m_clock;
    bool m_arrivals = false;

    int queueTickLocked(TFbDatabase& db);
};

} // namespace zx
