#include "appserver/simulator/KernelSimulator.h"
#include "appserver/simulator/coffee/TalentoDevice.h"

#include "appserver/simulator/audits/AuditComposer.h"
#include "appserver/simulator/audits/AuditFiles.h"
#include "appserver/simulator/audits/AuditScript.h"

#include "appserver/base/RequestFailure.h"
#include "core/services/KernelKinds.h"
#include "core/services/KernelLayout.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

namespace zx {

using namespace kernel;

namespace {

TJValue I(int v) { return TJValue(v); }
TJValue L(qint64 v) { return TJValue(v); }
TJValue B(bool v) { return TJValue(v); }
TJValue D(double v) { return TJValue(v); }
TJValue T(double days) { return TJValue::fromDays(days); }
TJValue S(const QString& v) { return TJValue(v); }

QString number2(double v)
{
    return QString::number(v, 'f', 2);
}

double nowDays()
{
    return DateTimeToDays(QDateTime::currentDateTime());
}

[[noreturn]] void refuse(const QString& text)
{
    throw Error(text);
}

QString operationOf(uint16_t kind)
{
    const TKernelKindInfo* info = FindKernelKind(kind);
    return info ? QString::fromLatin1(info->operation.data(), qsizetype(info->operation.size())) : QString();
}

// The fiscal sign a register computes over its document; any stable number
// above 32 bits will do for the client.
qint64 fiscalSign(int cashRegisterId, int fiscalDocNumber)
{
    return 5000000000LL + (qint64(fiscalDocNumber) * 2654435761LL + cashRegisterId) % 1000000000LL;
}

// ---- The model's rows -------------------------------------------------------------

struct TVmRow {
    int id = 0;
    QString name;
    int terminalId = 0;
    bool terminalOnline = false;
    int pointId = 0;
    QString pointName;
    QString lastTransaction;
};

// A written-off machine is gone for the kernel as for the operators.
TVmRow loadVm(TFbTransaction& tr, int id)
{
    const std::vector<TFbRow> rows = tr.database().select(
        tr,
        "select v.id, v.name, v.terminal_id, t.isConnected, v.point_id, p.name, s.lastTransaction "
        "from tbVM v left join tbTerminal t on t.id = v.terminal_id left join tbPoint p on p.id = v.point_id "
        "left join tbSimVm s on s.id = v.id where v.id = ? and v.isDeleted = 0",
        {I(id)});
    if (rows.empty())
        refuse(QStringLiteral("Автомат %1 не найден.").arg(id));
    const TFbRow& r = rows.front();
    TVmRow vm;
    vm.id = r[0].toInt();
    vm.name = r[1].toString();
    vm.terminalId = r[2].toInt();
    vm.terminalOnline = r[3].toInt() != 0;
    vm.pointId = r[4].toInt();
    vm.pointName = r[5].toString();
    vm.lastTransaction = r[6].toString();
    return vm;
}

// A command reaches a machine only through its terminal.
TVmRow reachableVm(TFbTransaction& tr, int id)
{
    TVmRow vm = loadVm(tr, id);
    if (vm.terminalId == 0)
        refuse(QStringLiteral("Автомат %1 не подключён к терминалу.").arg(id));
    if (!vm.terminalOnline)
        refuse(QStringLiteral("Терминал %1 автомата %2 не на связи.").arg(vm.terminalId).arg(id));
    return vm;
}

struct TTerminalRow {
    int id = 0;
    QString name;
    bool online = false;
    // the SIM card's profile can ask the balance, by USSD or by SMS
    bool hasBalanceQuery = false;
    int simCardId = 0;
    TJValue simBalance;
    // the payment board's wiring; null: no board is wired to the machine
    bool board = false;
    int cashless1Type = 0;
    int cashless2Type = 0;
    // the Nuova Simonelli controller's port and the QR display's bus address
    bool nuovaSimonelli = false;
    bool qrDisplay = false;
};

TTerminalRow loadTerminal(TFbTransaction& tr, int id)
{
    const std::vector<TFbRow> rows = tr.database().select(
        tr,
        "select t.id, t.name, t.isConnected, coalesce(pr.balance_ussd, '') || coalesce(pr.balance_sms_phone, ''), "
        "t.simCard_id, sc.balance, t.bianchi_control_gpio_no, t.pm_CHLS1Type, t.pm_CHLS2Type, t.ns_gpio_no, "
        "t.qr_mdb_address from tbTerminal t left join tbSimCard sc on sc.id = t.simCard_id "
        "left join tbSimProfile pr on pr.id = sc.simProfile_id where t.id = ? and t.isDeleted = 0",
        {I(id)});
    if (rows.empty())
        refuse(QStringLiteral("Терминал %1 не найден.").arg(id));
    const TFbRow& r = rows.front();
    return {r[0].toInt(), r[1].toString(), r[2].toInt() != 0, !r[3].toString().trimmed().isEmpty(), r[4].toInt(),
            r[5], !r[6].isNull(), r[7].toInt(), r[8].toInt(), !r[9].isNull(), !r[10].isNull()};
}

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

QString deviceKey(const char* what, int id)
{
    return QStringLiteral("%1:%2").arg(QLatin1String(what)).arg(id);
}

// A cashless system of these types is a bank card reader, which settles.
bool isBankCashless(int type)
{
    return type == 1 || type == 2;
}

// The machine gives change from the coin changer and the bill recycler,
// notes first.
constexpr int kChangeStorages[] = {4, 2};

// A parcel locker's cells as bits: 25 a controller (22 cells, 3 spare),
// packed from bit 0 of each byte, two hexadecimal digits a byte; the bits of
// the first count controllers. What does not read as a number is empty.
std::vector<bool> cellVmBits(const QString& mask, int controllers)
{
    std::vector<bool> bits(size_t(controllers) * 25, false);
    const QString digits = mask.size() % 2 ? QLatin1Char('0') + mask : mask;
    for (qsizetype at = 0; at + 1 < digits.size() && size_t(at / 2 * 8) < bits.size(); at += 2) {
        bool ok = false;
        const uint byte = digits.mid(at, 2).toUInt(&ok, 16);
        for (int b = 0; ok && b < 8 && size_t(at / 2 * 8 + b) < bits.size(); ++b)
            bits[size_t(at / 2 * 8 + b)] = (byte >> b) & 1u;
    }
    return bits;
}

QString cellVmMaskText(const std::vector<bool>& bits)
{
    QString text;
    for (size_t at = 0; at < bits.size(); at += 8) {
        uint byte = 0;
        for (size_t b = 0; b < 8 && at + b < bits.size(); ++b)
            if (bits[at + b])
                byte |= 1u << b;
        text += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

// The lockers' firmware versions the folder holds ("10_0.a_b" files), oldest first.
QStringList cellVmFirmwareOnDisk(const QString& folder)
{
    std::vector<std::pair<std::pair<int, int>, QString>> found;
    if (!folder.isEmpty())
        for (const QString& name : QDir(folder).entryList({QStringLiteral("10_0.*_*")}, QDir::Files)) {
            const QStringList parts = name.mid(5).split(QLatin1Char('_'));
            bool okA = false, okB = false;
            const int a = parts.size() == 2 ? parts[0].toInt(&okA) : 0;
            const int b = parts.size() == 2 ? parts[1].toInt(&okB) : 0;
            if (okA && okB)
                found.push_back({{a, b}, QStringLiteral("%1.%2").arg(a).arg(b)});
        }
    std::sort(found.begin(), found.end());
    QStringList versions;
    for (const auto& f : found)
        versions << f.second;
    return versions;
}

TTerminalRow reachableTerminal(TFbTransaction& tr, int id)
{
    TTerminalRow t = loadTerminal(tr, id);
    if (!t.online)
        refuse(QStringLiteral("Терминал %1 не на связи.").arg(id));
    return t;
}

// The terminal's log notes its connection dropping (102) and coming back
// (103), numbered after its last event, as a terminal of the fleet does.
void logTerminalConnection(TFbTransaction& tr, int terminalId, int eventId)
{
    tr.database().execute(
        tr,
        "insert into tbTerminalLog (event_id, event_no, event_dt, delivery_dt, log_place, terminal_id) "
        "select ?, coalesce((select max(event_no) from tbTerminalLog where terminal_id = t.id), 0) + 1, "
        "current_timestamp, current_timestamp, 'kernel', t.id from tbTerminal t where t.id = ?",
        {I(eventId), I(terminalId)});
}

// An event of the terminal's with its text, numbered after its last one.
void logTerminalText(TFbTransaction& tr, int terminalId, int eventId, const QString& text)
{
    tr.database().execute(
        tr,
        "insert into tbTerminalLog (event_id, event_no, event_dt, event_descr, delivery_dt, log_place, terminal_id) "
        "select ?, coalesce((select max(event_no) from tbTerminalLog where terminal_id = t.id), 0) + 1, "
        "current_timestamp, ?, current_timestamp, 'kernel', t.id from tbTerminal t where t.id = ?",
        {I(eventId), S(text), I(terminalId)});
}

// The simulator's row of a machine or terminal, made on first use.
void ensureSimRow(TFbTransaction& tr, const char* table, int id)
{
    tr.database().execute(tr,
                          QByteArray("merge into ") + table +
                              " s using (select cast(? as integer) id from rdb$database) n on s.id = n.id "
                              "when not matched then insert (id) values (n.id)",
                          {I(id)});
}

// Notes the command on the simulator's row (the monitor shows it) and applies set.
void touch(TFbTransaction& tr, const char* table, int id, uint16_t kind, const QByteArray& set = {},
           std::vector<TJValue> values = {})
{
    ensureSimRow(tr, table, id);
    QByteArray sql = QByteArray("update ") + table + " set lastCommand = ?, lastCommandTime = current_timestamp";
    if (!set.isEmpty())
        sql += ", " + set;
    sql += " where id = ?";
    values.insert(values.begin(), S(operationOf(kind)));
    values.push_back(I(id));
    tr.database().execute(tr, sql, values);
}

void touchVm(TFbTransaction& tr, int id, uint16_t kind, const QByteArray& set = {}, std::vector<TJValue> values = {})
{
    touch(tr, "tbSimVm", id, kind, set, std::move(values));
}

void touchTerminal(TFbTransaction& tr, int id, uint16_t kind, const QByteArray& set = {},
                   std::vector<TJValue> values = {})
{
    touch(tr, "tbSimTerminal", id, kind, set, std::move(values));
}

// The machine's state as the system keeps it; state_tm is when it was last
// learnt, which every change of it is.
void setVmState(TFbTransaction& tr, int id, const QByteArray& set = {}, std::vector<TJValue> values = {})
{
    values.push_back(I(id));
    QByteArray sql = "update tbVM set state_tm = current_timestamp";
    if (!set.isEmpty())
        sql += ", " + set;
    tr.database().execute(tr, sql + " where id = ?", values);
}

const char* const kClearVmError = "err_descr = null, has_vm_error = 0";

// A protocol-1 board reports its parameters as the machine keeps them: the
// stored values, the decimal point (101/30), the money of blocks 99 and 125
// and two records of codes + 100.
QByteArray composeVmpAuditOf(TFbTransaction& tr, int vmId, int reason, int auditNo, const TAuditCounters& counters)
{
    TFbDatabase& db = tr.database();
    const std::vector<TFbRow> vm = db.select(
        tr,
        "select coalesce(v.decimalPointPosition, 2), coalesce(m.vmKind_id, 1) from tbVM v "
        "left join tbVMModel m on m.id = v.vmModel_id where v.id = ?",
        {I(vmId)});
    const int decimals = vm.empty() ? 2 : std::clamp(vm[0][0].toInt(), 0, 15);
    std::vector<TVmpAuditRecord> records;
    records.push_back({101, 30, QByteArray(1, char(decimals * 16))});
    for (const TFbRow& r : db.select(tr,
                                     "select par, read_code, value_hex, unsupported from tbSimVmParameter "
                                     "where vm_id = ? and par between 1 and 255 and read_code between 0 and 99 "
                                     "order by par, read_code",
                                     {I(vmId)})) {
        // What the firmware does not answer stays out of its audit.
        if (r[3].toInt() == 0)
            records.push_back({r[0].toInt(), r[1].toInt(), QByteArray::fromHex(r[2].toString().toLatin1())});
    }
    // The board's own marks: the boiler temperature re-read (code + 100 with
    // its value) and the counter reset that has none.
    records.push_back({4, 102, QByteArray(1, char(0x5A))});
    records.push_back({6, 100, QByteArray()});
    const qint64 credit = counters.products.empty() ? 10000 : counters.products.front().price;
    records.push_back({99, 1, QByteArray(1, char(10))});
    records.push_back({125, 1, QByteArray::fromHex(QByteArray::number(credit & 0xFFFF, 16).rightJustified(4, '0'))});
    records.push_back({125, 8, QByteArray::fromHex(QByteArray::number((counters.cashIn / 10) & 0xFFFF, 16)
                                                      .rightJustified(4, '0'))});
    const int model = vm.empty() || vm[0][1].toInt() != 2 ? 1 : 3;
    return ComposeVmpAudit(0x10, model, quint32(0x010000 + vmId * 16 + (auditNo & 15)), reason, records);
}

// The machine answers an audit request with its counters: one audit file,
// waiting to be made into a service document. Sales are what its terminal
// reported, so the files of two machines differ. An empty program name takes
// the machine's own format: a parameter audit on protocol 1, a GPE audit on
// protocol 2, the coffee counters on protocol 5, else EVA-DTS; a "List ..."
// program is always EVA-DTS.
void deliverAudit(TFbTransaction& tr, int vmId, const QString& prgName, int reason, const QString& filesFolder,
                  const QDateTime& auditDt = QDateTime(), const QDateTime& deliveredAt = QDateTime())
{
    TFbDatabase& db = tr.database();
    const std::vector<TFbRow> vm = db.select(
        tr,
        "select v.terminal_id, v.serialNumber, m.eva_code, v.softwareVersion, v.eva_err_codes, "
        "(select count(*) from tbVMAudit a where a.vm_id = v.id), "
        "(select coalesce(sum(r.amount_in), 0) from tbRegVMCash r where r.vm_id = v.id) "
        "from tbVM v left join tbVMModel m on m.id = v.vmModel_id where v.id = ?",
        {I(vmId)});
    if (vm.empty())
        return;
    TAuditCounters counters;
    counters.vmId = vmId;
    counters.serialNumber = vm[0][1].toString();
    counters.modelCode = vm[0][2].toString();
    counters.softwareVersion = vm[0][3].toString();
    counters.auditNo = vm[0][5].toInt() + 1;
    counters.cashIn = qRound64(vm[0][6].toDouble() * 100);
    // The file says when the counters were read, which is when the audit was taken.
    counters.at = auditDt.isValid() ? auditDt : QDateTime::currentDateTime();
    for (const QString& code : vm[0][4].toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
        counters.events.push_back(code.trimmed());
    for (const TFbRow& r : db.select(tr,
                                     "select first 200 cast(cell as integer), count(*), coalesce(sum(amount), 0), "
                                     "coalesce(max(amount), 0) from tbTerminalLog "
                                     "where vm_id = ? and cell similar to '[0-9]{1,6}' "
                                     "group by 1 order by 1",
                                     {I(vmId)})) {
        TAuditCounters::Product p;
        p.cell = r[0].toInt();
        p.count = r[1].toInt();
        p.amount = qRound64(r[2].toDouble() * 100);
        p.price = qRound64(r[3].toDouble() * 100);
        counters.products.push_back(p);
    }
    const int protocol =
        db.selectValue(tr, "select coalesce(vmProtocol_id, 0) from tbVM where id = ?", {I(vmId)}).toInt();
    QString program = prgName;
    QString file;
    if (program.startsWith(QLatin1String("List "), Qt::CaseInsensitive)) {
        file = ComposeEvaDtsAudit(counters);
    } else if (program.startsWith(QLatin1String("Payment Module +"), Qt::CaseInsensitive)) {
        file = ComposePaymentModuleText(counters);
    } else if (program == QLatin1String("Payment Module")) {
        file = fromCp1251(ComposePaymentModuleAudit(counters, counters.auditNo % 2 == 1));
    } else if (protocol == 1) {
        if (program.isEmpty())
            program = QStringLiteral("Аудит");
        file = fromCp1251(composeVmpAuditOf(tr, vmId, reason, counters.auditNo, counters));
    } else if (protocol == 2) {
        if (program.isEmpty())
            program = QStringLiteral("GPE");
        file = fromCp1251(ComposeGpeAudit(counters));
    } else if (protocol == 5) {
        if (program.isEmpty())
            program = QStringLiteral("Talento");
        file = fromCp1251(ComposeCoffeeMachineAudit(counters));
    } else {
        if (program.isEmpty())
            program = QStringLiteral("List 1");
        file = ComposeEvaDtsAudit(counters);
    }
    TFbRow key;
    db.prepare(tr, "insert into tbVMAudit (vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt, status, "
                   "audit_file) values (?, ?, coalesce(?, current_timestamp), ?, ?, coalesce(?, current_timestamp), 1, ?) "
                   "returning id")
        ->execute(tr,
                  {I(vmId), vm[0][0], auditDt.isValid() ? TJValue::fromDateTime(auditDt) : TJValue(), S(program),
                   I(reason), deliveredAt.isValid() ? TJValue::fromDateTime(deliveredAt) : TJValue(), S(file)},
                  &key);
    ProcessArrivedVmAudit(tr, key.at(0).toInt(), filesFolder);
}

// Asks an audit of every machine on line that where (over tbVM v) picks;
// each delivers its file at once. Returns how many were asked.
qint64 requestAudits(TFbTransaction& tr, const QByteArray& where, const std::vector<TJValue>& params,
                     const QString& filesFolder)
{
    const QByteArray onLine = "select v.id from tbVM v join tbTerminal t on t.id = v.terminal_id "
                              "where v.isDeleted = 0 and t.isConnected = 1 and " + where;
    TFbDatabase& db = tr.database();
    db.execute(tr, "merge into tbSimVm s using (" + onLine + ") n on s.id = n.id "
                   "when not matched then insert (id) values (n.id)", params);
    const qint64 asked = db.execute(
        tr, "update tbSimVm set auditRequestTime = current_timestamp where id in (" + onLine + ")", params);
    for (const TFbRow& r : db.select(tr, onLine + " order by v.id", params))
        deliverAudit(tr, r[0].toInt(), QString(), 2, filesFolder);
    return asked;
}

// The kind of the service document an audit makes, by the audit's reason.
int serviceKindOfAuditReason(int reason)
{
    switch (reason) {
    case 4: return 3;
    case 5: return 2;
    case 6: return 4;
    case 7: return 5;
    default: return 1;
    }
}

struct TCashRegisterRow {
    int id = 0;
    QString fnSerialNo;
    QString registrationNumber;
    int fiscalDocNumber = 0;
    int checkNumber = 0;
};

const char* const kCashRegisterColumns =
    "select id, fnSerialNo, registrationNumber, fiscalDocNumber, checkNumber, isArchiveClosed from tbSimCashRegister ";

TCashRegisterRow cashRegisterOf(const TFbRow& r, bool fiscal)
{
    if (fiscal && r[5].toInt() != 0)
        refuse(QStringLiteral("Архив фискального накопителя кассы %1 закрыт.").arg(r[0].toInt()));
    return {r[0].toInt(), r[1].toString(), r[2].toString(), r[3].toInt(), r[4].toInt()};
}

// fiscal: the register is to make a fiscal document, which a closed archive
// no longer allows.
TCashRegisterRow loadCashRegister(TFbTransaction& tr, int id, bool fiscal)
{
    const std::vector<TFbRow> rows =
        tr.database().select(tr, QByteArray(kCashRegisterColumns) + "where id = ?", {I(id)});
    if (rows.empty())
        refuse(QStringLiteral("Касса %1 не найдена.").arg(id));
    return cashRegisterOf(rows.front(), fiscal);
}

// Counts one more fiscal document (and receipt) on the register.
TCashRegisterRow nextFiscalDocument(TFbTransaction& tr, TCashRegisterRow r, bool receipt)
{
    ++r.fiscalDocNumber;
    if (receipt)
        ++r.checkNumber;
    tr.database().execute(tr, "update tbSimCashRegister set fiscalDocNumber = ?, checkNumber = ? where id = ?",
                          {I(r.fiscalDocNumber), I(r.checkNumber), I(r.id)});
    return r;
}

int insertCheck(TFbTransaction& tr, int cashRegisterId, const TJValue& vmId, bool correction, double cash,
                double cashless, const QString& positions, int fiscalDocNumber)
{
    auto st = tr.database().prepare(
        tr, "insert into tbSimCheck (cashRegister_id, vm_id, isCorrection, checkTime, cashAmount, cashlessAmount, "
            "positions, fiscalDocNumber) values (?, ?, ?, current_timestamp, ?, ?, ?, ?) returning id");
    TFbRow out;
    st->execute(tr, {I(cashRegisterId), vmId, I(correction ? 1 : 0), D(cash), D(cashless), S(positions),
                     I(fiscalDocNumber)},
                &out);
    return out.empty() ? 0 : out[0].toInt();
}

bool isInn(const QString& inn)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{10}|\\d{12})$"));
    return re.match(inn).hasMatch();
}

bool isIpAddress(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v < 0 || v > 255 || p.isEmpty() || p.size() > 3)
            return false;
    }
    return true;
}

void requirePositive(double amount)
{
    if (!(amount > 0))
        refuse(QStringLiteral("Сумма должна быть больше нуля."));
}

QStringList scriptLines(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

QString xmlText(const QString& s)
{
    return s.toHtmlEscaped();
}

} // namespace

QString TKernelSimulator::noBalanceProfileText()
{
    return QStringLiteral("Ошибка запроса баланса: ") + QString::fromLatin1(kSimBalanceNoProfileMarker.data(),
                                                                          qsizetype(kSimBalanceNoProfileMarker.size()));
}

std::optional<TTerminalServer> parseTerminalServer(const QString& text)
{
    // Longer than any three such lines can honestly be.
    if (text.size() > 400 || !text.endsWith(QLatin1Char('\r')))
        return std::nullopt;
    const QStringList lines = text.chopped(1).split(QLatin1Char('\r'));
    if (lines.size() != 3 || lines[0] != QLatin1String("version=0") || !lines[1].startsWith(QLatin1String("host="))
        || !lines[2].startsWith(QLatin1String("port=")))
        return std::nullopt;
    TTerminalServer target;
    target.host = lines[1].mid(5);
    if (target.host.isEmpty() || target.host.size() > 255)
        return std::nullopt;
    for (const QChar ch : target.host)
        if (ch.unicode() <= 0x20 || ch.unicode() == 0x7F || ch.isSpace() || ch.category() == QChar::Other_Control)
            return std::nullopt;
    const QString port = lines[2].mid(5);
    if (port.isEmpty() || port.size() > 5)
        return std::nullopt;
    for (const QChar ch : port)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return std::nullopt;
    target.port = port.toInt();
    if (target.port < 1 || target.port > 65535)
        return std::nullopt;
    return target;
}

std::vector<TJValue> TKernelSimulator::call(uint16_t kind, const std::vector<TJValue>& params, TFbTransaction& tr)
{
    const TKernelKindInfo* info = FindKernelKind(kind);
    if (!info)
        throw TRequestFailure(kResponseUnknownKind, QStringLiteral("Неизвестный тип запроса: %1").arg(kind));
    QString why;
    if (!FollowsLayout(info->params, params, &why, TWideLetters::AnyInteger))
        throw TRequestFailure(kResponseBadParameters,
                              QStringLiteral("Неверные параметры запроса %1: %2").arg(kind).arg(why));
    if (m_failures) {
        if (const std::optional<QString> failure = m_failures(kind))
            refuse(*failure);
    }
    std::vector<TJValue> results = dispatch(kind, params, tr);
    // The client reads by position: an answer off its layout is the
    // simulator's own fault and must not reach the client as data.
    if (!FollowsLayout(info->results, results, &why, TWideLetters::AnyInteger))
        throw Error(QStringLiteral("Kernel simulator answered %1 off its layout: %2").arg(kind).arg(why));
    return results;
}

// Kinds that differ only in a value share a handler, which reads the kind.
const TKernelSimulator::THandlerEntry TKernelSimulator::kHandlers[] = {
    {kFillWorkdays, &TKernelSimulator::fillWorkdays},
    {kRefreshVmState, &TKernelSimulator::refreshVmState},
    {kRestartVmSoftware, &TKernelSimulator::restartVm},
    {kRebootVm, &TKernelSimulator::restartVm},
    {kRebootVmPaymentSystems, &TKernelSimulator::restartVm},
    {kResetVmErrorAndRestart, &TKernelSimulator::resetVmErrorAndRestart},
    {kRunVmMotor, &TKernelSimulator::runVmMotor},
    {kRunVmAuditProgram, &TKernelSimulator::runVmAuditProgram},
    {kExchangeVmParameters, &TKernelSimulator::exchangeVmParameters},
    {kRebootTerminal, &TKernelSimulator::rebootTerminalDevice},
    {kRebootPaymentModule, &TKernelSimulator::rebootTerminalDevice},
    {kRebootNuovaSimonelliControl, &TKernelSimulator::rebootTerminalDevice},
    {kRebootQrDisplay, &TKernelSimulator::rebootTerminalDevice},
    {kSwitchOffVmPaymentPower, &TKernelSimulator::switchVmPaymentPower},
    {kSwitchOnVmPaymentPower, &TKernelSimulator::switchVmPaymentPower},
    {kSwitchOnTerminalPaymentPower, &TKernelSimulator::switchOnTerminalPaymentPower},
    {kSwitchOffPosTerminalPower, &TKernelSimulator::switchPosTerminalPower},
    {kSwitchOnPosTerminalPower, &TKernelSimulator::switchPosTerminalPower},
    {kRequestSimBalance, &TKernelSimulator::requestSimBalance},
    {kSendSmsToServerModem, &TKernelSimulator::sendSmsToServerModem},
    {kCreateServiceDocByAudit, &TKernelSimulator::createServiceDocByAudit},
    {kMergeVms, &TKernelSimulator::mergeVms},
    {kUnloadVmAuditFiles, &TKernelSimulator::unloadVmAuditFiles},
    {kFillEmplDistr, &TKernelSimulator::fillEmplDistr},
    {kCreateEmplDistrs, &TKernelSimulator::createEmplDistrs},
    {kConnectCsd, &TKernelSimulator::connectCsd},
    {kGetCsdConnectionInfo, &TKernelSimulator::csdConnectionInfo},
    {kDisconnectCsd, &TKernelSimulator::disconnectCsd},
    {kSetNomenclaturePrices, &TKernelSimulator::setNomenclaturePrices},
    {kMarkVmOperable, &TKernelSimulator::markVmOperable},
    {kResetVmError, &TKernelSimulator::markVmOperable},
    {kRequestPointVmAudits, &TKernelSimulator::requestPointVmAudits},
    {kRequestAllVmAudits, &TKernelSimulator::requestAllVmAudits},
    {kAddVmCredit, &TKernelSimulator::addVmCredit},
    {kResetVmCredit, &TKernelSimulator::resetVmCredit},
    {kDispenseVmCash, &TKernelSimulator::dispenseVmCash},
    {kBlockVm, &TKernelSimulator::blockVm},
    {kUnblockVm, &TKernelSimulator::blockVm},
    {kRunVmMotorByCode, &TKernelSimulator::runVmMotorByCode},
    {kRefundWebMoney, &TKernelSimulator::refundWebMoney},
    {kSendTerminalToServer, &TKernelSimulator::sendTerminalToServer},
    {kRunAuditScript, &TKernelSimulator::runAuditScript},
    {kGetAccountInfo, &TKernelSimulator::accountInfo},
    {kSaveAccountSettings, &TKernelSimulator::saveAccountSettings},
    {kCreateAccountInvoice, &TKernelSimulator::createAccountInvoice},
    {kGetAccountActVms, &TKernelSimulator::getAccountActVms},
    {kGetAccountPayments, &TKernelSimulator::getAccountPayments},
    {kReadTalentoState, &TKernelSimulator::readTalentoState},
    {kReadTalentoSettings, &TKernelSimulator::readTalentoBlock},
    {kReadTalentoRecipes, &TKernelSimulator::readTalentoBlock},
    {kWriteTalentoSettings, &TKernelSimulator::writeTalentoBlock},
    {kWriteTalentoRecipes, &TKernelSimulator::writeTalentoBlock},
    {kFindCashRegisters, &TKernelSimulator::findCashRegisters},
    {kAddCashServerConnections, &TKernelSimulator::addCashServerConnections},
    {kSetCashRegisterOfd, &TKernelSimulator::setCashRegisterOfd},
    {kSetCashRegisterNetwork, &TKernelSimulator::setCashRegisterNetwork},
    {kSetCashRegisterControlPort, &TKernelSimulator::setCashRegisterControlPort},
    {kRegisterCashRegister, &TKernelSimulator::registerCashRegister},
    {kMakeSaleCheck, &TKernelSimulator::makeSaleCheck},
    {kMakeCorrectionCheck, &TKernelSimulator::makeCorrectionCheck},
    {kResetFnMockup, &TKernelSimulator::resetFnMockup},
    {kCloseFnArchive, &TKernelSimulator::closeFnArchive},
    {kDecodeAddress, &TKernelSimulator::decodeAddress},
    {kReconcileBankTerminal, &TKernelSimulator::reconcileBankTerminal},
    {kRebootCellVm, &TKernelSimulator::cellVmCommand},
    {kLoadCellVmGoods, &TKernelSimulator::cellVmCommand},
};

std::vector<uint16_t> TKernelSimulator::handledKinds()
{
    std::vector<uint16_t> kinds;
    for (const THandlerEntry& entry : kHandlers)
        kinds.push_back(entry.kind);
    return kinds;
}

TFbDatabase& TKernelSimulator::TCall::db() const
{
    return tr.database();
}

std::vector<TJValue> TKernelSimulator::dispatch(uint16_t kind, const std::vector<TJValue>& p, TFbTransaction& tr)
{
    for (const THandlerEntry& entry : kHandlers)
        if (entry.kind == kind)
            return (this->*entry.handler)(TCall{kind, p, tr});
    throw TRequestFailure(kResponseUnknownKind, QStringLiteral("Неизвестный тип запроса: %1").arg(kind));
}

// Adds the days of the interval the calendar lacks, Monday to Friday as
// working; a day already there keeps the mark the user gave it.
std::vector<TJValue> TKernelSimulator::fillWorkdays(const TCall& c)
{
    const QDate first = DaysToDateTime(c.d(0)).date();
    const QDate last = DaysToDateTime(c.d(1)).date();
    if (!first.isValid() || !last.isValid() || last < first)
        refuse(QStringLiteral("Задан неверный интервал дат."));
    if (last > first.addYears(10))
        refuse(QStringLiteral("Интервал дат не может превышать десять лет."));
    const std::unique_ptr<TFbStatement> merge =
        c.db().prepare(c.tr, "merge into tbWorkday w using (select cast(? as date) dt from rdb$database) s "
                             "on w.dt = s.dt when not matched then insert (dt, isWorkday) values (s.dt, ?)");
    for (QDate d = first; d <= last; d = d.addDays(1))
        merge->execute(c.tr,
                       {TJValue::fromDateTime(QDateTime(d, QTime(0, 0))), TJValue(d.dayOfWeek() <= 5 ? 1 : 0)});
    return {};
}

std::vector<TJValue> TKernelSimulator::refreshVmState(const TCall& c)
{
    const TVmRow vm = reachableVm(c.tr, c.i(0));
    touchVm(c.tr, vm.id, c.kind);
    setVmState(c.tr, vm.id);
    const TFbRow r = c.db().select(c.tr,
                                   "select s.isBlocked, v.has_vm_error, v.err_descr, s.credit from tbVM v "
                                   "join tbSimVm s on s.id = v.id where v.id = ?",
                                   {I(vm.id)})
                         .front();
    const QString error = r[2].toString();
    // A fault around the machine (no change, no sales) leaves it working.
    QString state = r[0].toInt() ? QStringLiteral("заблокирован")
                    : r[1].toInt() && !error.isEmpty() ? QStringLiteral("неисправен")
                                                        : QStringLiteral("работает");
    if (!error.isEmpty())
        state += QStringLiteral(", ") + error;
    return {S(QStringLiteral("%1: %2, кредит %3").arg(vm.name, state, number2(r[3].toDouble())))};
}

std::vector<TJValue> TKernelSimulator::restartVm(const TCall& c)
{
    reachableVm(c.tr, c.i(0));
    touchVm(c.tr, c.i(0), c.kind, "rebootCount = rebootCount + 1");
    setVmState(c.tr, c.i(0));
    return {};
}

std::vector<TJValue> TKernelSimulator::resetVmErrorAndRestart(const TCall& c)
{
    reachableVm(c.tr, c.i(0));
    touchVm(c.tr, c.i(0), c.kind, "rebootCount = rebootCount + 1");
    setVmState(c.tr, c.i(0), kClearVmError);
    return {};
}

std::vector<TJValue> TKernelSimulator::runVmMotor(const TCall& c)
{
    reachableVm(c.tr, c.i(0));
    if (c.i(1) < 0 || c.i(1) > 999)
        refuse(QStringLiteral("Нет мотора с номером %1.").arg(c.i(1)));
    touchVm(c.tr, c.i(0), c.kind);
    // Motor 0 is the test run that clears the machine's error.
    if (c.i(1) == 0)
        setVmState(c.tr, c.i(0), kClearVmError);
    return {};
}

std::vector<TJValue> TKernelSimulator::runVmAuditProgram(const TCall& c)
{
    const TVmRow vm = reachableVm(c.tr, c.i(0));
    const QString program = c.s(1);
    // The extension board of protocol 1 runs the SAECO programs the system
    // lists; every other machine knows its two audit lists by number.
    const int protocol = c.db().selectValue(c.tr, "select vmProtocol_id from tbVM where id = ?", {I(vm.id)}).toInt();
    bool known = false;
    if (protocol == 1)
        known = !c.db().selectValue(c.tr, "select first 1 1 from tbSaecoProgram where name = ? and isDeleted = 0",
                                    {S(program)})
                     .isNull();
    else
        known = program == QLatin1String("1") || program == QLatin1String("2");
    if (!known)
        refuse(QStringLiteral("Неизвестная программа аудита \"%1\".").arg(program));
    touchVm(c.tr, vm.id, c.kind, "auditRequestTime = current_timestamp");
    // A program run in the background sends its audit as any audit comes.
    if (c.i(2))
        deliverAudit(c.tr, vm.id, protocol == 1 ? program : QStringLiteral("List %1").arg(program), 2, m_filesFolder);
    const QString name = protocol == 1 ? QStringLiteral("«%1»").arg(program) : QStringLiteral("List %1").arg(program);
    return {S(c.i(2) ? QStringLiteral("Программа %1 запущена, аудит придёт позже").arg(name)
                   : QStringLiteral("Программа %1 выполнена").arg(name))};
}

std::vector<TJValue> TKernelSimulator::exchangeVmParameters(const TCall& c)
{
    QByteArray reply = exchangeParameters(c.i(0), c.s(1), c.tr);
    // A reply broken off on the line: its last record loses its last byte.
    if (m_truncations && m_truncations(c.kind) && reply.size() >= 6 + 3)
        reply.chop(1);
    // The client reads the text back as the bytes: every byte is one character.
    return {S(fromCp1251(reply))};
}

std::vector<TJValue> TKernelSimulator::rebootTerminalDevice(const TCall& c)
{
    const TTerminalRow t = reachableTerminal(c.tr, c.i(0));
    if (c.kind == kRebootPaymentModule && !t.board)
        refuse(QStringLiteral("К терминалу %1 не подключены ни Bianchi Control, ни платёжный модуль.").arg(t.id));
    if (c.kind == kRebootNuovaSimonelliControl && !t.nuovaSimonelli)
        refuse(QStringLiteral("К терминалу %1 не подключён Nuova Simonelli Control.").arg(t.id));
    if (c.kind == kRebootQrDisplay && !t.qrDisplay)
        refuse(QStringLiteral("К терминалу %1 не подключён QR-дисплей.").arg(t.id));
    touchTerminal(c.tr, t.id, c.kind, "rebootCount = rebootCount + 1");
    // Rebooting the terminal itself drops its connection, which it makes
    // again once it is up; the boards behind it reboot without it.
    if (c.kind == kRebootTerminal) {
        c.db().execute(c.tr,
                       "update tbTerminal set isConnected = 0, disconnection_tm = current_timestamp where id = ?",
                       {I(t.id)});
        logTerminalConnection(c.tr, t.id, 102);
        queueReconnect(t.id);
    }
    return {};
}

std::vector<TJValue> TKernelSimulator::switchVmPaymentPower(const TCall& c)
{
    reachableVm(c.tr, c.i(0));
    touchVm(c.tr, c.i(0), c.kind);
    c.db().execute(c.tr, "update tbVM set power_switched_off = ? where id = ?",
                   {I(c.kind == kSwitchOnVmPaymentPower ? 0 : 1), I(c.i(0))});
    return {};
}

std::vector<TJValue> TKernelSimulator::switchOnTerminalPaymentPower(const TCall& c)
{
    reachableTerminal(c.tr, c.i(0));
    touchTerminal(c.tr, c.i(0), c.kind);
    // The terminal powers the payment systems of every machine behind it.
    c.db().execute(c.tr, "update tbVM set power_switched_off = 0 where terminal_id = ? and power_switched_off <> 0",
                   {I(c.i(0))});
    return {};
}

std::vector<TJValue> TKernelSimulator::switchPosTerminalPower(const TCall& c)
{
    reachableTerminal(c.tr, c.i(0));
    touchTerminal(c.tr, c.i(0), c.kind, "posPowerOn = ?", {I(c.kind == kSwitchOnPosTerminalPower ? 1 : 0)});
    return {};
}

std::vector<TJValue> TKernelSimulator::requestSimBalance(const TCall& c)
{
    const TTerminalRow t = loadTerminal(c.tr, c.i(0));
    if (!t.hasBalanceQuery)
        refuse(noBalanceProfileText());
    touchTerminal(c.tr, t.id, c.kind);
    if (t.online)
        return {S(answerSimBalance(c.tr, t.simCardId, t.simBalance))};
    // An offline terminal takes the request by SMS, comes back on line and
    // answers then; nothing comes back now.
    queueReconnect(t.id);
    const int terminalId = t.id;
    queueDeviceEvent(deviceKey("balance", terminalId), [terminalId](TFbTransaction& tr) {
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

std::vector<TJValue> TKernelSimulator::sendSmsToServerModem(const TCall& c)
{
    // An SMS wakes a terminal that is out of reach, so it need not be online.
    const TTerminalRow t = loadTerminal(c.tr, c.i(0));
    touchTerminal(c.tr, t.id, c.kind);
    // The terminal answers from its SIM card's number a moment later; one
    // answer to the SMS not yet answered, none from a terminal without a SIM.
    const int terminalId = t.id;
    queueDeviceEvent(deviceKey("sms", terminalId), [terminalId](TFbTransaction& tr) {
        tr.database().execute(
            tr,
            "insert into tbSMS (ins_dt, isIncoming, phone, smsText, parts_count) "
            "select current_timestamp, 1, sc.phone, 'OK ' || t.name, 1 from tbTerminal t "
            "join tbSimCard sc on sc.id = t.simCard_id where t.id = ? and sc.phone is not null",
            {I(terminalId)});
    });
    return {};
}

std::vector<TJValue> TKernelSimulator::createServiceDocByAudit(const TCall& c)
{
    return {I(CreateServiceDocFromAudit(c.tr, c.i(0)))};
}

std::vector<TJValue> TKernelSimulator::unloadVmAuditFiles(const TCall& c)
{
    if (c.d(1) < c.d(0))
        refuse(QStringLiteral("Конец периода раньше его начала."));
    if (m_filesFolder.isEmpty())
        refuse(QStringLiteral("У сервера нет папки данных для файлов аудита."));
    UnloadVmAuditFiles(c.tr, m_filesFolder, DaysToDateTime(c.d(0)), DaysToDateTime(c.d(1)));
    return {};
}

std::vector<TJValue> TKernelSimulator::mergeVms(const TCall& c)
{
    const int first = c.i(0);
    const int second = c.i(1);
    if (first == second)
        refuse(QStringLiteral("Автомат нельзя объединить с самим собой."));
    const TVmRow a = loadVm(c.tr, first);
    const TVmRow b = loadVm(c.tr, second);
    // The older record stays whichever card asked: its id is the one printed
    // on receipts and known to the operators' reports.
    const int kept = std::min(first, second);
    const int gone = std::max(first, second);
    const TVmRow& goneRow = gone == first ? a : b;
    TFbDatabase& db = c.db();
    // Refused here with a text the operator can act on rather than by the
    // engine's constraint messages.
    if (c.s(3).size() > 50)
        refuse(QStringLiteral("Серийный номер длиннее 50 символов."));
    if (c.s(4).size() > 50)
        refuse(QStringLiteral("Внутренний серийный номер длиннее 50 символов."));
    if (c.i(2) > 0 && db.select(c.tr, "select 1 from tbVMModel where id = ?", {I(c.i(2))}).empty())
        refuse(QStringLiteral("Модель ТА %1 не найдена.").arg(c.i(2)));
    if (db.select(c.tr, "select 1 from tbVMProtocol where id = ?", {I(c.i(5))}).empty())
        refuse(QStringLiteral("Протокол обмена %1 не найден.").arg(c.i(5)));
    ensureSimRow(c.tr, "tbSimVm", kept);
    ensureSimRow(c.tr, "tbSimVm", gone);
    // Everything of the machine that goes passes to the one that stays.
    for (const char* moved : {"tbSimVmGoods", "tbSimCashRegister", "tbSimCheck", "tbDocVmService", "tbDocPmTuning",
                              "tbRegVMCash", "tbVmBankAcquiring", "tbRegVMGoods", "tbDocVMPlacing", "tbDocVMRemoval",
                              "tbDocServiceRequest", "tbVMAudit", "tbDocOperatorForm", "tbDocVmInventoryDetail",
                              "tbDocVmCostDetail", "tbDocCounterActVM", "tbDocCounterActCnt"})
        db.execute(c.tr, QByteArray("update ") + moved + " set vm_id = ? where vm_id = ?", {I(kept), I(gone)});
    db.execute(c.tr, "delete from tbUserVm x where x.vm_id = ? and exists (select 1 from tbUserVm y "
                     "where y.user_id = x.user_id and y.vm_id = ?)",
               {I(gone), I(kept)});
    db.execute(c.tr, "update tbUserVm set vm_id = ? where vm_id = ?", {I(kept), I(gone)});
    db.execute(c.tr, "update tbVM set slave_vm_id = null where slave_vm_id = ? and id = ?", {I(gone), I(kept)});
    db.execute(c.tr, "update tbVM set slave_vm_id = ? where slave_vm_id = ? and id <> ?", {I(kept), I(gone), I(gone)});
    touchVm(c.tr, kept, c.kind, "credit = credit + (select credit from tbSimVm where id = ?)", {I(gone)});
    db.execute(c.tr,
               "update tbVM k set docPmTuning_id = coalesce(k.docPmTuning_id, (select g.docPmTuning_id from tbVM g "
               "where g.id = ?)), loading_docVmService_id = coalesce(k.loading_docVmService_id, "
               "(select g.loading_docVmService_id from tbVM g where g.id = ?)) where k.id = ?",
               {I(gone), I(gone), I(kept)});
    db.execute(c.tr, "delete from tbVM where id = ?", {I(gone)});
    // The documents that went along may be newer than the remaining
    // machine's own last ones.
    db.execute(c.tr,
               "update tbVM v set last_docVMService_id = coalesce((select first 1 s.id from tbDocVmService s "
               "where s.vm_id = v.id and s.isActual = 1 and s.isDeleted = 0 order by s.docDt desc), "
               "v.last_docVMService_id) where v.id = ?",
               {I(kept)});
    const auto idOrNull = [](int id) { return id > 0 ? I(id) : TJValue(); };
    const auto textOrNull = [](const QString& text) { return text.isEmpty() ? TJValue() : S(text); };
    db.execute(c.tr,
               "update tbVM set vmModel_id = ?, serialNumber = ?, protocolSerialNumber = ?, vmProtocol_id = ?, "
               "maintenance_time = ?, hasRecycler = ?, terminal_id = coalesce(terminal_id, ?), "
               "point_id = coalesce(point_id, ?) where id = ?",
               {idOrNull(c.i(2)), textOrNull(c.s(3)), textOrNull(c.s(4)), I(c.i(5)),
                c.i(6) > 0 ? I(c.i(6)) : TJValue(), I(c.i(7) ? 1 : 0), idOrNull(goneRow.terminalId),
                idOrNull(goneRow.pointId), I(kept)});
    return {I(kept), S(QStringLiteral("Автомат «%1» объединён с «%2».").arg(a.name, b.name))};
}

std::vector<TJValue> TKernelSimulator::connectCsd(const TCall& c)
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
    call.lastPoll = TDeviceClock::now();

    std::lock_guard lock(m_mutex);
    // One modem, one line.
    for (const auto& [id, other] : m_csdCalls)
        if (other.endTime == 0)
            refuse(QStringLiteral("GSM-модем сервера занят: идёт CSD-соединение с номером %1.").arg(other.phone));
    const int id = m_nextId++;
    m_csdCalls[id] = std::move(call);
    return {I(id)};
}

std::vector<TJValue> TKernelSimulator::csdConnectionInfo(const TCall& c)
{
    return csdInfo(c, c.i(0));
}

std::vector<TJValue> TKernelSimulator::disconnectCsd(const TCall& c)
{
    // Hanging up a call that has ended or never was is no fault; the line
    // drops with the next exchange, which the next poll reports.
    std::lock_guard lock(m_mutex);
    const auto it = m_csdCalls.find(c.i(0));
    if (it != m_csdCalls.end() && it->second.endTime == 0)
        it->second.hangUp = true;
    return {};
}

std::vector<TKernelSimulator::TCsdCall> TKernelSimulator::sweepCsdCalls()
{
    const auto now = TDeviceClock::now();
    std::vector<TCsdCall> ended;
    for (auto it = m_csdCalls.begin(); it != m_csdCalls.end();) {
        TCsdCall& call = it->second;
        if (call.endTime == 0 && now - call.lastPoll > std::chrono::seconds(kCsdUnpolledSec)) {
            call.endTime = nowDays();
            call.endText = QStringLiteral("нет опроса состояния соединения");
            call.endedAt = now;
            ended.push_back(call);
        }
        if (call.endTime != 0 && now - call.endedAt > std::chrono::seconds(kCsdForgetSec))
            it = m_csdCalls.erase(it);
        else
            ++it;
    }
    // Calls one after another as fast as a client can make them: the oldest
    // ended ones go first (only one is ever up).
    for (auto it = m_csdCalls.begin(); m_csdCalls.size() > kMaxCsdCalls && it != m_csdCalls.end();)
        it = it->second.endTime != 0 ? m_csdCalls.erase(it) : std::next(it);
    return ended;
}

void TKernelSimulator::journalCsdCall(TFbTransaction& tr, const TCsdCall& call)
{
    tr.database().execute(tr, "insert into tbCsdCall (ins_dt, phone, user_id, duration) values (?, ?, ?, ?)",
                          {T(call.startTime), S(call.phone), call.userId > 0 ? I(call.userId) : TJValue(),
                           I(call.connectedTicks)});
}

std::vector<TJValue> TKernelSimulator::setNomenclaturePrices(const TCall& c)
{
    // The catalogue takes the prices or the supplier of every product or of
    // none: everything is checked before the first row is written.
    if (c.p.size() < 4 || (c.p.size() - 4) % 3 != 0)
        refuse(QStringLiteral("Неверное число параметров установки цен."));
    TFbDatabase& db = c.db();
    const int priceTypeId = c.i(1);
    const int currencyId = c.i(2);
    const int clientId = c.i(3);
    if (currencyId <= 0)
        refuse(QStringLiteral("Не указана валюта."));
    if (db.selectValue(c.tr, "select count(*) from tbCurrency where id = ?", {I(currencyId)}).toInt() == 0)
        refuse(QStringLiteral("Валюта %1 не найдена.").arg(currencyId));
    if (priceTypeId != 0
        && db.selectValue(c.tr, "select count(*) from tbPriceType where id = ?", {I(priceTypeId)}).toInt() == 0)
        refuse(QStringLiteral("Тип цен %1 не найден.").arg(priceTypeId));
    if (clientId != 0
        && db.selectValue(c.tr, "select count(*) from tbClient where id = ? and isFolder = 0", {I(clientId)}).toInt() == 0)
        refuse(QStringLiteral("Контрагент %1 не найден.").arg(clientId));
    for (size_t n = 4; n < c.p.size(); n += 3) {
        const int itemId = c.i(n);
        const std::vector<TFbRow> item = db.select(
            c.tr, "select base_okei_id, name from tbNomenclature where id = ? and isFolder = 0", {I(itemId)});
        if (item.empty())
            refuse(QStringLiteral("Товар %1 не найден.").arg(itemId));
        if (c.p[n + 2].isNull() || c.d(n + 2) < 0 || !std::isfinite(c.d(n + 2)))
            refuse(QStringLiteral("Цена товара \"%1\" отрицательна.").arg(item.front()[1].toString()));
        const int okeiId = c.i(n + 1);
        const bool baseUnit = !item.front()[0].isNull() && item.front()[0].toInt() == okeiId;
        if (!baseUnit
            && db.selectValue(c.tr, "select count(*) from tbNomenclatureUnit where nomenclature_id = ? and okei_id = ?",
                              {I(itemId), I(okeiId)})
                       .toInt()
                   == 0)
            refuse(QStringLiteral("Единица измерения %1 не относится к товару \"%2\".")
                       .arg(okeiId)
                       .arg(item.front()[1].toString()));
    }
    const TJValue date = T(c.d(0));
    for (size_t n = 4; n < c.p.size(); n += 3) {
        if (priceTypeId != 0) {
            db.execute(c.tr, "delete from tbNomenclaturePrice where nomenclature_id = ? and priceType_id = ? and dt = ?",
                       {I(c.i(n)), I(priceTypeId), date});
            db.execute(c.tr,
                       "insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price) "
                       "values (?, ?, ?, ?, ?, ?)",
                       {I(c.i(n)), I(priceTypeId), I(c.i(n + 1)), date, I(currencyId), D(c.d(n + 2))});
        }
        if (clientId != 0)
            db.execute(c.tr, "update tbNomenclature set client_id = ? where id = ?", {I(clientId), I(c.i(n))});
    }
    return {};
}

std::vector<TJValue> TKernelSimulator::markVmOperable(const TCall& c)
{
    if (c.kind == kResetVmError)
        reachableVm(c.tr, c.i(0));
    else
        loadVm(c.tr, c.i(0));
    touchVm(c.tr, c.i(0), c.kind);
    setVmState(c.tr, c.i(0), kClearVmError);
    return {};
}

std::vector<TJValue> TKernelSimulator::requestPointVmAudits(const TCall& c)
{
    const qint64 n = requestAudits(c.tr, "v.point_id = ?", {I(c.i(0))}, m_filesFolder);
    if (n == 0)
        refuse(QStringLiteral("На точке %1 нет автоматов на связи.").arg(c.i(0)));
    return {};
}

std::vector<TJValue> TKernelSimulator::requestAllVmAudits(const TCall& c)
{
    requestAudits(c.tr, "1 = 1", {}, m_filesFolder);
    return {};
}

std::vector<TJValue> TKernelSimulator::addVmCredit(const TCall& c)
{
    const TVmRow vm = reachableVm(c.tr, c.i(0));
    requirePositive(c.d(1));
    // A repeated transaction is the same payment sent twice.
    if (!c.s(3).isEmpty() && vm.lastTransaction == c.s(3))
        refuse(QStringLiteral("Транзакция %1 уже проведена.").arg(c.s(3)));
    touchVm(c.tr, vm.id, c.kind, "credit = credit + ?, lastTransaction = ?", {D(c.d(1)), S(c.s(3))});
    return {};
}

std::vector<TJValue> TKernelSimulator::resetVmCredit(const TCall& c)
{
    reachableVm(c.tr, c.i(0));
    touchVm(c.tr, c.i(0), c.kind, "credit = 0");
    return {};
}

std::vector<TJValue> TKernelSimulator::dispenseVmCash(const TCall& c)
{
    const TVmRow vm = reachableVm(c.tr, c.i(0));
    requirePositive(c.d(1));
    // In kopecks, so that what is there and what is asked compare exactly.
    const qint64 asked = std::llround(c.d(1) * 100);
    std::vector<std::pair<int, qint64>> storages;
    qint64 available = 0;
    for (const int storage : kChangeStorages) {
        const qint64 rest = std::llround(
            c.db()
                .selectValue(c.tr,
                             "select coalesce(sum(coalesce(amount_in, 0) - coalesce(amount_out, 0)), 0) "
                             "from tbRegVMCash where vm_id = ? and vmCashStorage_id = ?",
                             {I(vm.id), I(storage)})
                .toDouble() *
            100);
        if (rest > 0) {
            storages.emplace_back(storage, rest);
            available += rest;
        }
    }
    if (asked > available)
        refuse(QStringLiteral("В автомате %1 недостаточно наличных для выдачи: в наличии %2, запрошено %3.")
                   .arg(vm.id)
                   .arg(number2(double(available) / 100), number2(double(asked) / 100)));
    qint64 left = asked;
    for (const auto& [storage, rest] : storages) {
        const qint64 out = std::min(left, rest);
        if (out <= 0)
            break;
        left -= out;
        c.db().execute(
            c.tr,
            "insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, "
            "currency_id, amount_out) select current_timestamp, v.firm_id, v.id, v.point_id, "
            "(select first 1 r.subdivision_id from tbRegVMCash r where r.vm_id = v.id and r.vmCashStorage_id = ? "
            "order by r.docDt desc), cast(? as integer), "
            "(select first 1 r.currency_id from tbRegVMCash r where r.vm_id = v.id and r.vmCashStorage_id = ? "
            "order by r.docDt desc), cast(? as numeric(15, 2)) from tbVM v where v.id = ?",
            {I(storage), I(storage), I(storage), D(double(out) / 100), I(vm.id)});
    }
    touchVm(c.tr, vm.id, c.kind, "cashOut = cashOut + ?", {D(double(asked) / 100)});
    return {};
}

std::vector<TJValue> TKernelSimulator::blockVm(const TCall& c)
{
    reachableVm(c.tr, c.i(0));
    touchVm(c.tr, c.i(0), c.kind, "isBlocked = ?", {I(c.kind == kBlockVm ? 1 : 0)});
    return {};
}

std::vector<TJValue> TKernelSimulator::runVmMotorByCode(const TCall& c)
{
    reachableVm(c.tr, c.i(0));
    if (c.s(1).trimmed().isEmpty())
        refuse(QStringLiteral("Не указан код ячейки."));
    touchVm(c.tr, c.i(0), c.kind);
    return {};
}

std::vector<TJValue> TKernelSimulator::refundWebMoney(const TCall& c)
{
    if (c.s(0).trimmed().isEmpty())
        refuse(QStringLiteral("Не указан платёж."));
    requirePositive(c.d(1));
    return {};
}

std::vector<TJValue> TKernelSimulator::sendTerminalToServer(const TCall& c)
{
    reachableTerminal(c.tr, c.i(0));
    const std::optional<TTerminalServer> target = parseTerminalServer(c.s(1));
    if (!target)
        refuse(QStringLiteral("Неверные настройки сервера: %1")
                   .arg(c.s(1).left(200).replace(QLatin1Char('\r'), QLatin1String("; ")).simplified()));
    touchTerminal(c.tr, c.i(0), c.kind, "host = ?, port = ?", {S(target->host), I(target->port)});
    // The terminal leaves for the other server: this one sees it go and
    // never come back.
    c.db().execute(c.tr, "update tbTerminal set isConnected = 0, disconnection_tm = current_timestamp where id = ?",
                   {I(c.i(0))});
    logTerminalConnection(c.tr, c.i(0), 102);
    return {};
}

std::vector<TJValue> TKernelSimulator::runAuditScript(const TCall& c)
{
    const TVmRow vm = loadVm(c.tr, c.i(0));
    TAuditScriptMacros macros;
    macros.vmId = vm.id;
    macros.vmName = vm.name;
    macros.auditDt = DaysToDateTime(c.d(1));
    return {S(RunAuditScriptText(c.s(2), c.s(3), macros, kMaxAuditScriptResult))};
}

std::vector<TJValue> TKernelSimulator::saveAccountSettings(const TCall& c)
{
    if (!c.s(0).trimmed().startsWith(QLatin1Char('<')))
        refuse(QStringLiteral("Настройки должны быть документом XML."));
    std::lock_guard lock(m_mutex);
    m_accountSettings = c.s(0);
    return {};
}

std::vector<TJValue> TKernelSimulator::createAccountInvoice(const TCall& c)
{
    requirePositive(c.d(0));
    std::lock_guard lock(m_mutex);
    TInvoice inv;
    inv.id = m_nextId++;
    inv.date = std::floor(nowDays());
    inv.number = QStringLiteral("СЧ-%1").arg(inv.id);
    inv.amount = c.d(0);
    m_invoices.push_back(inv);
    return {I(inv.id), T(inv.date), S(inv.number)};
}

std::vector<TJValue> TKernelSimulator::getAccountActVms(const TCall& c)
{
    const std::vector<TFbRow> vms = c.db().select(c.tr, "select id, name from tbVM where isDeleted = 0 order by id");
    QString xml = QStringLiteral("<root act=\"%1\"><vms>").arg(c.i(0));
    for (const TFbRow& r : vms)
        xml += QStringLiteral("<vm id=\"%1\" name=\"%2\"/>").arg(r[0].toInt()).arg(xmlText(r[1].toString()));
    xml += QStringLiteral("</vms><sms/></root>");
    return {S(xml)};
}

std::vector<TJValue> TKernelSimulator::getAccountPayments(const TCall& c)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_invoices.begin(), m_invoices.end(),
                                 [&](const TInvoice& inv) { return inv.id == c.i(0); });
    if (it == m_invoices.end())
        refuse(QStringLiteral("Счёт %1 не найден.").arg(c.i(0)));
    return {S(QStringLiteral("<root><payments invoice=\"%1\" amount=\"%2\" paid=\"0.00\"/></root>")
                  .arg(it->id)
                  .arg(number2(it->amount)))};
}

std::vector<TJValue> TKernelSimulator::readTalentoState(const TCall& c)
{
    TTalentoDevice& device = talentoDevice(c);
    std::lock_guard lock(m_mutex);
    return {TJValue::fromBytes(cutTalentoReply(c.kind, device.readState()))};
}

std::vector<TJValue> TKernelSimulator::readTalentoBlock(const TCall& c)
{
    TTalentoDevice& device = talentoDevice(c);
    std::lock_guard lock(m_mutex);
    return {TJValue::fromBytes(
        cutTalentoReply(c.kind, c.kind == kReadTalentoRecipes ? device.recipes() : device.settings()))};
}

std::vector<TJValue> TKernelSimulator::writeTalentoBlock(const TCall& c)
{
    TTalentoDevice& device = talentoDevice(c);
    const QByteArray block = c.p[1].bytes();
    std::optional<QString> refusal;
    QByteArray held;
    {
        std::lock_guard lock(m_mutex);
        const bool recipes = c.kind == kWriteTalentoRecipes;
        refusal = recipes ? device.writeRecipes(block) : device.writeSettings(block);
        held = recipes ? device.recipes() : device.settings();
    }
    if (refusal)
        refuse(*refusal);
    touchTerminal(c.tr, c.i(0), c.kind);
    std::lock_guard lock(m_mutex);
    return {TJValue::fromBytes(cutTalentoReply(c.kind, held))};
}

std::vector<TJValue> TKernelSimulator::findCashRegisters(const TCall& c)
{
    std::vector<TJValue> found;
    for (const TFbRow& r : c.db().select(c.tr,
                                     "select connection, serialNo from tbSimCashRegister where cashServer_id = ? "
                                     "order by id",
                                     {I(c.i(0))}))
        found.push_back(S(r[0].toString() + QLatin1Char(':') + r[1].toString()));
    for (const TFbRow& r : c.db().select(
             c.tr, "select connection from tbSimCashServerConnection where cashServer_id = ? order by id", {I(c.i(0))}))
        found.push_back(S(r[0].toString()));
    return found;
}

std::vector<TJValue> TKernelSimulator::addCashServerConnections(const TCall& c)
{
    for (size_t n = 1; n < c.p.size(); ++n) {
        if (c.s(n).trimmed().isEmpty())
            refuse(QStringLiteral("Пустое подключение."));
        c.db().execute(c.tr, "insert into tbSimCashServerConnection (cashServer_id, connection) values (?, ?)",
                   {I(c.i(0)), S(c.s(n))});
    }
    return {};
}

std::vector<TJValue> TKernelSimulator::setCashRegisterOfd(const TCall& c)
{
    loadCashRegister(c.tr, c.i(0), false);
    if (c.i(3) <= 0 || c.i(3) > 65535)
        refuse(QStringLiteral("Неверный порт ОФД: %1").arg(c.i(3)));
    if (!c.s(2).isEmpty() && !isIpAddress(c.s(2)))
        refuse(QStringLiteral("Неверный адрес ОФД: %1").arg(c.s(2)));
    c.db().execute(c.tr,
               "update tbSimCashRegister set ofdHost = ?, ofdIpAddress = ?, ofdPort = ?, ofdPeriod = ? "
               "where id = ?",
               {S(c.s(1)), S(c.s(2)), I(c.i(3)), I(c.i(4)), I(c.i(0))});
    return {};
}

std::vector<TJValue> TKernelSimulator::setCashRegisterNetwork(const TCall& c)
{
    loadCashRegister(c.tr, c.i(0), false);
    if (c.i(1) == 0) {
        for (size_t n = 2; n < 5; ++n)
            if (!isIpAddress(c.s(n)))
                refuse(QStringLiteral("Неверный адрес: %1").arg(c.s(n)));
    }
    c.db().execute(c.tr,
               "update tbSimCashRegister set useDhcp = ?, ipAddress = ?, mask = ?, gateway = ? where id = ?",
               {I(c.i(1) ? 1 : 0), S(c.s(2)), S(c.s(3)), S(c.s(4)), I(c.i(0))});
    return {};
}

std::vector<TJValue> TKernelSimulator::setCashRegisterControlPort(const TCall& c)
{
    loadCashRegister(c.tr, c.i(0), false);
    if (c.i(2) <= 0 || c.i(2) > 65535)
        refuse(QStringLiteral("Неверный порт управления: %1").arg(c.i(2)));
    c.db().execute(c.tr, "update tbSimCashRegister set controlPlug = ?, controlTcpPort = ? where id = ?",
               {I(c.i(1)), I(c.i(2)), I(c.i(0))});
    return {};
}

std::vector<TJValue> TKernelSimulator::resetFnMockup(const TCall& c)
{
    loadCashRegister(c.tr, c.i(0), false);
    c.db().execute(c.tr,
               "update tbSimCashRegister set fiscalDocNumber = 0, checkNumber = 0, isArchiveClosed = 0 "
               "where id = ?",
               {I(c.i(0))});
    return {};
}

std::vector<TJValue> TKernelSimulator::closeFnArchive(const TCall& c)
{
    loadCashRegister(c.tr, c.i(0), true);
    if (c.s(1).trimmed().isEmpty())
        refuse(QStringLiteral("Не указано уполномоченное лицо."));
    if (!isInn(c.s(2)))
        refuse(QStringLiteral("Неверный ИНН: %1").arg(c.s(2)));
    c.db().execute(c.tr,
               "update tbSimCashRegister set isArchiveClosed = 1, fiscalDocNumber = fiscalDocNumber + 1 "
               "where id = ?",
               {I(c.i(0))});
    return {};
}

std::vector<TJValue> TKernelSimulator::decodeAddress(const TCall& c)
{
    const QString source = c.s(0).trimmed();
    if (source.isEmpty())
        refuse(QStringLiteral("Адрес не указан."));
    // "City, street house[, flat]"; the quality code is 0 when every part was found.
    QStringList parts = source.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& part : parts)
        part = part.trimmed();
    const QString city = parts.value(0);
    QString street = parts.value(1);
    QString house;
    static const QRegularExpression trailingNumber(QStringLiteral("^(.*\\S)\\s+(\\d+\\S*)$"));
    if (const QRegularExpressionMatch m = trailingNumber.match(street); m.hasMatch()) {
        street = m.captured(1);
        house = m.captured(2);
    }
    const QString flat = parts.value(2);
    const int quality = street.isEmpty() ? 2 : house.isEmpty() ? 1 : 0;
    QString recognised = QStringLiteral("г %1").arg(city);
    if (!street.isEmpty())
        recognised += QStringLiteral(", ул %1").arg(street);
    if (!house.isEmpty())
        recognised += QStringLiteral(", д %1").arg(house);
    if (!flat.isEmpty())
        recognised += QStringLiteral(", кв %1").arg(flat);
    const bool moscow = city.compare(QStringLiteral("Москва"), Qt::CaseInsensitive) == 0;
    return {S(source), S(recognised), I(int(parts.size())), I(house.isEmpty() ? 0 : 1), I(flat.isEmpty() ? 0 : 1),
            I(quality), S(moscow ? QStringLiteral("101000") : QString()), S(city),
            S(moscow ? QStringLiteral("77") : QString()), S(QString()), S(QString()), S(city), S(QStringLiteral("г")),
            S(QString()), S(QString()), S(street), S(street.isEmpty() ? QString() : QStringLiteral("ул")), S(house),
            S(house.isEmpty() ? QString() : QStringLiteral("д")), S(QString()), S(QString()), S(flat),
            S(flat.isEmpty() ? QString() : QStringLiteral("кв")), D(moscow ? 55.7558 : 0), D(moscow ? 37.6173 : 0)};
}

