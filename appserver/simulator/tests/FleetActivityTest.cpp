#include "appserver/simulator/fleet/FleetActivity.h"
#include "appserver/Schema.h"
#include "appserver/tests/ServerTestKit.h"
#include "core/text/Error.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <initializer_list>
#include <map>
#include <set>
#include <thread>
#include <utility>

ZX_SUITE_LABELS(ServerFleetActivity, "e2e");
ZX_SUITE_LABELS(ServerFleetProfiles, "e2e");
ZX_SUITE_LABELS(ServerFleetSeed, "e2e");
ZX_SUITE_LABELS(ServerFleetMoney, "e2e");
ZX_SUITE_LABELS(ServerFleetTerminals, "e2e");
ZX_SUITE_LABELS(ServerFleetArrivals, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

std::unique_ptr<InProcessServer> FleetServer(uint32_t seed, const std::function<void(TServerConfig&)>& more = {})
{
    return std::make_unique<InProcessServer>([seed, more](TServerConfig& c) {
        c.fleetActivity = true;
        c.fleetSeed = seed;
        if (more)
            more(c);
    });
}

// A tick every five seconds from start, however long the steps take.
void FleetClock(TServerConfig& c, const QDateTime& start)
{
    c.fleetClock = [start](qint64 tick) { return start.addSecs(5 * tick); };
}

// The rows of a few statements over the server's database: a line per row,
// named by its table, nulls spelled out.
QStringList FleetLines(TZxServer& server, std::initializer_list<std::pair<const char*, const char*>> statements)
{
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(server.databaseTarget());
    TFbTransaction tr = db->startTransaction();
    QStringList rows;
    for (const auto& [table, sql] : statements) {
        for (const TFbRow& r : db->select(tr, sql)) {
            QStringList cells;
            for (const TJValue& v : r)
                cells << (v.isNull() ? QStringLiteral("null") : v.toString());
            rows << QLatin1String(table) + QLatin1Char(' ') + cells.join(QLatin1Char('|'));
        }
    }
    return rows;
}

// What the monitor shows of the fleet, timestamps left out: a line per row.
QStringList FleetRows(TZxServer& server)
{
    return FleetLines(server, {
        {"vm", "select id, err_descr, has_vm_error from tbVM order by id"},
        {"terminal", "select id, isConnected, gsm_signal from tbTerminal order by id"},
        {"sim", "select id, balance from tbSimCard order by id"},
        {"park", "select id, loading_docVmService_id, last_docVMService_id from tbVM order by id"},
    });
}

// The service documents and cash movements, timestamps left out: a line per
// row, in the order they were written.
QStringList FleetPapers(TZxServer& server)
{
    return FleetLines(server, {
        {"doc", "select id, vm_id, docNo, vmServiceKind_id, isActual, total_quantity, sale_total_amount "
                "from tbDocVmService order by id"},
        {"cash", "select id, vm_id, vmCashStorage_id, firm_id, point_id, subdivision_id, currency_id, amount_in, "
                 "amount_out from tbRegVMCash order by id"},
    });
}

// One value of a statement over the server's database, as text.
QString FleetValue(TZxServer& server, const char* sql)
{
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(server.databaseTarget());
    TFbTransaction tr = db->startTransaction();
    const TJValue v = db->selectValue(tr, sql);
    return v.isNull() ? QStringLiteral("null") : v.toString();
}

// The machines whose last sale moved since the previous call.
class SaleWatch {
public:
    explicit SaleWatch(TZxServer& server) : m_db(TFbDatabase::attach(server.databaseTarget())) { take(); }
    std::set<int> take()
    {
        TFbTransaction tr = m_db->startTransaction();
        std::set<int> moved;
        for (const TFbRow& r : m_db->select(tr, "select id, last_vmSale_dt from tbVM order by id")) {
            const QString stamp = r[1].isNull() ? QString() : r[1].toString();
            auto [it, added] = m_stamps.try_emplace(r[0].toInt(), stamp);
            if (!added && it->second != stamp)
                moved.insert(it->first);
            it->second = stamp;
        }
        return moved;
    }

private:
    std::unique_ptr<TFbDatabase> m_db;
    std::map<int, QString> m_stamps;
};

// Tick by tick: the rows after each tick and the machines that sold in it.
QStringList FleetHistory(TZxServer& server, int ticks)
{
    SaleWatch sales(server);
    QStringList history;
    for (int n = 0; n < ticks; ++n) {
        server.stepFleetActivity(1);
        QStringList sold;
        for (int id : sales.take())
            sold << QString::number(id);
        history << QStringLiteral("tick %1 sales %2").arg(n).arg(sold.join(QLatin1Char(',')));
        history << FleetRows(server);
    }
    return history;
}

qint64 FleetVersion(TZxServer& server, const char* table)
{
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(server.databaseTarget());
    TFbTransaction tr = db->startTransaction();
    return DataVersion(*db, tr, QLatin1String(table));
}

} // namespace

// ---- The seed alone decides --------------------------------------------------------

// The first server's steps are over before the second's begin: what the
// clock makes due (a timetable's hour passing, a sensor's period) must come
// from the ticks' moments, not from when each step ran. The clock crosses
// the hour at which the coffee profile's timetable runs.
TEST(ServerFleetSeed, TheSameSeedMakesTheSameChangesTickByTickAndAnotherSeedOthers)
{
    constexpr int kTicks = 25;
    const QDateTime start(QDate::currentDate(), QTime(13, 59, 0));
    const auto clocked = [start](TServerConfig& c) { FleetClock(c, start); };
    const auto first = FleetServer(7, clocked);
    const auto second = FleetServer(7, clocked);
    const auto other = FleetServer(8, clocked);
    const QStringList before = FleetRows(first->server());
    const QStringList papersBefore = FleetPapers(first->server());
    const QStringList history = FleetHistory(first->server(), kTicks);
    EXPECT_EQ(FleetHistory(second->server(), kTicks), history);
    EXPECT_NE(FleetHistory(other->server(), kTicks), history);
    // The fleet did move.
    EXPECT_NE(history.mid(history.size() - before.size()), before);
    // The same documents with the same numbers and sales, the same money.
    const QStringList papers = FleetPapers(first->server());
    EXPECT_GT(papers.size(), papersBefore.size());
    EXPECT_EQ(FleetPapers(second->server()), papers);
    EXPECT_NE(FleetPapers(other->server()), papers);
}

// The ticks of a step over the wire are the ticks of a step in the process:
// the same seed after as many ticks leaves the same rows.
TEST(ServerFleetSeed, TheControlTextStepsTheSameTicksOverTheWire)
{
    const QDateTime start = QDateTime::currentDateTime();
    const auto clocked = [start](TServerConfig& c) { FleetClock(c, start); };
    const auto wired = FleetServer(11, clocked);
    const auto inProcess = FleetServer(11, clocked);
    const std::unique_ptr<TJClient> client = wired->client();
    const int ran = ControlServer(*client, {QStringLiteral("fleet,ticks=4")}).value(0).toInt()
                    + ControlServer(*client, {QStringLiteral("fleet")}).value(0).toInt();
    EXPECT_GT(ran, 0);
    EXPECT_EQ(wired->server().fleetActivity()->ticks(), 5);
    EXPECT_EQ(inProcess->server().stepFleetActivity(5), ran);
    EXPECT_EQ(FleetRows(wired->server()), FleetRows(inProcess->server()));
    EXPECT_EQ(FleetPapers(wired->server()), FleetPapers(inProcess->server()));

    // A text it cannot read steps nothing.
    for (const char* bad : {"fleet,ticks=0", "fleet,ticks=1001", "fleet,ticks=x", "fleet,now", "fleet,ticks=-3"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ControlServer(*client, {QLatin1String(bad)}), Error);
    }
    EXPECT_EQ(wired->server().fleetActivity()->ticks(), 5);
}

