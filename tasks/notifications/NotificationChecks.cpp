/*
 * Decides whether a queued notification is due and fills in its popup's text and the target its
 * icon opens. CheckNotificationItem picks a check by the item's kind; the check questions the
 * source and returns true only once text and target are set. The item is the memory between turns,
 * holding the last id, the expected count, the reported serials and the last query time, so the
 * same item must be passed each time. The SMS and update checks also change the queue.
 * TClientNotificationSource answers the questions over a live connection.
 */
#include "tasks/notifications/NotificationChecks.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Format.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "mainwindow/NotificationServices.h"

#include <cmath>

namespace zx {

namespace {

// The order of the tests matters: null comes first and gives an invalid QVariant, which Present
// and IntOf rely on. Whatever is neither a date, text nor an integer is read as a double.
QVariant VariantOf(const TJValue& v)
{
    if (v.isNull())
        return {};
    if (v.type() == TJValueType::DateTime)
        return v.toDateTime();
    if (v.isText())
        return v.toString();
    if (v.isInteger())
        return v.toInt64();
    return v.toDouble();
}

// A null from a max or min counts as 0.
qint64 IntOf(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toLongLong() : 0;
}

bool Present(const QVariant& v)
{
    // An invalid value stands for a missing row or a null; a valid variant may still hold a null
    // of its own type, so both are tested.
    return v.isValid() && !v.isNull();
}

QString Since(qint64 seconds)
{
    // Since(250) gives the database's own time less 250 seconds. Only an age is sent, not a clock
    // reading, so a constant difference between the two clocks does not move the limit, provided
    // requestTime and now() come from the same clock.
    return QStringLiteral("dateAdd(second, -") + QString::number(seconds) + QStringLiteral(", current_timestamp) ");
}

const QString kRequestedAudit = QStringLiteral("  and auditReason_id = ") + QStringLiteral("2");
const QString kRequestedMainAudit = QStringLiteral("  and Main.auditReason_id = ") + QStringLiteral("2");
constexpr qint64 kVmAuditWaitSec = 300;
constexpr qint64 kManyAuditsWaitSec = 900;
constexpr qint64 kFnStateIntervalSec = 7200;

bool CheckSMSSend(TNotificationItem& item, TNotificationSource& source, TNotificationQueue& queue)
{
    const QList<QVariantList> rows =
        source.rows(QStringLiteral("select sentTime, send_error from tbSMS where id = ") + QString::number(item.id));
    // Without a row there is nothing to report, and the item is left untouched.
    if (rows.isEmpty() || rows.first().size() < 2)
        return false;
    const QVariantList& row = rows.first();
    // A refusal is what the operator must hear of, even when the gateway
    // stamped the message as gone first.
    if (Present(row[1]) && !row[1].toString().isEmpty()) {
        item.shownText = TranslateFmt(
            QStringLiteral("Не удалось отправить параметры соединения с сервером приложений на номер %."), {item.text});
        // A refused message has no delivery left to wait for, so its status items go from the
        // queue.
        queue.removeSMSStatusItems(item.id);
    } else if (Present(row[0])) {
        item.shownText =
            TranslateFmt(QStringLiteral("Параметры соединения с сервером приложений отправлены на номер %."), {item.text});
    } else {
        // Neither an error nor a sending time yet: the message is still on its way and a later
        // turn asks again.
        return false;
    }
    item.openInterface = item.cardInterface;
    item.openKey = QString::number(item.id);
    return true;
}

bool CheckSMSStatus(TNotificationItem& item, TNotificationSource& source, TNotificationQueue& queue)
{
    // Only a delivery time counts here; a missing row and a null both mean not delivered yet.
    if (!Present(source.value(QStringLiteral("select deliverTime from tbSMS where id = ") + QString::number(item.id))))
        return false;
    // Delivery implies that the message was sent, so a separate popup about the sending is no
    // longer needed.
    queue.removeSMSSendItem(item.id);
    item.shownText = item.text;
    item.openInterface = item.cardInterface;
    item.openKey = QString::number(item.id);
    return true;
}

bool CheckNewRecord(TNotificationItem& item, TNotificationSource& source, const QString& table, const QString& extra)
{
    // A lastId of -1 marks the first turn, which only notes the highest id so that records already
    // there are not announced. If that is 41 and records 43 and 44 arrive, the next turn reports
    // 43 and the one after it 44. An empty table gives 0, and its first record is then new.
    if (item.lastId == -1) {
        item.lastId = int(IntOf(source.value(QStringLiteral("select max(id) from ") + table)));
        return false;
    }
    // The smallest id above the last one is taken, so several new records are announced one per
    // turn, oldest id first, and none of them is jumped over.
    const qint64 next = IntOf(source.value(QStringLiteral("select min(id) from ") + table +
                                           QStringLiteral(" where id > ") + QString::number(item.lastId) + extra));
    if (next <= 0)
        return false;
    item.lastId = int(next);
    item.shownText = item.text;
    item.openInterface = item.cardInterface;
    item.openKey = QString::number(next);
    return true;
}

bool CheckNewSoftware(TNotificationItem& item, TNotificationSource& source, TNotificationQueue& queue)
{
    // Stored on every turn, so an empty answer also replaces an earlier text.
    item.updateText = source.checkUpdate();
    if (item.updateText.isEmpty())
        return false;
    queue.setUpdateFound();
    item.shownText = item.text;
    // There is no record to open for an update, so interface and key are both emptied.
    item.openInterface.clear();
    item.openKey.clear();
    return true;
}

bool CheckVmAudit(TNotificationItem& item, TNotificationSource& source)
{
    // The age serves twice: as the reach of the query and as the measure of the wait. For a
    // request made at 12:00:00 and checked at 12:04:10 it is 250, and the query looks back to
    // 12:00:00.
    const qint64 s = SecondsSince(item.requestTime, source.now());
    // Asked first: an audit that came a little after the wait still counts
    // as delivered, the query always reaching back to the request.
    const QVariant audit = source.value(QStringLiteral("select first 1 id from tbVmAudit where audit_dt >= ") +
                                        Since(s) + QStringLiteral("  and vm_id = ") + QString::number(item.id) +
                                        kRequestedAudit);
    if (Present(audit)) {
        item.shownText = TranslateFmt(QStringLiteral("Запрошенный файл аудита для автомата % доставлен."), {item.text});
        item.openInterface = item.listInterface;
        item.openKey = QString::number(IntOf(audit));
        return true;
    }
    // At exactly 300 seconds the check still waits; from 301 on it reports the failure. The 5
    // minutes in the text below are these 300 seconds, so the two must be changed together.
    if (s <= kVmAuditWaitSec)
        return false;
    item.shownText = TranslateFmt(QStringLiteral("Запрошенный файл аудита для автомата % не был доставлен за % минут."),
                                  {item.text, 5});
    // With no audit to show, the icon leads to the machine itself, and the key is the machine's id
    // instead of an audit's.
    item.openInterface = item.vmCardInterface;
    item.openKey = QString::number(item.id);
    return true;
}

// Serves two kinds: audits of one point's machines, or of all machines. Both count the machines
// that have answered and compare that with the number expected, and point only selects the
// queries, texts and targets.
bool CheckManyAudits(TNotificationItem& item, TNotificationSource& source)
{
    const bool point = item.kind == TNotificationKind::PointAudit;
    const qint64 s = SecondsSince(item.requestTime, source.now());
    // Counted on the first turn only and then kept in the item, so machines added or deleted
    // during the wait do not move the goal.
    if (item.expectedCount == -1) {
        const QString sql = point ? QStringLiteral("select count(*) from tbVM where point_id = ") +
                                        QString::number(item.id) +
                                        QStringLiteral(" and terminal_id > 0 and isDeleted = 0")
                                  : QStringLiteral("select count(*) from tbVM where terminal_id > 0 and isDeleted = 0");
        item.expectedCount = int(IntOf(source.value(sql)));
    }
    const QString sql =
        point ? QStringLiteral("select count(distinct Main.vm_id) from tbVmAudit Main inner join tbVM VM on VM.id = "
                               "Main.vm_id and VM.point_id = ") +
                    QString::number(item.id) + QStringLiteral(" ") + QStringLiteral("where Main.audit_dt >= ") +
                    Since(s) + kRequestedMainAudit
              : QStringLiteral("select count(distinct Main.vm_id) from tbVmAudit Main where Main.audit_dt >= ") +
                    Since(s) + kRequestedMainAudit;
    // Machines are counted, not files: two audits from one machine since the request count as one.
    const qint64 delivered = IntOf(source.value(sql));
    // Set before the outcome is known because success and time-out share the same target. Each
    // turn sets it again, so a turn that returns false leaves nothing that matters.
    if (point) {
        item.openInterface = item.cardInterface;
        item.openKey = QString::number(item.id);
    } else {
        item.openInterface = item.listInterface;
        item.openKey.clear();
    }
    if (delivered >= item.expectedCount) {
        item.shownText =
            point ? TranslateFmt(QStringLiteral("Запрошенные файлы аудита для автоматов торговой точки \"%\" доставлены."),
                                 {item.text})
                  : Translate(QStringLiteral("Файлы аудита доставлены со всех автоматов."));
        return true;
    }
    // The 900 seconds are the 15 minutes named in the texts below. With 12 machines expected and 7
    // delivered, the partial text shows 7 of 12; with none delivered, the other text is used.
    if (s <= kManyAuditsWaitSec)
        return false;
    if (delivered > 0)
        item.shownText =
            point ? TranslateFmt(QStringLiteral("Не все файлы аудита для торговой точки \"%\" доставлены за % минут "
                                                "(доставлено: % из %)."),
                                 {item.text, 15, delivered, item.expectedCount})
                  : TranslateFmt(QStringLiteral("Не все файлы аудита доставлены за % минут (доставлено: % из %)."),
                                 {15, delivered, item.expectedCount});
    else
        item.shownText =
            point ? TranslateFmt(QStringLiteral("Ни одного файла аудита для торговой точки \"%\" не доставлено за % минут."),
                                 {item.text, 15})
                  : TranslateFmt(QStringLiteral("Ни одного файла аудита не доставлено за % минут."), {15});
    return true;
}

bool CheckFnState(TNotificationItem& item, TNotificationSource& source)
{
    const QDateTime now = source.now();
    // The first turn has no lastQuery and asks at once; after that at least 7200 seconds, or two
    // hours, lie between queries.
    if (item.lastQuery.isValid() && SecondsSince(item.lastQuery, now) < kFnStateIntervalSec)
        return false;
    const QList<QVariantList> rows = source.rows(FnStateSql(item.reportedSerials));
    // Set after the query, so one that raises does not start the interval and the next turn asks
    // again. An empty answer does start it.
    item.lastQuery = now;
    if (rows.isEmpty())
        return false;
    // Every serial in the answer is remembered, also when the popup names only their number, so
    // the next query leaves them all out.
    for (const QVariantList& row : rows)
        if (row.size() > 1)
            item.reportedSerials << row[1].toString();
    // A single storage opens the card of its register, whose id is the row's first field. Several
    // open the list, with no key.
    if (rows.size() == 1) {
        item.shownText = Translate(QStringLiteral("Требуется замена фискального накопителя."));
        item.openInterface = item.cardInterface;
        item.openKey = QString::number(IntOf(rows.first().value(0)));
    } else {
        item.shownText = TranslateFmt(QStringLiteral("Требуется замена фискальных накопителей (% шт)."),
                                      {qint64(rows.size())});
        item.openInterface = item.listInterface;
        item.openKey.clear();
    }
    return true;
}

bool CheckPmTuning(TNotificationItem& item, TNotificationSource& source)
{
    // The item is due as soon as uploading_dt is filled; until then each turn asks again.
    if (!Present(source.value(QStringLiteral("select uploading_dt from tbDocPmTuning where id = ") +
                              QString::number(item.id))))
        return false;
    item.shownText = item.text;
    item.openInterface = item.cardInterface;
    item.openKey = QString::number(item.id);
    return true;
}

} // namespace

// A missing time counts as no wait at all, so a time-out cannot expire on it. Halves round away
// from zero: 1499 ms give 1 and 1500 ms give 2.
qint64 SecondsSince(const QDateTime& requestTime, const QDateTime& now)
{
    if (!requestTime.isValid() || !now.isValid())
        return 0;
    return qint64(std::llround(double(requestTime.msecsTo(now)) / 1000.0));
}

QString FnStateSql(const QStringList& reportedSerials)
{
    // The sum is above 0 when at least one of the bits 1, 2, 4 and 128 is set: a value of 130
    // gives 2 + 128, while 8 gives 0. Grouping by serial leaves one row per storage, with the
    // highest id among the registers that share it.
    QString sql = QStringLiteral("select max(id) as id, fnSerialNumber from tbCashRegister where isDeleted = 0 and "
                                 "      bin_and(fnWarnings, 1) + bin_and(fnWarnings, 2) + bin_and(fnWarnings, 4) + "
                                 "bin_and(fnWarnings, 128) > 0  \n");
    if (!reportedSerials.isEmpty()) {
        // A serial number is the register's own report: a quote in it must
        // neither break the query for good nor change what it asks.
        QStringList quoted;
        for (const QString& serial : reportedSerials)
            quoted << QString(serial).replace(QLatin1Char('\''), QStringLiteral("''"));
        // The join supplies the inner quotes and commas and the literals around it the outer ones:
        // A1 and B2 become ('A1','B2').
        sql += QStringLiteral(" and fnSerialNumber not in ('") + quoted.join(QStringLiteral("','")) +
               QStringLiteral("') \n");
    }
    sql += QStringLiteral("group by fnSerialNumber");
    return sql;
}

bool CheckNotificationItem(TNotificationItem& item, TNotificationSource& source, TNotificationQueue& queue)
{
    // Without a default branch, a compiler that checks enum switches can point out a kind added
    // later but not handled here. Such a kind falls through to false and shows no popup.
    switch (item.kind) {
    case TNotificationKind::SMSSend:
        return CheckSMSSend(item, source, queue);
    case TNotificationKind::SMSStatus:
        return CheckSMSStatus(item, source, queue);
    case TNotificationKind::NewTerminal:
        return CheckNewRecord(item, source, QStringLiteral("tbTerminal"), QString());
    case TNotificationKind::NewVm:
        return CheckNewRecord(item, source, QStringLiteral("tbVM"), QStringLiteral(" and terminal_id > 0"));
    case TNotificationKind::NewSoftware:
        return CheckNewSoftware(item, source, queue);
    case TNotificationKind::VmAudit:
        return CheckVmAudit(item, source);
    case TNotificationKind::PointAudit:
    case TNotificationKind::TotalAudit:
        return CheckManyAudits(item, source);
    case TNotificationKind::FnState:
        return CheckFnState(item, source);
    case TNotificationKind::PmTuning:
        return CheckPmTuning(item, source);
    }
    return false;
}

QVariant TClientNotificationSource::value(const QString& sql)
{
    return VariantOf(TSystemRequests(m_client).selectValue(sql, 30));
}

QList<QVariantList> TClientNotificationSource::rows(const QString& sql)
{
    TJTable table;
    table.setJClient(&m_client);
    // The table takes its SQL as a list of lines, so the text is cut at the line breaks that
    // FnStateSql puts in.
    table.setSQL(sql.split(QLatin1Char('\n')));
    table.selectFromDB(30);
    QList<QVariantList> rows;
    for (table.first(); !table.eof(); table.next()) {
        QVariantList row;
        // Nulls are added as invalid values and not skipped, so a field's position in the row
        // matches its position in the query.
        for (int i = 0; i < table.fieldCount(); ++i)
            row << VariantOf(table.field(i)->value());
        rows << row;
    }
    return rows;
}

QString TClientNotificationSource::checkUpdate()
{
    return TSystemRequests(m_client).checkUpdate(30);
}

} // namespace zx
