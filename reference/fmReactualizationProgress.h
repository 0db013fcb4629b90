#pragma once

#include "core/connection/SystemRequests.h"
#include "framework/dialogs/fmProcessProgress.h"

#include <functional>

namespace zx {

// "Проведение документов": follows a reposting running on the server. A
// thread of its own polls the run over a copy of the connection and hands
// every record to the window; the window closes with OK when the run
// finished, with Cancel when the server reports an error or the user presses
// "Отмена", and in no other way. A poll that fails ends the polling with a
// warning of its reason: the window then waits for "Отмена".
class TfmReactualizationProgress : public TfmProcessProgress {
    Q_OBJECT
public:
    explicit TfmReactualizationProgress(QWidget* parent = nullptr);
    ~TfmReactualizationProgress() override;

    // ---- Seams; by default requests 61 and 60 and the schema's captions.
    // Runs on the polling thread; raises on failure.
    std::function<void(int processId, TReactulizationInfo& info)> Poll;
    std::function<void(int processId)> CancelReactualization;
    std::function<QString(int tableId)> TableCaption;

    void startPolling() override;

    // One record of the server, on the interface thread.
    void showInfo(const TReactulizationInfo& info);

protected:
    void cancelProcess() override;

private:
    QString tableCaption(int tableId);
};

} // namespace zx
