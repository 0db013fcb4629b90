/*
 * Turns due CRM task reminders into waiting mail rows and settles waiting rows of tbMailMessage as
 * sent or failed. A pass holds the mutex, queues reminders first so that they can go out in the
 * same pass, then reads the waiting messages together with both server accounts. Each message is
 * judged by its recipients' domains without the database, and, when a server is configured,
 * well-formed ones are then judged by the servers through TMailService. The outcome ends up in
 * sentTime or send_error; either one keeps the row out of later passes, so a failed message is not
 * tried again by itself.
 */
#include "appserver/simulator/mail/MailOutbox.h"

#include "appserver/simulator/SimulatorRows.h"
#include "appserver/simulator/mail/MailService.h"
#include "core/text/Error.h"
#include "core/wire/JValue.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace zx {

using namespace sim;

namespace {

// local@domain: one "@", nothing blank, the domain made of labels of
// letters, digits and hyphens.
bool mailAddressValid(const QString& address)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^[^@\s"<>()\[\],;:]+@[\p{L}\p{N}](?:[\p{L}\p{N}-]*[\p{L}\p{N}])?(?:\.[\p{L}\p{N}](?:[\p{L}\p{N}-]*[\p{L}\p{N}])?)*$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return address.size() <= 254 && re.match(address).hasMatch();
}

// Lower case, because deliver compares the result with lower-case literals. The address has passed
// mailAddressValid by then, so it holds exactly one "@".
QString domainOf(const QString& address)
{
    return address.mid(address.lastIndexOf(QLatin1Char('@')) + 1).toLower();
}

} // namespace

bool TMailOutbox::validAddress(const QString& address)
{
    return mailAddressValid(address);
}

// Decides for the message as a whole, not per recipient: one malformed address fails it, and one
// domain the main server refuses moves all its recipients to the reserve server.
TMailOutbox::TOutcome TMailOutbox::deliver(const QString& recipients)
{
    TOutcome out;
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    QStringList addresses;
    for (const QString& part : recipients.split(separators))
        if (!part.trimmed().isEmpty())
            addresses << part.trimmed();
    if (addresses.isEmpty()) {
        out.error = badAddressText(recipients.trimmed());
        return out;
    }
    // Checked before any domain is looked at, so a malformed address leaves both sent and reserve
    // false. step relies on that pair to keep such a message away from the servers.
    for (const QString& a : addresses)
        if (!mailAddressValid(a)) {
            out.error = badAddressText(a);
            return out;
        }
    bool refusedByMain = false, refusedByReserve = false;
    for (const QString& a : addresses) {
        const QString domain = domainOf(a);
        if (domain.endsWith(QLatin1String(".invalid")))
            refusedByMain = true;
        if (domain == QLatin1String("down.invalid"))
            refusedByReserve = true;
    }
    // Set even when the reserve server refuses as well: a failure with reserve true means the
    // domains were refused, one with reserve false means a bad address.
    out.reserve = refusedByMain;
    if (refusedByMain && refusedByReserve)
        out.error = refusedByBothText();
    else
        out.sent = true;
    return out;
}

// Picks the tasks whose reminder is due and writes the mail and its tbCrmTaskMailReminding mark in
// one transaction, so neither exists without the other. A start at 10:00 with a shift of 15 gives
// 09:45, and the mail can be queued from 09:45 until just before 10:01. Moving the task changes
// the reminder time, which no mark matches, so it is mailed again.
int TMailOutbox::queueReminders(TFbDatabase& db)
{
    TFbTransaction tr = db.startTransaction();
    // The reminder time as the screen reminders count it; a task whose start
    // passed more than a minute ago is not mailed any more.
    const std::vector<TFbRow> due = db.select(
        tr, QByteArray("select first ") + QByteArray::number(kMaxRemindersPerPass)
                + " id, name, mail, reminding_tm, user_id, client from ("
                  "select T.id, T.name, trim(E.mail) as mail, "
                  "dateAdd(minute, -coalesce(T.mail_reminding_shift, 0), cast(T.planned_start_dt as date) + "
                  "cast(coalesce(T.planned_start_tm, '00:00') as time)) as reminding_tm, "
                  "cast(T.planned_start_dt as date) + cast(coalesce(T.planned_start_tm, '00:00') as time) "
                  "as planned_start, "
                  "(select first 1 U.id from tbUser U where U.employee_id = T.exec_employee_id order by U.id) "
                  "as user_id, C.name as client "
                  "from tbCRMTask T join tbEmployee E on E.id = T.exec_employee_id "
                  "left join tbClient C on C.id = T.client_id "
                  "where T.mail_reminding = 1 and T.isDeleted = 0 and T.crmTaskStatus_id in (1, 2, 3) "
                  "and T.planned_start_dt >= dateAdd(day, -1, current_date) and coalesce(trim(E.mail), '') > '') R "
                  "where R.reminding_tm <= current_timestamp "
                  "and R.planned_start > dateAdd(minute, -1, current_timestamp) "
                  "and not exists (select 1 from tbCrmTaskMailReminding M where M.crmTask_id = R.id "
                  "and M.reminding_tm = R.reminding_tm) order by R.reminding_tm, R.id");
    // The columns are read by position: id, name, mail, reminding_tm, user_id, client. A change to
    // the select's list must be followed here.
    for (const TFbRow& r : due) {
        const QString name = r[1].isNull() ? QString() : r[1].toString();
        QString text = name;
        if (!r[5].isNull())
            text += QStringLiteral("\nКонтрагент: ") + r[5].toString();
        TFbRow out;
        db.prepare(tr, "insert into tbMailMessage (recipients, msgSubject, msgText, user_id) values (?, ?, ?, ?) "
                       "returning id")
            ->execute(tr, {r[2], S(reminderSubject(name).left(500)), S(text), r[4]}, &out);
        // Stores the reminding_tm the select computed, since the "not exists" test compares it for
        // equality on the next pass.
        db.execute(tr, "insert into tbCrmTaskMailReminding (crmTask_id, reminding_tm, mailMessage_id) values (?, ?, ?)",
                   {r[0], r[3], out.empty() ? TJValue() : out[0]});
    }
    tr.commit();
    return int(due.size());
}