// What the activity writes happens at its ticks' moments: with a clock a
// day ahead, nothing it wrote carries the time its steps really ran, or the
// next server's steps would count from another moment.
TEST(ServerFleetSeed, WhatTheActivityWritesCarriesItsTicksMoments)
{
    constexpr int kTicks = 40;
    const QDateTime start = QDateTime::currentDateTime().addDays(1);
    const QDateTime end = start.addSecs(5 * (kTicks - 1));
    const auto server = FleetServer(5, [start](TServerConfig& c) { FleetClock(c, start); });
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const int lastAudit = FleetValue(server->server(), "select max(id) from tbVMAudit").toInt();
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(server->server().databaseTarget());
    // A tuning for machine 31, whose terminal is on line, for the terminal to take.
    db->executeCommitted("insert into tbDocPmTuning (id, isActual, docNo, docDt, vm_id, firm_id) "
                         "values (9001, 1, 'НПМ-009001', current_timestamp, 31, 1)");
    db->executeCommitted("update tbVM set docPmTuning_id = 9001 where id = 31");
    ASSERT_GT(server->server().stepFleetActivity(kTicks), 0);

    TFbTransaction tr = db->startTransaction();
    // The demo's own audits arrive minutes after it is built.
    const QByteArray delivered = "select delivery_dt from tbVMAudit where id > " + QByteArray::number(lastAudit);
    struct Stamps {
        const char* what;
        const char* sql;
    };
    for (const Stamps& stamps : std::initializer_list<Stamps>{
             {"terminal log", "select event_dt from tbTerminalLog where log_place = 'fleet' "
                              "union all select delivery_dt from tbTerminalLog where log_place = 'fleet'"},
             {"machine state", "select state_tm from tbVM"},
             {"last sale", "select last_vmSale_dt from tbVM"},
             {"connections", "select connection_tm from tbTerminal union all select disconnection_tm from tbTerminal"},
             {"link log", "select event_dt from tbGSMLog"},
             {"balances", "select balance_tm from tbSimCard union all select tm from tbSimCardBalance"},
             {"sensor logs", "select event_dt from tbThermodeLog"},
             {"audits delivered", delivered.constData()},
             {"tunings taken", "select uploading_dt from tbDocPmTuning union all select event_dt from tbTerminalLog "
                               "where event_id = 5 and log_place = 'kernel' union all select delivery_dt from "
                               "tbTerminalLog where event_id = 5 and log_place = 'kernel'"},
             // The visits the activity made, not the documents of the
             // audits its timetables brought.
             {"visits", "select docDt, docNo from tbDocVmService"},
         }) {
        SCOPED_TRACE(stamps.what);
        int written = 0;
        for (const TFbRow& r : db->select(tr, stamps.sql)) {
            if (r[0].isNull() || r[0].toDateTime() < before)
                continue;
            if (r.size() > 1 && !r[1].toString().startsWith(QStringLiteral("ТМ-")))
                continue;
            ++written;
            const QDateTime at = r[0].toDateTime();
            // Two visits of a machine in one tick are a millisecond apart.
            EXPECT_TRUE(at >= start && at <= end.addSecs(1)) << at.toString(Qt::ISODateWithMs).toStdString();
        }
        EXPECT_GT(written, 0);
    }
    // A timetable's audit is taken at the timetable's time, and its file
    // says that time, not when the step ran.
    int files = 0;
    for (const TFbRow& r : db->select(tr,
                                      "select audit_dt, audit_file from tbVMAudit where id > ? and auditReason_id = 1 "
                                      "and audit_file starting with 'DXS*'",
                                      {TJValue(lastAudit)})) {
        ++files;
        const QString taken = r[0].toDateTime().toString(QStringLiteral("yyyyMMdd*HHmmss"));
        EXPECT_TRUE(r[1].toString().contains(QStringLiteral("\nID5*") + taken + QStringLiteral("\r")))
            << taken.toStdString();
    }
    EXPECT_GT(files, 0);
}

// ---- What the monitor sees ---------------------------------------------------------

TEST(ServerFleetActivity, SteppingMovesTheDataVersionsTheMonitorPolls)
{
    const auto server = FleetServer(3);
    std::map<const char*, qint64> before;
    for (const char* table : {"tbVM", "tbTerminal", "tbSimCard"})
        before[table] = FleetVersion(server->server(), table);
    EXPECT_GT(server->server().stepFleetActivity(20), 0);
    for (const char* table : {"tbVM", "tbTerminal", "tbSimCard"}) {
        SCOPED_TRACE(table);
        EXPECT_NE(FleetVersion(server->server(), table), before[table]);
    }
}

// Over enough ticks every kind of event happens, what breaks is put right,
// and what drifts stays in its range.
TEST(ServerFleetActivity, WhatBreaksIsPutRightAndWhatDriftsStaysInRange)
{
    constexpr int kTicks = 80;
    const auto server = FleetServer(5);
    TZxServer& s = server->server();
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(s.databaseTarget());
    auto rows = [&db](const char* sql) {
        TFbTransaction tr = db->startTransaction();
        return db->select(tr, sql);
    };

    std::map<int, QString> vmText;     // the state text as last seen
    std::map<int, bool> online;
    std::map<int, double> balance;
    std::map<int, int> raisedAt;       // a machine's text set by the activity, at which tick
    int vmErrors = 0, lowProducts = 0, repairs = 0, disconnects = 0, reconnects = 0, spends = 0, signalMoves = 0;
    std::map<int, int> signal;
    std::map<int, int> vmTerminal;
    std::set<int> repairedAfterRaise;
    auto look = [&](int tick) {
        // Stamps count as fresh within a minute of the server's clock.
        for (const TFbRow& r : rows("select id, coalesce(err_descr, ''), has_vm_error, "
                                    "iif(state_tm > dateadd(-1 minute to current_timestamp), 1, 0), "
                                    "coalesce(terminal_id, 0) from tbVM")) {
            const int id = r[0].toInt();
            vmTerminal[id] = r[4].toInt();
            const QString text = r[1].toString();
            if (tick >= 0 && text != vmText[id]) {
                EXPECT_EQ(r[3].toInt(), 1) << "state_tm of machine " << id;
                if (text.isEmpty()) {
                    ++repairs;
                    if (raisedAt.erase(id))
                        repairedAfterRaise.insert(id);
                } else if (text == TFleetActivity::lowProductText()) {
                    ++lowProducts;
                    EXPECT_EQ(r[2].toInt(), 0) << "machine " << id;
                    raisedAt[id] = tick;
                } else {
                    ++vmErrors;
                    EXPECT_EQ(r[2].toInt(), 1) << "machine " << id;
                    raisedAt[id] = tick;
                }
            }
            vmText[id] = text;
        }
        for (const TFbRow& r : rows("select id, isConnected, gsm_signal, "
                                    "iif(connection_tm > dateadd(-1 minute to current_timestamp), 1, 0), "
                                    "iif(disconnection_tm > dateadd(-1 minute to current_timestamp), 1, 0) "
                                    "from tbTerminal")) {
            const int id = r[0].toInt();
            const bool on = r[1].toInt() != 0;
            if (tick >= 0 && on != online[id]) {
                ++(on ? reconnects : disconnects);
                EXPECT_EQ((on ? r[3] : r[4]).toInt(), 1) << "terminal " << id;
            }
            online[id] = on;
            if (!r[2].isNull()) {
                const int dbm = r[2].toInt();
                EXPECT_GE(dbm, TFleetActivity::kWeakestSignal);
                EXPECT_LE(dbm, TFleetActivity::kStrongestSignal);
                if (tick >= 0 && signal.count(id) && signal[id] != dbm)
                    ++signalMoves;
                signal[id] = dbm;
            }
        }
        // Cards whose profile's balance request was just answered.
        std::set<int> answered;
        for (const TFbRow& r : rows("select simCard_id from tbSimCardBalance where balance is not null and "
                                    "tm > dateadd(-1 minute to current_timestamp)"))
            answered.insert(r[0].toInt());
        for (const TFbRow& r : rows("select id, balance, iif(balance_tm > dateadd(-1 minute to current_timestamp), 1, 0) "
                                    "from tbSimCard where balance is not null")) {
            const int id = r[0].toInt();
            const double now = r[1].toDouble();
            if (tick >= 0 && balance.count(id) && now > balance[id] && answered.count(id)) {
                // The owner paid in: the answer of the card's profile period says so.
                balance[id] = now;
                continue;
            }
            if (tick >= 0 && balance.count(id) && now != balance[id]) {
                ++spends;
                // Down by small amounts, a few charges a tick at most, never
                // below nothing.
                EXPECT_LT(now, balance[id]) << "SIM card " << id;
                if (now > 0) {
                    EXPECT_GE(balance[id] - now, TFleetActivity::kMinCharge / 100.0 - 1e-6) << "SIM card " << id;
                }
                EXPECT_LE(balance[id] - now,
                          TFleetActivity::kMaxNewEventsPerTick * TFleetActivity::kMaxCharge / 100.0 + 1e-6)
                    << "SIM card " << id;
                EXPECT_GE(now, 0.0) << "SIM card " << id;
                EXPECT_EQ(r[2].toInt(), 1) << "SIM card " << id;
            }
            balance[id] = now;
        }
    };
    look(-1);
    for (int tick = 0; tick < kTicks; ++tick) {
        s.stepFleetActivity(1);
        look(tick);
    }
    EXPECT_GT(vmErrors, 0);
    EXPECT_GT(lowProducts, 0);
    EXPECT_GT(disconnects, 0);
    EXPECT_GT(reconnects, 0);
    EXPECT_GT(spends, 0);
    EXPECT_GT(signalMoves, 0);
    EXPECT_GT(repairs, 0);
    EXPECT_FALSE(repairedAfterRaise.empty());
    // A machine that broke in the first half is seen to by the end, unless
    // its terminal went off line, when nothing reaches it.
    for (const auto& [id, tick] : raisedAt) {
        if (online[vmTerminal[id]]) {
            EXPECT_GE(tick, kTicks / 2) << "machine " << id << " broke at tick " << tick << " and stays broken";
        }
    }
}

