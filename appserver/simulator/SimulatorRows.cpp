#include "appserver/simulator/SimulatorRows.h"

#include "core/services/KernelKinds.h"
#include "core/text/Error.h"

#include <QDateTime>

#include <utility>

namespace zx::sim {

namespace {

QString operationOf(uint16_t kind)
{
    const kernel::TKernelKindInfo* info = kernel::FindKernelKind(kind);
    return info ? QString::fromLatin1(info->operation.data(), qsizetype(info->operation.size())) : QString();
}

void touch(TFbTransaction& tr, const char* table, int id, uint16_t kind, const QByteArray& set,
           std::vector<TJValue> values)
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

} // namespace

QString number2(double v)
{
    return QString::number(v, 'f', 2);
}

double nowDays()
{
    return DateTimeToDays(QDateTime::currentDateTime());
}

void refuse(const QString& text)
{
    throw Error(text);
}

void requirePositive(double amount)
{
    if (!(amount > 0))
        refuse(QStringLiteral("Сумма должна быть больше нуля."));
}

QString deviceKey(const char* what, int id)
{
    return QStringLiteral("%1:%2").arg(QLatin1String(what)).arg(id);
}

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

TVmRow reachableVm(TFbTransaction& tr, int id)
{
    TVmRow vm = loadVm(tr, id);
    if (vm.terminalId == 0)
        refuse(QStringLiteral("Автомат %1 не подключён к терминалу.").arg(id));
    if (!vm.terminalOnline)
        refuse(QStringLiteral("Терминал %1 автомата %2 не на связи.").arg(vm.terminalId).arg(id));
    return vm;
}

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

TTerminalRow reachableTerminal(TFbTransaction& tr, int id)
{
    TTerminalRow t = loadTerminal(tr, id);
    if (!t.online)
        refuse(QStringLiteral("Терминал %1 не на связи.").arg(id));
    return t;
}

void ensureSimRow(TFbTransaction& tr, const char* table, int id)
{
    tr.database().execute(tr,
                          QByteArray("merge into ") + table +
                              " s using (select cast(? as integer) id from rdb$database) n on s.id = n.id "
                              "when not matched then insert (id) values (n.id)",
                          {I(id)});
}

void touchVm(TFbTransaction& tr, int id, uint16_t kind, const QByteArray& set, std::vector<TJValue> values)
{
    touch(tr, "tbSimVm", id, kind, set, std::move(values));
}

void touchTerminal(TFbTransaction& tr, int id, uint16_t kind, const QByteArray& set, std::vector<TJValue> values)
{
    touch(tr, "tbSimTerminal", id, kind, set, std::move(values));
}

} // namespace zx::sim
