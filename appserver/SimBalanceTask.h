#pragma once

#include "appserver/StepTask.h"

namespace zx {

// "Запрос баланса SIM-карт": the balance of every terminal's SIM card whose
// profile is among the chosen ones, asked as the monitor's command asks it
// (kernel kind 1013). A terminal that cannot be asked is logged and passed;
// the run fails when none could be asked.
class TSimBalanceTask : public TStepTask {
public:
    static constexpr int kTypeId = 2;
    void run(TStepRun& run) override;
};

} // namespace zx
