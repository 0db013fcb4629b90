/*
 * Picks a period's documents from the journal into one ordered list, hands it to TServerJobs as a
 * run, and reposts it a step at a time as polls arrive. A start request checks its parameters,
 * reads the rows on the batch's transaction and answers the new run's id. Each poll takes a step,
 * works through it, gives the outcome back, settles the posting break if the run has one to
 * settle, and answers the run's record. The run lives in TServerJobs between requests; the objects
 * here carry nothing from one poll to the next.
 */
#include "appserver/RepostingRequests.h"

#include "appserver/DocumentJournal.h"
#include "appserver/SqlText.h"
#include "appserver/base/RequestFailure.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QStringList>

namespace zx {

namespace {

[[noreturn]] void refuseReposting(const QString& message)
{
    throw TRequestFailure(kResponseStatementFailed, message);
}

// Null and day zero both count as no date; TRepostingTask sends day zero for an open end.
bool repostingDateMissing(const TJValue& v)
{
    return v.isNull() || v.toDays() == 0;
}

TJValue repostingDate(const QDateTime& dt)
{
    return TJValue::fromDateTime(dt);
}

} // namespace

std::vector<TJValue> TRepostingRequests::start(const TServerRequest& r)
{
    const int startMode = param(r, 0).toInt();
    const TJValue startDate = param(r, 1);
    const int endMode = param(r, 2).toInt();
    const TJValue endDate = param(r, 3);
    const int kinds = param(r, 4).toInt();
    // Only the condition may be left out; param refuses a request that lacks one of the first
    // five.
    const TJValue condition = r.params.size() > 5 ? param(r, 5) : TJValue();
    if (startMode < 0 || startMode > 2)
        badParameters(r, QStringLiteral("режим начальной даты %1").arg(startMode));
    if (endMode < 0 || endMode > 1)
        badParameters(r, QStringLiteral("режим конечной даты %1").arg(endMode));
    if (kinds < 0 || kinds > 2)
        badParameters(r, QStringLiteral("типы документов %1").arg(kinds));
    if (!condition.isNull() && !condition.isText())
        badParameters(r, QStringLiteral("условие отбора должно быть текстом"));
    // Start mode 0 uses the given date, 1 leaves the start open and 2 begins at the earliest
    // break; end mode 0 uses the given date and 1 leaves the end open. A date is therefore
    // required only in mode 0 and ignored otherwise.
    if (startMode == 0 && repostingDateMissing(startDate))
        refuseReposting(QStringLiteral("Не указана начальная дата проведения документов."));
    if (endMode == 0 && repostingDateMissing(endDate))
        refuseReposting(QStringLiteral("Не указана конечная дата проведения документов."));
    const QByteArray conditionText = condition.isNull() ? QByteArray() : condition.bytes().trimmed();

    TFbTransaction& tr = transaction();
    TServerJobs::TRepostingJob job;
    job.database = m_db.target();
    // The time comes from the database, since settleBreak compares the run's start with the
    // sys_ins of break rows there.
    job.startedAt = m_db.selectValue(tr, "select current_timestamp from rdb$database").toDateTime();
    // Kinds 0 takes posted documents, 1 unposted ones and 2 both. So kinds 2 sets postUnposted and
    // keepsOrder together, while kinds 1 sets only the former.
    job.postUnposted = kinds != 0;
    // Posting unposted documents of the past breaks the order like any save;
    // reposting posted ones in order does not.
    job.keepsOrder = kinds != 1;

    std::optional<QDateTime> from;
    if (startMode == 0) {
        from = startDate.toDateTime();
    } else if (startMode == 2) {
        const TJValue broken = m_db.selectValue(tr, "select min(breakDt) from tbPostingBreak");
        if (broken.isNull())
            refuseReposting(QStringLiteral("Последовательность проведения документов не нарушена."));
        from = broken.toDateTime();
    }
    // A date given without a time of day takes in the whole day.
    std::optional<QDateTime> to;
    if (endMode == 0) {
        to = endDate.toDateTime();
        // An end of 00:00 on the 5th becomes 23:59:59.999 on the 5th. An end meant as exactly
        // midnight looks the same and is widened too.
        if (to->time() == QTime(0, 0))
            to = to->addDays(1).addMSecs(-1);
    }
    // With start mode 2 the break itself may lie after the given end, so this is not only a check
    // of the client's two dates.
    if (from && to && *from > *to)
        refuseReposting(QStringLiteral("Начальная дата проведения документов позже конечной."));

    // Each "?" added here needs its value pushed to params in the same order, because they are
    // bound by position.
    QStringList where{QStringLiteral("Main.isDeleted = 0")};
    std::vector<TJValue> params;
    if (from) {
        where << QStringLiteral("Main.docDt >= ?");
        params.push_back(repostingDate(*from));
    }
    if (to) {
        where << QStringLiteral("Main.docDt <= ?");
        params.push_back(repostingDate(*to));
    }
    if (kinds != 2)
        where << QStringLiteral("Main.isActual = %1").arg(kinds == 0 ? 1 : 0);
    QByteArray clientSql = "select Main.table_id, Main.docId, Main.docNo, Main.docDt from tbDocJourn Main where "
                           + where.join(QStringLiteral(" and ")).toLatin1();
    // Without the brackets, a condition "a or b" would let b bring in rows outside the period. The
    // line break ends a trailing "--" comment, which would otherwise swallow the closing bracket.
    if (!conditionText.isEmpty())
        clientSql += " and (" + conditionText + "\n)";
    // Table and id settle the order of documents with equal dates, and job.docs.front() relies on
    // the date coming first.
    clientSql += " order by Main.docDt, Main.table_id, Main.docId";
    // The condition is the client's SQL: bounded as any other.
    TRequestHandlers::checkStatement(clientSql, m_limits);

    try {
        auto st = m_db.prepare(tr, ClientSqlToFirebird(clientSql));
        auto cursor = st->open(tr, params);
        TFbRow row;
        while (cursor->fetch(row)) {
            // Tested before the row is added, so exactly kMaxDocuments rows pass and one more
            // refuses the whole run instead of cutting it short.
            if (job.docs.size() >= size_t(kMaxDocuments))
                refuseReposting(QStringLiteral("В периоде больше %1 документов: укажите период короче.").arg(kMaxDocuments));
            TServerJobs::TRepostingDoc doc;
            doc.tableId = row[0].toInt();
            doc.docId = row[1].toInt64();
            doc.docNo = row[2].isNull() ? QString() : row[2].toString();
            doc.docDt = row[3].isNull() ? QDateTime() : row[3].toDateTime();
            job.docs.push_back(std::move(doc));
        }
    } catch (const TRequestFailure&) {
        // The refusal for too many documents goes out unchanged; below, other errors are put down
        // to the condition, but only when the client gave one.
        throw;
    } catch (const Error& e) {
        if (conditionText.isEmpty())
            throw;
        refuseReposting(QStringLiteral("Ошибка в условии отбора документов: %1").arg(e.message()));
    }

    // Only a run over every posted document puts a broken order right.
    job.settlesBreak = job.keepsOrder && conditionText.isEmpty();
    // With an open start the first document's date stands in. An empty list, or a first document
    // with no date, leaves it invalid, and the run then settles no break.
    job.from = from ? *from : job.docs.empty() ? QDateTime() : job.docs.front().docDt;
    job.to = to;
    if (!job.from.isValid())
        job.settlesBreak = false;
    return {TJValue(TServerJobs::instance().startReposting(std::move(job)))};
}

// Stops at the first failure: if the fourth document fails, the first three stay committed, done
// has grown by 3 and error names the fourth.
int TRepostingRequests::repost(const TServerJobs::TRepostingStep& step, int& done, QString& error)
{
    for (const TServerJobs::TRepostingDoc& doc : step.docs) {
        try {
            // Marking, setting posted and posting share one transaction, so a document's changes
            // are committed together.
            TFbTransaction tr = m_db.startTransaction();
            if (step.keepsOrder)
                MarkReposting(m_db, tr);
            if (step.postUnposted)
                SetDocumentPosted(m_db, tr, doc.tableId, doc.docId);
            PostDocument(m_db, tr, doc.tableId, doc.docId);
            tr.commit();
        } catch (const Error& e) {
            error = QStringLiteral("Документ № %1 от %2 не проведён: %3")
                        .arg(doc.docNo, doc.docDt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), e.message());
            return done;
        }
        // Counted only after the commit, so done never includes a document whose posting was not
        // kept.
        ++done;
    }
    return done;
}