std::vector<TJValue> TKernelSimulator::reconcileBankTerminal(const TCall& c)
{
    const TTerminalRow t = reachableTerminal(c.tr, c.i(0));
    const int system = c.i(1);
    if (system != 1 && system != 2)
        refuse(QStringLiteral("Нет безналичной системы %1.").arg(system));
    if (!isBankCashless(system == 1 ? t.cashless1Type : t.cashless2Type))
        refuse(QStringLiteral("В безналичной системе %1 терминала %2 нет банковского терминала.").arg(system).arg(t.id));
    touchTerminal(c.tr, t.id, c.kind);
    return {};
}

std::vector<TJValue> TKernelSimulator::cellVmCommand(const TCall& c)
{
    const TTerminalRow t = reachableTerminal(c.tr, c.i(0));
    const std::vector<TFbRow> rows = c.tr.database().select(
        c.tr,
        "select cellvm_gpio_no, coalesce(cellvm_channel_cnt, 0), coalesce(cellvm_channel_mask, ''), "
        "preffered_cellvm_sw_version, coalesce(cellvm_firmware_version, '') from tbTerminal where id = ?",
        {I(t.id)});
    if (rows.empty() || rows.front()[0].isNull())
        refuse(QStringLiteral("К терминалу %1 не подключён постамат.").arg(t.id));
    const TFbRow& r = rows.front();
    ensureSimRow(c.tr, "tbSimTerminal", t.id);
    if (c.kind == kRebootCellVm) {
        // The locker comes back with the firmware the server prefers for it.
        QString firmware = r[4].toString();
        if (!r[3].isNull()) {
            const QStringList versions = cellVmFirmwareOnDisk(m_boardFirmwareFolder);
            const QString preferred = r[3].toString().trimmed();
            if (preferred == QLatin1String("0") && !versions.isEmpty())
                firmware = versions.back();
            else if (versions.contains(preferred))
                firmware = preferred;
        }
        c.tr.database().execute(c.tr,
                                "update tbTerminal set cellvm_connection_tm = current_timestamp, "
                                "cellvm_firmware_version = ? where id = ?",
                                {S(firmware), I(t.id)});
        touchTerminal(c.tr, t.id, c.kind, "rebootCount = rebootCount + 1");
        logTerminalText(c.tr, t.id, 1, QStringLiteral("Постамат перезагружен, версия прошивки %1").arg(firmware));
        return {};
    }
    const int quantity = c.i(1);
    if (quantity <= 0)
        refuse(QStringLiteral("Неверное количество: %1").arg(quantity));
    const int controllers = std::clamp(r[1].toInt(), 0, 10);
    const std::vector<bool> active = cellVmBits(r[2].toString(), controllers);
    const std::vector<TFbRow> held =
        c.tr.database().select(c.tr, "select coalesce(cellvm_occupied, '') from tbSimTerminal where id = ?", {I(t.id)});
    std::vector<bool> occupied = cellVmBits(held.empty() ? QString() : held.front()[0].toString(), controllers);
    std::vector<int> free;
    for (size_t bit = 0; bit < active.size(); ++bit)
        if (active[bit] && !occupied[bit] && bit % 25 < 22)
            free.push_back(int(bit));
    if (int(free.size()) < quantity)
        refuse(QStringLiteral("В постамате свободно активных ячеек: %1; загрузить %2 товаров нельзя.")
                   .arg(free.size())
                   .arg(quantity));
    QStringList cells;
    for (int n = 0; n < quantity; ++n) {
        const int bit = free[size_t(n)];
        occupied[size_t(bit)] = true;
        cells << QString::number(bit / 25 * 22 + bit % 25 + 1);
    }
    touchTerminal(c.tr, t.id, c.kind, "cellvm_occupied = ?", {S(cellVmMaskText(occupied))});
    logTerminalText(c.tr, t.id, 73,
                    QStringLiteral("Постамат: загружено товаров %1, ячейки %2").arg(quantity).arg(cells.join(", ")));
    return {};
}