// The activity acts on the fleet in use only: written-off machines and
// terminals, and machines or terminals that cannot report, keep their rows.
TEST(ServerFleetActivity, RowsThatCannotReportKeepTheirState)
{
    const auto server = FleetServer(5);
    TZxServer& s = server->server();
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(s.databaseTarget());
    db->executeCommitted("update tbVM set isDeleted = 1 where id = 31");
    db->executeCommitted("update tbTerminal set isDeleted = 1 where id = 304");
    auto stateOf = [&s] {
        QStringList kept;
        for (const QString& row : FleetRows(s))
            // 34 has no terminal, 307 no SIM card.
            if (row.startsWith(QLatin1String("vm 31|")) || row.startsWith(QLatin1String("vm 34|"))
                || row.startsWith(QLatin1String("park 31|")) || row.startsWith(QLatin1String("park 34|"))
                || row.startsWith(QLatin1String("terminal 304|")) || row.startsWith(QLatin1String("terminal 307|")))
                kept << row;
        kept << FleetValue(s, "select count(*) || ' documents' from tbDocVmService where vm_id in (31, 34)");
        kept << FleetValue(s, "select count(*) || ' movements' from tbRegVMCash where vm_id in (31, 34)");
        return kept;
    };
    const QStringList before = stateOf();
    ASSERT_EQ(before.size(), 8);
    SaleWatch sales(s);
    for (int n = 0; n < 60; ++n) {
        s.stepFleetActivity(1);
        EXPECT_EQ(sales.take().count(31), 0u);
    }
    EXPECT_EQ(stateOf(), before);
}

// ---- The park's sales and money ---------------------------------------------------

// Audits come as documents of today with their sales, numbered from their
// keys and posted by the server's rule; the machine's last sale and last
// document move to them, and the notes of the sales go to the stacker, the
// coins to the coin changer. (The audits of the profiles' timetables come as
// documents numbered as the server numbers documents made from audits.)
TEST(ServerFleetMoney, AuditsBringTodaysSalesAndTheirCash)
{
    const auto server = FleetServer(4);
    TZxServer& s = server->server();
    const int lastDoc = FleetValue(s, "select max(id) from tbDocVmService").toInt();
    const int lastCash = FleetValue(s, "select max(id) from tbRegVMCash").toInt();
    // Today as the ticks count it: the day they began, or the next should midnight pass meanwhile.
    const QString firstDay = FleetValue(s, "select cast(current_date as varchar(10)) from rdb$database");
    s.stepFleetActivity(60);

    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(s.databaseTarget());
    TFbTransaction tr = db->startTransaction();
    const auto audits = db->select(
        tr,
        "select d.id, d.vm_id, d.docNo, d.isActual, iif(d.docDate between ? and current_date, 1, 0), d.total_quantity, "
        "d.sale_total_amount, iif(v.last_vmSale_dt >= d.docDt, 1, 0), "
        "(select count(*) from tbRegVMCash r where r.vm_id = d.vm_id and r.docDt = d.docDt and r.vmCashStorage_id = 3 "
        "and r.amount_in = d.sale_total_amount - mod(d.sale_total_amount, 50)) "
        "from tbDocVmService d join tbVM v on v.id = d.vm_id where d.id > ? and d.vmServiceKind_id = 1 "
        "and d.docNo starting with ? order by d.id",
        {TJValue(firstDay), TJValue(lastDoc), TJValue(QStringLiteral("ТМ-"))});
    ASSERT_GE(audits.size(), 3u);
    qint64 notes = 0;
    qint64 coins = 0;
    std::set<QString> numbers;
    for (const TFbRow& r : audits) {
        SCOPED_TRACE(r[0].toInt());
        EXPECT_EQ(r[2].toString(), QStringLiteral("ТМ-%1").arg(r[0].toInt(), 6, 10, QLatin1Char('0')));
        numbers.insert(r[2].toString());
        EXPECT_EQ(r[3].toInt(), 1) << "posted";
        EXPECT_EQ(r[4].toInt(), 1) << "of today";
        EXPECT_GE(r[5].toDouble(), TFleetActivity::kMinAuditQuantity);
        EXPECT_LE(r[5].toDouble(), TFleetActivity::kMaxAuditQuantity);
        const qint64 amount = qint64(r[6].toDouble());
        EXPECT_GT(amount, 0);
        EXPECT_EQ(double(amount), r[6].toDouble()) << "whole roubles";
        EXPECT_EQ(r[7].toInt(), 1) << "the machine's last sale";
        // A sale too small for a note leaves the stacker alone.
        EXPECT_EQ(r[8].toInt() > 0, amount >= 50) << "the notes in the stacker";
        notes += amount - amount % 50;
        coins += amount % 50;
    }
    EXPECT_EQ(numbers.size(), audits.size());
    // Only audits put money into the stacker; the coin changer also takes
    // the change of collections.
    const auto income = db->select(tr,
                                   "select vmCashStorage_id, sum(amount_in) from tbRegVMCash where id > ? "
                                   "and amount_in is not null group by vmCashStorage_id",
                                   {TJValue(lastCash)});
    std::map<int, qint64> in;
    for (const TFbRow& r : income)
        in[r[0].toInt()] = qint64(r[1].toDouble());
    EXPECT_EQ(in[3], notes);
    EXPECT_GE(in[2], coins);
    EXPECT_EQ(in.count(1) + in.count(4), 0u) << "nothing put into the safe or the recycler";
    // A machine's last document is its newest posted one, whichever kind:
    // newest by its time, as a document made from an audit of a timetable
    // is dated when the audit was taken, before the visits made since.
    EXPECT_EQ(db->selectValue(tr, "select count(*) from tbVM v where v.last_docVMService_id is distinct from "
                                  "(select first 1 d.id from tbDocVmService d where d.vm_id = v.id "
                                  "and d.isActual = 1 order by d.docDt desc, d.id desc) "
                                  "and exists (select 1 from tbDocVmService d where d.vm_id = v.id and d.id > ? "
                                  "and d.isActual = 1)",
                              {TJValue(lastDoc)})
                  .toInt(),
              0);
}

