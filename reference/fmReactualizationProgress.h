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

// "Проведение документов": follows a reposting running on the server. A
// thread of its own polls the run over a copy of the connection and hands
// every record to the window; the window closes with OK when the run
// finished, with Cancel when the server reports an error or the user presses
// "Отмена", and in no other way. A poll that fails ends the polling quietly:
// the window then waits for "Отмена".
class TfmReactualizationProgress : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 250;

    explicit TfmReactualizationProgress(QWidget* parent = nullptr);
    ~TfmReactualizationProgress() override;

    // The main connection: the poller copies its settings, "Отмена" and the
    // tables' captions use it. Not owned.
    void setConnection(TJClient* connection) { m_connection = connection; }
    void setProcessId(int processId) { m_processId = processId; }
    int processId() const { return m_processId; }

    // ---- Seams; by default requests 61 and 60 and the schema's captions.
    // Runs on the polling thread; raises on failure.
    std::function<void(int processId, TReactulizationInfo& info)> Poll;
    std::function<void(int processId)> CancelReactualization;
    std::function<QString(int tableId)> TableCaption;
    int PollIntervalMs = kPollIntervalMs;

    void startPolling();
    // Waits for the thread; records still on their way are dropped.
    void stopPolling();
    bool polling() const { return m_poller.polling(); }
    // The poller gave up after a failed poll.
    bool pollEnded() const { return m_poller.ended(); }

    // One record of the server, on the interface thread.
    void showInfo(const TReactulizationInfo& info);
    void btCancelClick();

    QLabel* lbCount = nullptr;
    QLabel* lbCurrentDoc = nullptr;
    QLabel* lbDoc = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    QString tableCaption(int tableId);

    TJClient* m_connection = nullptr;
    int m_processId = 0;
    // Last, so that it stops before the window's members go.
    TProgressPoller m_poller;
};

} // namespace zx
