#include "appserver/simulator/modem/ModemCommands.h"

#include "appserver/simulator/KernelSimulator.h"
#include "appserver/simulator/SimulatorRows.h"
#include "appserver/simulator/terminal/TerminalCommands.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace zx {

using namespace sim;

namespace {

// The operator answers with the balance it holds, which stays what it was:
// the simulated SIM cards neither spend nor get money. Returns the answer.
QString answerSimBalance(TFbTransaction& tr, int simCardId, const TJValue& balance)
{
    const QString reply = QStringLiteral("Баланс %1 р.").arg(number2(balance.toDouble()));
    tr.database().execute(tr,
                          "update tbSimCard set balance = coalesce(balance, 0), balance_tm = current_timestamp, "
                          "balance_reply = ? where id = ?",
                          {S(reply), I(simCardId)});
    // The history takes the answer in the same transaction, so the card's
    // balance and its history never disagree.
    tr.database().execute(tr,
                          "insert into tbSimCardBalance (simCard_id, tm, balance, balance_reply) "
                          "select id, balance_tm, balance, balance_reply from tbSimCard where id = ?",
                          {I(simCardId)});
    return reply;
}

} // namespace

std::vector<TJValue> TModemCommands::requestSimBalance(const TKernelCall& c)
{
    const TTerminalRow t = loadTerminal(c.tr, c.i(0));
    if (!t.hasBalanceQuery)
        refuse(TKernelSimulator::noBalanceProfileText());
    touchTerminal(c.tr, t.id, c.kind);
    if (t.online)
        return {S(answerSimBalance(c.tr, t.simCardId, t.simBalance))};
    // An offline terminal takes the request by SMS, comes back on line and
    // answers then; nothing comes back now.
    TTerminalCommands::queueReconnect(c.kernel, t.id);
    const int terminalId = t.id;
    c.kernel.queueDeviceEvent(deviceKey("balance", terminalId), [terminalId](TFbTransaction& tr) {
        const std::vector<TFbRow> rows = tr.database().select(
            tr,
            "select t.simCard_id, sc.balance from tbTerminal t join tbSimCard sc on sc.id = t.simCard_id "
            "where t.id = ? and t.isConnected = 1",
            {I(terminalId)});
        // Still off line, or its SIM card gone: the answer is lost.
        if (!rows.empty())
            answerSimBalance(tr, rows.front()[0].toInt(), rows.front()[1]);
    });
    return {};
}

std::vector<TJValue> TModemCommands::sendSmsToServerModem(const TKernelCall& c)
{
    // An SMS wakes a terminal that is out of reach, so it need not be online.
    const TTerminalRow t = loadTerminal(c.tr, c.i(0));
    touchTerminal(c.tr, t.id, c.kind);
    // The terminal answers from its SIM card's number a moment later; one
    // answer to the SMS not yet answered, none from a terminal without a SIM.
    const int terminalId = t.id;
    c.kernel.queueDeviceEvent(deviceKey("sms", terminalId), [terminalId](TFbTransaction& tr) {
        tr.database().execute(
            tr,
            "insert into tbSMS (ins_dt, isIncoming, phone, smsText, parts_count) "
            "select current_timestamp, 1, sc.phone, 'OK ' || t.name, 1 from tbTerminal t "
            "join tbSimCard sc on sc.id = t.simCard_id where t.id = ? and sc.phone is not null",
            {I(terminalId)});
    });
    return {};
}

