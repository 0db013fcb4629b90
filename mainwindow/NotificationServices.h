#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace zx {

// What other subsystems use of the screen-notification thread: the queued
// checks they register and the hooks through which the server tasks'
// subsystem makes the checks and shows their popup.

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

    // ---- What the check keeps between its turns
    // The highest terminal or machine id seen; -1 before the first turn.
    int lastId = -1;
    // The machines whose audits a point or total check waits for; -1 until
    // counted.
    int expectedCount = -1;
    // Fiscal storages already reported, and when the last query went out
    // (invalid before the first).
    QStringList reportedSerials;
    QDateTime lastQuery;
    // The update text the server announced.
    QString updateText;

    // ---- What a fired check shows and opens
    QString shownText;
    QString openInterface; // empty: the icon opens nothing
    QString openKey;

    // Standing checks go back into the queue after their popup.
    bool freeAfterShow() const;
    // The picture of the popup's icon.
    int imageIndex() const;
};

// What a check may do to the queue it came from; it runs on the
// notification thread.
class TNotificationQueue {
public:
    virtual ~TNotificationQueue() = default;
    // The send check of that SMS nearest the end of the queue.
    virtual void removeSMSSendItem(int smsId) = 0;
    // Every delivery check of that SMS.
    virtual void removeSMSStatusItems(int smsId) = 0;
    // A program update was found: its check is not registered again.
    virtual void setUpdateFound() = 0;
};

// What the popup tells the thread that asked for it (interface thread).
class TNotificationPopupHost {
public:
    virtual ~TNotificationPopupHost() = default;
    // The icon was clicked: the shown item's action runs once the popup has
    // gone.
    virtual void itemClicked() = 0;
    // The settings button: the settings dialog opens shortly, the popup stays.
    virtual void showSettings() = 0;
    // The popup exists; the thread waits while it does.
    virtual void setPopupOpen(bool open) = 0;
};

} // namespace zx
