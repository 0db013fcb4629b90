#pragma once

#include "core/connection/SystemRequests.h"
#include "framework/base/ProgressPoller.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zx {

class TJClient;

// "Объединение элементов": follows a merge running on the server. A thread of
// its own polls the merge's state over a copy of the connection and hands
// every answer to the window; the window closes with OK when the merge
// finished and with Cancel when the server reports an error or the user
// cancels. After a poll that failed the window stays until Cancel.
class TfmMergeProgress : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 250;

    explicit TfmMergeProgress(QWidget* parent = nullptr);
    ~TfmMergeProgress() override;

    // connection: the main connection; the poller copies its settings.
    void prepare(TJClient* connection, const QString& firstName, const QString& secondName, int processId);

    // ---- Seams; by default requests 66 and 67 and the schema's captions.
    // Runs on the polling thread; raises on failure.
    std::function<void(int processId, TMergeInfo& info)> Poll;
    std::function<void(int processId)> CancelMerge;
    std::function<QString(int tableId)> TableCaption;
    int PollIntervalMs = kPollIntervalMs;

    void startPolling();
    // Waits for the thread; answers still on their way are dropped.
    void stopPolling();
    bool polling() const { return m_poller.polling(); }
    bool pollFailed() const { return m_pollFailed; }

    // One answer of the server, on the interface thread.
    void showInfo(const TMergeInfo& info);
    void btCancelClick();

    int processId() const { return m_processId; }

    QLabel* lbStatus = nullptr;
    QLabel* lbRefCount = nullptr;
    QLabel* lbDoneRefCount = nullptr;
    QLabel* lbCurrentObject = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void pollError(const QString& message);
    QString tableCaption(int tableId);

    TJClient* m_connection = nullptr;
    int m_processId = 0;
    bool m_pollFailed = false;
    // Last, so that it stops before the window's members go.
    TProgressPoller m_poller;
};

} // namespace zx