std::vector<TJValue> TKernelSimulator::csdInfo(const TCall& c, int connectionId)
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
                call.endedAt = TDeviceClock::now();
                journal.push_back(call);
            };
            if (call.endTime == 0) {
                ++call.polls;
                call.lastPoll = TDeviceClock::now();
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
                    logs = std::min(kCsdLogsPerPoll, call.heldLogs - call.logRecords);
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

namespace {

// One line of a parameter exchange script: "0", block, read code, write code
// (two hex digits each), the action ("1" read, "2" write), the value's length
// in bytes (two digits), the machine type (one digit), then with a write the
// value in hex.
struct TSimParameterLine {
    int par = 0;
    int read = 0;
    int write = 0;
    int action = 0;
    int bytes = 0;
    QByteArray value;
};

constexpr qsizetype kSimMaxScriptLines = 256;

bool simAllHex(QStringView text)
{
    for (QChar c : text)
        if (!c.isDigit() && !(c >= QLatin1Char('A') && c <= QLatin1Char('F')) &&
            !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return false;
    return true;
}

TSimParameterLine parseSimParameterLine(const QString& line, int number)
{
    const auto bad = [number](const QString& why) {
        refuse(QStringLiteral("Строка %1 сценария неверна: %2.").arg(number).arg(why));
    };
    if (line.size() < 11 || line[0] != QLatin1Char('0'))
        bad(QStringLiteral("строка короче 11 знаков или не начинается с 0"));
    if (!simAllHex(QStringView(line)))
        bad(QStringLiteral("не шестнадцатеричная цифра"));
    TSimParameterLine p;
    p.par = line.mid(1, 2).toInt(nullptr, 16);
    p.read = line.mid(3, 2).toInt(nullptr, 16);
    p.write = line.mid(5, 2).toInt(nullptr, 16);
    p.action = line.mid(7, 1).toInt(nullptr, 16);
    p.bytes = line.mid(8, 2).toInt(nullptr, 16);
    if (p.action != 1 && p.action != 2)
        bad(QStringLiteral("действие %1 не 1 и не 2").arg(p.action));
    const QString value = line.mid(11);
    const qsizetype expected = p.action == 2 ? qsizetype(p.bytes) * 2 : 0;
    if (value.size() != expected)
        bad(QStringLiteral("длина значения %1 знаков вместо %2").arg(value.size()).arg(expected));
    p.value = QByteArray::fromHex(value.toLatin1());
    return p;
}

// What a machine holds for a parameter nobody wrote: small numbers that differ
// by machine, block and code, the same on every read.
QByteArray simDerivedParameterValue(int vmId, int par, int read, int bytes)
{
    QByteArray value(bytes, '\0');
    quint32 x = quint32(vmId) * 2654435761u ^ quint32(par) * 40503u ^ quint32(read) * 977u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    if (bytes > 0)
        value[bytes - 1] = char(x % 100);
    return value;
}

void appendSimRecord(QByteArray& reply, int par, int code, const QByteArray& value)
{
    reply.append(char(par));
    reply.append(char(code));
    reply.append(char(value.size()));
    reply.append(value);
}

} // namespace

QByteArray TKernelSimulator::exchangeParameters(int vmId, const QString& script, TFbTransaction& tr)
{
    reachableVm(tr, vmId);
    QStringList lines = scriptLines(script);
    const QString mode = lines.isEmpty() ? QString() : lines.takeFirst().trimmed();
    if (mode != QLatin1String("R") && mode != QLatin1String("W"))
        refuse(QStringLiteral("Первая строка сценария должна быть R или W."));
    if (lines.size() > kSimMaxScriptLines)
        refuse(QStringLiteral("Сценарий длиннее %1 строк.").arg(kSimMaxScriptLines));
    // Every line is checked before anything is stored: a refused script
    // leaves the machine as it was.
    std::vector<TSimParameterLine> parsed;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty())
            continue;
        parsed.push_back(parseSimParameterLine(line, int(n + 2)));
        const TSimParameterLine& p = parsed.back();
        if (mode == QLatin1String("W") && p.action == 2 && p.write == 0)
            refuse(QStringLiteral("Параметр %1 блока %2 только для чтения.").arg(p.read).arg(p.par));
    }
    TFbDatabase& db = tr.database();
    // The header the machine's board puts before the records.
    QByteArray reply("\x02VMP");
    reply.append(mode == QLatin1String("R") ? 'R' : 'W');
    reply.append('\0');
    for (const TSimParameterLine& p : parsed) {
        const std::vector<TFbRow> rows =
            db.select(tr,
                      "select value_hex, unsupported from tbSimVmParameter where vm_id = ? and par = ? and "
                      "read_code = ?",
                      {I(vmId), I(p.par), I(p.read)});
        const bool unsupported = !rows.empty() && rows.front()[1].toInt() != 0;
        if (unsupported) {
            if (mode == QLatin1String("R") || p.action == 2)
                appendSimRecord(reply, p.par, p.read + 100, QByteArray());
            continue;
        }
        if (mode == QLatin1String("R")) {
            const QByteArray value = rows.empty()
                                         ? simDerivedParameterValue(vmId, p.par, p.read, p.bytes)
                                         : QByteArray::fromHex(rows.front()[0].toString().toLatin1());
            appendSimRecord(reply, p.par, p.read, value);
        } else if (p.action == 2) {
            db.execute(tr,
                       "update or insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, "
                       "unsupported) values (?, ?, ?, ?, ?, ?, 0) matching (vm_id, par, read_code)",
                       {I(vmId), I(p.par), I(p.read), I(p.write), I(p.bytes),
                        S(QString::fromLatin1(p.value.toHex().toUpper()))});
            appendSimRecord(reply, p.par, p.read, p.value);
        }
    }
    touchVm(tr, vmId, kExchangeVmParameters);
    return reply;
}

