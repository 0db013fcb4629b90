#pragma once

#include "core/data/JTable.h"
#include "core/services/KernelAPI.h"
#include "framework/base/InternalForm.h"

#include <QString>

#include <atomic>
#include <memory>

class QCheckBox;
class QLabel;
class QTimer;
class QToolButton;

namespace zx {

class TFmInterface;
class TJClient;
class TTreeListView;
class TWorkerThread;
class TfmCSDProgress;

// What one answer about the call makes the window show; the established
// flag goes in and comes out, as the window keeps it between answers.
struct TCsdConnectionView {
    bool ended = false;
    QString status;
    bool established = false;
    QString idleTime;
    // Empty: the label keeps what it shows.
    QString duration;
    QString auditFiles;
    QString logRecords;
};
TCsdConnectionView csdConnectionView(const TCsdConnectionInfo& info, bool established);

// The SIM card of the phone, its terminals and their machines as one tree:
// id "s", "t" or "v" and the record's id; the phone goes in three times as
// a parameter.
QString csdTreeSql();

namespace CSDProgress {

// Polls the call's state about once a second over a connection of its own
// and hands every answer, with the tree read anew, to the window in a
// synchronised step. After the call ended it waits for the window to start
// another. Errors of a poll are dropped; the window keeps what it showed.
class TRefreshThread {
public:
    TRefreshThread(TfmCSDProgress* window, const TJClient* connection, const QString& phone);
    // Ends the worker and waits for it: a poll under way is cut short, a
    // hand-over not yet begun is dropped.
    ~TRefreshThread();
    TRefreshThread(const TRefreshThread&) = delete;
    TRefreshThread& operator=(const TRefreshThread&) = delete;

    void terminate();
    bool finished() const;

private:
    void execute(TWorkerThread& worker);

    TfmCSDProgress* m_window;
    QString m_phone;
    std::atomic<bool> m_stop{false};
    // Last: stopped before anything its body reaches goes.
    std::unique_ptr<TWorkerThread> m_worker;
};

} // namespace CSDProgress

// "CSD-соединение": follows a data call the server's modem made to a SIM
// card. Shows the server's status, the call's duration and idle time, what
// came in, and the SIM card with its terminals and machines; hangs up, and
// calls again once the call has ended.
class TfmCSDProgress : public TInternalForm {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmCSDProgress";
    // A poll cycle sleeps ten of these steps; tests shorten them.
    static inline int pollStepMs = 100;

    static void registerClass();

    // Takes the form manager's pending request: "Unknown TfmInterface."
    // without one.
    explicit TfmCSDProgress(QWidget* parent = nullptr);
    ~TfmCSDProgress() override;

    void updateRights() override {}
    void recordChanged(const QString&, const QString&) override {}

    int connectionId() const { return m_connectionId.load(); }
    bool active() const { return m_active.load(); }
    const QString& phone() const { return m_phone; }
    bool polling() const { return m_thread != nullptr; }

    // Interface thread: one answer of the poll and the tree read with it.
    void showConnectionInfo(const TCsdConnectionInfo& info, TDataSet& rows);
    void btDisconnectClick();
    void btConnectClick();
    void timerTimer();
    void treeListDblClick();
    // Waits for the thread while serving its synchronised calls.
    void stopRefresh();

    QToolButton* btDisconnect = nullptr;
    QToolButton* btConnect = nullptr;
    QLabel* btPause = nullptr;
    QLabel* lbStatus = nullptr;
    QLabel* lb_duration = nullptr;
    QLabel* lb_idle_time = nullptr;
    QLabel* lb_received_audit_files = nullptr;
    QLabel* lb_received_logs = nullptr;
    TTreeListView* treeList = nullptr;
    QCheckBox* edCloseOnDisconnect = nullptr;
    QTimer* timer = nullptr;
    QTimer* tmClose = nullptr;

    TJTable table;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showButtons(bool disconnect, bool connect, bool pause);
    void loadTree(TJTable& rows, TJClient* connection) const;

    TFmInterface* m_fi = nullptr;
    bool m_modal = false;
    QString m_phone;
    std::atomic<int> m_connectionId{0};
    std::atomic<bool> m_active{true};
    bool m_established = false;
    bool m_closed = false;
    // Last: ended before the window's controls go.
    std::unique_ptr<CSDProgress::TRefreshThread> m_thread;
};

} // namespace zx