// A loading moves the machine's loading document to itself, the park's start
// of the sales since the loading.
TEST(ServerFleetMoney, ALoadingBecomesTheMachinesLoadingDocument)
{
    const auto server = FleetServer(6);
    TZxServer& s = server->server();
    const int lastDoc = FleetValue(s, "select max(id) from tbDocVmService").toInt();
    const QString firstDay = FleetValue(s, "select cast(current_date as varchar(10)) from rdb$database");
    s.stepFleetActivity(60);
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(s.databaseTarget());
    TFbTransaction tr = db->startTransaction();
    // Per machine loaded in the meantime: its loading document, that
    // document's machine, kind, posting and day (today, or the next should
    // midnight pass meanwhile), and the newest loading of the machine.
    const auto rows = db->select(
        tr,
        "select v.id, v.loading_docVmService_id, d.vm_id, d.vmServiceKind_id, d.isActual, "
        "iif(d.docDate between ? and current_date, 1, 0), "
        "(select max(x.id) from tbDocVmService x where x.vm_id = v.id and x.vmServiceKind_id = 2) "
        "from tbVM v left join tbDocVmService d on d.id = v.loading_docVmService_id "
        "where exists (select 1 from tbDocVmService x where x.vm_id = v.id and x.vmServiceKind_id = 2 and x.id > ?) "
        "order by v.id",
        {TJValue(firstDay), TJValue(lastDoc)});
    ASSERT_FALSE(rows.empty());
    for (const TFbRow& r : rows) {
        SCOPED_TRACE(r[0].toInt());
        QStringList cells;
        for (const TJValue& v : r)
            cells << (v.isNull() ? QStringLiteral("null") : v.toString());
        const QString vm = cells[0];
        const QString newest = cells[6];
        EXPECT_EQ(cells.join(QLatin1Char(' ')), QStringList({vm, newest, vm, "2", "1", "1", newest}).join(QLatin1Char(' ')));
    }
}

// Collections take out what the stacker and the safe hold, never more, and
// leave change; every movement fills one side and is booked to the machine's
// firm, point and subdivision in roubles.
TEST(ServerFleetMoney, CollectionsEmptyTheStackerAndSafeAndNoStorageGoesBelowNothing)
{
    const auto server = FleetServer(12);
    TZxServer& s = server->server();
    const int lastDoc = FleetValue(s, "select max(id) from tbDocVmService").toInt();
    const int lastCash = FleetValue(s, "select max(id) from tbRegVMCash").toInt();
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(s.databaseTarget());
    auto count = [&](const char* sql, const std::vector<TJValue>& params = {}) {
        TFbTransaction tr = db->startTransaction();
        return db->selectValue(tr, sql, params).toInt();
    };
    int emptied = 0;
    for (int tick = 0; tick < 60; ++tick) {
        s.stepFleetActivity(1);
        SCOPED_TRACE(tick);
        EXPECT_EQ(count("select count(*) from (select vm_id from tbRegVMCash group by vm_id, vmCashStorage_id "
                        "having sum(coalesce(amount_in, 0) - coalesce(amount_out, 0)) < 0)"),
                  0);
        // A machine whose latest money document is a collection holds no
        // notes in its stacker or safe.
        EXPECT_EQ(count("select count(*) from tbVM v where (select first 1 d.vmServiceKind_id from tbDocVmService d "
                        "where d.vm_id = v.id and d.id > ? and d.vmServiceKind_id in (1, 3) order by d.id desc) = 3 "
                        "and exists (select 1 from tbRegVMCash r where r.vm_id = v.id and r.vmCashStorage_id in (1, 3) "
                        "group by r.vmCashStorage_id having sum(coalesce(r.amount_in, 0) - coalesce(r.amount_out, 0)) "
                        "<> 0)",
                        {TJValue(lastDoc)}),
                  0);
        emptied = count("select count(*) from tbRegVMCash where id > ? and amount_out > 0", {TJValue(lastCash)});
    }
    EXPECT_GT(count("select count(*) from tbDocVmService where id > ? and vmServiceKind_id = 3", {TJValue(lastDoc)}),
              0);
    EXPECT_GT(emptied, 0) << "no collection found money";
    EXPECT_GT(count("select count(*) from tbRegVMCash where id > ? and vmCashStorage_id = 2 and amount_in > 0 and "
                    "mod(amount_in, 500) = 0 and exists (select 1 from tbDocVmService d where d.vm_id = "
                    "tbRegVMCash.vm_id and d.docDt = tbRegVMCash.docDt and d.vmServiceKind_id = 3)",
                    {TJValue(lastCash)}),
              0)
        << "no change left";
    EXPECT_EQ(count("select count(*) from tbRegVMCash where (amount_in is null) = (amount_out is null)"), 0);
    // The point is where the machine stood on the day, by its placing.
    EXPECT_EQ(count("select count(*) from tbRegVMCash r join tbVM v on v.id = r.vm_id "
                    "join tbDocVmService d on d.id = r.docId left join tbDocVMPlacing pl on pl.id = d.docVmPlacing_id "
                    "left join tbPoint p on p.id = coalesce(pl.point_id, v.point_id) "
                    "where r.id > ? and (r.firm_id is distinct from v.firm_id or r.point_id is distinct from "
                    "coalesce(pl.point_id, v.point_id) or r.subdivision_id is distinct from p.subdivision_id or "
                    "r.currency_id <> 1)",
                    {TJValue(lastCash)}),
              0);
    // Every movement is a document's, made by the posting rule, which found
    // nothing wrong.
    EXPECT_EQ(count("select count(*) from tbRegVMCash r where r.id > ? and not exists (select 1 from tbDocVmService d "
                    "where d.id = r.docId and d.docDt = r.docDt and d.isActual = 1 and d.actError is null "
                    "and r.table_id = (select id from tbTable where name = 'tbDocVmService'))",
                    {TJValue(lastCash)}),
              0);
    EXPECT_EQ(count("select count(*) from tbDocVmService where id > ? and actError is not null", {TJValue(lastDoc)}), 0);
}

// ---- Bounds and switches -----------------------------------------------------------

TEST(ServerFleetActivity, ATickFindingTheQueueFullIsSkipped)
{
    const auto server = FleetServer(9);
    TZxServer& s = server->server();
    for (size_t n = 0; n < TFleetActivity::kMaxQueued; ++n)
        ASSERT_TRUE(s.kernel().queueDeviceEvent(QString(), [](TFbTransaction&) {}, 3600 * 1000));
    const qint64 vms = FleetVersion(s, "tbVM");
    const qint64 terminals = FleetVersion(s, "tbTerminal");
    EXPECT_EQ(s.stepFleetActivity(3), 0);
    EXPECT_EQ(s.kernel().pendingDeviceEvents(), TFleetActivity::kMaxQueued);
    EXPECT_EQ(FleetVersion(s, "tbVM"), vms);
    EXPECT_EQ(FleetVersion(s, "tbTerminal"), terminals);
    // The skipped ticks still count: the fleet goes on from the next one.
    EXPECT_EQ(s.fleetActivity()->ticks(), 3);
}

