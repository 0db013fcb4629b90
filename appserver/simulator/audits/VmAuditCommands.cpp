#include "appserver/simulator/audits/VmAuditCommands.h"

#include "appserver/simulator/KernelSimulator.h"
#include "appserver/simulator/SimulatorRows.h"
#include "appserver/simulator/audits/AuditComposer.h"
#include "appserver/simulator/audits/AuditFiles.h"
#include "appserver/simulator/audits/AuditScript.h"
#include "core/text/CodePage.h"

#include <QStringList>

#include <algorithm>

namespace zx {

using namespace sim;

namespace {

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

} // namespace

// The machine answers an audit request with its counters: one audit file,
// waiting to be made into a service document. Sales are what its terminal
// reported, so the files of two machines differ. An empty program name takes
// the machine's own format: a parameter audit on protocol 1, a GPE audit on
// protocol 2, the coffee counters on protocol 5, else EVA-DTS; a "List ..."
// program is always EVA-DTS.
void TVmAuditCommands::deliver(TFbTransaction& tr, int vmId, const QString& prgName, int reason,
                               const QString& filesFolder, const QDateTime& auditDt, const QDateTime& deliveredAt)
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

namespace {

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
        TVmAuditCommands::deliver(tr, r[0].toInt(), QString(), 2, filesFolder);
    return asked;
}

} // namespace

std::vector<TJValue> TVmAuditCommands::runVmAuditProgram(const TKernelCall& c)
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
    // A program run in the foreground answers with its audit; one run in the
    // background sends it as any audit comes, which here is at once too.
    deliver(c.tr, vm.id, protocol == 1 ? program : QStringLiteral("List %1").arg(program), 2, c.kernel.filesFolder());
    const QString name = protocol == 1 ? QStringLiteral("«%1»").arg(program) : QStringLiteral("List %1").arg(program);
    return {S(c.i(2) ? QStringLiteral("Программа %1 запущена, аудит придёт позже").arg(name)
                   : QStringLiteral("Программа %1 выполнена").arg(name))};
}

std::vector<TJValue> TVmAuditCommands::createServiceDocByAudit(const TKernelCall& c)
{
    return {I(CreateServiceDocFromAudit(c.tr, c.i(0)))};
}

std::vector<TJValue> TVmAuditCommands::unloadVmAuditFiles(const TKernelCall& c)
{
    if (c.d(1) < c.d(0))
        refuse(QStringLiteral("Конец периода раньше его начала."));
    if (c.kernel.filesFolder().isEmpty())
        refuse(QStringLiteral("У сервера нет папки данных для файлов аудита."));
    UnloadVmAuditFiles(c.tr, c.kernel.filesFolder(), DaysToDateTime(c.d(0)), DaysToDateTime(c.d(1)));
    return {};
}

std::vector<TJValue> TVmAuditCommands::requestPointVmAudits(const TKernelCall& c)
{
    const qint64 n = requestAudits(c.tr, "v.point_id = ?", {I(c.i(0))}, c.kernel.filesFolder());
    if (n == 0)
        refuse(QStringLiteral("На точке %1 нет автоматов на связи.").arg(c.i(0)));
    return {};
}

std::vector<TJValue> TVmAuditCommands::requestAllVmAudits(const TKernelCall& c)
{
    requestAudits(c.tr, "1 = 1", {}, c.kernel.filesFolder());
    return {};
}

std::vector<TJValue> TVmAuditCommands::runAuditScript(const TKernelCall& c)
{
    const TVmRow vm = loadVm(c.tr, c.i(0));
    TAuditScriptMacros macros;
    macros.vmId = vm.id;
    macros.vmName = vm.name;
    macros.auditDt = DaysToDateTime(c.d(1));
    return {S(RunAuditScriptText(c.s(2), c.s(3), macros, TKernelSimulator::kMaxAuditScriptResult))};
}

} // namespace zx
