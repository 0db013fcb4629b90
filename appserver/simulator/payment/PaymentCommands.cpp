/*
 * Carries out the payment power and bank settlement commands on the simulator's tables. Each
 * command first looks up its machine or terminal from the call's arguments, then touches it with
 * the command's kind, and returns no rows. Cutting a machine's payment power opens error 0*1 on
 * it, and restoring power closes that error, for one machine or for all behind a terminal.
 */
#include "appserver/simulator/payment/PaymentCommands.h"

#include "appserver/simulator/SimulatorRows.h"
#include "appserver/simulator/fleet/VmErrorLog.h"
#include "core/services/KernelKinds.h"

namespace zx {

using namespace kernel;
using namespace sim;

namespace {

// A cashless system of these types is a bank card reader, which settles.
bool isBankCashless(int type)
{
    return type == 1 || type == 2;
}

} // namespace

std::vector<TJValue> TPaymentCommands::switchVmPaymentPower(const TKernelCall& c)
{
    reachableVm(c.tr, c.i(0));
    touchVm(c.tr, c.i(0), c.kind);
    const bool on = c.kind == kSwitchOnVmPaymentPower;
    // The column holds the opposite of on: 0 is powered, 1 is cut. The update matches only a
    // machine whose state differs, so repeating a command does not open or close the error a
    // second time.
    if (c.db().execute(c.tr, "update tbVM set power_switched_off = ? where id = ? and power_switched_off <> ?",
                       {I(on ? 0 : 1), I(c.i(0)), I(on ? 0 : 1)})
        > 0) {
        if (on)
            closeVmError(c.tr, c.i(0), QStringLiteral("0*1"), TJValue());
        else
            openVmError(c.tr, c.i(0), {QStringLiteral("0*1"), {}, {}}, TJValue());
    }
    return {};
}

std::vector<TJValue> TPaymentCommands::switchOnTerminalPaymentPower(const TKernelCall& c)
{
    reachableTerminal(c.tr, c.i(0));
    touchTerminal(c.tr, c.i(0), c.kind);
    // The terminal powers the payment systems of every machine behind it.
    c.db().execute(c.tr, "update tbVM set power_switched_off = 0 where terminal_id = ? and power_switched_off <> 0",
                   {I(c.i(0))});
    // Runs whether or not the update changed a row, unlike the command for a single machine.
    closeTerminalVmErrors(c.tr, c.i(0), QStringLiteral("0*1"), TJValue());
    return {};
}

std::vector<TJValue> TPaymentCommands::switchPosTerminalPower(const TKernelCall& c)
{
    reachableTerminal(c.tr, c.i(0));
    touchTerminal(c.tr, c.i(0), c.kind, "posPowerOn = ?", {I(c.kind == kSwitchOnPosTerminalPower ? 1 : 0)});
    return {};
}

std::vector<TJValue> TPaymentCommands::reconcileBankTerminal(const TKernelCall& c)
{
    const TTerminalRow t = reachableTerminal(c.tr, c.i(0));
    const int system = c.i(1);
    // Must come before the type is picked, as the choice below takes anything but 1 for the second
    // system.
    if (system != 1 && system != 2)
        refuse(QStringLiteral("Нет безналичной системы %1.").arg(system));
    // The system number says which of the terminal's two cashless slots is meant, while the type
    // stored in that slot says what device it is; both happen to use 1 and 2. Slot 2 with type 1
    // passes, for instance.
    if (!isBankCashless(system == 1 ? t.cashless1Type : t.cashless2Type))
        refuse(QStringLiteral("В безналичной системе %1 терминала %2 нет банковского терминала.").arg(system).arg(t.id));
    touchTerminal(c.tr, t.id, c.kind);
    return {};
}

} // namespace zx
