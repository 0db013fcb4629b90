#include "appserver/simulator/fleet/FleetActivity.h"

#include "appserver/simulator/KernelSimulator.h"
#include "appserver/simulator/fiscal/CashRegisterDevice.h"
#include "appserver/simulator/fiscal/ReceiptFiscaliser.h"
#include "appserver/simulator/fleet/ProfileTimetable.h"
#include "appserver/simulator/fleet/VmErrorLog.h"
#include "appserver/simulator/modem/TerminalConfigSms.h"
#include "appserver/simulator/payment/CardCheck.h"
#include "appserver/simulator/payment/PmTuningUpload.h"
#include "appserver/simulator/payment/QrOrders.h"
#include "appserver/simulator/payment/WebMoneyActivity.h"
#include "appserver/simulator/provider/ProviderAccount.h"
#include "core/text/Format.h"
#include "core/text/Error.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace zx {

namespace {

TJValue fleetI(int v) { return TJValue(v); }

// What a machine says when it stops on its own error.
const std::array<const char*, 6> kFleetVmErrors = {
    "Ошибка купюроприёмника",
    "Нет воды",
    "Ошибка монетоприёмника",
    "Застрял стакан",
    "Перегрев бойлера",
    "Ошибка мотора спирали 14",
};

// Chances per tick of a broken thing being put right: a terminal off line
// is back in a few ticks, a machine is seen to a little later.
constexpr double kFleetReconnectChance = 0.4;
constexpr double kFleetRepairChance = 0.3;
// Chances of a balance answer: money paid in since the last one, or a reply
// nobody can read.
constexpr double kFleetTopUpChance = 0.1;
constexpr double kFleetUnreadableChance = 0.05;

// What a tick's new events are, with their weights. A sale only moves the
// machine's last sale; an audit brings the sales of a while as a posted
// service document and puts their cash into the machine; loadings and
// collections are the operators' visits. Terminals on line report events
// and their sensors drift.
enum class TFleetKind { Sale, Signal, Balance, Disconnect, VmError, LowProduct, Audit, Loading, Collection, TerminalEvent,
                        Temperature };
struct TFleetWeight {
    TFleetKind kind;
    int weight;
};
constexpr std::array<TFleetWeight, 11> kFleetWeights = {{
    {TFleetKind::Sale, 30},
    {TFleetKind::Signal, 20},
    {TFleetKind::Balance, 15},
    {TFleetKind::Disconnect, 13},
    {TFleetKind::VmError, 11},
    {TFleetKind::LowProduct, 11},
    {TFleetKind::Audit, 12},
    {TFleetKind::Loading, 4},
    {TFleetKind::Collection, 5},
    {TFleetKind::TerminalEvent, 25},
    {TFleetKind::Temperature, 10},
}};

// The service kinds and cash storages the documents and movements name.
constexpr int kFleetAuditKind = 1;
constexpr int kFleetLoadingKind = 2;
constexpr int kFleetCollectionKind = 3;
constexpr int kFleetSafe = 1;
constexpr int kFleetStacker = 3;
constexpr int kFleetRouble = 1;

// Draws by our own arithmetic rather than the library's distributions,
// whose algorithms differ between standard libraries: a seed means the
// same fleet wherever the server was built.
class TFleetDraw {
public:
    TFleetDraw(uint32_t seed, qint64 tick)
    {
        std::seed_seq seq{seed, uint32_t(tick), uint32_t(quint64(tick) >> 32), 0x5a17u};
        m_rng.seed(seq);
    }
    // 0 .. n-1; n > 0.
    int below(size_t n) { return int((uint64_t(m_rng()) * uint64_t(n)) >> 32); }
    int between(int lo, int hi) { return lo + below(size_t(hi - lo + 1)); }
    bool chance(double p) { return double(m_rng()) / 4294967296.0 < p; }
    TFleetKind kind()
    {
        int total = 0;
        for (const TFleetWeight& w : kFleetWeights)
            total += w.weight;
        int n = below(size_t(total));
        for (const TFleetWeight& w : kFleetWeights) {
            if (n < w.weight)
                return w.kind;
            n -= w.weight;
        }
        return kFleetWeights.back().kind;
    }
    template <typename T>
    const T* pick(const std::vector<T>& from)
    {
        return from.empty() ? nullptr : &from[size_t(below(from.size()))];
    }

private:
    std::mt19937 m_rng;
};

// A program of a machine's profile timetable whose latest time has come
// since the machine last ran it on schedule.
struct TFleetRun {
    int vmId;
    QString prgName;
    QDateTime at;
};

// A machine without sales for its profile's delay inside the profile's
// window, as of its last sale.
struct TFleetQuiet {
    int vmId;
    TJValue lastSale;
};

// The fleet as a tick finds it: undeleted rows, in id order. A terminal
// goes on line over GSM, so one without a SIM card stays off line; a machine
// reports only through a terminal on line.
struct TFleetView {
    TJValue now;               // the tick's moment
    std::vector<int> online;   // terminals on line
    std::vector<int> offline;  // terminals off line that could come back
    std::vector<int> simCards; // SIM cards with money in terminals on line
    std::vector<int> working;  // reporting machines with an empty state text
    std::vector<int> faulty;   // reporting machines with a state text
    std::vector<int> selling;  // reporting machines without an error of their own
    std::vector<int> reporting; // every reporting machine
    std::vector<int> sensing;  // terminals on line with a temperature sensor or probe
    std::vector<int> balanceDue; // SIM cards on line whose profile's balance period has passed
    std::vector<int> logging;    // terminals on line with a sensor whose logging period has passed
    std::vector<TFleetRun> timetableDue; // programs of the profiles' timetables due on reporting machines
    std::vector<TFleetQuiet> quiet;      // reporting machines whose downtime reached their profile's delay
};

// A card is asked again once its profile's period has passed since its
// last answer; the clock only chooses which cards, the draws stay the seed's.
void fleetReadBalanceDue(TFbDatabase& db, TFbTransaction& tr, TFleetView& view)
{
    for (const TFbRow& r : db.select(tr, "select distinct sc.id from tbTerminal t "
                                         "join tbSimCard sc on sc.id = t.simCard_id and sc.isDeleted = 0 "
                                         "join tbSimProfile p on p.id = sc.simProfile_id "
                                         "where t.isDeleted = 0 and t.isConnected = 1 "
                                         "and coalesce(p.balanceRequestPeriod, 0) > 0 "
                                         "and not exists (select 1 from tbSimCardBalance b where b.simCard_id = sc.id "
                                         "and b.tm > dateadd(-p.balanceRequestPeriod hour to cast(? as timestamp))) "
                                         "order by sc.id",
                                     {view.now}))
        view.balanceDue.push_back(r[0].toInt());
}

void fleetReadSensors(TFbDatabase& db, TFbTransaction& tr, TFleetView& view)
{
    for (const TFbRow& r : db.select(tr, "select t.id from tbTerminal t where t.isDeleted = 0 and t.isConnected = 1 "
                                         "and (t.at1_gpio_no is not null or t.at2_gpio_no is not null "
                                         "or t.at3_gpio_no is not null "
                                         "or exists (select 1 from tbThermode h where h.terminal_id = t.id)) "
                                         "order by t.id"))
        view.sensing.push_back(r[0].toInt());
}

// A sensor logs once its setting's period has passed since its last row:
// the terminal's own three by their number, unless a port sensor of that
// number stands for it, and the sensors on its ports. One statement serves
// the choice of terminals and the logging itself.
QByteArray fleetThermodeDueSql(const char* terminalCondition)
{
    QByteArray own;
    for (int n = 1; n <= 3; ++n) {
        const QByteArray at = "t.at" + QByteArray::number(n) + "_";
        own += "select t.id as id, " + QByteArray::number(n) + " as thermode_no, " + at
               + "temperature as temperature, s.log_period, s.temp_min, s.temp_max from tbTerminal t "
               "join tbThermodeSettings s on s.id = " + at + "thermodeSettings_id "
               "where " + at + "gpio_no is not null and " + at + "temperature is not null "
               "and not exists (select 1 from tbThermode h where h.terminal_id = t.id and h.thermode_no = "
               + QByteArray::number(n) + ") and " + terminalCondition + " union all ";
    }
    return "select x.* from (" + own
           + "select t.id, h.thermode_no, h.temperature, s.log_period, s.temp_min, s.temp_max from tbThermode h "
             "join tbTerminal t on t.id = h.terminal_id join tbThermodeSettings s on s.id = h.thermodeSettings_id "
             "where h.temperature is not null and " + terminalCondition + ") x "
             "where x.log_period > 0 and not exists (select 1 from tbThermodeLog l where l.terminal_id = x.id "
             "and l.thermode_no = x.thermode_no and l.event_dt > dateadd(-x.log_period second to cast(? as timestamp))) "
             "order by 1, 2";
}

void fleetReadThermodeDue(TFbDatabase& db, TFbTransaction& tr, TFleetView& view)
{
    for (const TFbRow& r : db.select(tr, fleetThermodeDueSql("t.isDeleted = 0 and t.isConnected = 1"), {view.now}))
        if (view.logging.empty() || view.logging.back() != r[0].toInt())
            view.logging.push_back(r[0].toInt());
}

// The terminal runs each program of its machine's profile at the times the
// profile gives; a program whose latest time passed since its last run on
// schedule (or that never ran) is due, once, at that time. A profile whose
// text cannot be read runs nothing, as a terminal refuses it.
void fleetReadTimetables(TFbDatabase& db, TFbTransaction& tr, TFleetView& view)
{
    std::vector<std::pair<int, QString>> profiles;
    const QDateTime now = view.now.toDateTime();
    for (const TFbRow& r : db.select(tr, "select v.id, s.timetable from tbVM v "
                                         "join tbTerminal t on t.id = v.terminal_id "
                                         "join tbVMSettings s on s.id = v.vmSettings_id "
                                         "where v.isDeleted = 0 and t.isDeleted = 0 and t.isConnected = 1 "
                                         "and s.timetable is not null order by v.id")) {
        profiles.emplace_back(r[0].toInt(), r[1].toString());
    }
    for (const auto& [vmId, text] : profiles) {
        std::vector<TProfileRun> runs;
        try {
            runs = TProfileTimetable::evaRuns(text);
        } catch (const Error&) {
            continue;
        }
        std::vector<TFleetRun> due;
        for (const TProfileRun& run : runs) {
            const QDateTime at = TProfileTimetable::latestRun(run.minute, now);
            auto same = std::find_if(due.begin(), due.end(), [&](const TFleetRun& d) { return d.prgName == run.prgName; });
            if (same == due.end())
                due.push_back({vmId, run.prgName, at});
            else if (same->at < at)
                same->at = at;
        }
        for (const TFleetRun& d : due) {
            const TJValue last = db.selectValue(tr,
                                                "select max(audit_dt) from tbVMAudit where vm_id = ? and prgName = ? "
                                                "and auditReason_id = 1",
                                                {fleetI(vmId), TJValue(d.prgName)});
            if (last.isNull() || last.toDateTime() < d.at)
                view.timetableDue.push_back(d);
        }
    }
}

// A sales downtime counts only inside the profile's daily window (equal or
// unset ends: the whole day); the delay is kept within what the profile card
// allows. A machine that never sold has no downtime to count.
void fleetReadQuiet(TFbDatabase& db, TFbTransaction& tr, TFleetView& view)
{
    const QDateTime now = view.now.toDateTime();
    for (const TFbRow& r : db.select(tr, "select v.id, v.last_vmSale_dt, s.no_sales_delay, "
                                         "s.no_sales_begin, s.no_sales_end from tbVM v "
                                         "join tbTerminal t on t.id = v.terminal_id "
                                         "join tbVMSettings s on s.id = v.vmSettings_id "
                                         "where v.isDeleted = 0 and t.isDeleted = 0 and t.isConnected = 1 "
                                         "and s.no_sales_warning = 1 and coalesce(v.no_sales_error, 0) = 0 "
                                         "and v.last_vmSale_dt is not null order by v.id")) {
        const qint64 delay = std::clamp<qint64>(r[2].isNull() ? 0 : r[2].toInt64(), 10, 10000);
        int begin = TProfileTimetable::windowMinute(r[3].toString());
        int end = TProfileTimetable::windowMinute(r[4].toString());
        if (begin < 0 || end < 0)
            begin = end = 0;
        if (TProfileTimetable::minutesInWindow(r[1].toDateTime(), now, begin, end, delay) >= delay)
            view.quiet.push_back({r[0].toInt(), r[1]});
    }
}

TFleetView fleetRead(TFbDatabase& db, const QDateTime& at)
{
    TFbTransaction tr = db.startTransaction();
    TFleetView view;
    view.now = at.isValid() ? TJValue::fromDateTime(at)
                            : db.selectValue(tr, "select current_timestamp from rdb$database");
    for (const TFbRow& r : db.select(tr, "select t.id, t.isConnected, sc.id, iif(sc.balance > 0, 1, 0) "
                                         "from tbTerminal t "
                                         "left join tbSimCard sc on sc.id = t.simCard_id and sc.isDeleted = 0 "
                                         "where t.isDeleted = 0 order by t.id")) {
        // A terminal that has never reported is not off line either: nothing
        // of it is there to come back.
        if (r[1].isNull())
            continue;
        if (r[1].toInt()) {
            view.online.push_back(r[0].toInt());
            if (r[3].toInt())
                view.simCards.push_back(r[2].toInt());
        } else if (!r[2].isNull()) {
            view.offline.push_back(r[0].toInt());
        }
    }
    // Two terminals may share a card.
    std::sort(view.simCards.begin(), view.simCards.end());
    view.simCards.erase(std::unique(view.simCards.begin(), view.simCards.end()), view.simCards.end());
    // A machine whose only state is its downtime waits for a sale, not a
    // repair.
    for (const TFbRow& r : db.select(tr, "select v.id, iif(coalesce(v.err_descr, '') = '', 0, "
                                         "iif(coalesce(v.no_sales_error, 0) = 1 and coalesce(v.has_vm_error, 0) = 0 "
                                         "and v.err_descr starting with cast(? as varchar(100)), 2, 1)), coalesce(v.has_vm_error, 0) from tbVM v "
                                         "join tbTerminal t on t.id = v.terminal_id "
                                         "where v.isDeleted = 0 and t.isDeleted = 0 and t.isConnected = 1 "
                                         "order by v.id",
                                     {TJValue(TFleetActivity::noSalesText())})) {
        const int id = r[0].toInt();
        if (r[1].toInt() == 0)
            view.working.push_back(id);
        else if (r[1].toInt() == 1)
            view.faulty.push_back(id);
        view.reporting.push_back(id);
        if (!r[2].toInt())
            view.selling.push_back(id);
    }
    fleetReadSensors(db, tr, view);
    fleetReadBalanceDue(db, tr, view);
    fleetReadThermodeDue(db, tr, view);
    fleetReadTimetables(db, tr, view);
    fleetReadQuiet(db, tr, view);
    tr.commit();
    return view;
}

using TFleetAction = TKernelSimulator::TDeviceAction;

// ---- The terminals' event log

// What a connected terminal reports by itself, the kinds the log shows:
// machine states (with a text, a fault; without, back to work), sales,
// its own power, operators' visits and the rest.
struct TFleetLogKind {
    int eventId;
    const char* text;
};
constexpr std::array<TFleetLogKind, 14> kFleetLogKinds = {{
    {44, "Нет стаканчиков"},
    {44, nullptr},
    {61, nullptr},
    {61, nullptr},
    {63, nullptr},
    {65, nullptr},
    {45, nullptr},
    {32, nullptr},
    {33, nullptr},
    {31, nullptr},
    {72, nullptr},
    {74, nullptr},
    {53, "Купюроприёмник не отвечает"},
    {88, "Удар 1,8 g"},
}};

bool fleetIsSale(int eventId)
{
    return eventId == 61 || eventId == 63 || eventId == 65 || eventId == 45;
}

// One row of the log, numbered after the terminal's last; the machine and
// point are the terminal's first machine's when the event concerns it.
void fleetLogEvent(TFbTransaction& tr, const TJValue& now, int terminalId, int eventId, const QString& text,
                   bool ofMachine, int cell, int amount)
{
    tr.database().execute(
        tr,
        "insert into tbTerminalLog (event_id, event_no, event_dt, event_descr, delivery_dt, log_place, terminal_id, "
        "vm_id, point_id, cell, amount, creditSource_id) "
        "select ?, coalesce((select max(event_no) from tbTerminalLog where terminal_id = t.id), 0) + 1, "
        "cast(? as timestamp), ?, cast(? as timestamp), 'fleet', t.id, v.id, v.point_id, ?, ?, ? "
        "from tbTerminal t left join tbVM v on v.id = (select first 1 m.id from tbVM m where m.terminal_id = t.id "
        "and m.isDeleted = 0 and cast(? as integer) = 1 order by m.id) where t.id = ? and t.isDeleted = 0",
        {fleetI(eventId), now, text.isEmpty() ? TJValue() : TJValue(text), now,
         cell > 0 ? TJValue(QString::number(cell)) : TJValue(), amount > 0 ? TJValue(amount) : TJValue(),
         fleetIsSale(eventId) ? fleetI(eventId == 63 ? 3 : eventId == 65 ? 4 : eventId == 45 ? 5 : 2) : TJValue(),
         fleetI(ofMachine ? 1 : 0), fleetI(terminalId)});
}

void fleetConnectionEvent(TFbTransaction& tr, const TJValue& now, int terminalId, int eventId)
{
    fleetLogEvent(tr, now, terminalId, eventId, QString(), false, 0, 0);
}

TFleetAction fleetTerminalEvent(const TJValue& now, int terminalId, const TFleetLogKind& kind, int cell, int amount)
{
    return [now, terminalId, kind, cell, amount](TFbTransaction& tr) {
        const bool ofTerminal = kind.eventId == 32 || kind.eventId == 33;
        const bool sale = fleetIsSale(kind.eventId);
        fleetLogEvent(tr, now, terminalId, kind.eventId, kind.text ? QString::fromUtf8(kind.text) : QString(), !ofTerminal,
                      sale ? cell : 0, sale ? amount : 0);
    };
}

// The sensors' readings wander a little, within what a machine room sees.
TFleetAction fleetTemperature(const TJValue& now, int terminalId, int tenths)
{
    return [now, terminalId, tenths](TFbTransaction& tr) {
        for (const char* sensor : {"at1", "at2", "at3"}) {
            const QByteArray at(sensor);
            tr.database().execute(tr,
                                  "update tbTerminal set " + at + "_temperature = minvalue(60, maxvalue(-30, "
                                      + at + "_temperature + cast(? as integer) / 10.0)), " + at
                                      + "_temperature_dt = cast(? as timestamp) where id = ? and " + at
                                      + "_gpio_no is not null and " + at + "_temperature is not null",
                                  {fleetI(tenths), now, fleetI(terminalId)});
        }
        tr.database().execute(tr,
                              "update tbThermode set temperature = minvalue(60, maxvalue(-30, temperature + "
                              "cast(? as integer) / 10.0)) where terminal_id = ? and temperature is not null",
                              {fleetI(tenths), fleetI(terminalId)});
    };
}

// The terminal writes what its due sensors read now. Now and then a reading
// lies past its setting's limit, as a fridge left open does; which ones
// the seed and the tick decide, so the draws of the rest stay as they were.
TFleetAction fleetThermodeLog(const TJValue& now, int terminalId, uint32_t seed, qint64 tick)
{
    return [now, terminalId, seed, tick](TFbTransaction& tr) {
        TFbDatabase& db = tr.database();
        const QByteArray condition = "t.isDeleted = 0 and t.isConnected = 1 and t.id = " + QByteArray::number(terminalId);
        for (const TFbRow& r : db.select(tr, fleetThermodeDueSql(condition.constData()), {now})) {
            const int sensor = r[1].toInt();
            TJValue value = r[2];
            const quint64 mix = quint64(seed) * 2654435761u + quint64(tick) * 40503u + quint64(terminalId) * 97u
                                + quint64(sensor);
            if (mix % 29 == 0) {
                if (!r[5].isNull())
                    value = TJValue(r[5].toDouble() + 1.5);
                else if (!r[4].isNull())
                    value = TJValue(r[4].toDouble() - 1.5);
            }
            db.execute(tr,
                       "insert into tbThermodeLog (terminal_id, event_dt, thermode_no, temperature) "
                       "values (?, cast(? as timestamp), ?, ?)",
                       {fleetI(terminalId), now, fleetI(sensor), value});
        }
    };
}

// Every action checks the row it meets: between the draw and the run a
// command or the row's deletion may have come first.
TFleetAction fleetDisconnect(const TJValue& now, int terminalId)
{
    return [now, terminalId](TFbTransaction& tr) {
        if (tr.database().execute(tr,
                                  "update tbTerminal set isConnected = 0, disconnection_tm = cast(? as timestamp) "
                                  "where id = ? and isConnected = 1 and isDeleted = 0",
                                  {now, fleetI(terminalId)})
            > 0) {
            fleetConnectionEvent(tr, now, terminalId, 102);
            openTerminalVmErrors(tr, terminalId, QStringLiteral("0*2"), now);
        }
    };
}

TFleetAction fleetReconnect(const TJValue& now, int terminalId)
{
    return [now, terminalId](TFbTransaction& tr) {
        // A terminal that was never on line says it connected, one that was
        // says its connection came back.
        const bool first = tr.database()
                               .selectValue(tr, "select connection_tm from tbTerminal where id = ?", {fleetI(terminalId)})
                               .isNull();
        if (tr.database().execute(tr,
                                  "update tbTerminal set isConnected = 1, connection_tm = cast(? as timestamp) "
                                  "where id = ? and isConnected = 0 and isDeleted = 0",
                                  {now, fleetI(terminalId)})
            > 0) {
            fleetConnectionEvent(tr, now, terminalId, first ? 101 : 103);
            closeTerminalVmErrors(tr, terminalId, QStringLiteral("0*2"), now);
        }
    };
}

TFleetAction fleetRaise(const TJValue& now, int vmId, const QString& text, bool ownError)
{
    return [now, vmId, text, ownError](TFbTransaction& tr) {
        // The machine's own errors are downtime; a low product is not.
        if (tr.database().execute(tr,
                                  "update tbVM set err_descr = ?, has_vm_error = ?, state_tm = cast(? as timestamp) "
                                  "where id = ? and coalesce(err_descr, '') = '' and isDeleted = 0",
                                  {TJValue(text), fleetI(ownError ? 1 : 0), now, fleetI(vmId)})
                > 0
            && ownError)
            openVmError(tr, vmId, VmErrorCodeOf(text), now);
    };
}

TFleetAction fleetRepair(const TJValue& now, int vmId)
{
    return [now, vmId](TFbTransaction& tr) {
        if (tr.database().execute(tr,
                                  "update tbVM set err_descr = null, has_vm_error = 0, state_tm = cast(? as timestamp) "
                                  "where id = ? and coalesce(err_descr, '') <> '' and isDeleted = 0",
                                  {now, fleetI(vmId)})
            > 0)
            closeVmError(tr, vmId, QString(), now);
    };
}

// A sale ends the machine's downtime: its state text goes with it when that
// text was the downtime's own.
const char* const kFleetSaleSql =
    "update tbVM set last_vmSale_dt = cast(? as timestamp), "
    "state_tm = iif(coalesce(no_sales_error, 0) = 1, cast(? as timestamp), state_tm), "
    "err_descr = iif(coalesce(no_sales_error, 0) = 1 and coalesce(has_vm_error, 0) = 0 "
    "and err_descr starting with cast(? as varchar(100)), null, err_descr), "
    "no_sales_error = iif(no_sales_error = 1, 0, no_sales_error) where id = ? and isDeleted = 0";

// A machine whose terminal talks to a cash register makes a receipt of the
// sale: one piece of its first goods, paid in full; the fiscal server prints
// it on its next pass.
constexpr double kFleetReceiptPrice = 50;

void fleetReceipt(TFbTransaction& tr, const TJValue& now, int vmId)
{
    const std::vector<TFbRow> rows =
        tr.database().select(tr,
                             "select first 1 g.nomenclature_id, g.nomenclature, g.price from tbVM v "
                             "join tbTerminal t on t.id = v.terminal_id left join tbSimVmGoods g on g.vm_id = v.id "
                             "where v.id = ? and v.isDeleted = 0 and coalesce(t.cashRegisterType, 0) > 0 order by g.id",
                             {fleetI(vmId)});
    if (rows.empty())
        return;
    const TFbRow& g = rows.front();
    const double price = g[2].isNull() || g[2].toDouble() <= 0 ? kFleetReceiptPrice : g[2].toDouble();
    const QString name = g[1].isNull() || g[1].toString().trimmed().isEmpty() ? QStringLiteral("Продажа")
                                                                               : g[1].toString().trimmed();
    const int receipt = TReceiptFiscaliser::insertMachineReceipt(tr, fleetI(vmId), now, price, 0);
    TReceiptFiscaliser::insertLine(tr, receipt, g[0], name, 1, price, 4, 1);
}

TFleetAction fleetSale(const TJValue& now, int vmId)
{
    return [now, vmId](TFbTransaction& tr) {
        tr.database().execute(tr, kFleetSaleSql, {now, now, TJValue(TFleetActivity::noSalesText()), fleetI(vmId)});
        fleetReceipt(tr, now, vmId);
    };
}

// The downtime raised as of the sale it counted from: a sale since then
// keeps it down. Another state text already shown stays.
TFleetAction fleetNoSales(const TJValue& now, int vmId, const TJValue& lastSale)
{
    return [now, vmId, lastSale](TFbTransaction& tr) {
        tr.database().execute(tr,
                              "update tbVM set no_sales_error = 1, state_tm = cast(? as timestamp), "
                              "err_descr = iif(coalesce(err_descr, '') = '', cast(? as varchar(100)), err_descr) "
                              "where id = ? and isDeleted = 0 and coalesce(no_sales_error, 0) = 0 "
                              "and last_vmSale_dt = ?",
                              {now, TJValue(TFleetActivity::noSalesText()), fleetI(vmId), lastSale});
    };
}

// The terminal runs a program of its profile's timetable: the audit comes as
// any audit does, dated at the timetable's time, and is processed at once.
// A run already made, or a terminal gone off line since, delivers nothing.
TFleetAction fleetTimetableAudit(const TJValue& now, const TFleetRun& run, const QString& filesFolder)
{
    return [now, run, filesFolder](TFbTransaction& tr) {
        TFbDatabase& db = tr.database();
        const TJValue at = TJValue::fromDateTime(run.at);
        if (db.selectValue(tr,
                           "select 1 from tbVM v join tbTerminal t on t.id = v.terminal_id where v.id = ? "
                           "and v.isDeleted = 0 and t.isDeleted = 0 and t.isConnected = 1 and not exists "
                           "(select 1 from tbVMAudit a where a.vm_id = v.id and a.prgName = ? "
                           "and a.auditReason_id = 1 and a.audit_dt >= ?)",
                           {fleetI(run.vmId), TJValue(run.prgName), at})
                .isNull())
            return;
        DeliverVmAudit(tr, run.vmId, run.prgName, 1, filesFolder, run.at, now.toDateTime());
    };
}

// The machine a visit or an audit finds, and the moment of the visit. Two
// visits of a machine never share a moment (the posting rule refuses the
// second): one coming in the same millisecond as the machine's latest is
// dated a millisecond after it.
struct TFleetVisit {
    TJValue at;
    TJValue firm;
};

bool fleetVisit(TFbTransaction& tr, const TJValue& now, int vmId, TFleetVisit& visit)
{
    const auto rows = tr.database().select(
        tr,
        "select maxvalue(cast(? as timestamp), coalesce(dateadd(1 millisecond to (select max(d.docDt) from "
        "tbDocVmService d where d.vm_id = v.id)), cast(? as timestamp))), v.firm_id "
        "from tbVM v where v.id = ? and v.isDeleted = 0",
        {now, now, fleetI(vmId)});
    if (rows.empty())
        return false;
    visit = {rows[0][0], rows[0][1]};
    return true;
}

// What a storage of the machine holds before the visit, as the posting rule
// reads the register.
double fleetStorageRest(TFbTransaction& tr, int vmId, const TFleetVisit& visit, int storage)
{
    return tr.database()
        .selectValue(tr,
                     "select coalesce(sum(coalesce(amount_in, 0) - coalesce(amount_out, 0)), 0) from tbRegVMCash "
                     "where vm_id = ? and vmCashStorage_id = ? and docDt < ?",
                     {fleetI(vmId), fleetI(storage), visit.at})
        .toDouble();
}

// The visit's service document, posted by the server's rule: the rule moves
// the cash registers from the money fields (notes to the stacker, coins and
// change loaded to the coin changer, what was collected out) and keeps the
// machine's last visit and loading. Its number is made from its key, apart
// from the demo's numbers. Returns the key.
struct TFleetMoney {
    int banknotes = 0;
    int coins = 0;
    int changeLoaded = 0;
    double collectedStacker = 0;
    double collectedSafe = 0;
};

TJValue fleetDocument(TFbTransaction& tr, int vmId, const TFleetVisit& visit, int kind, int quantity, int amount,
                      const TFleetMoney& money)
{
    TFbDatabase& db = tr.database();
    const double collected = money.collectedStacker + money.collectedSafe;
    TFbRow key;
    // The visit names the machine's latest posted one as its previous: what
    // was sold between them is the span the sale rates are measured over.
    db.prepare(tr, "insert into tbDocVmService (vm_id, docDt, isActual, vmServiceKind_id, firm_id, hasRecycler, "
                   "old_currency_id, old_currencyRate, new_currency_id, new_currencyRate, posting_priceType_id, "
                   "banknote, coin, posting_changegiver, collected_stacker, collected_safe, collected_amount, "
                   "prev_docVMService_id) "
                   "values (?, ?, 1, ?, ?, 0, ?, 1, ?, 1, 1, cast(? as integer), cast(? as integer), "
                   "cast(? as integer), ?, ?, ?, (select first 1 p.id from tbDocVmService p where p.vm_id = ? "
                   "and p.isActual = 1 and p.isDeleted = 0 and p.docDt < ? order by p.docDt desc, p.id desc)) "
                   "returning id")
        ->execute(tr,
                  {fleetI(vmId), visit.at, fleetI(kind), visit.firm, fleetI(kFleetRouble), fleetI(kFleetRouble),
                   money.banknotes ? fleetI(money.banknotes) : TJValue(), money.coins ? fleetI(money.coins) : TJValue(),
                   money.changeLoaded ? fleetI(money.changeLoaded) : TJValue(),
                   money.collectedStacker > 0 ? TJValue(money.collectedStacker) : TJValue(),
                   money.collectedSafe > 0 ? TJValue(money.collectedSafe) : TJValue(),
                   collected > 0 ? TJValue(collected) : TJValue(), fleetI(vmId), visit.at},
                  &key);
    const TJValue id = key.at(0);
    // The sales come as one line of the audit's totals; the rule sums the
    // header from the lines.
    if (quantity > 0)
        db.execute(tr,
                   "insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, total_quantity, sale_total_amount) "
                   "values (?, 1, 0, cast(? as integer), cast(? as integer))",
                   {id, fleetI(quantity), fleetI(amount)});
    db.execute(tr, "update tbDocVmService set docNo = ? where id = ?",
               {TJValue(QStringLiteral("ТМ-%1").arg(id.toInt(), 6, 10, QLatin1Char('0'))), id});
    db.execute(tr,
               "execute procedure ZX_POST_DOCUMENT((select first 1 id from tbTable "
               "where upper(name) = 'TBDOCVMSERVICE'), ?)",
               {id});
    return id;
}

// The audit's sales as the machine counted them; the notes go to the stacker,
// what is short of a whole 50 in coins to the coin changer.
TFleetAction fleetAudit(const TJValue& now, int vmId, int quantity, int amount)
{
    return [now, vmId, quantity, amount](TFbTransaction& tr) {
        TFleetVisit visit;
        if (!fleetVisit(tr, now, vmId, visit))
            return;
        TFleetMoney money;
        money.banknotes = amount - amount % 50;
        money.coins = amount % 50;
        fleetDocument(tr, vmId, visit, kFleetAuditKind, quantity, amount, money);
        tr.database().execute(tr, kFleetSaleSql,
                              {visit.at, visit.at, TJValue(TFleetActivity::noSalesText()), fleetI(vmId)});
    };
}

// The sales of the park count from the machine's latest loading, which the
// posting rule makes it.
TFleetAction fleetLoading(const TJValue& now, int vmId)
{
    return [now, vmId](TFbTransaction& tr) {
        TFleetVisit visit;
        if (fleetVisit(tr, now, vmId, visit))
            fleetDocument(tr, vmId, visit, kFleetLoadingKind, 0, 0, {});
    };
}

// The notes of the stacker and the safe taken away (an empty storage, or
// one in debt, gives nothing), change left in the coin changer.
TFleetAction fleetCollection(const TJValue& now, int vmId, int change)
{
    return [now, vmId, change](TFbTransaction& tr) {
        TFleetVisit visit;
        if (!fleetVisit(tr, now, vmId, visit))
            return;
        TFleetMoney money;
        money.changeLoaded = change;
        money.collectedStacker = std::max(0.0, fleetStorageRest(tr, vmId, visit, kFleetStacker));
        money.collectedSafe = std::max(0.0, fleetStorageRest(tr, vmId, visit, kFleetSafe));
        fleetDocument(tr, vmId, visit, kFleetCollectionKind, 0, 0, money);
        // A collection that leaves no change starts the machine running out
        // of it; the next one that leaves some ends that.
        if (change <= 0)
            openVmError(tr, vmId, {QStringLiteral("0*5"), {}, {}}, now);
        else
            closeVmError(tr, vmId, QStringLiteral("0*5"), now);
    };
}

TFleetAction fleetSignal(const TJValue& now, int terminalId, int deltaDbm)
{
    // A terminal that never reported its signal starts from a middling one.
    return [now, terminalId, deltaDbm](TFbTransaction& tr) {
        static const QByteArray sql = "update tbTerminal set gsm_signal = minvalue("
                                      + QByteArray::number(TFleetActivity::kStrongestSignal) + ", maxvalue("
                                      + QByteArray::number(TFleetActivity::kWeakestSignal)
                                      + ", coalesce(gsm_signal, -75) + cast(? as integer))) "
                                        "where id = ? and isDeleted = 0";
        tr.database().execute(tr, sql, {fleetI(deltaDbm), fleetI(terminalId)});
        // The reading joins the link's log; now and then the modem gives no
        // level. A terminal gone off line meanwhile logs nothing.
        tr.database().execute(tr,
                              "insert into tbGSMLog (terminal_id, event_dt, signal, echo_interval) "
                              "select id, cast(? as timestamp), iif(cast(? as integer) = 6, null, gsm_signal), "
                              "1 + cast(? as integer) / 4.0 from tbTerminal "
                              "where id = ? and isDeleted = 0 and isConnected = 1",
                              {now, fleetI(deltaDbm), fleetI(deltaDbm < 0 ? -deltaDbm : deltaDbm), fleetI(terminalId)});
    };
}

// The operator's answer to the balance request of the card's profile: the
// card's balance, raised first when its owner paid in; an answer that could
// not be read keeps the card's balance and is logged without one.
TFleetAction fleetBalanceAnswer(const TJValue& now, int simCardId, int topUpRoubles, bool unreadable)
{
    return [now, simCardId, topUpRoubles, unreadable](TFbTransaction& tr) {
        TFbDatabase& db = tr.database();
        if (unreadable) {
            db.execute(tr,
                       "insert into tbSimCardBalance (simCard_id, tm, balance, balance_reply) "
                       "select id, cast(? as timestamp), null, cast(? as varchar(1000)) from tbSimCard "
                       "where id = ? and isDeleted = 0",
                       {now, TJValue(QStringLiteral("Услуга временно недоступна")), fleetI(simCardId)});
            return;
        }
        db.execute(tr,
                   "update tbSimCard set balance = coalesce(balance, 0) + cast(? as integer), "
                   "balance_tm = cast(? as timestamp), "
                   "balance_reply = cast(? as varchar(20)) || (coalesce(balance, 0) + cast(? as integer)) "
                   "|| cast(? as varchar(20)) where id = ? and isDeleted = 0",
                   {fleetI(topUpRoubles), now, TJValue(QStringLiteral("Баланс ")), fleetI(topUpRoubles),
                    TJValue(QStringLiteral(" р.")), fleetI(simCardId)});
        db.execute(tr,
                   "insert into tbSimCardBalance (simCard_id, tm, balance, balance_reply) "
                   "select id, balance_tm, balance, balance_reply from tbSimCard where id = ? and isDeleted = 0",
                   {fleetI(simCardId)});
    };
}

TFleetAction fleetSpend(const TJValue& now, int simCardId, int kopecks)
{
    // The operator charges until the money is gone, never below it; a card
    // in debt or never asked waits for its owner.
    return [now, simCardId, kopecks](TFbTransaction& tr) {
        tr.database().execute(tr,
                              "update tbSimCard set balance = maxvalue(0, balance - cast(? as integer) / 100.00), "
                              "balance_tm = cast(? as timestamp) where id = ? and balance > 0 and isDeleted = 0",
                              {fleetI(kopecks), now, fleetI(simCardId)});
    };
}

// The modem's part: what it sends now and what it hears back about. A
// message is delivered only to a SIM card that sits in a terminal; any
// other number is out of reach.
std::vector<int> fleetSmsIds(TFbDatabase& db, const char* condition)
{
    TFbTransaction tr = db.startTransaction();
    std::vector<int> ids;
    for (const TFbRow& r : db.select(tr, QByteArray("select first ") + QByteArray::number(TFleetActivity::kMaxModemPerTick)
                                             + " id from tbSMS where isIncoming = 0 and coalesce(send_error, '') = '' and "
                                             + condition + " order by id"))
        ids.push_back(int(r[0].toInt64()));
    tr.commit();
    return ids;
}

TFleetAction fleetModemSend(const TJValue& now, int smsId, std::optional<QString> fault)
{
    return [now, smsId, fault](TFbTransaction& tr) {
        if (fault)
            tr.database().execute(tr,
                                  "update tbSMS set send_error = ? where id = ? and sentTime is null and "
                                  "coalesce(send_error, '') = ''",
                                  {TJValue(fault->left(1000)), fleetI(smsId)});
        else
            tr.database().execute(tr,
                                  "update tbSMS set sentTime = cast(? as timestamp) where id = ? and sentTime is null and "
                                  "coalesce(send_error, '') = ''",
                                  {now, fleetI(smsId)});
    };
}

// The terminal checks a configuration SMS and answers by SMS from its own
// number; a valid one moves it to the server and access point it names.
void fleetTerminalReads(TFbTransaction& tr, const TJValue& now, int terminalId, const QString& phone, const QString& text,
                        bool keyed)
{
    TFbDatabase& db = tr.database();
    std::uint32_t key = 0;
    if (keyed) {
        try {
            key = std::uint32_t(
                StrToInt(db.selectValue(tr, "select constValue from tbConst where constType = 1002").toString()));
        } catch (const Error&) {
            // No key the client could have used: the word cannot match.
            key = 0;
        }
    }
    QStringList lines;
    TTerminalConfigSms::TResult result = TTerminalConfigSms::check(text, key, &lines);
    if (result == TTerminalConfigSms::TResult::Ok) {
        bool portOk = false;
        const int port = lines[1].toInt(&portOk);
        if (!portOk || port < 1 || port > 65535 || lines[2].isEmpty() || lines[2].size() > 100 || lines[3].size() > 100)
            result = TTerminalConfigSms::TResult::Malformed;
        else
            db.execute(tr,
                       "update or insert into tbSimTerminal (id, host, port, apn, lastCommand, lastCommandTime) "
                       "values (?, ?, ?, ?, 'configSms', cast(? as timestamp)) matching (id)",
                       {fleetI(terminalId), TJValue(lines[2]), fleetI(port), TJValue(lines[3]), now});
    }
    db.execute(tr, "insert into tbSMS (isIncoming, phone, smsText, parts_count, amount) values (1, ?, ?, 1, 0)",
               {TJValue(phone), TJValue(TTerminalConfigSms::answer(result, lines))});
}

TFleetAction fleetModemDelivery(const TJValue& now, int smsId)
{
    return [now, smsId](TFbTransaction& tr) {
        TFbDatabase& db = tr.database();
        const auto rows = db.select(
            tr,
            "select s.phone, s.smsText, s.toTerminal, s.keyedAuth, (select first 1 t.id from tbTerminal t join "
            "tbSimCard c on c.id = t.simCard_id where c.phone = s.phone and c.isDeleted = 0 and t.isDeleted = 0 "
            "order by t.id) from tbSMS s where s.id = ? and s.sentTime is not null and s.deliverTime is null and "
            "coalesce(s.send_error, '') = ''",
            {fleetI(smsId)});
        if (rows.empty())
            return;
        const TFbRow& sms = rows.front();
        if (sms[4].isNull()) {
            db.execute(tr, "update tbSMS set send_error = ? where id = ?",
                       {TJValue(TFleetActivity::unreachableText()), fleetI(smsId)});
            return;
        }
        db.execute(tr, "update tbSMS set deliverTime = cast(? as timestamp) where id = ?", {now, fleetI(smsId)});
        if (sms[2].toInt() == 1)
            fleetTerminalReads(tr, now, int(sms[4].toInt64()), sms[0].toString(), sms[1].toString(), sms[3].toInt() == 1);
    };
}

} // namespace

