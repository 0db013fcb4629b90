/*
 * Turns a kernel request into a row of tbUserActionLog in two steps that share no state.
 * describe() picks the target, the sum and a readable text out of the raw parameters without
 * touching the database, and write() stores them together with the outcome of the request. Tables
 * of command kinds decide which parameter means what, so a kind found in none of them is logged
 * with its text alone. The parameter readers answer an unusable parameter with an empty value or a
 * placeholder instead of raising.
 */
#include "appserver/UserActionLog.h"

#include "appserver/base/FbDatabase.h"
#include "core/services/KernelKinds.h"
#include "core/text/Error.h"

#include <QStringList>

#include <cmath>

namespace zx {

namespace {

using namespace kernel;

// Commands whose first parameter is the machine.
constexpr uint16_t kUalVmKinds[] = {
    kRefreshVmState, kRestartVmSoftware, kResetVmErrorAndRestart, kRunVmMotor, kRunVmAuditProgram,
    kExchangeVmParameters, kRebootVm, kSwitchOffVmPaymentPower, kSwitchOnVmPaymentPower, kMergeVms,
    kMarkVmOperable, kResetVmError, kAddVmCredit, kRunVmMotorByCode, kRunAuditScript, kResetVmCredit,
    kDispenseVmCash, kBlockVm, kUnblockVm, kRebootVmPaymentSystems, kRebootCellVm, kLoadCellVmGoods,
};

// Commands whose first parameter is the terminal.
constexpr uint16_t kUalTerminalKinds[] = {
    kRebootTerminal, kSwitchOnTerminalPaymentPower, kRequestSimBalance, kSendSmsToServerModem,
    kRebootPaymentModule, kSendTerminalToServer, kRebootNuovaSimonelliControl, kReadTalentoState,
    kReadTalentoSettings, kWriteTalentoSettings, kReadTalentoRecipes, kWriteTalentoRecipes,
    kReconcileBankTerminal, kRebootQrDisplay, kSwitchOffPosTerminalPower, kSwitchOnPosTerminalPower,
};

// Commands that move money: the sum is their second parameter.
constexpr uint16_t kUalMoneyKinds[] = {kAddVmCredit, kDispenseVmCash, kRefundWebMoney};

// N is deduced from the array, so a kind can be added to a table without keeping a count beside
// it.
template <size_t N>
bool ualHas(const uint16_t (&kinds)[N], uint16_t kind)
{
    for (uint16_t k : kinds)
        if (k == kind)
            return true;
    return false;
}

// Text is turned away before any conversion, so a text '12' gives an empty value and not 12. A
// missing, null or unconvertible parameter ends the same way.
std::optional<int> ualInt(const std::vector<TJValue>& params, size_t index)
{
    if (index >= params.size() || params[index].isNull() || params[index].isText())
        return std::nullopt;
    try {
        return params[index].toInt();
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<double> ualNumber(const std::vector<TJValue>& params, size_t index)
{
    if (index >= params.size() || params[index].isNull() || params[index].isText())
        return std::nullopt;
    try {
        const double v = params[index].toDouble();
        // The sum has to be finite and below 1e13 in size: 9999999999999 is kept, 1e13 itself is
        // dropped. NaN needs the isfinite test, since it would pass the comparison.
        if (!std::isfinite(v) || std::fabs(v) >= 1e13)
            return std::nullopt;
        return v;
    } catch (const Error&) {
        return std::nullopt;
    }
}

QString ualParamText(const TJValue& v)
{
    constexpr int kMaxParam = 100;
    if (v.isNull())
        return QStringLiteral("null");
    if (v.isText()) {
        const QByteArray bytes = v.bytes();
        // The limit counts bytes, not characters. A text of 100 bytes is shown whole in quotes,
        // while one of 101 bytes is replaced by its size, so long or binary contents stay out of
        // the log.
        if (bytes.size() > kMaxParam)
            return QStringLiteral("<%1 байт>").arg(bytes.size());
        return QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
    }
    try {
        return v.toString().left(kMaxParam);
    } catch (const Error&) {
        return QStringLiteral("?");
    }
}

} // namespace

TUserAction TUserActionLog::describe(uint16_t kind, const std::vector<TJValue>& params)
{
    TUserAction a;
    a.kind = kind;
    if (ualHas(kUalVmKinds, kind))
        a.vmId = ualInt(params, 0);
    else if (ualHas(kUalTerminalKinds, kind))
        a.terminalId = ualInt(params, 0);
    // The sum is read independently of the target. kAddVmCredit gets both a machine and an amount,
    // while kRefundWebMoney is in neither target table and gets an amount only.
    if (ualHas(kUalMoneyKinds, kind))
        a.amount = ualNumber(params, 1);
    const TKernelKindInfo* info = FindKernelKind(kind);
    QString text = info ? QString::fromLatin1(info->operation.data(), qsizetype(info->operation.size()))
                        : QStringLiteral("kind %1").arg(kind);
    QStringList shown;
    for (const TJValue& v : params) {
        shown << ualParamText(v);
        // The length is tested after each parameter, so a request with very many of them stops
        // being formatted once the limit is passed. The final cut to kMaxText may then drop the
        // closing bracket.
        if (shown.join(QStringLiteral("; ")).size() > kMaxText)
            break;
    }
    text += QLatin1Char('(') + shown.join(QStringLiteral("; ")) + QLatin1Char(')');
    a.descr = text.left(kMaxText);
    return a;
}

bool TUserActionLog::write(TFbDatabase& db, const TUserAction& action, const QString& error)
{
    // An empty optional becomes a null column, not a zero.
    auto orNull = [](const auto& v) { return v ? TJValue(*v) : TJValue(); };
    try {
        TFbTransaction tr = db.startTransaction({TFbIsolation::ReadCommitted, false});
        // A kind without a type row of its own is logged without one.
        db.execute(tr,
                   "insert into tbUserActionLog (dt, userActionType_id, sys_user_id, userActionResult_id, amount, "
                   "descr, err, terminal_id, vm_id) values (current_timestamp, "
                   "(select id from tbUserActionType where id = ?), "
                   "cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer), ?, ?, ?, ?, ?, ?)",
                   {TJValue(int(action.kind)), TJValue(error.isEmpty() ? kResultOk : kResultError),
                    orNull(action.amount), TJValue(action.descr),
                    error.isEmpty() ? TJValue() : TJValue(error.left(kMaxText)), orNull(action.terminalId),
                    orNull(action.vmId)});
        // The commit is inside the try as well, so a row that fails only at this point is also
        // reported as false.
        tr.commit();
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace zx
