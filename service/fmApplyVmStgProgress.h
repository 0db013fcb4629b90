#pragma once

#include "core/services/KernelAPI.h"
#include "framework/dialogs/fmProcessProgress.h"

#include <functional>

namespace zx {

// "Загрузка настроек ТА": follows the server writing new settings into
// service documents (kernel 1017 polled from its own thread, 1018 on
// "Отмена" over the main connection). A poll that fails is shown as a
// warning once; the window then stays until "Отмена".
class TfmApplyVmStgProgress : public TfmProcessProgress {
    Q_OBJECT
public:
    explicit TfmApplyVmStgProgress(QWidget* parent = nullptr);
    ~TfmApplyVmStgProgress() override;

    // Starts the server's run (request 1016, on the main window's kernel or
    // one of client) and shows its progress modally until it ends or is
    // cancelled. Raises when there is no connection or the server refuses.
    static void run(QWidget* parent, TJClient* client, int templateId, int sourceDocId, const QString& docIds,
                    const TVmSettingsApplyFlags& flags);

    // ---- Seams; by default kernel requests 1017 and 1018. Poll runs on the
    // polling thread; both raise on failure.
    std::function<void(int processId, TApplyVmStgInfo& info)> Poll;
    std::function<void(int processId)> CancelApply;

    void startPolling() override;

    // One record of the server, on the interface thread.
    void showInfo(const TApplyVmStgInfo& info);
    bool pollFailed() const { return m_pollFailed; }

protected:
    void cancelProcess() override;

private:
    void pollError(const QString& message);
    bool m_pollFailed = false;
};

} // namespace zx