std::vector<TJValue> TKernelSimulator::fillEmplDistr(const TCall& c)
{
    const std::vector<TJValue>& p = c.p;
    TFbTransaction& tr = c.tr;
    const int pointId = p[1].toInt();
    const double arrival = p[2].toDouble();
    const bool allNomenclatures = p[4].toBool();
    const int percent = p[5].toInt();
    const bool withNames = p[6].toBool();
    const bool keepingTime = p[7].toBool();
    const int shift = p[8].toInt();
    if (percent < 0)
        refuse(QStringLiteral("Неверный процент: %1").arg(percent));

    const std::vector<TFbRow> rows = tr.database().select(
        tr,
        "select g.nomenclature_id, g.nomenclature, g.okei_id, g.okei, g.capacity - g.remains, g.remains, v.id, "
        "v.name, v.point_id, p.name from tbSimVmGoods g join tbVM v on v.id = g.vm_id "
        "join tbPoint p on p.id = v.point_id where v.point_id = ? and v.isDeleted = 0 order by g.nomenclature_id, v.id",
        {I(pointId)});
    if (rows.empty())
        return {I(0), I(0), S(QStringLiteral("На точке %1 нет автоматов с товаром.").arg(pointId))};

    const double keepUntil = keepingTime ? arrival + shift : 0;
    std::vector<TJValue> goods;
    std::vector<TJValue> vms;
    int lastNomenclature = -1;
    size_t goodsQuantityAt = 0;
    for (const TFbRow& r : rows) {
        const double need = std::ceil(std::max(0.0, r[4].toDouble()) * (100 + percent) / 100);
        if (need <= 0 && !allNomenclatures)
            continue;
        auto head = [&](std::vector<TJValue>& out) {
            out.push_back(I(kEmplDistrRowMark));
            out.push_back(I(r[0].toInt()));
            if (withNames)
                out.push_back(S(r[1].toString()));
            out.push_back(D(need));
            out.push_back(I(r[2].toInt()));
            if (withNames)
                out.push_back(S(r[3].toString()));
            out.push_back(T(keepUntil));
        };
        if (r[0].toInt() != lastNomenclature) {
            lastNomenclature = r[0].toInt();
            head(goods);
            goodsQuantityAt = goods.size() - (withNames ? 4 : 3);
        } else {
            goods[goodsQuantityAt] = D(goods[goodsQuantityAt].toDouble() + need);
        }
        head(vms);
        vms.push_back(I(r[6].toInt()));
        if (withNames)
            vms.push_back(S(r[7].toString()));
        vms.push_back(I(r[8].toInt()));
        if (withNames)
            vms.push_back(S(r[9].toString()));
        // Goods past their keeping time come out when they are tracked.
        vms.push_back(D(keepingTime ? r[5].toDouble() : 0));
    }
    std::vector<TJValue> out = std::move(goods);
    out.push_back(I(0));
    out.insert(out.end(), vms.begin(), vms.end());
    out.push_back(I(0));
    out.push_back(S(QString()));
    return out;
}

