#pragma once

#include "appserver/simulator/KernelCall.h"
#include "appserver/simulator/coffee/TalentoDevice.h"

#include <QByteArray>

#include <map>
#include <mutex>
#include <vector>

namespace zx {

// The Talento coffee machines behind the terminals: their state read and
// their settings and recipe blocks read and written. A machine is made when
// it is first reached and kept, by its terminal, for the life of the server.
class TTalentoCommands {
public:
    std::vector<TJValue> readTalentoState(const TKernelCall& c);
    std::vector<TJValue> readTalentoBlock(const TKernelCall& c);
    std::vector<TJValue> writeTalentoBlock(const TKernelCall& c);

private:
    // The Talento machine behind the call's terminal; refuses for an offline
    // terminal or one without such a machine.
    TTalentoDevice& talentoDevice(const TKernelCall& c);
    static QByteArray cutTalentoReply(const TKernelCall& c, QByteArray reply);

    // Never held across a database statement.
    std::mutex m_mutex;
    std::map<int, TTalentoDevice> m_talento;
};

} // namespace zx