qint64 TFleetActivity::ticks() const
{
    std::lock_guard lock(m_mutex);
    return m_tick;
}

int TFleetActivity::queueTick(TFbDatabase& db)
{
    std::lock_guard lock(m_mutex);
    return queueTickLocked(db);
}

int TFleetActivity::step(TFbDatabase& db, int ticks)
{
    int ran = 0;
    for (int n = 0; n < ticks; ++n) {
        std::lock_guard lock(m_mutex);
        queueTickLocked(db);
        ran += m_kernel.runDeviceEvents(db, false);
    }
    return ran;
}

namespace {

// Terminals that registered themselves and wait for a machine, oldest first.
std::vector<int> fleetWaitingTerminals(TFbDatabase& db)
{
    TFbTransaction tr = db.startTransaction();
    std::vector<int> ids;
    for (const TFbRow& r :
         db.select(tr, "select t.id from tbTerminal t where t.isDeleted = 0 and t.name starting with ? and not exists "
                       "(select 1 from tbVM v where v.terminal_id = t.id) order by t.id",
                   {TJValue(TFleetActivity::arrivedTerminalName())}))
        ids.push_back(int(r[0].toInt64()));
    tr.commit();
    return ids;
}

TFleetAction fleetTerminalArrives(const TJValue& now, int number)
{
    return [now, number](TFbTransaction& tr) {
        tr.database().execute(tr,
                              "insert into tbTerminal (name, isConnected, connection_tm, ins_dt) "
                              "values (?, 1, cast(? as timestamp), cast(? as timestamp))",
                              {TJValue(TFleetActivity::arrivedTerminalName() + QStringLiteral(" №%1").arg(number)),
                               now, now});
    };
}

// The new machine stands at the point of the fleet's first machine, of its
// firm and protocol, until the office moves it.
TFleetAction fleetTerminalBound(int terminalId)
{
    return [terminalId](TFbTransaction& tr) {
        tr.database().execute(
            tr,
            "insert into tbVM (name, location, point_id, firm_id, vmProtocol_id, terminal_id) "
            "select first 1 ?, ?, v.point_id, v.firm_id, v.vmProtocol_id, t.id from tbTerminal t cross join tbVM v "
            "where t.id = ? and t.isDeleted = 0 and v.isDeleted = 0 and not exists "
            "(select 1 from tbVM b where b.terminal_id = t.id) order by v.id",
            {TJValue(QStringLiteral("ТА (терминал %1)").arg(terminalId)), TJValue(QStringLiteral("Склад, приёмка")),
             fleetI(terminalId)});
    };
}

std::vector<TFleetAction> fleetArrivalsOfTick(TFbDatabase& db, const TJValue& now, uint32_t seed, qint64 tick)
{
    TFleetDraw draw(seed ^ 0x0a221u, tick ^ 0x3c5a);
    std::vector<TFleetAction> out;
    for (int id : fleetWaitingTerminals(db))
        if (draw.chance(TFleetActivity::kBindingChance))
            out.push_back(fleetTerminalBound(id));
    if (draw.chance(TFleetActivity::kArrivalChance))
        out.push_back(fleetTerminalArrives(now, int(tick) + 1));
    return out;
}

} // namespace