TEST(ServerFleetActivity, OffUnlessAskedFor)
{
    InProcessServer server;
    TZxServer& s = server.server();
    EXPECT_EQ(s.fleetActivity(), nullptr);
    const QStringList before = FleetRows(s);
    const qint64 vms = FleetVersion(s, "tbVM");
    try {
        s.stepFleetActivity(1);
        ADD_FAILURE() << "stepped without the activity";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), TFleetActivity::offText());
    }
    const std::unique_ptr<TJClient> client = server.client();
    try {
        ControlServer(*client, {QStringLiteral("fleet")});
        ADD_FAILURE() << "stepped over the wire without the activity";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(TFleetActivity::offText())) << e.message().toStdString();
    }
    EXPECT_EQ(StepServerDevices(*client), 0);
    EXPECT_EQ(FleetRows(s), before);
    EXPECT_EQ(FleetVersion(s, "tbVM"), vms);
}

// With devices that act by themselves the ticks come by themselves; without,
// nothing moves until a test steps it.
TEST(ServerFleetActivity, TicksComeByThemselvesOnlyWhileTheDevicesAct)
{
    const auto stepped = FleetServer(2, [](TServerConfig& c) { c.fleetTickMs = 10; });
    const auto living = FleetServer(2, [](TServerConfig& c) {
        c.fleetTickMs = 10;
        c.deviceDelayMs = 20;
    });
    const qint64 vms = FleetVersion(living->server(), "tbVM");
    const qint64 terminals = FleetVersion(living->server(), "tbTerminal");
    EXPECT_TRUE(living->server().waitFor([&] {
        return living->server().fleetActivity()->ticks() >= 10 && FleetVersion(living->server(), "tbVM") != vms
               && FleetVersion(living->server(), "tbTerminal") != terminals;
    }));
    // Long enough for a few dozen ticks, had a thread been drawing them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(stepped->server().fleetActivity()->ticks(), 0);
    EXPECT_EQ(stepped->server().kernel().pendingDeviceEvents(), 0u);
}

// ---- The terminals' event log ------------------------------------------------------

// Connected terminals write their events, each numbered after the terminal's
// last; every drop and return of a connection is logged; the sensors drift
// within range.
TEST(ServerFleetTerminals, TerminalsLogTheirEventsAndConnectionsAndSensorsDrift)
{
    const auto server = FleetServer(5);
    TZxServer& s = server->server();
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(s.databaseTarget());
    auto rows = [&db](const char* sql) {
        TFbTransaction tr = db->startTransaction();
        return db->select(tr, sql);
    };
    const auto number = [&](const char* sql) { return rows(sql).front()[0].toInt(); };
    const int before = number("select count(*) from tbTerminalLog");
    // The sensors' stamps are the ticks' moments, none earlier than this.
    const QByteArray started =
        FleetValue(s, "select cast(current_timestamp as varchar(24)) from rdb$database").toLatin1();
    const int drops = number("select count(*) from tbTerminalLog where event_id = 102");
    const int returns = number("select count(*) from tbTerminalLog where event_id in (101, 103)");
    std::map<int, QString> disconnected, connected;
    auto look = [&](std::map<int, QString>& map, const char* sql, int& changes) {
        for (const TFbRow& r : rows(sql)) {
            const QString stamp = r[1].isNull() ? QString() : r[1].toString();
            auto [it, added] = map.try_emplace(r[0].toInt(), stamp);
            if (!added && it->second != stamp)
                ++changes;
            it->second = stamp;
        }
    };
    int dropsSeen = 0, returnsSeen = 0;
    look(disconnected, "select id, disconnection_tm from tbTerminal", dropsSeen);
    look(connected, "select id, connection_tm from tbTerminal", returnsSeen);
    for (int tick = 0; tick < 60; ++tick) {
        s.stepFleetActivity(1);
        look(disconnected, "select id, disconnection_tm from tbTerminal", dropsSeen);
        look(connected, "select id, connection_tm from tbTerminal", returnsSeen);
    }
    EXPECT_GT(number("select count(*) from tbTerminalLog where log_place = 'fleet' and event_id not in (101, 102, "
                     "103)"),
              0);
    EXPECT_GT(dropsSeen, 0);
    EXPECT_EQ(number("select count(*) from tbTerminalLog where event_id = 102") - drops, dropsSeen);
    EXPECT_EQ(number("select count(*) from tbTerminalLog where event_id in (101, 103)") - returns, returnsSeen);
    EXPECT_GT(number("select count(*) from tbTerminalLog"), before);
    // Numbers never repeat within a terminal.
    EXPECT_EQ(number("select count(*) from (select terminal_id, event_no from tbTerminalLog "
                     "group by terminal_id, event_no having count(*) > 1)"),
              0);
    // Sales name their machine and point; the terminal's own power does not.
    EXPECT_EQ(number("select count(*) from tbTerminalLog l join tbVM v on v.id = l.vm_id where l.log_place = 'fleet' "
                     "and coalesce(l.point_id, -1) <> coalesce(v.point_id, -1)"),
              0);
    EXPECT_EQ(number("select count(*) from tbTerminalLog where log_place = 'fleet' and event_id in (32, 33, 101, "
                     "102, 103) and vm_id is not null"),
              0);
    EXPECT_GT(number(QByteArray("select count(*) from tbTerminal where at1_temperature_dt >= '" + started
                                + "' or at2_temperature_dt >= '" + started + "'")
                         .constData()),
              0);
    EXPECT_EQ(number("select count(*) from tbTerminal where at1_temperature not between -30 and 60 "
                     "or at2_temperature not between -30 and 60"),
              0);
}

