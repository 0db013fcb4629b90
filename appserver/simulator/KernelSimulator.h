#pragma once

#include "appserver/base/KernelService.h"
#include "appserver/simulator/coffee/TalentoDevice.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace zx {

// Where a terminal is told to go (request 1035): "version=0", "host=" and
// "port=" lines, each ended by CR. The host is sent to the terminal as it
// stands, so one with a blank or a control character (a CR would start a
// line of its own) is no host; the port is 1-65535.
struct TTerminalServer {
    QString host;
    int port = 0;
};
std::optional<TTerminalServer> parseTerminalServer(const QString& text);

// Answers every kernel request as the real server would, against the fleet
// the system keeps: machines (tbVM), terminals and their connection
// (tbTerminal), SIM cards (tbSimCard). What the system has no column for
// (credit, blocking, reboots, parameters, goods, cash registers, the last
// command) sits in the tbSim* tables under the machine's and terminal's ids.
// A command changes its rows in the request's transaction, so it is undone
// with a failing batch and the data versions the lists and the monitor watch
// move when it commits. Commands to a device behind a terminal that is not
// connected fail as the real server's do.
//
// What has no table (settings-application runs, data calls, the provider
// account, Talento blocks) lives in memory for the life of the server. One
// simulator serves every connection: the memory state is guarded by a mutex
// that is never held across a database statement, so two connections never
// wait on each other's row locks while holding it.
//
// Every request is recorded with its decoded parameters by the connection;
// the server's fault switch "fail" makes kinds fail with a text, asked of
// failures once per request that follows its layout. The simulator takes it
// as a question rather than the switches themselves, so that it sits below
// the connections and handlers that own them.
class TKernelSimulator : public TKernelService {
public:
    // The text a request of the kind is to fail with; nullopt: it is answered.
    using TFailures = std::function<std::optional<QString>(uint16_t kind)>;

    // Whether the answer to a request of the kind is to be cut short (the
    // fault switch "truncate"), asked once per request that is answered.
    using TTruncations = std::function<bool(uint16_t kind)>;

    explicit TKernelSimulator(TFailures failures = {}, TTruncations truncations = {})
        : m_failures(std::move(failures)), m_truncations(std::move(truncations))
    {
    }

    std::vector<TJValue> call(uint16_t kind, const std::vector<TJValue>& params, TFbTransaction& tr) override;

    // ---- What devices do later on their own ----
    // A command often sets off something the device does a while after (a
    // rebooted terminal comes back on line, an offline terminal answers a
    // balance request by SMS once it is back). Such an event waits in a queue
    // until it falls due and then changes the rows in a transaction of its
    // own, as the real server does when the device reports. Tests never wait
    // for it: they step the devices, which runs every pending event at once.
    //
    // An event queued by a request whose batch fails still happens: the
    // device got the command. Its action therefore checks the rows it meets.
    using TDeviceAction = std::function<void(TFbTransaction& tr)>;
    // Events pending at once; a device repeating itself keeps one (see key).
    static constexpr size_t kMaxDeviceEvents = 10000;
    // The longest text an audit script may make of an audit; real audits are
    // well under a megabyte.
    static constexpr qsizetype kMaxAuditScriptResult = 8 * 1024 * 1024;
    // Tries of a device event whose transaction fails before it is dropped.
    static constexpr int kDeviceEventAttempts = 8;
    // Where the parcel lockers' firmware files lie (the data folder's
    // Firmware/BianchiControl); a reboot installs the preferred one from there.
    void setBoardFirmwareFolder(const QString& folder) { m_boardFirmwareFolder = folder; }
    // 0: devices act only when stepped.
    void setDeviceDelay(int ms);
    int deviceDelay() const;
    // Queues action to run delayMs from now (negative: the device delay).
    // An event of the same key still pending keeps its place and this one is
    // dropped; a full queue drops it too. Returns whether it was queued.
    bool queueDeviceEvent(const QString& key, TDeviceAction action, int delayMs = -1);
    // Runs the events that are due by now, or every pending one with all,
    // each in a transaction of its own, in the order they fall due; an event
    // that fails is dropped. Returns how many ran.
    int runDeviceEvents(TFbDatabase& db, bool all);
    int stepDevices(TFbDatabase& db) override { return runDeviceEvents(db, true); }
    size_t pendingDeviceEvents() const;

