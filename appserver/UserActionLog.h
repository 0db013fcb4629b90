#pragma once

#include "core/wire/JValue.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zx {

class TFbDatabase;

// What the action log keeps of one kernel request: the command, the machine
// or terminal it went to and the money it moved.
struct TUserAction {
    uint16_t kind = 0;
    std::optional<int> vmId;
    std::optional<int> terminalId;
    std::optional<double> amount;
    QString descr;
};

// The log of the commands users send to machines, terminals and outside
// services (tbUserActionLog). A row is written in a transaction of its own,
// so a refused command, whose batch is rolled back, still leaves its row.
class TUserActionLog {
public:
    static constexpr int kResultOk = 1;
    static constexpr int kResultError = 2;
    // Longest text kept of a description or an error.
    static constexpr int kMaxText = 2000;

    // Reads the request's parameters as its kind lays them out; parameters
    // missing or of another type leave the fields empty.
    static TUserAction describe(uint16_t kind, const std::vector<TJValue>& params);

    // The user is the connection's, from its session context. Never raises:
    // a log that cannot be written must not fail the command.
    static bool write(TFbDatabase& db, const TUserAction& action, const QString& error);
};

} // namespace zx
