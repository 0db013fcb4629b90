/*
 * Queues the state reports whose delivery time has come, as mail and SMS rows in the database. A
 * run takes the window of the last Period minutes, cuts off the part an earlier run covered, and
 * asks due() whether a report's timetable names a time inside it. The machines are read once; both
 * report kinds then walk that list, describe() fills the report's line for a machine, and the
 * lines are gathered by employee. One transaction holds the covered mark and the queued messages,
 * so they are committed together.
 */
#include "appserver/StateReportTask.h"

#include "core/text/Error.h"
#include "core/text/ValueXml.h"
#include "core/wire/JValue.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <vector>

namespace zx {

namespace {

// A database null becomes an empty string and outer blanks go, so callers need a single isEmpty()
// test for a missing value.
QString text(const TJValue& v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

// "True" in any letter case or a non-zero whole number counts as set: "true", "1" and "-1" give
// true, while "0", "yes" and an empty text give false.
bool boolean(const QString& stored)
{
    const QString s = stored.trimmed();
    bool ok = false;
    const qlonglong n = s.toLongLong(&ok);
    return s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || (ok && n != 0);
}

} // namespace

// Works on a copy of the line and replaces every occurrence of a tag; a line without tags comes
// back unchanged. An empty state reads as "Работает", and the two tags with a time fall back to
// the bare state when stateTime is invalid. With the state "Сбой" at 14:07, #VM_STATE_TIME# gives
// "Сбой, 14:07".
QString TStateReportTask::describe(const QString& line, const TMachine& vm)
{
    QString out = line;
    const QString state = vm.state.isEmpty() ? QStringLiteral("Работает") : vm.state;
    const std::pair<const char*, QString> tags[] = {
        {"#SUBDIVISION#", vm.subdivision},
        {"#POINT#", vm.point},
        {"#MODEL#", vm.model},
        {"#SERIAL_NUMBER#", vm.serialNumber},
        {"#LOCATION#", vm.location},
        // The longer tags first: "#VM_STATE#" is no part of them, but the
        // order keeps it so should one ever be.
        {"#VM_STATE_DATE_TIME#", vm.stateTime.isValid()
                                     ? state + QStringLiteral(", ") + vm.stateTime.toString(QStringLiteral("dd.MM.yyyy hh:mm"))
                                     : state},
        {"#VM_STATE_TIME#", vm.stateTime.isValid() ? state + QStringLiteral(", ") + vm.stateTime.toString(QStringLiteral("hh:mm"))
                                                   : state},
        {"#VM_STATE#", state},
    };
    for (const auto& [tag, value] : tags)
        out.replace(QLatin1String(tag), value);
    return out;
}

// The window is open at `from` and closed at `to`, so a time on the border of two adjoining
// windows belongs to one of them only. For a window from 23:50 to 00:05, the line "23:55" fails on
// the day of `to` but matches on the day before.
bool TStateReportTask::due(const QString& timetable, const QDateTime& from, const QDateTime& to)
{
    for (const QString& line : timetable.split(u'\n')) {
        QString t = line;
        t.remove(u'\r');
        if (t.trimmed().isEmpty())
            continue;
        // A blank typed in place of a digit is a zero, as the dialog stores it.
        t.replace(u' ', u'0');
        // " 8:30" has become "08:30" by now. A line that still is no hh:mm time is skipped and
        // does not stop the run.
        const QTime at = QTime::fromString(t, QStringLiteral("hh:mm"));
        if (!at.isValid())
            continue;
        // The time on the day of the window's end, and on the day before for
        // a window that crosses midnight.
        for (const QDate day : {to.date(), to.date().addDays(-1)}) {
            const QDateTime moment(day, at);
            if (moment > from && moment <= to)
                return true;
        }
    }
    return false;
}

void TStateReportTask::run(TStepRun& run)
{
    const qint64 period = run.integer(QStringLiteral("Period"), 15);
    // The upper limit of one day is what lets due() look at two dates only: a longer window could
    // reach back into a third.
    if (period < 1 || period > 1440)
        throw Error(QStringLiteral("Период %1 мин. вне пределов 1..1440.").arg(period));
    const QDateTime to = run.now();
    QDateTime from = to.addSecs(-period * 60);
    TFbDatabase& db = run.db();
    TFbTransaction tr = db.startTransaction();
    // A time a run covered already (the timetable's run, then one started by
    // hand) is not reported twice.
    const TJValue covered = db.selectValue(tr, "select coveredTo from tbStateReportRun where id = 1");
    // With a period of 15 at 10:00 and a mark of 09:50, the window shrinks from (09:45, 10:00] to
    // (09:50, 10:00]. A mark later than `to`, as after the clock was set back, gives from == to,
    // an empty window in which nothing is due.
    if (!covered.isNull() && covered.toDateTime() > from)
        from = std::min(covered.toDateTime(), to);
    // The mark never moves back, because the larger of the old and new values is stored, and it
    // advances even when no report is due. Being part of the same transaction as the messages, it
    // is not committed by a run that throws before the end.
    db.execute(tr, "update or insert into tbStateReportRun (id, coveredTo) values (1, ?) matching (id)",
               {TJValue::fromDateTime(std::max(to, covered.isNull() ? to : covered.toDateTime()))});
    // Without a stored setting the root stays childless: both report kinds are skipped, and the
    // run still commits its mark.
    TXmlElement setting(QStringLiteral("root"));
    const QString stored = text(db.selectValue(tr, "select constValue from tbConst where constType = 1004"));
    if (!stored.isEmpty())
        setting = TValueXml::read(stored);
    // Only a row with isWorkday = 0 makes a day off; a date without a row counts as a working day.
    // The date is passed as midnight because dt is compared for equality.
    const bool workday = db.selectValue(tr, "select count(*) from tbWorkday where dt = ? and isWorkday = 0",
                                        {TJValue::fromDateTime(QDateTime(to.date(), QTime(0, 0)))})
                             .toInt() == 0;

    // Each machine with its point's operator and its subdivision's coordinator.
    struct TRow {
        TMachine vm;
        int operatorId = 0;
        int coordinatorId = 0;
    };
    std::vector<TRow> machines;
    // The left joins keep a machine that lacks a point, subdivision or model. Its missing texts
    // become empty and its missing ids 0, which means no recipient further down.
    for (const TFbRow& r : db.select(
             tr, "select s.name, p.name, m.name, v.serialNumber, p.address, v.err_descr, v.state_tm, "
                 "p.operator1_employee_id, s.coordinator1_employee_id from tbVM v "
                 "left join tbPoint p on p.id = v.point_id left join tbSubdivision s on s.id = p.subdivision_id "
                 "left join tbVMModel m on m.id = v.vmModel_id where v.isDeleted = 0 order by v.id")) {
        TRow row;
        // The values follow the field order of TMachine and the column order of the select, so a
        // change to one of these needs the others changed with it.
        row.vm = {text(r[0]), text(r[1]), text(r[2]), text(r[3]), text(r[4]), text(r[5]),
                  r[6].isNull() ? QDateTime() : r[6].toDateTime()};
        row.operatorId = r[7].isNull() ? 0 : r[7].toInt();
        row.coordinatorId = r[8].isNull() ? 0 : r[8].toInt();
        machines.push_back(row);
    }

    int mails = 0, sms = 0;
    for (const char* kind : {"mail_report", "sms_report"}) {
        const TXmlElement* report = setting.child(QLatin1String(kind));
        if (!report)
            continue;
        const bool toOperator = boolean(report->childText(QStringLiteral("send_to_operator")));
        const bool toCoordinator = boolean(report->childText(QStringLiteral("send_to_coordinator")));
        const QString timetable =
            report->childText(workday ? QStringLiteral("workday_timetable") : QStringLiteral("holiday_timetable"));
        if ((!toOperator && !toCoordinator) || !due(timetable, from, to))
            continue;
        const QString line = report->childText(QStringLiteral("vm_descr"));
        // The lines of each recipient, in the machines' order, each machine once.
        std::map<int, QStringList> lines;
        for (const TRow& m : machines) {
            const QString described = describe(line, m.vm);
            if (toOperator && m.operatorId)
                lines[m.operatorId] << described;
            // An employee who is both operator and coordinator of a machine gets its line once, as
            // operator. When the report does not go to operators, the last test lets him through
            // as coordinator.
            if (toCoordinator && m.coordinatorId && !(toOperator && m.coordinatorId == m.operatorId))
                lines[m.coordinatorId] << described;
        }
        const bool mail = QLatin1String(kind) == QLatin1String("mail_report");
        const QString subject = report->childText(QStringLiteral("subject"));
        // An empty, non-numeric, zero or negative limit becomes 1, since toInt() returns 0 for
        // text it cannot read. Mail does not use the limit.
        const int limit = std::max(1, report->childText(QStringLiteral("sms_count_limit")).trimmed().toInt());
        for (const auto& [employee, texts] : lines) {
            const std::vector<TFbRow> who =
                db.select(tr, "select mail, mobilePhone, name from tbEmployee where id = ?", {TJValue(employee)});
            // An id without an employee row is passed over silently, while an employee without an
            // address is named in the run's log.
            if (who.empty())
                continue;
            const QString address = text(who.front()[mail ? 0 : 1]);
            if (address.isEmpty()) {
                run.log(QStringLiteral("%1: не указан %2").arg(text(who.front()[2]), mail ? QStringLiteral("e-mail")
                                                                                           : QStringLiteral("телефон")));
                continue;
            }
            if (mail) {
                // One mail carries the lines of all the recipient's machines. The recipients and
                // the subject are cut to a fixed length; the joined text goes in whole.
                db.execute(tr, "insert into tbMailMessage (recipients, msgSubject, msgText) values (?, ?, ?)",
                           {TJValue(address.left(1000)), TJValue(subject.left(500)),
                            TJValue(texts.join(QStringLiteral("\r\n")))});
                ++mails;
            } else {
                // One machine a message, as many as the limit allows.
                for (qsizetype i = 0; i < texts.size() && i < limit; ++i) {
                    // With five machines and a limit of 3, the three with the lowest ids get a
                    // message and the other two are left out.
                    db.execute(tr, "insert into tbSMS (isIncoming, phone, smsText, parts_count) values (0, ?, ?, 1)",
                               {TJValue(address.left(30)), TJValue(texts[i].left(2000))});
                    ++sms;
                }
            }
        }
    }
    tr.commit();
    // The first number counts recipients, the second single messages, so one employee can add
    // several to the second.
    run.log(QStringLiteral("Отчётов по почте: %1, SMS: %2").arg(mails).arg(sms));
}

} // namespace zx
