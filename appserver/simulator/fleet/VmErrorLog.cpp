/*
 * Keeps machine errors as intervals in tbVmError: a row with a null end_tm is an open error, and
 * closing it fills end_tm. VmErrorCodeOf turns an error text into a code, and the opening and
 * closing functions find the open row by machine and code. They run a single statement in the
 * caller's transaction, so the change commits or rolls back with the caller's other work.
 */
#include "appserver/simulator/fleet/VmErrorLog.h"

#include <QByteArray>
#include <QHash>

namespace zx {

namespace {

// A moment given, else the database's clock.
QByteArray momentSql(const TJValue& moment)
{
    return moment.isNull() ? QByteArray("current_timestamp") : QByteArray("cast(? as timestamp)");
}

// The moment's placeholder comes first in these statements, so its value goes to the front. A null
// moment has no placeholder, and adding a value for it would shift the others.
void addMoment(std::vector<TJValue>& params, const TJValue& moment)
{
    if (!moment.isNull())
        params.insert(params.begin(), moment);
}

// Codes that a close without a code leaves open; ending them takes the exact code.
const char* const kStates = "('0*1', '0*2', '0*5')";

} // namespace

TVmErrorCode VmErrorCodeOf(const QString& errorText)
{
    static const QHash<QString, TVmErrorCode> codes = {
        {QStringLiteral("Ошибка купюроприёмника"), {QStringLiteral("EN2"), {}, {}}},
        {QStringLiteral("Нет воды"), {QStringLiteral("EA1"), {}, {}}},
        {QStringLiteral("Ошибка монетоприёмника"), {QStringLiteral("EJ1"), {}, {}}},
        {QStringLiteral("Застрял стакан"), {QStringLiteral("EC2"), {}, {}}},
        // Variants of a general event: the event's name and the variant.
        {QStringLiteral("Перегрев бойлера"), {QStringLiteral("EB1_5"), QStringLiteral("EB1"), QStringLiteral("5")}},
        {QStringLiteral("Ошибка мотора спирали 14"), {QStringLiteral("EC1_14"), QStringLiteral("EC1"), QStringLiteral("14")}},
    };
    // Unlisted texts share "EZ", so while one is open on a machine, a different unlisted text
    // opens no second row.
    return codes.value(errorText, TVmErrorCode{QStringLiteral("EZ"), {}, {}});
}

void openVmError(TFbTransaction& tr, int vmId, const TVmErrorCode& code, const TJValue& moment)
{
    // The code is bound twice, for the inserted value and for the duplicate check; an empty prefix
    // or postfix is stored as null.
    std::vector<TJValue> params = {TJValue(code.code),
                                   code.prefix.isEmpty() ? TJValue() : TJValue(code.prefix),
                                   code.postfix.isEmpty() ? TJValue() : TJValue(code.postfix), TJValue(vmId),
                                   TJValue(code.code)};
    addMoment(params, moment);
    // Selecting from tbVM makes this a no-op for a missing or deleted machine. A repeated error
    // also adds nothing, so the open row keeps its first start time.
    tr.database().execute(tr,
                          "insert into tbVmError (vm_id, vmModel_id, tm, error_code, error_prefix, error_postfix) "
                          "select v.id, v.vmModel_id, " + momentSql(moment) + ", cast(? as varchar(50)), "
                          "cast(? as varchar(50)), cast(? as varchar(50)) from tbVM v where v.id = ? and v.isDeleted = 0 "
                          "and not exists (select 1 from tbVmError e where e.vm_id = v.id and e.end_tm is null "
                          "and e.error_code = cast(? as varchar(50)))",
                          params);
}

// Opens the code on the terminal's undeleted machines, skipping those that already have it open;
// prefix and postfix stay unset.
void openTerminalVmErrors(TFbTransaction& tr, int terminalId, const QString& code, const TJValue& moment)
{
    std::vector<TJValue> params = {TJValue(code), TJValue(terminalId), TJValue(code)};
    addMoment(params, moment);
    tr.database().execute(tr,
                          "insert into tbVmError (vm_id, vmModel_id, tm, error_code) "
                          "select v.id, v.vmModel_id, " + momentSql(moment) + ", cast(? as varchar(50)) "
                          "from tbVM v where v.terminal_id = ? and v.isDeleted = 0 "
                          "and not exists (select 1 from tbVmError e where e.vm_id = v.id and e.end_tm is null "
                          "and e.error_code = cast(? as varchar(50)))",
                          params);
}

void closeVmError(TFbTransaction& tr, int vmId, const QString& code, const TJValue& moment)
{
    std::vector<TJValue> params = {TJValue(vmId)};
    // An empty code closes everything open on the machine except kStates: with "EA1" and "0*1"
    // open, just "EA1" ends.
    QByteArray condition = code.isEmpty() ? QByteArray(" and error_code not in ") + kStates
                                          : QByteArray(" and error_code = cast(? as varchar(50))");
    if (!code.isEmpty())
        params.push_back(TJValue(code));
    addMoment(params, moment);
    tr.database().execute(tr, "update tbVmError set end_tm = " + momentSql(moment)
                                  + " where vm_id = ? and end_tm is null" + condition,
                          params);
}

// Here an empty code is no wildcard, unlike in closeVmError. Deleted machines still bound to the
// terminal have their errors closed too.
void closeTerminalVmErrors(TFbTransaction& tr, int terminalId, const QString& code, const TJValue& moment)
{
    std::vector<TJValue> params = {TJValue(terminalId), TJValue(code)};
    addMoment(params, moment);
    tr.database().execute(tr, "update tbVmError set end_tm = " + momentSql(moment)
                                  + " where end_tm is null and vm_id in (select id from tbVM where terminal_id = ?) "
                                    "and error_code = cast(? as varchar(50))",
                          params);
}

} // namespace zx