    // The refusal of a SIM balance request whose terminal's connection profile
    // has no balance query; the client recognises it by its marker.
    static QString noBalanceProfileText();
    static QString threadNotFoundText() { return QStringLiteral("Thread not found."); }
    // A call no client polls for this long has lost its window: it is hung up.
    static constexpr int kCsdUnpolledSec = 60;
    // An ended call answers its state for this long, then is forgotten.
    static constexpr int kCsdForgetSec = 600;
    static constexpr size_t kMaxCsdCalls = 1000;
    // How many event records a poll of a data call brings at most.
    static constexpr int kCsdLogsPerPoll = 3;

    // The server's data folder: audit files are unloaded under its
    // "AuditFiles"; empty (the default) writes none.
    void setFilesFolder(const QString& folder) { m_filesFolder = folder; }
    const QString& filesFolder() const { return m_filesFolder; }

    // The kinds the simulator answers, one entry each.
    static std::vector<uint16_t> handledKinds();

private:
    // A data call over the server's one modem. It moves on by one step per
    // poll of its state, so a test sees the same call whatever the clock.
    struct TCsdCall {
        enum TStage { Dialing, Connected, Collecting, Idle };
        QString phone;
        int delaySec = 0;
        int userId = 0;
        // The terminal that answers and its machines; 0: nobody answers.
        int terminalId = 0;
        std::vector<int> vmIds;
        // Event records the terminal kept while it could not send them.
        int heldLogs = 0;
        TStage stage = Dialing;
        int polls = 0;
        int connectedTicks = 0; // a tick a poll: the duration in seconds
        int idleTicks = 0;
        int auditFiles = 0;
        int logRecords = 0;
        bool hangUp = false;
        double startTime = 0;
        double endTime = 0;
        QString endText;
        std::chrono::steady_clock::time_point lastPoll;
        std::chrono::steady_clock::time_point endedAt;
    };
    struct TInvoice {
        int id = 0;
        double date = 0;
        QString number;
        double amount = 0;
    };

    // One request being answered; its parameters follow the kind's layout.
    struct TCall {
        uint16_t kind;
        const std::vector<TJValue>& p;
        TFbTransaction& tr;
        int i(size_t n) const { return p[n].toInt(); }
        double d(size_t n) const { return p[n].toDouble(); }
        QString s(size_t n) const { return p[n].toString(); }
        TFbDatabase& db() const;
    };
    using THandler = std::vector<TJValue> (TKernelSimulator::*)(const TCall&);
    struct THandlerEntry {
        uint16_t kind;
        THandler handler;
    };
    static const THandlerEntry kHandlers[];

    std::vector<TJValue> dispatch(uint16_t kind, const std::vector<TJValue>& p, TFbTransaction& tr);