int TFleetActivity::queueTickLocked(TFbDatabase& db)
{
    // The fleet is read before the tick counts, so a database out of reach
    // leaves the tick to be drawn again.
    const TFleetView fleet = fleetRead(db, m_clock ? m_clock(m_tick) : QDateTime());
    const qint64 tick = m_tick++;
    const TJValue& now = fleet.now;
    TFleetDraw draw(m_seed, tick);
    std::vector<TFleetAction> events;

    // What broke earlier is put right first, a chance for each.
    for (int id : fleet.offline)
        if (draw.chance(kFleetReconnectChance))
            events.push_back(fleetReconnect(now, id));
    for (int id : fleet.faulty)
        if (draw.chance(kFleetRepairChance))
            events.push_back(fleetRepair(now, id));
    if (events.size() > size_t(kMaxEventsPerTick - kMaxNewEventsPerTick))
        events.resize(size_t(kMaxEventsPerTick - kMaxNewEventsPerTick));

    const int fresh = draw.between(kMinEventsPerTick, kMaxNewEventsPerTick);
    for (int n = 0; n < fresh; ++n) {
        switch (draw.kind()) {
        case TFleetKind::Sale:
            if (const int* id = draw.pick(fleet.selling))
                events.push_back(fleetSale(now, *id));
            break;
        case TFleetKind::Signal:
            if (const int* id = draw.pick(fleet.online))
                events.push_back(fleetSignal(now, *id, draw.between(-6, 6)));
            break;
        case TFleetKind::Balance:
            if (const int* id = draw.pick(fleet.simCards))
                events.push_back(fleetSpend(now, *id, draw.between(kMinCharge, kMaxCharge)));
            break;
        case TFleetKind::Disconnect:
            if (const int* id = draw.pick(fleet.online))
                events.push_back(fleetDisconnect(now, *id));
            break;
        case TFleetKind::VmError:
            if (const int* id = draw.pick(fleet.working))
                events.push_back(
                    fleetRaise(now, *id, QString::fromUtf8(kFleetVmErrors[size_t(draw.below(kFleetVmErrors.size()))]), true));
            break;
        case TFleetKind::LowProduct:
            if (const int* id = draw.pick(fleet.working))
                events.push_back(fleetRaise(now, *id, lowProductText(), false));
            break;
        case TFleetKind::Audit:
            if (const int* id = draw.pick(fleet.selling)) {
                const int quantity = draw.between(kMinAuditQuantity, kMaxAuditQuantity);
                // Prices in tens of roubles.
                events.push_back(fleetAudit(now, *id, quantity, quantity * 10 * draw.between(3, 12)));
            }
            break;
        case TFleetKind::Loading:
            if (const int* id = draw.pick(fleet.reporting))
                events.push_back(fleetLoading(now, *id));
            break;
        case TFleetKind::Collection:
            if (const int* id = draw.pick(fleet.reporting))
                events.push_back(fleetCollection(now, *id, 500 * draw.between(0, kMaxChangeLoads)));
            break;
        case TFleetKind::TerminalEvent:
            if (const int* id = draw.pick(fleet.online)) {
                const TFleetLogKind& kind = kFleetLogKinds[size_t(draw.below(kFleetLogKinds.size()))];
                events.push_back(fleetTerminalEvent(now, *id, kind, draw.between(1, 24), 5 * draw.between(8, 40)));
            }
            break;
        case TFleetKind::Temperature:
            if (const int* id = draw.pick(fleet.sensing))
                events.push_back(fleetTemperature(now, *id, draw.between(-5, 5)));
            break;
        }
    }

    // The modem hears of what it sent on an earlier tick before it sends
    // what waits now, so a message is delivered a tick after it went out.
    // It draws nothing: the fleet's draws stay as they were without it.
    for (int id : fleetSmsIds(db, "sentTime is not null and deliverTime is null"))
        events.push_back(fleetModemDelivery(now, id));
    const std::optional<QString> modemFault = m_modemFault ? m_modemFault() : std::nullopt;
    for (int id : fleetSmsIds(db, "sentTime is null"))
        events.push_back(fleetModemSend(now, id, modemFault));
    // Drawn after the rest, so the rest stays what the seed made it.
    for (int id : fleet.balanceDue) {
        const bool unreadable = draw.chance(kFleetUnreadableChance);
        const int topUp = draw.chance(kFleetTopUpChance) ? 100 * draw.between(1, 5) : 0;
        events.push_back(fleetBalanceAnswer(now, id, topUp, unreadable));
    }
    for (int id : fleet.logging)
        events.push_back(fleetThermodeLog(now, id, m_seed, tick));
    // The clock chooses these, as it does the balance requests; they draw
    // nothing.
    for (const TFleetRun& run : fleet.timetableDue)
        events.push_back(fleetTimetableAudit(now, run, m_kernel.filesFolder()));
    for (const TFleetQuiet& q : fleet.quiet)
        events.push_back(fleetNoSales(now, q.vmId, q.lastSale));
    // Carimali machines on line take the recipes the desk changed; no draw.
    {
        static const char* const pending =
            "from tbCarimaliRecipe r where r.loaded_to_vm = 0 and exists (select 1 from tbVM v inner join tbTerminal t "
            "on t.id = v.terminal_id where v.id = r.vm_id and t.isConnected = 1)";
        TFbTransaction tr = db.startTransaction();
        if (!db.selectValue(tr, QByteArray("select first 1 1 ") + pending).isNull())
            events.push_back([](TFbTransaction& t) {
                t.database().execute(t, QByteArray("update tbCarimaliRecipe set loaded_to_vm = 1 where id in (select r.id ")
                                            + pending + ")");
            });
    }
    // Terminals on line write their machine's new tuning into the payment
    // module; like the modem it draws nothing.
    for (const auto& [doc, terminal] : PmTuningsWaiting(db))
        events.push_back(PmTuningApply(doc, terminal, now));
    // The fiscal servers on line report, and their registers hand the
    // operators what they hold; no draw either.
    {
        TFbTransaction tr = db.startTransaction();
        if (TCashRegisterDevice::anyServerOnline(tr))
            events.push_back([at = now.toDateTime()](TFbTransaction& t) {
                // The receipts that wait are printed first, so that they
                // leave for the operator in the same report.
                TReceiptFiscaliser::pass(t, at);
                TCashRegisterDevice::reportServers(t, at);
            });
    }

    // Card sales and QR-code orders draw from streams of their own, so the
    // draws above stay what the seed made them.
    for (auto& e : CardSalesOfTick(db, now, m_seed, tick))
        events.push_back(std::move(e));
    for (auto& e : DelayedCardPaymentsOfTick(db, now))
        events.push_back(std::move(e));
    for (auto& e : QrOrdersOfTick(db, now, m_seed, tick))
        events.push_back(std::move(e));
    // WebMoney payments draw from a generator of their own.
    for (TFleetAction& a : TWebMoneyActivity::tick(db, m_seed, tick, now))
        events.push_back(std::move(a));
    if (m_arrivals)
        for (TFleetAction& a : fleetArrivalsOfTick(db, now, m_seed, tick))
            events.push_back(std::move(a));

    // When the clock has entered a new month the provider charges the month
    // before by an act; the month, not a draw, decides it.
    {
        TFbTransaction tr = db.startTransaction();
        const QDate today = now.toDateTime().date();
        if (TProviderAccount::monthsDue(tr, today))
            events.push_back([today, seed = m_seed](TFbTransaction& t) {
                TProviderAccount::closeMonths(t, today, seed);
            });
    }

    if (m_kernel.pendingDeviceEvents() + events.size() > kMaxQueued)
        return 0;
    int queued = 0;
    for (size_t n = 0; n < events.size(); ++n)
        if (m_kernel.queueDeviceEvent(QStringLiteral("fleet:%1:%2").arg(tick).arg(n), std::move(events[n]), 0))
            ++queued;
    return queued;
}

} // namespace zx