std::vector<TJValue> TKernelSimulator::createEmplDistrs(const TCall& c)
{
    const std::vector<TJValue>& p = c.p;
    TFbTransaction& tr = c.tr;
    const bool separateByPoints = p[5].toBool();
    std::set<int> points;
    for (const TFbRow& r : tr.database().select(
             tr, "select distinct v.point_id from tbSimVmGoods g join tbVM v on v.id = g.vm_id "
                 "where g.remains < g.capacity and v.isDeleted = 0 and v.point_id is not null"))
        points.insert(r[0].toInt());
    const int count = points.empty() ? 0 : separateByPoints ? int(points.size()) : 1;
    return {S(QStringLiteral("Создано документов: %1").arg(count)), I(count)};
}

std::vector<TJValue> TKernelSimulator::registerCashRegister(const TCall& c)
{
    const std::vector<TJValue>& p = c.p;
    TFbTransaction& tr = c.tr;
    TCashRegisterRow reg = loadCashRegister(tr, p[0].toInt(), true);
    if (!isInn(p[4].toString()))
        refuse(QStringLiteral("Неверный ИНН: %1").arg(p[4].toString()));
    if (p[2].toString().trimmed().isEmpty())
        refuse(QStringLiteral("Не указан регистрационный номер."));
    tr.database().execute(
        tr,
        "update tbSimCashRegister set registrationType = ?, registrationNumber = ?, organisationName = ?, inn = ?, "
        "settlementAddress = ?, settlementPlace = ?, authorisedPerson = ?, senderEmail = ?, automaticDeviceNo = ?, "
        "ofdName = ?, ofdInn = ?, taxationModes = ?, workModes = ?, agentKinds = ? where id = ?",
        {p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], I(reg.id)});
    reg = nextFiscalDocument(tr, reg, false);
    return {L(reg.fiscalDocNumber), L(fiscalSign(reg.id, reg.fiscalDocNumber)), D(nowDays())};
}

