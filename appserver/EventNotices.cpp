/*
 * Turns rows of the downtime log and of the audits into queued messages: a pass inserts rows into
 * tbMailMessage and tbSMS and sends nothing itself. It fixes one moment, takes for each channel
 * the window that ends there, selects the events in that window with no mark in tbNoticeTold,
 * marks them and then works out who is to hear of them. Window starts live in tbEventNoticeRun,
 * marks in tbNoticeTold and daily SMS counts in tbVmNoticeCount, so the state between passes is in
 * the database. Reads, marks and messages share one transaction, committed at the end of the pass.
 */
#include "appserver/EventNotices.h"

#include "core/text/Error.h"
#include "core/text/ValueXml.h"
#include "core/text/XmlElement.h"
#include "core/wire/JValue.h"

#include <QTime>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace zx {

namespace {

// The channel numbers are stored in tbEventNoticeRun and tbNoticeTold, so changing one would
// orphan the starts and marks already saved under it. The audit query also spells its channel as a
// plain 3 in the SQL text.
constexpr int kNoticeMailChannel = 1;
constexpr int kNoticeSmsChannel = 2;
constexpr int kNoticeAuditChannel = 3;

// A null cell becomes an empty string and blanks around a value go, so callers can test for
// "nothing there" with isEmpty alone.
QString noticeCell(const TJValue& v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

// Accepts both spellings of a flag: "True" in any letter case, or a whole number other than 0. So
// "true", "1" and "-1" are on, while "0", an empty text and any other word are off.
bool noticeBool(const QString& stored)
{
    const QString s = stored.trimmed();
    bool ok = false;
    const qlonglong n = s.toLongLong(&ok);
    return s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || (ok && n != 0);
}

// A whole number of the setting; fallback when it is missing or no number.
int noticeNumber(const TXmlElement* group, const char* name, int fallback)
{
    if (!group)
        return fallback;
    bool ok = false;
    const int n = group->childText(QLatin1String(name)).trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// An invalid time gives an empty string, so its tag simply vanishes from the message.
QString noticeTime(const QDateTime& t, const char* format)
{
    return t.isValid() ? t.toString(QLatin1String(format)) : QString();
}

// "hh:mm" with blanks for digits not typed; -1 when nothing was typed or the
// time is no time of the day.
int noticeMinute(QString text)
{
    // Blanks and the colon alone mean an unfilled field. This must be tested before blanks become
    // zeros, or "  :  " would turn into "00:00" and read as midnight.
    if (text.trimmed().remove(u':').isEmpty())
        return -1;
    // A digit left blank counts as zero: " 9:30" becomes "09:30" and gives 9 * 60 + 30 = 570.
    text.replace(u' ', u'0');
    const QTime t = QTime::fromString(text.trimmed(), QStringLiteral("hh:mm"));
    return t.isValid() ? t.hour() * 60 + t.minute() : -1;
}

// One event on its way from a query to the messages: tags holds what the text may show, the other
// fields serve to mark it as told, count it and find its recipients. An id of 0 means there is
// none.
struct TNoticeEvent {
    TEventNotices::TEvent tags;
    int rowId = 0; // of the downtime log or the audits
    int side = 0;
    int vmId = 0;
    int operatorId = 0;
    int coordinatorId = 0;
};

// The machine's tags, after the columns an event query starts with.
constexpr const char* kNoticeMachineColumns =
    "v.id, s.name, p.name, m.name, v.serialNumber, p.address, p.operator1_employee_id, s.coordinator1_employee_id";
// The event table must carry the alias e and a vm_id column. The machine is joined strictly, so an
// event without one is dropped; point, subdivision and model may be missing and then leave their
// tags empty.
constexpr const char* kNoticeMachineJoins =
    "join tbVM v on v.id = e.vm_id left join tbPoint p on p.id = v.point_id "
    "left join tbSubdivision s on s.id = p.subdivision_id left join tbVMModel m on m.id = v.vmModel_id ";
// Must equal the number of names in kNoticeMachineColumns, because the queries find their own
// columns by counting on from here. A column added there moves this number and the offsets in
// noticeReadMachine with it.
constexpr int kNoticeMachineColumnCount = 8;

void noticeReadMachine(const TFbRow& r, int at, TNoticeEvent& e)
{
    e.vmId = r[at].toInt();
    e.tags.subdivision = noticeCell(r[at + 1]);
    e.tags.point = noticeCell(r[at + 2]);
    e.tags.model = noticeCell(r[at + 3]);
    e.tags.serialNumber = noticeCell(r[at + 4]);
    e.tags.location = noticeCell(r[at + 5]);
    e.operatorId = r[at + 6].isNull() ? 0 : r[at + 6].toInt();
    e.coordinatorId = r[at + 7].isNull() ? 0 : r[at + 7].toInt();
}

// A machine back at work says so; the state report names it the same way.
QString noticeStateNow(const TJValue& errDescr)
{
    const QString s = noticeCell(errDescr);
    return s.isEmpty() ? QStringLiteral("Работает") : s;
}

// The settings that choose which log rows count as events. The delay is in minutes, and 30 holds
// when the setting gives no number.
struct TNoticeCriteria {
    bool onDisconnection = false;
    bool onNormalState = false;
    bool noChangeIsError = false;
    int disconnectionDelay = 30;
};

// What a row of the downtime log or of the audits was told as.
constexpr int kNoticeDowntime = 1;
// These values are the source and side kept in tbNoticeTold. The SQL texts repeat some of them as
// plain digits (source 1 for downtime; source 2 and side 1 for audits), so both places have to
// change together.
constexpr int kNoticeAudit = 2;
constexpr int kNoticeBegun = 1;
constexpr int kNoticeEnded = 2;

// The events of the downtime log whose moment lies in (from, to] and that
// the channel has not told yet, oldest first. The log's rows are dated when
// their device acted and committed a moment later, so a pass looks at the
// whole window each time rather than from where the last one stopped. A
// machine switched off was switched off by the office itself.
std::vector<TNoticeEvent> noticeReadEvents(TFbDatabase& db, TFbTransaction& tr, const QDateTime& from,
                                           const QDateTime& to, int channel, const TNoticeCriteria& c)
{
    std::vector<TNoticeEvent> events;
    const TJValue f = TJValue::fromDateTime(from), t = TJValue::fromDateTime(to), ch(channel);
    // Code 0*2 is left out here because the disconnection queries below handle it with a delay of
    // their own. Code 0*5 counts as an error only when the setting says so. A row with a null code
    // passes neither list.
    const QByteArray errors = c.noChangeIsError ? QByteArray("e.error_code not in ('0*1', '0*2')")
                                                : QByteArray("e.error_code not in ('0*1', '0*2', '0*5')");
    // Each kind at most so many a pass, the oldest first: the rest are still
    // untold for the next pass.
    const QByteArray head = QByteArray("select first ") + QByteArray::number(TEventNotices::kMaxEventsPerPass) + " "
                            + kNoticeMachineColumns + ", ";
    const QByteArray tail = QByteArray(" from tbVmError e ") + kNoticeMachineJoins
                            + "left join tbVmErrorCodes c on c.code = e.error_code where v.isDeleted = 0 "
                              "and not exists (select 1 from tbNoticeTold n where n.source = 1 and n.row_id = e.id "
                              "and n.channel = ? and n.side = ?) and ";
    // Runs one kind of event and appends its rows. The side decides which end of the downtime is
    // told, so the beginning and the end of one log row are marked and told separately.
    const auto add = [&](const QByteArray& sql, std::vector<TJValue> params, const QString& type, int side) {
        // The placeholders for channel and side stand in tail, ahead of those in the caller's
        // condition, so their values have to go in front of the caller's.
        params.insert(params.begin(), {ch, TJValue(side)});
        for (const TFbRow& r : db.select(
                 tr,
                 head + "e.tm, e.end_tm, c.name, v.err_descr, e.error_code, e.id" + tail + sql
                     + (side == kNoticeBegun ? " order by e.tm, e.id" : " order by e.end_tm, e.id"),
                 params)) {
            TNoticeEvent e;
            noticeReadMachine(r, 0, e);
            // Offsets from here follow the select list: 0 beginning, 1 end, 2 name of the code, 3
            // the machine's own description, 4 the code, 5 the row's id.
            const int at = kNoticeMachineColumnCount;
            const bool begun = side == kNoticeBegun;
            e.rowId = r[at + 5].toInt();
            e.side = side;
            e.tags.type = type;
            e.tags.time = r[begun ? at : at + 1].toDateTime();
            if (begun) {
                // Takes the most readable text available: the name of the code, else the machine's
                // present description, else the bare code.
                e.tags.state = noticeCell(r[at + 2]);
                if (e.tags.state.isEmpty())
                    e.tags.state = noticeCell(r[at + 3]);
                if (e.tags.state.isEmpty())
                    e.tags.state = noticeCell(r[at + 4]);
            } else {
                // The downtime is over, so its code no longer describes the machine; the present
                // description does.
                e.tags.state = noticeStateNow(r[at + 3]);
            }
            events.push_back(std::move(e));
        }
    };
    add("e.tm > ? and e.tm <= ? and " + errors, {f, t}, TEventNotices::errorType(), kNoticeBegun);
    if (c.onNormalState)
        add("e.end_tm > ? and e.end_tm <= ? and " + errors, {f, t}, TEventNotices::normalStateType(), kNoticeEnded);
    if (c.onDisconnection) {
        // A terminal is told off line once it has been off for the delay,
        // and back on line only when it was off that long.
        const TJValue delay(std::max(0, c.disconnectionDelay));
        // What must fall in the window is the beginning plus the delay, not the beginning. With a
        // delay of 30, a terminal off since 10:00 is told by a pass whose window covers 10:30, and
        // not at all if it came back at 10:20. The message still gives 10:00 as its time. An end
        // at exactly 10:30 counts as off for the full delay, here and in the reconnection query
        // alike.
        add("e.error_code = '0*2' and dateadd(cast(? as integer) minute to e.tm) > ? "
            "and dateadd(cast(? as integer) minute to e.tm) <= ? "
            "and (e.end_tm is null or e.end_tm >= dateadd(cast(? as integer) minute to e.tm))",
            {delay, f, delay, t, delay}, TEventNotices::disconnectionType(), kNoticeBegun);
        if (c.onNormalState)
            add("e.error_code = '0*2' and e.end_tm > ? and e.end_tm <= ? "
                "and e.end_tm >= dateadd(cast(? as integer) minute to e.tm)",
                {f, t, delay}, TEventNotices::reconnectionType(), kNoticeEnded);
    }
    // The kinds were read one after another, so they are merged by time here. Equal times go by
    // machine, and the stable sort keeps the order of the queries for one machine, an error ahead
    // of a return to normal.
    std::stable_sort(events.begin(), events.end(), [](const TNoticeEvent& a, const TNoticeEvent& b) {
        return a.tags.time < b.tags.time || (a.tags.time == b.tags.time && a.vmId < b.vmId);
    });
    return events;
}

// Matching on the whole key means that telling the same thing again only renews its time instead
// of adding a second row. The time is the pass's moment, which the cleanup at the end of step
// compares with.
void noticeTold(TFbDatabase& db, TFbTransaction& tr, int source, int rowId, int channel, int side, const TJValue& at)
{
    db.execute(tr,
               "update or insert into tbNoticeTold (source, row_id, channel, side, told_dt) values (?, ?, ?, ?, ?) "
               "matching (source, row_id, channel, side)",
               {TJValue(source), TJValue(rowId), TJValue(channel), TJValue(side), at});
}

// The addresses and phones of the employees a pass writes to.
class TNoticeAddressBook {
public:
    TNoticeAddressBook(TFbDatabase& db, TFbTransaction& tr) : m_db(db), m_tr(tr) {}
    QString mail(int id) { return find(id).first; }
    QString phone(int id) { return find(id).second; }

private:
    // Looks an employee up once per pass. One not found or marked deleted is remembered too, as a
    // pair of empty strings, which callers read as unreachable. The reference stays valid while
    // further entries are added, since a std::map does not move its elements.
    const std::pair<QString, QString>& find(int id)
    {
        auto it = m_known.find(id);
        if (it == m_known.end()) {
            std::pair<QString, QString> found;
            const std::vector<TFbRow> rows =
                m_db.select(m_tr, "select mail, mobilePhone from tbEmployee where id = ? and coalesce(isDeleted, 0) = 0",
                            {TJValue(id)});
            if (!rows.empty())
                found = {noticeCell(rows.front()[0]), noticeCell(rows.front()[1])};
            it = m_known.emplace(id, found).first;
        }
        return it->second;
    }
    TFbDatabase& m_db;
    TFbTransaction& m_tr;
    std::map<int, std::pair<QString, QString>> m_known;
};

// Parts are counted at 70 characters each, rounded up: 70 characters give (70 + 69) / 70 = 1 part,
// 71 give 2, and an empty text still counts as 1.
void noticeSms(TFbDatabase& db, TFbTransaction& tr, const QString& phone, const QString& text)
{
    db.execute(tr, "insert into tbSMS (isIncoming, phone, smsText, parts_count) values (0, ?, ?, ?)",
               {TJValue(phone.left(30)), TJValue(text.left(2000)), TJValue(std::max<int>(1, int((text.size() + 69) / 70)))});
}

} // namespace

QString TEventNotices::compose(const QString& text, const TEvent& e)
{
    const QString& out = text;
    const QString& auditNo = e.auditNo;
    const std::pair<const char*, QString> tags[] = {
        {"#EVENT_TYPE#", e.type},
        {"#EVENT_DATE_TIME#", noticeTime(e.time, "dd.MM.yyyy hh:mm")},
        {"#EVENT_TIME#", noticeTime(e.time, "hh:mm")},
        {"#VM_STATE#", e.state},
        {"#AUDIT_TYPE#", e.auditType},
        // The dialog's default message names the number one way and its menu
        // another; both are the file's number.
        {"#AUDIT_NO#", auditNo},
        {"#FILE_NO#", auditNo},
        {"#AUDIT_TM#", noticeTime(e.auditTime, "dd.MM.yyyy hh:mm")},
        {"#SUBDIVISION#", e.subdivision},
        {"#POINT#", e.point},
        {"#MODEL#", e.model},
        {"#SERIAL_NUMBER#", e.serialNumber},
        {"#LOCATION#", e.location},
    };
    // One walk over the text: a value that holds a tag is not replaced again.
    QString result;
    result.reserve(out.size());
    qsizetype i = 0;
    while (i < out.size()) {
        bool replaced = false;
        if (out[i] == u'#') {
            // Tags both begin and end with #, so none is the start of another and their order in
            // the list does not matter. A # that opens no known tag is copied like any other
            // character, which leaves unknown tags visible in the message.
            for (const auto& [tag, value] : tags) {
                const QLatin1String t(tag);
                if (QStringView(out).mid(i).startsWith(t)) {
                    result += value;
                    i += t.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            result += out[i++];
    }
    return result;
}

// The interval reads "hh:mm-hh:mm" and includes its first minute but not its last. A missing dash,
// an unreadable half or two equal times mean no quiet time at all.
bool TEventNotices::quiet(const QString& interval, const QTime& at)
{
    const qsizetype dash = interval.indexOf(u'-');
    if (dash < 0 || !at.isValid())
        return false;
    const int begin = noticeMinute(interval.left(dash));
    const int end = noticeMinute(interval.mid(dash + 1));
    if (begin < 0 || end < 0 || begin == end)
        return false;
    const int now = at.hour() * 60 + at.minute();
    // An interval that ends before it begins runs over midnight. "22:00-08:00" gives 1320 and 480,
    // so 23:30 (1410) is quiet by the first test, 07:59 (479) by the second, and 08:00 is free
    // again.
    return begin < end ? now >= begin && now < end : now >= begin || now < end;
}

TEventNotices::TPass TEventNotices::step(TFbDatabase& db, const std::optional<QDateTime>& at)
{
    // Two passes at once would both find the same events untold and write their messages twice.
    std::lock_guard lock(m_mutex);
    TPass pass;
    TFbTransaction tr = db.startTransaction();
    // One moment serves the whole pass as window end, day and hour for quiet times. It comes from
    // the database's clock unless the caller gives a valid one.
    const QDateTime to =
        at && at->isValid() ? *at : db.selectValue(tr, "select current_timestamp from rdb$database").toDateTime();
    const TJValue toValue = TJValue::fromDateTime(to);

    // Each channel tells what happened since it began, a day back at most.
    std::map<int, QDateTime> since;
    for (const TFbRow& r : db.select(tr, "select channel, since from tbEventNoticeRun"))
        since[r[0].toInt()] = r[1].isNull() ? to : r[1].toDateTime();
    const auto setSince = [&](int channel, const QDateTime& moment) {
        db.execute(tr, "update or insert into tbEventNoticeRun (channel, since) values (?, ?) matching (channel)",
                   {TJValue(channel), TJValue::fromDateTime(moment)});
    };
    // The first pass on a database only records where the channels start, so events from before
    // that moment are not told.
    if (since.empty()) {
        for (const int channel : {kNoticeMailChannel, kNoticeSmsChannel, kNoticeAuditChannel})
            setSince(channel, to);
        tr.commit();
        return pass;
    }
    const auto windowOf = [&](int channel) {
        const auto it = since.find(channel);
        // A start three days old gives a window of one day, a start an hour old a window of one
        // hour. A channel without a stored start gets an empty window, since its beginning equals
        // its end.
        return std::max(it == since.end() ? to : it->second, to.addDays(-1));
    };

    TXmlElement setting(QStringLiteral("root"));
    const QString stored = noticeCell(db.selectValue(tr, "select constValue from tbConst where constType = 1004"));
    if (!stored.isEmpty()) {
        try {
            setting = TValueXml::read(stored);
        } catch (const Error& e) {
            std::fprintf(stderr, "zx-server: the notification setting cannot be read: %s\n", qPrintable(e.message()));
        }
    }
    // Only a day entered with isWorkday = 0 is a holiday; a day with no row, a weekend included,
    // takes the workday intervals.
    const bool workday = db.selectValue(tr, "select count(*) from tbWorkday where dt = ? and isWorkday = 0",
                                        {TJValue::fromDateTime(QDateTime(to.date(), QTime(0, 0)))})
                             .toInt()
                         == 0;
    const TXmlElement* criteria = setting.child(QStringLiteral("criteria"));
    TNoticeAddressBook book(db, tr);

    for (const int channel : {kNoticeMailChannel, kNoticeSmsChannel}) {
        const bool mail = channel == kNoticeMailChannel;
        const TXmlElement* group =
            setting.child(mail ? QStringLiteral("mail_notification") : QStringLiteral("sms_notification"));
        const bool toOperator = group && noticeBool(group->childText(QStringLiteral("send_to_operator")));
        const bool toCoordinator = group && noticeBool(group->childText(QStringLiteral("send_to_coordinator")));
        // A channel nobody hears starts anew when it is given recipients,
        // rather than telling them the day behind it.
        if (!toOperator && !toCoordinator) {
            setSince(channel, to);
            continue;
        }
        const QString kind = workday ? QStringLiteral("workday") : QStringLiteral("holiday");
        bool hold = false;
        for (const char* n : {"_1", "_2"})
            hold = hold
                   || quiet(group->childText(QStringLiteral("forbidden_interval_") + kind + QLatin1String(n)), to.time());
        // The events wait for the end of the quiet time.
        if (hold)
            continue;
        TNoticeCriteria c;
        c.onDisconnection = noticeBool(group->childText(QStringLiteral("send_on_disconnection")));
        c.onNormalState = noticeBool(group->childText(QStringLiteral("send_on_normal_state")));
        c.noChangeIsError = criteria && noticeBool(criteria->childText(QStringLiteral("no_change_is_error")));
        c.disconnectionDelay = noticeNumber(criteria, "disconnection_delay", 30);
        const int limit = noticeNumber(group, "limit", 0);
        const QString subject = group->childText(QStringLiteral("subject"));
        const QString message = group->childText(QStringLiteral("message"));
        const TJValue day = TJValue::fromDateTime(QDateTime(to.date(), QTime(0, 0)));
        for (const TNoticeEvent& e : noticeReadEvents(db, tr, windowOf(channel), to, channel, c)) {
            // Told once, whether anybody could be reached or not.
            noticeTold(db, tr, kNoticeDowntime, e.rowId, channel, e.side, toValue);
            std::vector<int> whom;
            if (toOperator && e.operatorId)
                whom.push_back(e.operatorId);
            if (toCoordinator && e.coordinatorId && e.coordinatorId != e.operatorId)
                whom.push_back(e.coordinatorId);
            const QString text = compose(message, e.tags);
            if (mail) {
                for (const int id : whom) {
                    const QString address = book.mail(id);
                    if (address.isEmpty())
                        continue;
                    db.execute(tr, "insert into tbMailMessage (recipients, msgSubject, msgText) values (?, ?, ?)",
                               {TJValue(address.left(1000)), TJValue(compose(subject, e.tags).left(500)), TJValue(text)});
                    ++pass.mails;
                }
                continue;
            }
            std::vector<QString> phones;
            for (const int id : whom)
                if (!book.phone(id).isEmpty())
                    phones.push_back(book.phone(id));
            // An event without a phone to write to leaves here, before the count, and uses up
            // nothing of the limit.
            if (phones.empty())
                continue;
            // The day's limit counts the machine's events, whoever hears of them.
            const TJValue sent =
                db.selectValue(tr, "select sent from tbVmNoticeCount where vm_id = ? and dt = ?", {TJValue(e.vmId), day});
            // With a limit of 3, the machine's first three events of the day go out and the fourth
            // finds a count of 3 and is dropped for good, as it is already marked. A limit of 0 or
            // less means none. The day is that of the pass, not of the event.
            const int count = sent.isNull() ? 0 : sent.toInt();
            if (limit > 0 && count >= limit)
                continue;
            for (const QString& phone : phones) {
                noticeSms(db, tr, phone, text);
                ++pass.sms;
            }
            // Raised by one per event, after the loop over phones, so an event sent to both
            // operator and coordinator counts once.
            db.execute(tr, "update or insert into tbVmNoticeCount (vm_id, dt, sent) values (?, ?, ?) matching (vm_id, dt)",
                       {TJValue(e.vmId), day, TJValue(count + 1)});
        }
    }

    // The audits delivered in the window and not told yet.
    const TXmlElement* delivery = setting.child(QStringLiteral("audit_delivery"));
    // Audit messages go to the machine's operator alone, by SMS, and pass neither the quiet
    // intervals nor the daily limit of the SMS channel.
    if (delivery && noticeBool(delivery->childText(QStringLiteral("send_sms")))) {
        int maxDelay = noticeNumber(delivery, "max_delay", 10);
        if (maxDelay <= 0)
            maxDelay = 10;
        QString message = delivery->childText(QStringLiteral("message"));
        if (message.trimmed().isEmpty())
            message = defaultAuditMessage();
        for (const TFbRow& r : db.select(
                 tr,
                 QByteArray("select first ") + QByteArray::number(kMaxEventsPerPass) + " " + kNoticeMachineColumns
                     + ", e.id, e.audit_dt, e.delivery_dt, r.name from tbVMAudit e " + kNoticeMachineJoins
                     + "left join tbAuditReason r on r.id = e.auditReason_id "
                       "where e.delivery_dt > ? and e.delivery_dt <= ? and not exists (select 1 from tbNoticeTold n "
                       "where n.source = 2 and n.row_id = e.id and n.channel = 3 and n.side = 1) "
                       "order by e.delivery_dt, e.id",
                 {TJValue::fromDateTime(windowOf(kNoticeAuditChannel)), toValue})) {
            const int at = kNoticeMachineColumnCount;
            const int auditId = r[at].toInt();
            noticeTold(db, tr, kNoticeAudit, auditId, kNoticeAuditChannel, kNoticeBegun, toValue);
            if (r[at + 1].isNull())
                continue;
            const QDateTime made = r[at + 1].toDateTime(), delivered = r[at + 2].toDateTime();
            // A file that came late finds the operator gone.
            if (delivered > made.addSecs(qint64(maxDelay) * 60))
                continue;
            TNoticeEvent e;
            noticeReadMachine(r, 0, e);
            const QString phone = e.operatorId ? book.phone(e.operatorId) : QString();
            if (phone.isEmpty())
                continue;
            e.tags.auditType = noticeCell(r[at + 3]);
            e.tags.auditNo = QString::number(auditId);
            e.tags.auditTime = made;
            e.tags.time = delivered;
            noticeSms(db, tr, phone, compose(message, e.tags));
            ++pass.sms;
            ++pass.audits;
        }
    } else {
        // While audit messages are off the start follows the clock, so switching them on does not
        // release the audits of the day before.
        setSince(kNoticeAuditChannel, to);
    }

    // What was told before the window is never looked at again.
    db.execute(tr, "delete from tbNoticeTold where told_dt < ?", {TJValue::fromDateTime(to.addDays(-3))});
    // Keeps the counts of the pass's day and of the day before; the limit reads only the former.
    db.execute(tr, "delete from tbVmNoticeCount where dt < ?",
               {TJValue::fromDateTime(QDateTime(to.date().addDays(-1), QTime(0, 0)))});
    tr.commit();
    return pass;
}

} // namespace zx
