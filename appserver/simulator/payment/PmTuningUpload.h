#pragma once

#include "appserver/simulator/KernelSimulator.h"
#include "core/wire/JValue.h"

#include <utility>
#include <vector>

namespace zx {

class TFbDatabase;

// The event a terminal logs when its payment module took new settings.
constexpr int kPmTuningAppliedEvent = 5;

// The machines' current tunings their payment modules have not taken yet and
// whose terminal is on line to take them: (document, terminal) pairs in
// machine order. A machine without a terminal never takes one; an offline
// terminal takes its tuning once it is back.
std::vector<std::pair<int, int>> PmTuningsWaiting(TFbDatabase& db);

// The terminal writes the tuning into its payment module at the moment at:
// the document gets it as its uploading_dt and the terminal's log the event.
// Nothing when the tuning is no longer the machine's current one, was taken
// meanwhile or the terminal went off line.
TKernelSimulator::TDeviceAction PmTuningApply(int docId, int terminalId, const TJValue& at);

} // namespace zx
