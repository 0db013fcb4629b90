#pragma once

#include "framework/base/WorkerThread.h"
#include "mainwindow/NotificationServices.h"

#include <QDateTime>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace zx {

class TJClient;

// The screen-notification thread: a queue of checks that the interface
// thread adds to and removes from, checked one at a time against the server
// on a connection of the thread's own. A check that fires is shown in a
// popup; while the popup is open or its click's action runs, no other check
// runs. The item under check or shown is in no queue: an add of its kind is
// not refused (the one coming back then gives way), and only the removal of
// a standing check reaches it, so that a check switched off stays off.
class TNotification : public TNotificationQueue, public TNotificationPopupHost {
public:
    // Pauses of the loop: after a check that did not fire, and after a popup.
    static constexpr int kIdlePauseMs = 5000;
    static constexpr int kShownPauseMs = 1000;
    static constexpr int kWaitStepMs = 100;

    // Running from creation; its connection copies connection's settings, and
    // again before every check, so a change of server or login reaches it.
    // Made on the interface thread.
    explicit TNotification(const TJClient* connection);
    ~TNotification() override;

    void terminate();
    void waitFor() { m_worker.waitFor(); }
    bool terminated() const { return m_worker.terminated(); }
    bool running() const { return m_worker.running(); }
    bool finished() const { return m_worker.finished(); }

    void modalBegin() { m_modalOpen.store(true); }
    void modalEnd() { m_modalOpen.store(false); }
    bool modalOpen() const { return m_modalOpen.load(); }

    // A newer program version was announced in this run: it is not announced
    // again.
    bool softwareUpdateAnnounced() const { return m_softwareUpdateAnnounced.load(); }
    void setSoftwareUpdateAnnounced() { m_softwareUpdateAnnounced.store(true); }

    // Adding a check that is queued already does nothing.
    void addNewSoftwareItem(const QString& text, std::function<void(const QString&)> onClick);
    void addNewTerminalItem(const QString& text, const QString& cardInterface);
    void addNewVmItem(const QString& text, const QString& cardInterface);
    void addFnStateItem(const QString& listInterface, const QString& cardInterface);
    // The three remove the queued check of their kind nearest the end.
    void removeNewSoftwareItem();
    void removeNewTerminalItem();
    void removeNewVmItem();
    // Every queued one.
    void removeFnStateItem();
    // Replaces the queued checks of the same point.
    void addPointAuditItem(int pointId, const QString& pointName, const QDateTime& requestTime,
                           const QString& pointCardInterface);
    // Unless one is queued already.
    void addTotalAuditItem(const QString& auditListInterface, const QDateTime& requestTime);
    // Replaces the queued checks of the same machine.
    void addVmAuditItem(int vmId, const QString& vmName, const QDateTime& requestTime,
                        const QString& auditCardInterface, const QString& vmCardInterface);
    // Unless one is queued for the SMS (the document) already; text: the phone
    // number of a send check, what a delivery (tuning) check says.
    void addSMSSendItem(int smsId, const QString& phone, const QString& cardInterface);
    void addSMSStatusItem(int smsId, const QString& text, const QString& cardInterface);
    void addPmTuningItem(int docId, const QString& text, const QString& cardInterface);

    // ---- TNotificationQueue: what the checks do from the thread
    void removeSMSSendItem(int smsId) override;
    void removeSMSStatusItems(int smsId) override;
    void setUpdateFound() override { setSoftwareUpdateAnnounced(); }

    // ---- TNotificationPopupHost: what the popup does (interface thread)
    void itemClicked() override;
    void showSettings() override;
    void setPopupOpen(bool open) override;
    bool popupOpen() const;
    bool clickPending() const { return m_clickPending.load(); }

    // The queue as it stands, oldest first.
    std::vector<TNotificationItem> items() const;
    bool isQueued(TNotificationKind kind, int id = 0) const;
    // The item a popup shows, or whose click waits for its action.
    std::optional<TNotificationItem> shownItem() const;

    // Runs a fired item's action: its callback, else its card or list opened
    // with its key, modal while a modal window is open (interface thread).
    static void runClick(const TNotificationItem& item, bool modal);

    // Tests shorten the pauses of the loop; the defaults without.
    static void setPauses(int idleMs, int shownMs);

private:
    void run(TWorkerThread& worker);
    std::optional<TNotificationItem> takeFirst();
    // Puts the current item back at the end; none ends its turn.
    void append(std::optional<TNotificationItem> item);
    void dropCurrentLocked(TNotificationKind kind);
    // Under the lock.
    std::vector<TNotificationItem>::iterator findLocked(TNotificationKind kind, int id);
    void addUnlessQueued(TNotificationItem item);
    void replace(TNotificationItem item);
    void removeLast(TNotificationKind kind);
    void removeAll(TNotificationKind kind);

    const TJClient* m_main = nullptr;
    mutable std::mutex m_lock;
    std::vector<TNotificationItem> m_items;
    // The shown and the clicked item; under m_lock.
    std::optional<TNotificationItem> m_shown;
    std::optional<TNotificationItem> m_clicked;
    // The kind of the item out of the queue, and whether a removal asked for
    // it meanwhile; under m_lock.
    std::optional<TNotificationKind> m_currentKind;
    bool m_dropCurrent = false;
    mutable std::mutex m_popupLock;
    bool m_popupOpen = false;
    std::atomic<bool> m_clickPending{false};
    std::atomic<bool> m_modalOpen{false};
    std::atomic<bool> m_softwareUpdateAnnounced{false};
    std::atomic<bool> m_stop{false};
    QTimer m_clickTimer;
    QTimer m_settingsTimer;
    TWorkerThread m_worker; // last: stopped before the queue goes
};

} // namespace zx