std::vector<TJValue> TKernelSimulator::makeSaleCheck(const TCall& c)
{
    const std::vector<TJValue>& p = c.p;
    TFbTransaction& tr = c.tr;
    const QString vmText = p[3].toString().trimmed();
    const qint64 cash = p[5].toInt64();
    const qint64 cashless = p[6].toInt64();
    const int count = p[7].toInt();
    if (count <= 0 || size_t(count) * 3 != p.size() - 8)
        throw TRequestFailure(kResponseBadParameters,
                              QStringLiteral("Число позиций чека %1 не сходится со списком.").arg(count));

    TJValue vmId;
    if (!vmText.isEmpty()) {
        bool ok = false;
        const int id = vmText.toInt(&ok);
        if (!ok)
            refuse(QStringLiteral("Неверный номер автомата: %1").arg(vmText));
        loadVm(tr, id);
        vmId = I(id);
    }
    TFbDatabase& db = tr.database();
    std::vector<TFbRow> regs;
    if (!vmId.isNull())
        regs = db.select(tr, QByteArray(kCashRegisterColumns) + "where vm_id = ? order by id", {vmId});
    if (regs.empty())
        regs = db.select(tr, QByteArray(kCashRegisterColumns) + "order by id");
    if (regs.empty())
        refuse(QStringLiteral("Нет кассы для печати чека."));
    TCashRegisterRow reg = cashRegisterOf(regs.front(), true);

    // Every line: the nomenclature id in four bytes, least significant first,
    // then the name in the OEM code page.
    QStringList lines;
    double total = 0;
    for (int n = 0; n < count; ++n) {
        const QByteArray text = p[8 + size_t(n) * 3].bytes();
        if (text.size() < 4)
            throw TRequestFailure(kResponseBadParameters, QStringLiteral("Позиция %1 чека короче кода товара.").arg(n + 1));
        const uint32_t id = uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
                            uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
        const double price = p[9 + size_t(n) * 3].toDouble();
        const int quantity = p[10 + size_t(n) * 3].toInt();
        if (price < 0 || quantity <= 0)
            refuse(QStringLiteral("Неверная цена или количество в позиции %1.").arg(n + 1));
        total += price * quantity;
        lines << QStringLiteral("%1 %2 %3 x %4")
                     .arg(id)
                     .arg(fromCp866(QByteArrayView(text).sliced(4)))
                     .arg(number2(price / 100))
                     .arg(quantity);
    }
    if (qint64(std::llround(total)) != cash + cashless)
        refuse(QStringLiteral("Сумма оплаты %1 не равна сумме позиций %2.")
                   .arg(number2(double(cash + cashless) / 100), number2(total / 100)));

    reg = nextFiscalDocument(tr, reg, true);
    const int checkId = insertCheck(tr, reg.id, vmId, false, double(cash) / 100, double(cashless) / 100,
                                    lines.join(QLatin1Char('\n')), reg.fiscalDocNumber);
    return {I(checkId),
            L(reg.fiscalDocNumber),
            L(fiscalSign(reg.id, reg.fiscalDocNumber)),
            D(nowDays()),
            I(1),
            I(reg.checkNumber),
            S(reg.fnSerialNo)};
}

