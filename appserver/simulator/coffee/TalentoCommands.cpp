/*
 * Answers the calls that read a Talento machine's state and read or write its blocks. A call first
 * goes through talentoDevice, which checks the terminal in the database and finds or makes the
 * machine. It then works on that machine under the mutex and passes the reply through
 * cutTalentoReply. The machines stay in memory between calls, so a later read sees what an earlier
 * write left.
 */
#include "appserver/simulator/coffee/TalentoCommands.h"

#include "appserver/simulator/SimulatorRows.h"
#include "core/services/KernelKinds.h"

#include <optional>

namespace zx {

using namespace kernel;
using namespace sim;

std::vector<TJValue> TTalentoCommands::readTalentoState(const TKernelCall& c)
{
    // The lookup comes before the lock because it runs a query and takes the same non-recursive
    // mutex itself. The reference outlives that inner lock: a std::map does not move its elements,
    // and none is erased here.
    TTalentoDevice& device = talentoDevice(c);
    std::lock_guard lock(m_mutex);
    return {TJValue::fromBytes(cutTalentoReply(c, device.readState()))};
}

std::vector<TJValue> TTalentoCommands::readTalentoBlock(const TKernelCall& c)
{
    TTalentoDevice& device = talentoDevice(c);
    std::lock_guard lock(m_mutex);
    return {TJValue::fromBytes(
        cutTalentoReply(c, c.kind == kReadTalentoRecipes ? device.recipes() : device.settings()))};
}

std::vector<TJValue> TTalentoCommands::writeTalentoBlock(const TKernelCall& c)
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
    // Refused only after the lock is released and before touchTerminal, so a refused block does
    // not get that far.
    if (refusal)
        refuse(*refusal);
    touchTerminal(c.tr, c.i(0), c.kind);
    std::lock_guard lock(m_mutex);
    return {TJValue::fromBytes(cutTalentoReply(c, held))};
}

TTalentoDevice& TTalentoCommands::talentoDevice(const TKernelCall& c)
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
    // Set on each call, so a changed error flag reaches a machine made earlier. The Fahrenheit
    // flag counts only at creation.
    it->second.setFaulty(faulty);
    return it->second;
}

QByteArray TTalentoCommands::cutTalentoReply(const TKernelCall& c, QByteArray reply)
{
    // A reply broken off on the line loses its last byte.
    if (c.truncated() && !reply.isEmpty())
        reply.chop(1);
    return reply;
}

} // namespace zx
