#pragma once

#include "appserver/StepTask.h"

#include <memory>

namespace zx {

// The planning work the service plan starts from its task menu, a document
// or a machine per step, so that a stop ends a run between two of them.
class TServicePlanTasks {
public:
    static constexpr int kWaybillClosing = 1002;
    static constexpr int kVmLowStock = 1003;
    static constexpr int kOverdueRequests = 1004;

    // The work of one of the three types; null for any other type.
    static std::unique_ptr<TStepTask> create(int stepTypeId);
};

// "Закрытие путевых листов": posted waybills still planned whose last trip
// was planned before today become done and are posted again. A waybill whose
// posting reports an error stays as it was and the run goes on; the run then
// ends with an error naming how many were left.
class TWaybillClosingTask : public TStepTask {
public:
    void run(TStepRun& run) override;
};

// "Пересчёт нехватки товаров в ТА": the low product marks of every machine
// worked out again from its last visit and its cells' stock.
class TVmLowStockTask : public TStepTask {
public:
    void run(TStepRun& run) override;
};

// "Просроченные сервисные заявки": the posted departure requests whose
// planned time has passed without an arrival; those more than three days
// late are errors of the log. Reads only.
class TOverdueRequestsTask : public TStepTask {
public:
    static constexpr int kLateDays = 3;
    void run(TStepRun& run) override;
};

} // namespace zx