std::vector<TJValue> TKernelSimulator::makeCorrectionCheck(const TCall& c)
{
    const std::vector<TJValue>& p = c.p;
    TFbTransaction& tr = c.tr;
    const QString inn = p[0].toString().trimmed();
    const std::vector<TFbRow> regs =
        tr.database().select(tr, QByteArray(kCashRegisterColumns) + "where inn = ? order by id", {S(inn)});
    if (regs.empty())
        refuse(QStringLiteral("Нет кассы организации с ИНН %1.").arg(inn));
    TCashRegisterRow reg = cashRegisterOf(regs.front(), true);
    if (p[4].toInt() > 1)
        refuse(QStringLiteral("Неверный тип коррекции: %1").arg(p[4].toInt()));
    const double cash = p[6].toDouble();
    const double cashless = p[7].toDouble();
    if (cash < 0 || cashless < 0 || cash + cashless <= 0)
        refuse(QStringLiteral("Сумма коррекции должна быть больше нуля."));
    reg = nextFiscalDocument(tr, reg, true);
    insertCheck(tr, reg.id, TJValue(), true, cash, cashless,
                QStringLiteral("%1 %2 %3").arg(p[17].toString(), p[19].toString(), p[2].toString()),
                reg.fiscalDocNumber);
    return {I(reg.id),
            I(reg.checkNumber),
            L(reg.fiscalDocNumber),
            L(fiscalSign(reg.id, reg.fiscalDocNumber)),
            S(reg.fnSerialNo),
            S(reg.registrationNumber)};
}