std::vector<TJValue> TModemCommands::connectCsd(const TKernelCall& c)
{
    const QString phone = c.s(0).trimmed();
    if (phone.isEmpty())
        refuse(QStringLiteral("Не указан номер телефона."));
    // The journal keeps 30 characters; no modem dials more.
    if (phone.size() > 30)
        refuse(QStringLiteral("Неверный номер телефона: %1…").arg(phone.left(30)));
    if (c.i(1) < 0)
        refuse(QStringLiteral("Неверная задержка разъединения: %1").arg(c.i(1)));
    TFbDatabase& db = c.db();
    std::vector<TCsdCall> ended;
    {
        std::lock_guard lock(m_mutex);
        ended = sweepCsdCalls();
    }
    for (const TCsdCall& call : ended)
        journalCsdCall(c.tr, call);

    // The SIM card sits in one terminal: the one that carries machines
    // answers when an old record still names the card for a spare.
    TCsdCall call;
    call.phone = phone;
    call.delaySec = c.i(1);
    call.userId = db.selectValue(c.tr, "select cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer) "
                                       "from rdb$database")
                      .toInt();
    call.terminalId =
        db.selectValue(c.tr,
                       "select first 1 t.id from tbSimCard s join tbTerminal t on t.simCard_id = s.id "
                       "where s.phone = ? and t.isDeleted = 0 order by (select count(*) from tbVM v "
                       "where v.terminal_id = t.id and v.isDeleted = 0) desc, t.id",
                       {S(phone)})
            .toInt();
    if (call.terminalId > 0) {
        for (const TFbRow& r : db.select(c.tr, "select id from tbVM where terminal_id = ? and isDeleted = 0 order by id",
                                         {I(call.terminalId)}))
            call.vmIds.push_back(r[0].toInt());
        call.heldLogs = 4 + call.terminalId % 5;
    }
    call.startTime = nowDays();
    call.lastPoll = TClock::now();

    std::lock_guard lock(m_mutex);
    // One modem, one line.
    for (const auto& [id, other] : m_csdCalls)
        if (other.endTime == 0)
            refuse(QStringLiteral("GSM-модем сервера занят: идёт CSD-соединение с номером %1.").arg(other.phone));
    const int id = m_ids++;
    m_csdCalls[id] = std::move(call);
    return {I(id)};
}

std::vector<TJValue> TModemCommands::csdConnectionInfo(const TKernelCall& c)
{
    return csdInfo(c, c.i(0));
}

std::vector<TJValue> TModemCommands::disconnectCsd(const TKernelCall& c)
{
    // Hanging up a call that has ended or never was is no fault; the line
    // drops with the next exchange, which the next poll reports.
    std::lock_guard lock(m_mutex);
    const auto it = m_csdCalls.find(c.i(0));
    if (it != m_csdCalls.end() && it->second.endTime == 0)
        it->second.hangUp = true;
    return {};
}

std::vector<TModemCommands::TCsdCall> TModemCommands::sweepCsdCalls()
{
    const auto now = TClock::now();
    std::vector<TCsdCall> ended;
    for (auto it = m_csdCalls.begin(); it != m_csdCalls.end();) {
        TCsdCall& call = it->second;
        if (call.endTime == 0 && now - call.lastPoll > std::chrono::seconds(TKernelSimulator::kCsdUnpolledSec)) {
            call.endTime = nowDays();
            call.endText = QStringLiteral("нет опроса состояния соединения");
            call.endedAt = now;
            ended.push_back(call);
        }
        if (call.endTime != 0 && now - call.endedAt > std::chrono::seconds(TKernelSimulator::kCsdForgetSec))
            it = m_csdCalls.erase(it);
        else
            ++it;
    }
    // Calls one after another as fast as a client can make them: the oldest
    // ended ones go first (only one is ever up).
    for (auto it = m_csdCalls.begin(); m_csdCalls.size() > TKernelSimulator::kMaxCsdCalls && it != m_csdCalls.end();)
        it = it->second.endTime != 0 ? m_csdCalls.erase(it) : std::next(it);
    return ended;
}

void TModemCommands::journalCsdCall(TFbTransaction& tr, const TCsdCall& call)
{
    tr.database().execute(tr, "insert into tbCsdCall (ins_dt, phone, user_id, duration) values (?, ?, ?, ?)",
                          {T(call.startTime), S(call.phone), call.userId > 0 ? I(call.userId) : TJValue(),
                           I(call.connectedTicks)});
}

