#pragma once

#include "appserver/StepTask.h"

namespace zx {

// "Перепроведение документов": the documents of a period reposted in
// posting order by the engine of kinds 59-61, a poll's documents at a time
// with a step between polls, so a stop ends it between documents and the
// posting break is settled as a run from the client settles it.
class TRepostingTask : public TStepTask {
public:
    static constexpr int kTypeId = 3;
    void run(TStepRun& run) override;
};

} // namespace zx
