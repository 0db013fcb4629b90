#pragma once

#include "appserver/StepTask.h"

namespace zx {

// "Отчёт о параметрах запуска": writes into its log the value each parameter
// reached the run with, one step each, and fails when a number or a date
// among them cannot be read, as a real task would. Administrators use it to
// see what a start dialog or a chain of tasks hands over.
class TParamsReportTask : public TStepTask {
public:
    static constexpr int kTypeId = 14100;
    void run(TStepRun& run) override;
};

} // namespace zx