std::vector<TJValue> TModemCommands::csdInfo(const TKernelCall& c, int connectionId)
{
    std::vector<TCsdCall> journal;
    std::vector<int> audits;
    int firstLog = 0;
    int logs = 0;
    int terminalId = 0;
    std::vector<TJValue> answer;
    {
        std::lock_guard lock(m_mutex);
        journal = sweepCsdCalls();
        const auto it = m_csdCalls.find(connectionId);
        // The client raises "Thread not found." on an empty answer.
        if (it != m_csdCalls.end()) {
            TCsdCall& call = it->second;
            terminalId = call.terminalId;
            const auto end = [&](const char* text) {
                call.endTime = nowDays();
                call.endText = QString::fromUtf8(text);
                call.endedAt = TClock::now();
                journal.push_back(call);
            };
            if (call.endTime == 0) {
                ++call.polls;
                call.lastPoll = TClock::now();
                if (call.stage != TCsdCall::Dialing)
                    ++call.connectedTicks;
                if (call.hangUp) {
                    end("разъединено оператором");
                } else if (call.stage == TCsdCall::Dialing) {
                    if (call.polls >= 2) {
                        if (call.terminalId == 0)
                            end("Абонент не отвечает");
                        else
                            call.stage = TCsdCall::Connected;
                    }
                } else if (call.stage == TCsdCall::Connected) {
                    call.stage = TCsdCall::Collecting;
                } else if (call.stage == TCsdCall::Collecting) {
                    // A file a poll, records a few at a time.
                    if (call.auditFiles < int(call.vmIds.size()))
                        audits.push_back(call.vmIds[size_t(call.auditFiles++)]);
                    firstLog = call.logRecords;
                    logs = std::min(TKernelSimulator::kCsdLogsPerPoll, call.heldLogs - call.logRecords);
                    call.logRecords += logs;
                    if (call.auditFiles >= int(call.vmIds.size()) && call.logRecords >= call.heldLogs)
                        call.stage = TCsdCall::Idle;
                } else {
                    ++call.idleTicks;
                    if (call.delaySec == 0)
                        end("Данные получены");
                    else if (call.idleTicks >= call.delaySec)
                        end("разъединено по истечении задержки");
                }
            }
            const bool ended = call.endTime != 0;
            answer = {L(qint64(call.connectedTicks) * 1000),
                      L(ended ? 0 : qint64(call.idleTicks) * 1000),
                      B(!ended && call.stage != TCsdCall::Dialing),
                      S(!ended && call.stage == TCsdCall::Dialing ? QStringLiteral("Вызов…") : QString()),
                      S(call.endText),
                      D(call.endTime),
                      I(call.delaySec),
                      I(int(call.stage)),
                      I(call.auditFiles),
                      I(call.logRecords)};
        }
    }
    // The rows go in after the lock: a statement may wait on another
    // connection's row locks.
    TFbDatabase& db = c.db();
    for (const TCsdCall& call : journal)
        journalCsdCall(c.tr, call);
    static const int kLogEvents[] = {54, 31, 44, 72, 1};
    for (const int vmId : audits)
        db.execute(c.tr,
                   "insert into tbVMAudit (vm_id, terminal_id, audit_dt, prgName, delivery_dt, audit_file) "
                   "select v.id, v.terminal_id, current_timestamp, 'CSD', current_timestamp, "
                   "'DXS*CSD0000001*VA*V0/6*1' || ascii_char(13) || ascii_char(10) || 'ID1*' || "
                   "coalesce(v.protocolSerialNumber, cast(v.id as varchar(10))) || ascii_char(13) || ascii_char(10) || 'DXE*1*1' "
                   "from tbVM v where v.id = ?",
                   {I(vmId)});
    for (int n = firstLog; n < firstLog + logs; ++n)
        // What the terminal kept, oldest first, a minute apart up to now.
        db.execute(c.tr,
                   "insert into tbTerminalLog (event_id, event_no, event_dt, event_descr, delivery_dt, log_place, "
                   "terminal_id) select ?, coalesce((select max(event_no) from tbTerminalLog where terminal_id = "
                   "t.id), 0) + 1, dateadd(cast(? as integer) minute to current_timestamp), ?, current_timestamp, 'csd', t.id "
                   "from tbTerminal t where t.id = ?",
                   {I(kLogEvents[n % 5]), I(n - 60), S(QStringLiteral("Получено по CSD")), I(terminalId)});
    return answer;
}

} // namespace zx
