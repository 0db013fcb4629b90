#pragma once

#include "framework/base/ProgressPoller.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zx {

class TJClient;

// The window that follows a run of documents on the server (reposting,
// settings written into documents): a thread of its own polls the run over
// a copy of the main connection and hands every record to the window, which
// shows the count and the current document. It closes with OK when the run
// finished, with Cancel when the server reports an error or the user
// presses "Отмена" (which tells the server), and in no other way. A kind of
// run supplies its poll, its cancel and how its record reads.
class TfmProcessProgress : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 250;

    ~TfmProcessProgress() override;

    // The main connection: the poller copies its settings and "Отмена" uses
    // it. Not owned.
    void setConnection(TJClient* connection) { m_connection = connection; }
    TJClient* connection() const { return m_connection; }
    void setProcessId(int processId) { m_processId = processId; }
    int processId() const { return m_processId; }
    int PollIntervalMs = kPollIntervalMs;

    virtual void startPolling() = 0;
    // Waits for the thread; records still on their way are dropped. A kind's
    // destructor calls it first, before its own members go.
    void stopPolling();
    bool polling() const { return m_poller.polling(); }
    // The poller gave up after a failed poll.
    bool pollEnded() const { return m_poller.ended(); }

    void btCancelClick();

    QLabel* lbCount = nullptr;
    QLabel* lbCurrentDoc = nullptr;
    QLabel* lbDoc = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    TfmProcessProgress(const QString& name, const QString& title, QWidget* parent);

    // Tells the server to stop the run; raises on failure.
    virtual void cancelProcess() = 0;

    // The common reading of a record, on the interface thread: the count and
    // the bar once documents were done, the current document when there is
    // one, then an error (warning, Cancel) or the end (information, OK).
    void showCount(int done, int total, const QString& text);
    void showCurrentDoc(const QString& text);
    // True when the record closed the window.
    bool closeOn(const QString& error, bool finished, const QString& finishedText);

    template <class Record>
    void startPoller(std::function<void(Record&)> poll, std::function<void(const Record&)> show,
                     std::function<void(const QString&)> failed = {})
    {
        m_poller.start<Record>(PollIntervalMs, std::move(poll), std::move(show), std::move(failed));
    }
    void askPollerToStop() { m_poller.askToStop(); }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    TJClient* m_connection = nullptr;
    int m_processId = 0;
    // Last, so that it stops before the window's members go.
    TProgressPoller m_poller;
};

} // namespace zx