// The link's log grows only for terminals on line, beside the signal's
// drift; each card of a profile with a period answers once per period, now
// and then with money paid in or with a reply nobody could read.
TEST(ServerFleetTerminals, TerminalsOnLineLogTheirLinkAndCardsAnswerOncePerTheirProfilesPeriod)
{
    const auto server = FleetServer(11);
    TZxServer& s = server->server();
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(s.databaseTarget());
    auto rows = [&db](const QString& sql) {
        TFbTransaction tr = db->startTransaction();
        return db->select(tr, sql.toUtf8());
    };
    const auto number = [&](const QString& sql) { return rows(sql).front()[0].toInt(); };
    const auto offline = [&] {
        std::set<int> ids;
        for (const TFbRow& r : rows(QStringLiteral("select id from tbTerminal where isConnected = 0")))
            ids.insert(r[0].toInt());
        return ids;
    };
    // The cards due at a tick: on line, a period, no answer within it.
    const auto ids = [&](const QString& sql) {
        std::multiset<int> found;
        for (const TFbRow& r : rows(sql))
            found.insert(r[0].toInt());
        return found;
    };
    const auto dueCards = [&] {
        return ids(QStringLiteral(
            "select distinct sc.id from tbTerminal t join tbSimCard sc on sc.id = t.simCard_id "
            "join tbSimProfile p on p.id = sc.simProfile_id where t.isConnected = 1 and t.isDeleted = 0 "
            "and sc.isDeleted = 0 and p.balanceRequestPeriod > 0 and not exists (select 1 from tbSimCardBalance b "
            "where b.simCard_id = sc.id and b.tm > dateadd(-p.balanceRequestPeriod hour to current_timestamp))"));
    };
    const auto lastId = [&](const char* table) {
        return number(QStringLiteral("select coalesce(max(id), 0) from %1").arg(QLatin1String(table)));
    };
    int lastGsm = lastId("tbGSMLog");
    int lastBalance = lastId("tbSimCardBalance");
    // Each due card answers once; answered, none is due again until its
    // period has passed (a card whose terminal came back meanwhile may be).
    for (int tick = 0; tick < 2; ++tick) {
        const std::multiset<int> due = dueCards();
        if (tick == 0) {
            ASSERT_FALSE(due.empty()) << "the demo has cards whose last answer is older than their period";
        }
        s.stepFleetActivity(1);
        const std::multiset<int> answered =
            ids(QStringLiteral("select simCard_id from tbSimCardBalance where id > %1").arg(lastBalance));
        EXPECT_EQ(answered, due) << "tick " << tick;
        for (int id : dueCards())
            EXPECT_EQ(answered.count(id), 0u) << "card " << id << " is due again at once";
        lastBalance = lastId("tbSimCardBalance");
    }

    int gsmRows = 0, risen = 0, unread = 0, answers = 0;
    for (int tick = 0; tick < 60; ++tick) {
        // Every answer so far is made older than any period, so each card
        // on line answers at every tick.
        db->executeCommitted("update tbSimCardBalance set tm = dateadd(-10 day to tm) where tm > dateadd(-1 day "
                             "to current_timestamp)");
        const std::set<int> offBefore = offline();
        lastBalance = lastId("tbSimCardBalance");
        s.stepFleetActivity(1);
        const std::set<int> offAfter = offline();
        for (const TFbRow& r : rows(QStringLiteral("select terminal_id, signal, echo_interval from tbGSMLog where "
                                                   "id > %1")
                                        .arg(lastGsm))) {
            ++gsmRows;
            const int t = r[0].toInt();
            EXPECT_FALSE(offBefore.count(t) && offAfter.count(t)) << "terminal " << t << " was off line";
            if (!r[1].isNull()) {
                EXPECT_GE(r[1].toInt(), TFleetActivity::kWeakestSignal);
                EXPECT_LE(r[1].toInt(), TFleetActivity::kStrongestSignal);
            }
            EXPECT_FALSE(r[2].isNull());
        }
        lastGsm = lastId("tbGSMLog");
        for (const TFbRow& r : rows(QStringLiteral("select b.simCard_id, b.balance, b.balance_reply, "
                                                   "(select first 1 p.balance from tbSimCardBalance p where "
                                                   "p.simCard_id = b.simCard_id and p.id < b.id and p.balance is not "
                                                   "null order by p.id desc), sc.balance from tbSimCardBalance b "
                                                   "join tbSimCard sc on sc.id = b.simCard_id where b.id > %1")
                                        .arg(lastBalance))) {
            ++answers;
            if (r[1].isNull()) {
                ++unread;
                EXPECT_FALSE(r[2].toString().isEmpty());
                continue;
            }
            // A read answer is the card's balance as it stands after the tick.
            EXPECT_DOUBLE_EQ(r[1].toDouble(), r[4].toDouble());
            EXPECT_TRUE(r[2].toString().startsWith(QStringLiteral("Баланс "))) << r[2].toString().toStdString();
            if (!r[3].isNull() && r[1].toDouble() > r[3].toDouble())
                ++risen;
        }
    }
    EXPECT_GT(gsmRows, 0);
    EXPECT_GT(answers, 60);
    EXPECT_GT(risen, 0);
    EXPECT_GT(unread, 0);
    // The log's level is the terminal's own after the drift.
    EXPECT_EQ(number(QStringLiteral("select count(*) from tbGSMLog g join tbTerminal t on t.id = g.terminal_id "
                                    "where g.id = (select max(id) from tbGSMLog where terminal_id = t.id) "
                                    "and g.signal is not null and g.event_dt > dateadd(-1 minute to "
                                    "current_timestamp) and g.signal <> t.gsm_signal")),
              0);
}

// Sensors log what they read once their setting's period has passed since
// their last row, only while their terminal is on line; a setting without a
// period logs nothing, nor does a sensor without a setting. Now and then a
// reading lies past the setting's limit.
TEST(ServerFleetTerminals, SensorsLogOncePerTheirSettingsPeriodWhileOnLine)
{
    // Seed 27 puts readings past the limit at the ticks 2 and 4.
    const auto server = FleetServer(27);
    TZxServer& s = server->server();
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(s.databaseTarget());
    const auto rows = [&db](const QString& sql) {
        TFbTransaction tr = db->startTransaction();
        return db->select(tr, sql.toUtf8());
    };
    // 309: its own sensor 2 on setting 1 (10 minutes), sensor 1 without a
    // setting. 310: port sensor 1 on setting 1, port sensor 2 on setting 2
    // which logs nothing here; its own sensor 1 is the port's. 301 is off
    // until the fleet brings it back.
    db->executeCommitted("delete from tbThermodeLog");
    db->executeCommitted("update tbThermodeSettings set log_period = 0 where id = 2");
    db->executeCommitted("update tbThermode set thermodeSettings_id = 1 where terminal_id = 301");
    db->executeCommitted("update tbTerminal set isConnected = 0 where id = 301");
    db->executeCommitted("update tbTerminal set isConnected = 1 where id in (309, 310)");
    const auto online = [&] {
        std::set<int> ids;
        for (const TFbRow& r : rows(QStringLiteral("select id from tbTerminal where isConnected = 1")))
            ids.insert(r[0].toInt());
        return ids;
    };
    int lastId = 0;
    int excursions = 0, logged = 0;
    std::set<std::pair<int, int>> previous;
    for (int tick = 0; tick < 8; ++tick) {
        const std::set<int> before = online();
        s.stepFleetActivity(1);
        const std::set<int> after = online();
        std::set<std::pair<int, int>> sensors;
        for (const TFbRow& r : rows(QStringLiteral(
                 "select l.id, l.terminal_id, l.thermode_no, l.temperature, coalesce(h.temperature, iif(l.thermode_no "
                 "= 2, t.at2_temperature, t.at1_temperature)), coalesce(h.min_temperature, 2), "
                 "coalesce(h.max_temperature, 8) from tbThermodeLog l join tbTerminal t on t.id = l.terminal_id "
                 "left join tbThermode h on h.terminal_id = l.terminal_id and h.thermode_no = l.thermode_no "
                 "where l.id > %1 order by l.id")
                                        .arg(lastId))) {
            lastId = r[0].toInt();
            ++logged;
            const int terminal = r[1].toInt();
            EXPECT_TRUE(before.count(terminal)) << "terminal " << terminal << " logged while off line";
            EXPECT_TRUE(sensors.insert({terminal, r[2].toInt()}).second) << "twice in one tick";
            const double value = r[3].toDouble();
            if (value == r[6].toDouble() + 1.5 || value == r[5].toDouble() - 1.5)
                ++excursions;
            else
                EXPECT_DOUBLE_EQ(value, r[4].toDouble()) << "terminal " << terminal << " sensor " << r[2].toInt();
        }
        for (const auto& [terminal, sensor] : sensors)
            EXPECT_TRUE((terminal == 309 && sensor == 2) || (terminal == 310 && sensor == 1)
                        || (terminal == 301 && sensor == 1))
                << terminal << " sensor " << sensor;
        if (tick % 2 == 0) {
            // Due at every other tick: each one on line throughout logged.
            for (const auto& [terminal, sensor] : {std::pair{309, 2}, std::pair{310, 1}})
                if (before.count(terminal) && after.count(terminal))
                    EXPECT_TRUE(sensors.count({terminal, sensor})) << terminal << " tick " << tick;
            previous = sensors;
            continue;
        }
        // Not again within the period (a terminal that was off line at the
        // last tick may have come back)...
        for (const auto& sensor : sensors)
            EXPECT_FALSE(previous.count(sensor)) << sensor.first << " logged again within ten minutes";
        // ...and again once the period lies behind the last rows.
        db->executeCommitted("update tbThermodeLog set event_dt = dateadd(-11 minute to event_dt)");
    }
    EXPECT_GE(logged, 4);
    EXPECT_GT(excursions, 0);
    EXPECT_LT(excursions, logged);
}

// ---- The settings profiles' timetables and downtime --------------------------------

