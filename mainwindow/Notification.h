#pragma once

#include "framework/base/WorkerThread.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace zx {

class TJClient;

// What a screen notification waits for.
enum class TNotificationKind {
    NewSoftware, // a newer program version
    NewTerminal, // a newly connected terminal
    NewVm,       // a newly connected machine
    FnState,     // the state of the fiscal storages
    PointAudit,  // the audits requested from the machines of a point
    TotalAudit,  // the audits requested from every machine
    VmAudit,     // the audit requested from one machine
    SMSSend,     // an SMS sent
    SMSStatus,   // an SMS delivered
    PmTuning     // a payment-module tuning document applied
};

// One queued check. Interfaces are named, not held: the check outlives any
// window, and only the interface thread may look them up.
struct TNotificationItem {
    TNotificationKind kind = TNotificationKind::NewSoftware;
    // The point, machine, SMS or document the check is about; 0 for none.
    int id = 0;
    // The text shown, or the point's or machine's name, or the phone number.
    QString text;
    QDateTime requestTime;
    // The list (fiscal storages, audits) or the audit card.
    QString listInterface;
    QString cardInterface;
    // The machine card of a machine's audit.
    QString vmCardInterface;
    // Run on the interface thread when the user clicks the announcement of a
    // newer version; receives the version text.
    std::function<void(const QString&)> onClick;
};

// The screen-notification thread: a queue of checks that any thread may
// change, and the mark that a modal window is open (announcements wait
// meanwhile). The checks are carried out by the notification windows; the
// thread here keeps the queue and its connection settings and ends at once
// when told to.
class TNotification {
public:
    // Running from creation; its connection copies connection's settings.
    explicit TNotification(const TJClient* connection);
    ~TNotification();

    void terminate() { m_worker.terminate(); }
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
    void removeNewSoftwareItem();
    void addNewTerminalItem(const QString& text, const QString& cardInterface);
    void removeNewTerminalItem();
    void addNewVmItem(const QString& text, const QString& cardInterface);
    void removeNewVmItem();
    void addFnStateItem(const QString& listInterface, const QString& cardInterface);
    void removeFnStateItem();
    // Replaces a queued check of the same point.
    void addPointAuditItem(int pointId, const QString& pointName, const QDateTime& requestTime,
                           const QString& pointCardInterface);
    // Unless one is queued already.
    void addTotalAuditItem(const QString& auditListInterface, const QDateTime& requestTime);
    // Replaces a queued check of the same machine.
    void addVmAuditItem(int vmId, const QString& vmName, const QDateTime& requestTime,
                        const QString& auditCardInterface, const QString& vmCardInterface);
    // Unless one is queued for the SMS already; text: the phone number.
    void addSMSSendItem(int smsId, const QString& phone, const QString& cardInterface);
    void addSMSStatusItem(int smsId, const QString& text, const QString& cardInterface);
    void addPmTuningItem(int docId, const QString& text, const QString& cardInterface);

    // The queue as it stands, oldest first.
    std::vector<TNotificationItem> items() const;
    bool isQueued(TNotificationKind kind, int id = 0) const;

private:
    // Under the lock.
    std::vector<TNotificationItem>::iterator findLocked(TNotificationKind kind, int id);
    void addUnlessQueued(TNotificationItem item);
    void replace(TNotificationItem item);
    void remove(TNotificationKind kind);

    mutable std::mutex m_lock;
    std::vector<TNotificationItem> m_items;
    std::atomic<bool> m_modalOpen{false};
    std::atomic<bool> m_softwareUpdateAnnounced{false};
    TWorkerThread m_worker; // last: stopped before the queue goes
};

} // namespace zx
