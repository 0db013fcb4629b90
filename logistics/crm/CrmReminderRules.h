#pragma once

#include <QDate>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace zx {

// A text as an SQL string literal: quoted, its quotes doubled.
QString sqlStringLiteral(const QString& text);

// The due reminders of the user's tasks (id, reminding_tm) for the login in
// lower case and this computer's MAC address.
QString crmReminderQuery(const QString& login, const QString& mac);
// The same conditions once more for one task, with what its popup shows
// (id, name, taskType, task_descr, planned_start, client).
QString crmReminderDetailQuery(const QString& login, const QString& mac, qint64 taskId);

// What the due condition of the reminder query reads of a task; the rules
// below mirror it for the tests of the query and of the popup's actions.
struct TCrmReminderTask {
    int status = 1;
    int zxReminding = 1;
    QDate plannedStartDt;
    // "hh:mm" or empty for none (counted as 00:00).
    QString plannedStartTm;
    int shift = 10;
    // The latest mark of this login on this computer, if any.
    std::optional<QDateTime> lastMark;
    bool executedByUser = true;
};
// The planned start (no time: 00:00) and the reminder time (the start less
// the shift in minutes).
QDateTime crmPlannedStart(const TCrmReminderTask& task);
QDateTime crmRemindingTime(const TCrmReminderTask& task);
// The task is among the rows the reminder query returns at now.
bool crmReminderDue(const TCrmReminderTask& task, const QDateTime& now);

// The popup's time label: "hh:mm" on the day itself, else "dd.mm.yyyy hh:mm".
QString crmPopupTimeText(const QDateTime& plannedStart, const QDate& today);

// The name label's text for room pixels from its start to the end of the
// line: the name, "  |  " and the client (else the task text) when the name
// leaves at least closeWidth free, then cut with "..." until it fits. width
// measures a text as the label's font does.
QString crmPopupNameText(const QString& name, const QString& client, const QString& taskText, int room,
                         int closeWidth, const std::function<int(const QString&)>& width);
// The cutting alone: the last two characters become "...", then, while the
// text has five characters or more and still does not fit, the dots and one
// more character become "...".
QString crmCutToWidth(const QString& text, int room, const std::function<int(const QString&)>& width);

// Where popup index (0 = oldest) of size stands: centred on the work area,
// stacked upwards from its bottom edge one pixel apart.
QPoint crmPopupPosition(int index, const QRect& workArea, const QSize& size);

} // namespace zx