namespace {

// The four-digit group of the time of day a number of minutes before the
// database's now, and the moment it last came round.
struct FleetTimeOfDay {
    QString group;
    QDateTime latest;
};

FleetTimeOfDay FleetMinutesAgo(TZxServer& server, int minutes)
{
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(server.databaseTarget());
    TFbTransaction tr = db->startTransaction();
    const QDateTime now = db->selectValue(tr, "select current_timestamp from rdb$database").toDateTime();
    const QDateTime then = now.addSecs(-60 * qint64(minutes));
    const QTime t(then.time().hour(), then.time().minute());
    return {t.toString(QStringLiteral("hhmm")), QDateTime(then.date(), t, then.timeSpec())};
}

} // namespace

// A terminal on line runs each program of its machine's profile timetable
// once per time that came round, the latest one when it was never run: the
// audit is dated at that time and is at once a service document of the
// machine, posted by the server's rule as any document made from an audit.
// Machines off line, without a profile timetable or with one that is no XML
// run nothing.
TEST(ServerFleetProfiles, TerminalsRunTheirProfilesTimetablesOncePerTime)
{
    const auto server = FleetServer(21);
    TZxServer& s = server->server();
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(s.databaseTarget());
    const FleetTimeOfDay list1 = FleetMinutesAgo(s, 180);
    const FleetTimeOfDay list2 = FleetMinutesAgo(s, 120);
    // Profile 2 (32, 35 and others) runs List 1 every day at its time and List 2 at
    // its own; profile 1 (31, 33, 39) gets text that is no timetable; 36 has
    // the profile without one; 41 none at all. 33's terminal is off line.
    db->executeCommitted(QStringLiteral("update tbVMSettings set timetable = '<root><eva><prg><name>1</name><hhmm>%1"
                                        "</hhmm></prg><prg><name>2</name><hhmm>%2</hhmm></prg></eva></root>' where id = 2")
                             .arg(list1.group, list2.group)
                             .toUtf8());
    db->executeCommitted("update tbVMSettings set timetable = '<root><eva>' where id = 1");
    db->executeCommitted("update tbTerminal t set isConnected = 1 where exists (select 1 from tbVM v "
                         "where v.terminal_id = t.id and v.vmSettings_id = 2 and v.isDeleted = 0)");
    const int lastAudit = FleetValue(s, "select max(id) from tbVMAudit").toInt();
    auto scheduled = [&] {
        TFbTransaction tr = db->startTransaction();
        return db->select(tr,
                          "select a.vm_id, a.prgName, a.audit_dt, a.status, a.doc_error, a.auditReason_id, "
                          "d.vmServiceKind_id, d.isActual, iif(d.docDt = a.audit_dt, 1, 0), "
                          "iif(a.audit_file starting with 'DXS*', 1, 0) from tbVMAudit a "
                          "left join tbDocVmService d on d.vmAudit_id = a.id "
                          "where a.id > ? and a.auditReason_id = 1 order by a.vm_id, a.prgName",
                          {TJValue(lastAudit)});
    };
    // The machines of profile 2 on line; with this seed they stay on line
    // through the first tick.
    QStringList expected;
    QStringList expectedLater;
    {
        TFbTransaction tr = db->startTransaction();
        for (const TFbRow& r : db->select(tr, "select v.id from tbVM v join tbTerminal t on t.id = v.terminal_id "
                                              "where v.vmSettings_id = 2 and v.isDeleted = 0 and t.isConnected = 1 "
                                              "order by v.id")) {
            expected << QStringLiteral("%1 List 1").arg(r[0].toInt()) << QStringLiteral("%1 List 2").arg(r[0].toInt());
            expectedLater << QStringLiteral("%1 List 2").arg(r[0].toInt());
        }
    }
    ASSERT_GE(expectedLater.size(), 2);
    s.stepFleetActivity(1);
    const auto first = scheduled();
    QStringList got;
    for (const TFbRow& r : first) {
        SCOPED_TRACE(r[0].toInt());
        got << QStringLiteral("%1 %2").arg(r[0].toInt()).arg(r[1].toString());
        EXPECT_EQ(r[2].toDateTime(), r[1].toString() == QLatin1String("List 1") ? list1.latest : list2.latest);
        EXPECT_EQ(r[3].toInt(), 0) << "processed";
        EXPECT_TRUE(r[4].isNull()) << r[4].toString().toStdString();
        EXPECT_EQ(r[6].toInt(), 1) << "an audit's document";
        EXPECT_EQ(r[7].toInt(), 1) << "posted";
        EXPECT_EQ(r[8].toInt(), 1) << "dated as the audit";
        EXPECT_EQ(r[9].toInt(), 1) << "an EVA-DTS file";
    }
    EXPECT_EQ(got, expected);

    // The times do not come round again within the test.
    s.stepFleetActivity(5);
    EXPECT_EQ(scheduled().size(), first.size());

    // A time moved to one that came round since the last run runs again.
    const FleetTimeOfDay later = FleetMinutesAgo(s, 60);
    db->executeCommitted(QStringLiteral("update tbVMSettings set timetable = '<root><eva><prg><name>2</name><hhmm>%1%2"
                                        "</hhmm></prg></eva></root>' where id = 2")
                             .arg(list2.group, later.group)
                             .toUtf8());
    db->executeCommitted("update tbTerminal t set isConnected = 1 where exists (select 1 from tbVM v "
                         "where v.terminal_id = t.id and v.vmSettings_id = 2 and v.isDeleted = 0)");
    s.stepFleetActivity(1);
    got.clear();
    for (const TFbRow& r : scheduled())
        if (r[2].toDateTime() == later.latest)
            got << QStringLiteral("%1 %2").arg(r[0].toInt()).arg(r[1].toString());
    EXPECT_EQ(got, expectedLater);
}

// A machine whose profile watches its sales falls into "Нет продаж" once it
// sold nothing for the profile's delay inside the profile's window, and
// leaves it with its next sale; the downtime is no fault a repair puts right.
TEST(ServerFleetProfiles, NoSalesForTheProfilesDelayInsideItsWindowIsRaisedAndASaleClearsIt)
{
    const auto server = FleetServer(31);
    TZxServer& s = server->server();
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(s.databaseTarget());
    // Profile 2 watches the whole day with a delay of an hour; profile 90
    // only a window of the hours still to come today, which the last sales
    // never reached.
    const FleetTimeOfDay opens = FleetMinutesAgo(s, -60);
    const FleetTimeOfDay closes = FleetMinutesAgo(s, -120);
    db->executeCommitted("update tbVMSettings set no_sales_warning = 1, no_sales_delay = 60, no_sales_begin = '00:00', "
                         "no_sales_end = '00:00', timetable = null where id = 2");
    db->executeCommitted(QStringLiteral("insert into tbVMSettings (id, name, no_sales_warning, no_sales_delay, "
                                        "no_sales_begin, no_sales_end) values (90, 'Окно', 1, 10, '%1', '%2')")
                             .arg(opens.group.left(2) + QLatin1Char(':') + opens.group.mid(2),
                                  closes.group.left(2) + QLatin1Char(':') + closes.group.mid(2))
                             .toUtf8());
    db->executeCommitted("update tbVM set vmSettings_id = 90 where id = 35");
    db->executeCommitted("update tbVM set err_descr = null, has_vm_error = 0, no_sales_error = 0, "
                         "last_vmSale_dt = dateadd(-90 minute to current_timestamp) where id in (32, 35)");
    db->executeCommitted("update tbTerminal set isConnected = 1 where id in (302, 305)");
    auto state = [&](int vm) {
        return FleetValue(s, QStringLiteral("select coalesce(no_sales_error, 0) || '|' || coalesce(err_descr, '') "
                                            "|| '|' || has_vm_error from tbVM where id = %1")
                                 .arg(vm)
                                 .toUtf8()
                                 .constData());
    };
    SaleWatch sales(s);
    s.stepFleetActivity(1);
    ASSERT_EQ(sales.take().count(32), 0u) << "the seed sells nothing at 32 in the first tick";
    EXPECT_EQ(state(32), QStringLiteral("1|Нет продаж|0"));
    EXPECT_EQ(state(35), QStringLiteral("0||0"));

    // It stays until a sale, whatever else the machine reports meanwhile.
    int tick = 0;
    for (; tick < 200; ++tick) {
        s.stepFleetActivity(1);
        if (sales.take().count(32))
            break;
        ASSERT_TRUE(state(32).startsWith(QLatin1String("1|"))) << "tick " << tick;
    }
    ASSERT_LT(tick, 200) << "no sale at 32";
    EXPECT_TRUE(state(32).startsWith(QLatin1String("0|"))) << state(32).toStdString();
    EXPECT_FALSE(state(32).contains(QStringLiteral("Нет продаж")));
}

