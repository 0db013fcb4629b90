#pragma once

#include "appserver/StepTask.h"

namespace zx {

// "Очистка истории изменений": the rows of every history table up to and
// including a day deleted, a table at a time.
class THistoryCleanupTask : public TStepTask {
public:
    static constexpr int kTypeId = 5;
    void run(TStepRun& run) override;
};

} // namespace zx