std::vector<TJValue> TKernelSimulator::accountInfo(const TCall& c)
{
    const std::vector<TJValue>& p = c.p;
    TFbTransaction& tr = c.tr;
    const qint64 vmCount = tr.database().selectValue(tr, "select count(*) from tbVM where isDeleted = 0").toInt64();
    auto inPeriod = [](double day, double from, double to) {
        return from == 0 || (day >= std::floor(from) && day < std::floor(to) + 1);
    };
    std::lock_guard lock(m_mutex);
    QString xml = QStringLiteral("<root flags=\"%1%2\"><balance>%3</balance><vmCount>%4</vmCount><invoices>")
                      .arg(p[0].toBool() ? 1 : 0)
                      .arg(p[1].toBool() ? 1 : 0)
                      .arg(number2(m_accountBalance))
                      .arg(vmCount);
    for (const TInvoice& inv : m_invoices) {
        if (!inPeriod(inv.date, p[2].toDouble(), p[3].toDouble()))
            continue;
        xml += QStringLiteral("<invoice id=\"%1\" date=\"%2\" number=\"%3\" amount=\"%4\"/>")
                   .arg(inv.id)
                   .arg(DaysToDateTime(inv.date).date().toString(Qt::ISODate), xmlText(inv.number),
                        number2(inv.amount));
    }
    xml += QStringLiteral("</invoices><acts/><sms/><settings>%1</settings></root>").arg(m_accountSettings);
    return {S(xml)};
}

void TKernelSimulator::setDeviceDelay(int ms)
{
    std::lock_guard lock(m_deviceMutex);
    m_deviceDelayMs = std::max(0, ms);
}

int TKernelSimulator::deviceDelay() const
{
    std::lock_guard lock(m_deviceMutex);
    return m_deviceDelayMs;
}

bool TKernelSimulator::queueDeviceEvent(const QString& key, TDeviceAction action, int delayMs)
{
    std::lock_guard lock(m_deviceMutex);
    if (m_deviceEvents.size() >= kMaxDeviceEvents)
        return false;
    for (const auto& [due, event] : m_deviceEvents)
        if (!key.isEmpty() && event.key == key)
            return false;
    const int delay = delayMs < 0 ? m_deviceDelayMs : delayMs;
    // Without a device delay the devices wait to be stepped.
    const TDeviceClock::time_point due = delayMs < 0 && delay == 0
                                             ? TDeviceClock::time_point::max()
                                             : TDeviceClock::now() + std::chrono::milliseconds(delay);
    m_deviceEvents.emplace(due, TDeviceEvent{key, std::move(action)});
    return true;
}

int TKernelSimulator::runDeviceEvents(TFbDatabase& db, bool all)
{
    std::vector<TDeviceEvent> due;
    {
        std::lock_guard lock(m_deviceMutex);
        const auto end = all ? m_deviceEvents.end() : m_deviceEvents.upper_bound(TDeviceClock::now());
        for (auto it = m_deviceEvents.begin(); it != end; ++it)
            due.push_back(std::move(it->second));
        m_deviceEvents.erase(m_deviceEvents.begin(), end);
    }
    int ran = 0;
    std::vector<TDeviceEvent> again;
    for (TDeviceEvent& event : due) {
        try {
            TFbTransaction tr = db.startTransaction();
            event.action(tr);
            tr.commit();
            ++ran;
        } catch (const Error&) {
            // The command's own transaction may still hold the row when its
            // device answers (a loaded server commits late): a terminal told
            // to reboot must not stay off line for that. A device that keeps
            // failing (its rows gone) gives up after a few tries. Stepped
            // devices run once: the test stepping them holds no such row.
            if (!all && ++event.attempts < kDeviceEventAttempts)
                again.push_back(std::move(event));
        }
    }
    if (!again.empty()) {
        std::lock_guard lock(m_deviceMutex);
        const TDeviceClock::time_point due = TDeviceClock::now() + std::chrono::milliseconds(250);
        for (TDeviceEvent& event : again)
            m_deviceEvents.emplace(due, std::move(event));
    }
    return ran;
}

size_t TKernelSimulator::pendingDeviceEvents() const
{
    std::lock_guard lock(m_deviceMutex);
    return m_deviceEvents.size();
}

void TKernelSimulator::queueReconnect(int terminalId)
{
    queueDeviceEvent(deviceKey("reconnect", terminalId), [terminalId](TFbTransaction& tr) {
        const qint64 back = tr.database().execute(tr,
                                                  "update tbTerminal set isConnected = 1, connection_tm = current_timestamp "
                                                  "where id = ? and isConnected = 0",
                                                  {I(terminalId)});
        if (back > 0)
            logTerminalConnection(tr, terminalId, 103);
    });
}

TTalentoDevice& TKernelSimulator::talentoDevice(const TCall& c)
{
    const int terminalId = c.i(0);
    reachableTerminal(c.tr, terminalId);
    // Only a machine of the Talento protocol and model answers; its state
    // shows the heater alarm while the machine stands in error.
    const std::vector<TFbRow> vm = c.db().select(
        c.tr,
        "select first 1 v.has_vm_error from tbVM v inner join tbVMModel m on m.id = v.vmModel_id "
        "where v.terminal_id = ? and v.isDeleted = 0 and v.vmProtocol_id = 5 and upper(m.eva_code) = 'TALENTO'",
        {I(terminalId)});
    if (vm.empty())
        refuse(QStringLiteral("К терминалу %1 не подключена кофемашина Talento.").arg(terminalId));
    const bool faulty = vm.front()[0].toInt() != 0;
    std::lock_guard lock(m_mutex);
    auto it = m_talento.find(terminalId);
    // Machines of odd terminals were bought abroad and count in Fahrenheit.
    if (it == m_talento.end())
        it = m_talento.emplace(terminalId, TTalentoDevice(terminalId, terminalId % 2 == 1, faulty)).first;
    it->second.setFaulty(faulty);
    return it->second;
}

QByteArray TKernelSimulator::cutTalentoReply(uint16_t kind, QByteArray reply) const
{
    // A reply broken off on the line loses its last byte.
    if (m_truncations && m_truncations(kind) && !reply.isEmpty())
        reply.chop(1);
    return reply;
}

void DeliverVmAudit(TFbTransaction& tr, int vmId, const QString& prgName, int reason, const QString& filesFolder,
                    const QDateTime& auditDt, const QDateTime& deliveredAt)
{
    deliverAudit(tr, vmId, prgName, reason, filesFolder, auditDt, deliveredAt);
}

} // namespace zx