// Runs the whole pass under the mutex. Should the database throw midway, messages already
// committed keep their outcome and the rest are still waiting for the next pass.
TMailOutbox::TPass TMailOutbox::step(TFbDatabase& db)
{
    const std::lock_guard lock(m_mutex);
    TPass pass;
    pass.queued = queueReminders(db);
    std::vector<TFbRow> waiting;
    std::pair<TMailService::TAccount, TMailService::TAccount> servers;
    {
        // Ends before the first message is handled, so that each message can have its own
        // transaction. The accounts are read once and serve the whole pass.
        TFbTransaction tr = db.startTransaction();
        waiting = db.select(tr, QByteArray("select first ") + QByteArray::number(kMaxPerPass)
                                    + " id, recipients, msgSubject, msgText from tbMailMessage where sentTime is null "
                                      "and coalesce(send_error, '') = '' order by id");
        servers = TMailService::accounts(tr);
        tr.commit();
    }
    // Without a mail setting the servers are the recipients' domains alone;
    // with one, each message goes through its main server, else its backup.
    const bool configured = !servers.first.host.isEmpty() || !servers.second.host.isEmpty();
    for (const TFbRow& m : waiting) {
        const QString recipients = m[1].isNull() ? QString() : m[1].toString();
        TOutcome o = deliver(recipients);
        TFbTransaction tr = db.startTransaction();
        // A malformed address has neither flag and keeps the error from deliver. A message refused
        // by both domains does go in, so that the servers' own refusals can be reported instead.
        if (configured && (o.sent || o.reserve))
            o = throughServers(tr, servers.first, servers.second, o, m);
        // Guarded by the state it was read in: a message sent meanwhile stays
        // as it is.
        if (o.sent)
            db.execute(tr, "update tbMailMessage set sentTime = current_timestamp, reserve_server = ? "
                           "where id = ? and sentTime is null and coalesce(send_error, '') = ''",
                       {I(o.reserve ? 1 : 0), m[0]});
        else
            db.execute(tr, "update tbMailMessage set send_error = ?, reserve_server = ? "
                           "where id = ? and sentTime is null and coalesce(send_error, '') = ''",
                       {S(o.error.left(1000)), I(o.reserve ? 1 : 0), m[0]});
        tr.commit();
        ++(o.sent ? pass.sent : pass.failed);
    }
    return pass;
}

// Tries the main server, then the backup, and sends at most once. The message row must have the
// column order of the select in step: id, recipients, subject, text.
TMailOutbox::TOutcome TMailOutbox::throughServers(TFbTransaction& tr, const TMailService::TAccount& main,
                                                  const TMailService::TAccount& backup, const TOutcome& byDomain,
                                                  const TFbRow& message)
{
    const QString recipients = message[1].isNull() ? QString() : message[1].toString();
    const QString subject = message[2].isNull() ? QString() : message[2].toString();
    const QString text = message[3].isNull() ? QString() : message[3].toString();
    const int id = int(message[0].toInt64());
    TOutcome o;
    // An empty refusal means acceptance, but it also stands for a server that is not configured,
    // so the host has to be tested beside it each time.
    const QString mainRefusal = main.host.isEmpty() ? QString() : TMailService::refusal(tr, main);
    if (!main.host.isEmpty() && mainRefusal.isEmpty() && !byDomain.reserve) {
        TMailService::send(tr, main, recipients, subject, text, id);
        o.sent = true;
        return o;
    }
    // From here on the result counts as the reserve server's, also when it fails; step writes that
    // to reserve_server.
    o.reserve = true;
    const QString backupRefusal = backup.host.isEmpty() ? QString() : TMailService::refusal(tr, backup);
    // byDomain.sent is false here only when the domains were refused by both servers, in which
    // case a willing backup must not send either.
    if (!backup.host.isEmpty() && backupRefusal.isEmpty() && byDomain.sent) {
        TMailService::send(tr, backup, recipients, subject, text, id);
        o.sent = true;
        return o;
    }
    QStringList why;
    if (!mainRefusal.isEmpty())
        why << mainRefusal;
    if (!backupRefusal.isEmpty())
        why << backupRefusal;
    if (why.isEmpty())
        why << (byDomain.error.isEmpty() ? refusedByBothText() : byDomain.error);
    o.error = why.join(QStringLiteral(" "));
    return o;
}

} // namespace zx
