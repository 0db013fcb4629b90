#include "logistics/crm/CrmReminderRules.h"

#include <QLatin1Char>
#include <QTime>

namespace zx {

namespace {

// The select of the due conditions over tbCrmTask Main, shared by both
// queries; columns: the task's own ones, then its reminder time, planned
// start and the latest mark of this login on this computer.
QString dueSelect(const QString& columns, const QString& l, const QString& m, const QString& idCondition)
{
    return QStringLiteral("select ") + columns
           + QStringLiteral("dateAdd(minute, -zx_reminding_shift, cast(planned_start_dt as date) + "
                            "cast(coalesce(planned_start_tm, '00:00') as time)) as reminding_tm,"
                            "        cast(planned_start_dt as date) + cast(coalesce(planned_start_tm, '00:00') as "
                            "time) as planned_start,"
                            "        (select max(ins_dt)"
                            "         from tbCrmTaskReminding"
                            "         where crmTask_id = Main.id and"
                            "               lower(login) = ")
           + l + QStringLiteral(" and ") + QStringLiteral("              mac_address =  ") + m
           + QStringLiteral("       ) as zx_reminding_dt ") + QStringLiteral("from tbCrmTask Main ")
           + QStringLiteral("where ") + idCondition
           + QStringLiteral("planned_start_dt >= dateAdd(day, -1, current_date) and ")
           + QStringLiteral("      zx_reminding = 1 and ") + QStringLiteral("      crmTaskStatus_id in (")
           + QStringLiteral("1") + QStringLiteral(",") + QStringLiteral("2") + QStringLiteral(",")
           + QStringLiteral("3") + QStringLiteral(") and ")
           + QStringLiteral("      exec_employee_id = (select employee_id from tbUser where lower(login) = ") + l
           + QStringLiteral(") ") + QStringLiteral(") ");
}

const QString& dueWhere()
{
    static const QString text =
        QStringLiteral("where planned_start > dateAdd(minute, -1, current_timestamp) and reminding_tm < "
                       "dateAdd(day, 1, current_timestamp) ")
        + QStringLiteral("      and (zx_reminding_dt is null or zx_reminding_dt < reminding_tm) ");
    return text;
}

} // namespace

QString sqlStringLiteral(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString crmReminderQuery(const QString& login, const QString& mac)
{
    const QString l = sqlStringLiteral(login.toLower());
    const QString m = sqlStringLiteral(mac);
    return QStringLiteral("select id, reminding_tm from (") + dueSelect(QStringLiteral("id,         "), l, m, QString())
           + dueWhere() + QStringLiteral("order by reminding_tm");
}

QString crmReminderDetailQuery(const QString& login, const QString& mac, qint64 taskId)
{
    const QString l = sqlStringLiteral(login.toLower());
    const QString m = sqlStringLiteral(mac);
    return QStringLiteral("select Main.id,        Main.name,        TaskType.name as taskType,        "
                          "Main.task_descr,        planned_start,        Client.name as client from (")
           + dueSelect(QStringLiteral("id, name, crmTaskType_id, client_id, task_descr,        "), l, m,
                       QStringLiteral("Main.id = ") + QString::number(taskId) + QStringLiteral(" and ")
                           + QStringLiteral("      "))
           + QStringLiteral("Main ") + QStringLiteral("left join tbCrmTaskType TaskType on TaskType.id = Main.crmTaskType_id ")
           + QStringLiteral("left join tbClient Client on Client.id = Main.client_id ") + dueWhere();
}

QDateTime crmPlannedStart(const TCrmReminderTask& task)
{
    QTime time(0, 0);
    if (!task.plannedStartTm.isEmpty())
        time = QTime::fromString(task.plannedStartTm, QStringLiteral("hh:mm"));
    return QDateTime(task.plannedStartDt, time);
}

QDateTime crmRemindingTime(const TCrmReminderTask& task)
{
    return crmPlannedStart(task).addSecs(-qint64(task.shift) * 60);
}

bool crmReminderDue(const TCrmReminderTask& task, const QDateTime& now)
{
    if (!task.executedByUser || task.zxReminding != 1 || task.status < 1 || task.status > 3)
        return false;
    if (!task.plannedStartDt.isValid() || task.plannedStartDt < now.date().addDays(-1))
        return false;
    const QDateTime start = crmPlannedStart(task);
    const QDateTime reminding = crmRemindingTime(task);
    if (!(start > now.addSecs(-60)) || !(reminding < now.addDays(1)))
        return false;
    return !task.lastMark || *task.lastMark < reminding;
}

QString crmPopupTimeText(const QDateTime& plannedStart, const QDate& today)
{
    return plannedStart.toString(plannedStart.date() == today ? QStringLiteral("hh:mm")
                                                                : QStringLiteral("dd.MM.yyyy hh:mm"));
}

QString crmCutToWidth(const QString& text, int room, const std::function<int(const QString&)>& width)
{
    if (width(text) <= room)
        return text;
    QString cut = text.left(std::max<qsizetype>(0, text.size() - 2)) + QStringLiteral("...");
    while (cut.size() >= 5 && width(cut) > room)
        cut = cut.left(cut.size() - 4) + QStringLiteral("...");
    return cut;
}

QString crmPopupNameText(const QString& name, const QString& client, const QString& taskText, int room,
                         int closeWidth, const std::function<int(const QString&)>& width)
{
    QString text = name;
    if (width(name) + closeWidth <= room) {
        // A label of one line: the task text's breaks become blanks.
        QString tail = client.trimmed();
        if (tail.isEmpty())
            tail = taskText.simplified();
        if (!tail.isEmpty())
            text += QStringLiteral("  |  ") + tail;
    }
    return crmCutToWidth(text, room, width);
}

QPoint crmPopupPosition(int index, const QRect& workArea, const QSize& size)
{
    const int bottom = workArea.top() + workArea.height();
    return {workArea.left() + (workArea.width() - size.width()) / 2,
            bottom - size.height() - index * (size.height() + 1)};
}

} // namespace zx