std::vector<TJValue> TRepostingRequests::progress(const TServerRequest& r)
{
    TServerJobs& jobs = TServerJobs::instance();
    const int processId = param(r, 0).toInt();
    const QString database = m_db.target();
    if (auto step = jobs.takeRepostingStep(processId, database, r.kind == kCancelReposting)) {
        // Whatever happens the run must not stay taken.
        int done = 0;
        QString error = QStringLiteral("Перепроведение прервано: соединение с клиентом закрыто.");
        // The destructor reports whatever done and error hold when the block is left. An exception
        // that repost doesn't catch leaves the preset message in place, with the documents already
        // committed still counted; a normal return replaces it with failure, which is empty on
        // success.
        struct TFinish {
            TServerJobs& jobs;
            int id;
            int& done;
            QString& error;
            ~TFinish() { jobs.finishRepostingStep(id, done, error); }
        } finish{jobs, processId, done, error};
        QString failure;
        repost(*step, done, failure);
        error = failure;
    }
    // Must follow the block above, whose end reports the step as finished; the record is read
    // last, so it includes this step's documents.
    settleBreak(processId);
    return jobs.repostingInfo(processId, database);
}

// Works in a transaction of its own, apart from the batch's. When there is no settlement to take,
// it does nothing.
void TRepostingRequests::settleBreak(int processId)
{
    const auto s = TServerJobs::instance().takeRepostingSettlement(processId);
    if (!s)
        return;
    try {
        TFbTransaction tr = m_db.startTransaction();
        const qint64 removed =
            s->to ? m_db.execute(tr,
                                 "delete from tbPostingBreak where breakDt >= ? and breakDt <= ? and sys_ins <= ?",
                                 {repostingDate(s->from), repostingDate(*s->to), repostingDate(s->startedAt)})
                  : m_db.execute(tr, "delete from tbPostingBreak where breakDt >= ? and sys_ins <= ?",
                                 {repostingDate(s->from), repostingDate(s->startedAt)});
        // A successor is needed only if a break was really removed. Say the run covered the 1st to
        // the 10th, the break was on the 5th and the next posted document is dated the 12th: the
        // 5th goes and the 12th becomes the break.
        if (removed > 0) {
            std::optional<QDateTime> next = s->next;
            if (!next && s->to) {
                const TJValue later = m_db.selectValue(
                    tr, "select min(docDt) from tbDocJourn where isActual = 1 and isDeleted = 0 and docDt > ?",
                    {repostingDate(*s->to)});
                if (!later.isNull())
                    next = later.toDateTime();
            }
            // An existing break at or before this date already covers it, as the earliest one
            // counts, so no row is added then.
            if (next && next->isValid())
                m_db.execute(tr,
                             "insert into tbPostingBreak (breakDt) select ? from rdb$database "
                             "where not exists (select 1 from tbPostingBreak where breakDt <= ?)",
                             {repostingDate(*next), repostingDate(*next)});
        }
        tr.commit();
    } catch (const Error&) {
        // The break stays as it was: a later reposting settles it.
    }
}

// Answers day zero when the order is unbroken, so the client gets a date value in both cases.
std::vector<TJValue> TRepostingRequests::breakDate()
{
    const TJValue broken = m_db.selectValue(transaction(), "select min(breakDt) from tbPostingBreak");
    return {broken.isNull() ? TJValue::fromDays(0) : broken};
}

} // namespace zx
