#pragma once

#include "core/data/JTable.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <functional>

namespace zx {

class TCrmReminderHost;
class TJClient;
class TWorkerThread;

// What a reminder's popup shows of its task.
struct TCrmReminderDetail {
    qint64 id = 0;
    QString name;
    QString taskType;
    QString taskText;
    QString client;
    QDateTime plannedStart;
};

// The reminders of one user on one computer, worked on the reminder
// thread's own connection: the due rows loaded now and then, each fired
// once its time has come, checked once more, shown and marked on the
// server. Tests step it on their own thread.
class TCrmReminders {
public:
    static constexpr qint64 kLoadIntervalMs = 300000;

    // login: as the user entered it (the mark keeps it so); the queries
    // compare it in lower case.
    TCrmReminders(TJClient& connection, const QString& login, const QString& mac);

    const QString& reminderSql() const { return m_sql; }
    QString detailSql(qint64 taskId) const;

    // One turn of the loop: the rows loaded when the interval has passed
    // (always read: the due set moves with the clock while the tables stay
    // still) or a saved task asked for it (read when the data changed), then
    // every row whose time has come fired, until terminated says stop.
    void pass(bool reloadRequested, const std::function<bool()>& terminated = {});
    void load(bool byVersion);
    void fireDue(const std::function<bool()>& terminated = {});
    // The task checked once more, shown and marked; false when it is no
    // longer due (nothing shown, nothing marked).
    bool showReminder(qint64 taskId);

    // The ids of the rows loaded and not yet fired, in reminder order.
    QList<qint64> loadedIds();
    bool loaded() const { return m_loaded; }

    // ---- Seams
    // Shows the popup on the interface thread and returns once it was
    // shown; false when it was not (the thread was told to end meanwhile).
    std::function<bool(const TCrmReminderDetail&)> ShowPopup;
    std::function<QDateTime()> Now;
    qint64 loadIntervalMs = kLoadIntervalMs;

private:
    QDateTime now() const { return Now ? Now() : QDateTime::currentDateTime(); }

    TJClient& m_client;
    QString m_login;
    QString m_mac;
    QString m_sql;
    TJTable m_reminders;
    TJTable m_detail;
    QElapsedTimer m_sinceLoad;
    bool m_loaded = false;
};

// The reminder thread's work in the program: its own cancellable
// connection, the MAC address, a pass about every second in sleeps of
// 100 ms, every error of a pass swallowed.
void RunCrmReminders(TWorkerThread& worker, TCrmReminderHost& host);

// Process-wide seams of the program's thread: where the MAC address comes
// from (GetMacAddress by default) and the load interval (0: 300 s).
void setCrmReminderMacSource(std::function<QString()> source);
// Whether the CRM installer gives the reminder thread its work (on by
// default); suites that step the reminders themselves switch it off.
void setCrmRemindersEnabled(bool on);
bool crmRemindersEnabled();
void setCrmReminderLoadInterval(qint64 ms);
QString crmReminderMac();

// Runs show on the interface thread and waits for it, in steps, so that a
// worker told to end stops waiting; a call not yet begun is then dropped.
// True when show ran. On the interface thread itself show runs at once.
bool CallOnInterfaceThread(const std::function<void()>& show, const std::function<bool()>& terminated);

} // namespace zx