    // Machines.
    std::vector<TJValue> refreshVmState(const TCall& c);
    std::vector<TJValue> restartVm(const TCall& c);
    std::vector<TJValue> resetVmErrorAndRestart(const TCall& c);
    std::vector<TJValue> runVmMotor(const TCall& c);
    std::vector<TJValue> runVmMotorByCode(const TCall& c);
    std::vector<TJValue> runVmAuditProgram(const TCall& c);
    std::vector<TJValue> exchangeVmParameters(const TCall& c);
    std::vector<TJValue> switchVmPaymentPower(const TCall& c);
    std::vector<TJValue> markVmOperable(const TCall& c);
    std::vector<TJValue> mergeVms(const TCall& c);
    std::vector<TJValue> requestPointVmAudits(const TCall& c);
    std::vector<TJValue> requestAllVmAudits(const TCall& c);
    std::vector<TJValue> unloadVmAuditFiles(const TCall& c);
    std::vector<TJValue> runAuditScript(const TCall& c);
    std::vector<TJValue> addVmCredit(const TCall& c);
    std::vector<TJValue> resetVmCredit(const TCall& c);
    std::vector<TJValue> dispenseVmCash(const TCall& c);
    std::vector<TJValue> blockVm(const TCall& c);
    std::vector<TJValue> cellVmCommand(const TCall& c);
    // Terminals.
    std::vector<TJValue> rebootTerminalDevice(const TCall& c);
    std::vector<TJValue> switchOnTerminalPaymentPower(const TCall& c);
    std::vector<TJValue> switchPosTerminalPower(const TCall& c);
    std::vector<TJValue> requestSimBalance(const TCall& c);
    std::vector<TJValue> sendSmsToServerModem(const TCall& c);
    std::vector<TJValue> sendTerminalToServer(const TCall& c);
    std::vector<TJValue> reconcileBankTerminal(const TCall& c);
    std::vector<TJValue> readTalentoState(const TCall& c);
    std::vector<TJValue> readTalentoBlock(const TCall& c);
    std::vector<TJValue> writeTalentoBlock(const TCall& c);
    // Documents and goods.
    std::vector<TJValue> fillWorkdays(const TCall& c);
    std::vector<TJValue> createServiceDocByAudit(const TCall& c);
    std::vector<TJValue> fillEmplDistr(const TCall& c);
    std::vector<TJValue> createEmplDistrs(const TCall& c);
    std::vector<TJValue> setNomenclaturePrices(const TCall& c);
    std::vector<TJValue> refundWebMoney(const TCall& c);
    std::vector<TJValue> decodeAddress(const TCall& c);
    // Data calls.
    std::vector<TJValue> connectCsd(const TCall& c);
    std::vector<TJValue> csdConnectionInfo(const TCall& c);
    std::vector<TJValue> disconnectCsd(const TCall& c);
    // The provider account.
    std::vector<TJValue> accountInfo(const TCall& c);
    std::vector<TJValue> saveAccountSettings(const TCall& c);
    std::vector<TJValue> createAccountInvoice(const TCall& c);
    std::vector<TJValue> getAccountActVms(const TCall& c);
    std::vector<TJValue> getAccountPayments(const TCall& c);
    // Cash registers.
    std::vector<TJValue> findCashRegisters(const TCall& c);
    std::vector<TJValue> addCashServerConnections(const TCall& c);
    std::vector<TJValue> setCashRegisterOfd(const TCall& c);
    std::vector<TJValue> setCashRegisterNetwork(const TCall& c);
    std::vector<TJValue> setCashRegisterControlPort(const TCall& c);
    std::vector<TJValue> registerCashRegister(const TCall& c);
    std::vector<TJValue> makeSaleCheck(const TCall& c);
    std::vector<TJValue> makeCorrectionCheck(const TCall& c);
    std::vector<TJValue> resetFnMockup(const TCall& c);
    std::vector<TJValue> closeFnArchive(const TCall& c);

    std::vector<TJValue> csdInfo(const TCall& c, int connectionId);
    // Ends calls nobody polls any more and forgets those ended long ago;
    // returns the journal rows of the calls it ended. Under m_mutex.
    std::vector<TCsdCall> sweepCsdCalls();
    static void journalCsdCall(TFbTransaction& tr, const TCsdCall& call);
    // The parameter exchange with a machine of protocol 1: a script of fixed
    // width lines in, the machine's reply bytes out (as Windows-1251 text).
    QByteArray exchangeParameters(int vmId, const QString& script, TFbTransaction& tr);
    // The Talento machine behind the call's terminal; refuses for an offline
    // terminal or one without such a machine.
    TTalentoDevice& talentoDevice(const TCall& c);
    QByteArray cutTalentoReply(uint16_t kind, QByteArray reply) const;
    // The terminal comes back on line after the device delay.
    void queueReconnect(int terminalId);

    using TDeviceClock = std::chrono::steady_clock;
    struct TDeviceEvent {
        QString key;
        TDeviceAction action;
        int attempts = 0;
    };

    TFailures m_failures;
    TTruncations m_truncations;
    std::mutex m_mutex;
    // Its own lock: events are queued from inside handlers that may hold m_mutex.
    mutable std::mutex m_deviceMutex;
    int m_deviceDelayMs = 0;
    QString m_boardFirmwareFolder;
    std::multimap<TDeviceClock::time_point, TDeviceEvent> m_deviceEvents;
    int m_nextId = 1;
    std::map<int, TCsdCall> m_csdCalls;
    std::vector<TInvoice> m_invoices;
    double m_accountBalance = 1500;
    QString m_accountSettings;
    std::map<int, TTalentoDevice> m_talento;
    QString m_filesFolder;
};

// A machine's audit as its terminal delivers it: the file made from its
// counters in the program's format, stored with status 1 and processed at
// once (a service document or doc_error, the file unloaded when the setting
// says so). An invalid auditDt or deliveredAt means now; a caller with a
// clock of its own gives both. Nothing for a machine that is gone.
void DeliverVmAudit(TFbTransaction& tr, int vmId, const QString& prgName, int reason, const QString& filesFolder,
                    const QDateTime& auditDt = QDateTime(), const QDateTime& deliveredAt = QDateTime());

} // namespace zx