// A sale of a machine whose terminal talks to a cash register is a receipt
// of one line, paid in full, which the fiscal server prints as it reports.
TEST(ServerFleetMoney, SalesOfMachinesWithACashRegisterBecomeReceiptsThatArePrinted)
{
    const auto server = FleetServer(4);
    TZxServer& s = server->server();
    const int last = FleetValue(s, "select coalesce(max(id), 0) from tbVmSale").toInt();
    s.stepFleetActivity(200);
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(s.databaseTarget());
    TFbTransaction tr = db->startTransaction();
    const auto receipts = db->select(
        tr,
        "select S.id, coalesce(T.cashRegisterType, 0), (select count(*) from tbVmSaleDetail D where D.vmSale_id = S.id "
        "and D.paymentMode_id = 4 and D.paymentSubjectSign_id = 1 and D.quantity = 1 and D.price = S.cash_amount), "
        "iif(S.fd is not null, 1, 0), S.firm_id, S.point_id, S.terminal_id, S.amount - S.cash_amount "
        "from tbVmSale S join tbVM V on V.id = S.vm_id left join tbTerminal T on T.id = V.terminal_id "
        "where S.id > ? order by S.id",
        {TJValue(last)});
    ASSERT_GE(receipts.size(), 1u);
    int printed = 0;
    for (const TFbRow& r : receipts) {
        SCOPED_TRACE(r[0].toInt());
        EXPECT_GT(r[1].toInt(), 0) << "only machines with a cash register";
        EXPECT_EQ(r[2].toInt(), 1) << "one line, paid in full, goods";
        EXPECT_FALSE(r[4].isNull());
        EXPECT_FALSE(r[5].isNull());
        EXPECT_FALSE(r[6].isNull());
        EXPECT_EQ(r[7].toDouble(), 0);
        printed += r[3].toInt();
    }
    EXPECT_GE(printed, 1) << "the fiscal server printed as it reported";
}

// ---- New equipment ------------------------------------------------------------------------

namespace {

// The terminals that registered themselves, with the machine each got and
// that machine's point: "id|connected|vm point" ("-" for none yet).
QStringList ArrivedTerminals(TZxServer& server)
{
    // The name goes as a parameter: the statement's own text is not recoded.
    const std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(server.databaseTarget());
    TFbTransaction tr = db->startTransaction();
    QStringList rows;
    for (const TFbRow& r :
         db->select(tr,
                    "select t.id, t.isConnected, (select count(*) from tbVM v where v.terminal_id = t.id), "
                    "coalesce((select first 1 v.point_id from tbVM v where v.terminal_id = t.id), -1) "
                    "from tbTerminal t where t.name starting with ? order by t.id",
                    {TJValue(TFleetActivity::arrivedTerminalName())})) {
        QStringList cells;
        for (const TJValue& v : r)
            cells << v.toString();
        rows << QStringLiteral("arrived ") + cells.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

TEST(ServerFleetArrivals, OffUnlessAskedFor)
{
    const auto server = FleetServer(11);
    server->server().stepFleetActivity(200);
    EXPECT_TRUE(ArrivedTerminals(server->server()).isEmpty());
}

TEST(ServerFleetArrivals, ATerminalRegistersOnLineAndIsLaterBoundToOneNewMachine)
{
    const auto server = FleetServer(11, [](TServerConfig& c) { c.fleetArrivals = true; });
    const QString firstPoint =
        FleetLines(server->server(), {{"p", "select first 1 point_id from tbVM where isDeleted = 0 order by id"}})
            .value(0)
            .mid(2);
    // A small chance a tick: within a thousand ticks one arrives and is bound.
    QStringList arrived;
    for (int round = 0; round < 50; ++round) {
        server->server().stepFleetActivity(20);
        arrived = ArrivedTerminals(server->server());
        if (!arrived.isEmpty() && arrived.first().section(QLatin1Char('|'), 2, 2) == QLatin1String("1"))
            break;
    }
    ASSERT_FALSE(arrived.isEmpty()) << "no terminal registered itself";
    for (const QString& line : arrived) {
        SCOPED_TRACE(line.toStdString());
        const QStringList cells = line.mid(QStringLiteral("arrived ").size()).split(QLatin1Char('|'));
        ASSERT_EQ(cells.size(), 4);
        EXPECT_EQ(cells[1], "1") << "on line as it registers";
        EXPECT_LE(cells[2].toInt(), 1) << "one machine per terminal";
        if (cells[2] == QLatin1String("1"))
            EXPECT_EQ(cells[3], firstPoint);
    }
    EXPECT_EQ(arrived.first().section(QLatin1Char('|'), 2, 2), "1") << "the first one was bound";

    // The same seed makes the same arrivals.
    const auto again = FleetServer(11, [](TServerConfig& c) { c.fleetArrivals = true; });
    const qint64 ticks = server->server().fleetActivity()->ticks();
    again->server().stepFleetActivity(int(ticks));
    EXPECT_EQ(ArrivedTerminals(again->server()), arrived);
}

namespace {

// The acts the provider's billing holds, by month, with what they charged.
QStringList AccountActs(TZxServer& server)
{
    return FleetLines(server, {{"act", "select periodStart, vm_cnt, amount + sms_amount - reduction "
                                       "from tbSimAccountAct order by periodStart"}});
}

} // namespace

// When the fleet's clock enters a new month the month before is charged by
// an act, once: the ticks after it draw none, and a server whose clock is
// still in the demo's month draws none at all.
TEST(ServerFleetSeed, TheClocksMonthChangeDrawsTheAct)
{
    const QDate today = QDate::currentDate();
    const QDateTime nextMonth(QDate(today.year(), today.month(), 1).addMonths(1), QTime(0, 0, 30));
    const auto server = FleetServer(3, [nextMonth](TServerConfig& c) { FleetClock(c, nextMonth); });
    const QStringList before = AccountActs(server->server());
    ASSERT_EQ(before.size(), 3);
    const double balance = FleetValue(server->server(), "select balance from tbSimAccount").toDouble();
    server->server().stepFleetActivity(3);
    const QStringList after = AccountActs(server->server());
    ASSERT_EQ(after.size(), 4) << after.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(after.last().startsWith(QStringLiteral("act ") + QDate(today.year(), today.month(), 1)
                                                                     .toString(QStringLiteral("dd.MM.yyyy"))))
        << after.last().toStdString();
    const double charged = after.last().section(QLatin1Char('|'), 2).toDouble();
    EXPECT_GT(charged, 0);
    const double rewards = FleetValue(server->server(), "select coalesce(sum(amount), 0) from tbSimAccountReward "
                                                        "where id <> 14701")
                               .toDouble();
    EXPECT_NEAR(FleetValue(server->server(), "select balance from tbSimAccount").toDouble(),
                balance - charged + rewards, 0.001);

    const auto thisMonth = FleetServer(3, [today](TServerConfig& c) { FleetClock(c, QDateTime(today, QTime(12, 0))); });
    thisMonth->server().stepFleetActivity(3);
    EXPECT_EQ(AccountActs(thisMonth->server()).size(), 3);
}
