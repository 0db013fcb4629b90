#pragma once

#include "appserver/StepTask.h"

namespace zx {

// "Выгрузка файлов аудита ТА": the audit files since a moment written by
// the writer of kernel kind 1020 under the data folder's audit folder.
class TAuditUploadTask : public TStepTask {
public:
    static constexpr int kTypeId = 4;
    void run(TStepRun& run) override;
};

} // namespace zx
