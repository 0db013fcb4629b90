#include "appserver/simulator/terminal/TerminalCommands.h"

#include "appserver/simulator/KernelSimulator.h"
#include "appserver/simulator/SimulatorRows.h"
#include "core/services/KernelKinds.h"

#include <optional>

namespace zx {

using namespace kernel;
using namespace sim;

namespace {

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

} // namespace

std::vector<TJValue> TTerminalCommands::rebootTerminalDevice(const TKernelCall& c)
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
        queueReconnect(c.kernel, t.id);
    }
    return {};
}

std::vector<TJValue> TTerminalCommands::sendTerminalToServer(const TKernelCall& c)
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

void TTerminalCommands::queueReconnect(TKernelSimulator& kernel, int terminalId)
{
    kernel.queueDeviceEvent(deviceKey("reconnect", terminalId), [terminalId](TFbTransaction& tr) {
        const qint64 back = tr.database().execute(tr,
                                                  "update tbTerminal set isConnected = 1, connection_tm = current_timestamp "
                                                  "where id = ? and isConnected = 0",
                                                  {I(terminalId)});
        if (back > 0)
            logTerminalConnection(tr, terminalId, 103);
    });
}

} // namespace zx
