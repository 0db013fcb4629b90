/*
 * Holds a window of at most kMaxRows log lines for one step id, fetched as text through a
 * TJClient. A request carries the file name and shift of the top or bottom row; the reply is split
 * and parsed line by line, and insertLines adds the rows and records the new end positions.
 * Refreshes add lines above the rows held, while page moves replace them all. A worker thread with
 * its own connection repeats the refresh once the period has passed. It touches the table only
 * inside RunInThreadOf calls and has to be stopped before the table goes away.
 */
#include "core/services/LogTable.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/services/InterfaceCall.h"
#include "core/text/Error.h"

#include <QDate>
#include <QObject>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <chrono>

namespace zx {

// ---- Line format ---------------------------------------------------------------

QStringList SplitLogLines(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    lines.removeAll(QString());
    return lines;
}

// TABs and line breaks delimit fields and lines, so inside a parameter they travel as codes 8, 11
// and 12. Undo this only after splitting, or a restored TAB would be taken for a field end.
QString UnescapeLogParam(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        switch (c.unicode()) {
        case 8: c = QLatin1Char('\t'); break;
        case 11: c = QLatin1Char('\n'); break;
        case 12: c = QLatin1Char('\r'); break;
        default: break;
        }
    }
    return result;
}

namespace {

// "dd.mm.yyyy hh:nn:ss.zzz"; invalid when any part is missing or out of range.
QDateTime parseLogTime(const QString& text)
{
    static const QRegularExpression format(
        QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{1,4}) (\\d{1,2}):(\\d{1,2}):(\\d{1,2})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch m = format.match(text);
    if (!m.hasMatch())
        return QDateTime();
    // The captures run day, month, year, while QDate takes the year first: "05.03.2024" becomes
    // QDate(2024, 3, 5). The pattern checks only digit counts, so 31.02 gets this far and is
    // refused by isValid.
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt());
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

} // namespace

// Reads eight TAB-terminated fields in fixed order and takes the rest of the line as the
// description, which may therefore hold TABs itself. A bad line is not dropped: fail keeps the
// fields read so far and puts kIncorrectRecord in the description, so the line still gets a row.
TLogLine ParseLogLine(const QString& line)
{
    TLogLine result;
    qsizetype pos = 0;
    // The next TAB-terminated field; false when there is no TAB left.
    auto next = [&](QString& field) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'), pos);
        if (tab < 0)
            return false;
        field = line.mid(pos, tab - pos);
        pos = tab + 1;
        return true;
    };
    auto fail = [&result] {
        result.valid = false;
        result.descr = QString::fromLatin1(TLogTable::kIncorrectRecord);
        return result;
    };

    QString field;
    if (!next(field))
        return fail();
    result.fileName = field;

    if (!next(field))
        return fail();
    bool ok = false;
    result.shift = field.toLongLong(&ok);
    // A shift not written as a plain integer is read as floating point and cut to its whole part,
    // so "1.5e3" gives 1500.
    if (!ok) {
        const double shift = field.toDouble(&ok);
        if (!ok)
            return fail();
        result.shift = qint64(shift);
    }

    if (!next(field))
        return fail();
    result.dt = parseLogTime(field);
    if (!result.dt.isValid())
        return fail();

    if (!next(field))
        return fail();
    result.isError = field.compare(QLatin1String("e"), Qt::CaseInsensitive) == 0;

    if (!next(field))
        return fail();
    if (!field.isEmpty()) {
        const int code = field.toInt(&ok);
        if (!ok)
            return fail();
        result.code = code;
    }

    if (!next(field))
        return fail();
    result.param1 = UnescapeLogParam(field);
    if (!next(field))
        return fail();
    result.param2 = UnescapeLogParam(field);
    if (!next(field))
        return fail();
    result.param3 = UnescapeLogParam(field);

    result.descr = line.mid(pos);
    return result;
}

// ---- Table ----------------------------------------------------------------------

TLogTable::TLogTable()
{
    addField(QStringLiteral("dt"), TFieldType::DateTime);
    addField(QStringLiteral("descr"), TFieldType::Memo);
    addField(QStringLiteral("type"), TFieldType::Integer);
    addField(QStringLiteral("code"), TFieldType::Integer);
    addField(QStringLiteral("codeDescr"), TFieldType::String, 30);
    addField(QStringLiteral("param1"), TFieldType::String, 200);
    addField(QStringLiteral("param2"), TFieldType::String, 200);
    addField(QStringLiteral("param3"), TFieldType::String, 200);
    addField(QStringLiteral("fileName"), TFieldType::String, 20);
    addField(QStringLiteral("shift"), TFieldType::Float);
    addField(QStringLiteral("packet_no"), TFieldType::Integer);
    // The thread starts running at once and asks for table state, so it comes after the fields are
    // in place.
    m_thread = std::make_unique<TLogTableThread>(*this);
}

TLogTable::~TLogTable()
{
    m_thread.reset();
    // The list is moved out before the calls, so a pager that answers tableDestroyed with
    // removePager does not alter the vector being walked.
    const std::vector<TLogTablePager*> pagers = std::move(m_pagers);
    for (TLogTablePager* pager : pagers)
        pager->tableDestroyed();
}

TJClient* TLogTable::JClient() const
{
    return static_cast<TJClient*>(m_client.get());
}

void TLogTable::setJClient(TJClient* client)
{
    m_client = client;
}

void TLogTable::setStepID(int stepID)
{
    if (stepID == m_stepID)
        return;
    m_stepID = stepID;
    // A last fetch time of 0 makes the period count as passed, so the thread need not wait it out
    // for the new step. The counter of -1 makes the first merged batch packet 0.
    m_lastFetchMs = 0;
    m_fetchCounter = -1;
    close();
}

void TLogTable::setAutoRefresh(bool on)
{
    m_autoRefresh = on;
    for (TLogTablePager* pager : m_pagers)
        pager->autoRefreshChanged();
}

void TLogTable::addPager(TLogTablePager* pager)
{
    if (pager && std::find(m_pagers.begin(), m_pagers.end(), pager) == m_pagers.end())
        m_pagers.push_back(pager);
}

void TLogTable::removePager(TLogTablePager* pager)
{
    m_pagers.erase(std::remove(m_pagers.begin(), m_pagers.end(), pager), m_pagers.end());
}

void TLogTable::doAfterClose()
{
    m_topFileName.clear();
    m_topShift = 0;
    m_bottomFileName.clear();
    m_bottomShift = 0;
    TDataSet::doAfterClose();
}

// Refresh and previous page start from the top row, the other kinds from the bottom one. Without
// rows the file name goes out empty, with the shift of 0 that doAfterClose and updatePositions
// leave.
std::vector<TJValue> TLogTable::requestParams(uint16_t kind) const
{
    const bool fromTop = kind == kRefreshKind || kind == kPreviousPageKind;
    const bool hasRows = active() && !isEmpty();
    return {TJValue(m_stepID), TJValue(hasRows ? (fromTop ? m_topFileName : m_bottomFileName) : QString()),
            TJValue(fromTop ? m_topShift : m_bottomShift)};
}

QString TLogTable::runPageRequest(uint16_t kind, int timeOut)
{
    TJClient* client = JClient();
    if (!client)
        throw Error(QStringLiteral("Property JClient is not defined (TLogTable.refreshLog)."));
    // Lines merged on top would disturb a page further down, so the automatic refresh ends here.
    // It is switched off before the request and stays off even if execute throws or the page comes
    // back empty.
    if (kind == kNextPageKind || kind == kLastPageKind)
        setAutoRefresh(false);
    client->clearBatch();
    TRequest* request = client->addRequest(kind);
    for (const TJValue& value : requestParams(kind))
        request->addParam(value);
    auto batch = client->execute(timeOut);
    const TRequest* answer = batch->request(0);
    return answer->resultParamCount() > 0 ? answer->resultParam(0).toString() : QString();
}

void TLogTable::refreshLog(int timeOut)
{
    mergeRefresh(runPageRequest(kRefreshKind, timeOut));
}

void TLogTable::nextPage(int timeOut)
{
    replacePage(runPageRequest(kNextPageKind, timeOut));
}

void TLogTable::previousPage(int timeOut)
{
    replacePage(runPageRequest(kPreviousPageKind, timeOut));
}

void TLogTable::lastPage(int timeOut)
{
    replacePage(runPageRequest(kLastPageKind, timeOut));
}

void TLogTable::fillRow(const TLogLine& line, int packetNo)
{
    fieldByName(QStringLiteral("fileName"))->setAsString(line.fileName);
    fieldByName(QStringLiteral("shift"))->setAsFloat(double(line.shift));
    if (line.dt.isValid())
        fieldByName(QStringLiteral("dt"))->setAsDateTime(line.dt);
    if (line.isError)
        fieldByName(QStringLiteral("type"))->setAsInteger(1);
    if (line.code)
        fieldByName(QStringLiteral("code"))->setAsInteger(*line.code);
    fieldByName(QStringLiteral("param1"))->setAsString(line.param1);
    fieldByName(QStringLiteral("param2"))->setAsString(line.param2);
    fieldByName(QStringLiteral("param3"))->setAsString(line.param3);
    fieldByName(QStringLiteral("descr"))->setAsString(line.descr);
    fieldByName(QStringLiteral("packet_no"))->setAsInteger(packetNo);
}

// Each line is inserted above the current first row, which reverses the text order: lines A, B, C
// end up as rows C, B, A. Surplus rows are then deleted from the bottom, and the end positions are
// taken anew because later requests start from them.
void TLogTable::insertLines(const QStringList& lines, int packetNo)
{
    if (!active())
        open();
    for (const QString& text : lines) {
        first();
        insert();
        try {
            fillRow(ParseLogLine(text), packetNo);
            post();
        } catch (...) {
            cancel();
            throw;
        }
    }
    while (recordCount() > kMaxRows) {
        last();
        deleteRecord();
    }
    first();
    updatePositions();
}

void TLogTable::updatePositions()
{
    TField* fileName = fieldByName(QStringLiteral("fileName"));
    TField* shift = fieldByName(QStringLiteral("shift"));
    if (!active() || isEmpty()) {
        m_topFileName.clear();
        m_topShift = 0;
        m_bottomFileName.clear();
        m_bottomShift = 0;
        return;
    }
    const TBookmark top = recordAt(0);
    const TBookmark bottom = recordAt(recordCount() - 1);
    m_topFileName = fileName->valueAt(top).toString();
    m_topShift = shift->isNullAt(top) ? 0 : qint64(shift->floatAt(top));
    m_bottomFileName = fileName->valueAt(bottom).toString();
    m_bottomShift = shift->isNullAt(bottom) ? 0 : qint64(shift->floatAt(bottom));
}

void TLogTable::mergeRefresh(const QString& text)
{
    const QStringList lines = SplitLogLines(text);
    disableControls();
    try {
        if (!lines.isEmpty()) {
            // A batch that alone fills the table leaves no room for old rows, so they all go.
            // Otherwise rows leave from the bottom until the batch fits: were kMaxRows 100, 80
            // rows and 30 new lines would cost the last 10.
            if (lines.size() >= kMaxRows) {
                close();
            } else {
                while (active() && !isEmpty() && recordCount() + lines.size() > kMaxRows) {
                    last();
                    deleteRecord();
                }
            }
            ++m_fetchCounter;
            insertLines(lines, m_fetchCounter);
        }
        m_lastFetchMs = QDateTime::currentMSecsSinceEpoch();
    } catch (...) {
        enableControls();
        throw;
    }
    enableControls();
}

void TLogTable::replacePage(const QString& text)
{
    const QStringList lines = SplitLogLines(text);
    // An empty answer keeps the current page. Returning before disableControls leaves no
    // enableControls owed.
    if (lines.isEmpty())
        return;
    disableControls();
    try {
        close();
        m_fetchCounter = -1;
        insertLines(lines, 0);
    } catch (...) {
        enableControls();
        throw;
    }
    enableControls();
}

// ---- Thread -----------------------------------------------------------------------

TLogTableThread::TLogTableThread(TLogTable& table)
    : m_table(table),
      m_notifier(std::make_unique<QObject>()),
      m_settings(std::make_unique<TJClient>()),
      m_client(std::make_unique<TJClient>())
{
    // Started only once the notifier and both clients exist, since run uses them. m_notifier
    // belongs to the constructing thread, and that is where the table work is run.
    m_thread = std::thread([this] { run(); });
}

TLogTableThread::~TLogTableThread()
{
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

void TLogTableThread::sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TLogTableThread::run()
{
    while (!m_stop.load()) {
        try {
            cycle();
        } catch (...) {
            // An automatic cycle has nobody to tell; the next one tries again.
        }
        try {
            // A cycle can leave early with its request still in the batch; clearing keeps it out
            // of the next one.
            m_client->clearBatch();
        } catch (...) {
        }
    }
    m_client->closeSocket();
}

void TLogTableThread::cycle()
{
    TJClient* connection = nullptr;
    int stepID = 0;
    bool autoRefresh = false;
    qint64 lastFetchMs = 0;
    int period = 1;
    if (!RunInThreadOf(
            m_notifier.get(),
            [&] {
                connection = m_table.JClient();
                stepID = m_table.StepID();
                autoRefresh = m_table.AutoRefresh();
                lastFetchMs = m_table.lastFetchMs();
                period = m_table.AutoRefreshPeriod();
            },
            m_stop))
        return;
    ++m_cycles;
    if (!connection || stepID == 0 || !autoRefresh
        || QDateTime::currentMSecsSinceEpoch() - lastFetchMs < qint64(period) * 1000) {
        sleepMs(kIdleStepMs);
        return;
    }

    std::vector<TJValue> params;
    bool prepared = false;
    if (!RunInThreadOf(
            m_notifier.get(),
            [&] {
                if (m_table.JClient() != connection || m_table.StepID() != stepID)
                    return;
                // m_settings is the hand-over point: filled in the table's thread, then read by
                // the worker, so that m_client is used by the worker alone.
                m_settings->assignSettings(*connection);
                params = m_table.requestParams(TLogTable::kRefreshKind);
                // Stamping before the send makes a failed or abandoned attempt wait a full period
                // as well, instead of being repeated at once.
                m_table.setLastFetchMs(QDateTime::currentMSecsSinceEpoch());
                prepared = true;
            },
            m_stop)
        || !prepared)
        return;

    m_client->assignSettings(*m_settings);
    m_client->setExecFormDelay(0);
    m_client->setChangeScreenCursor(false);
    m_client->clearBatch();
    TRequest* request = m_client->addRequest(TLogTable::kRefreshKind);
    for (const TJValue& value : params)
        request->addParam(value);
    m_client->sendRequests(nullptr);
    ++m_sent;

    bool replied = false;
    // Waiting in short steps lets a stop request end the wait after about one kPollStepMs. Only
    // the sleeps are counted: a limit of 1000 with steps of 100 would give ten polls.
    for (int waited = 0; waited < m_replyWaitMs.load(); waited += kPollStepMs) {
        if (m_stop.load())
            return;
        if (m_client->hasUnreadData()) {
            replied = true;
            break;
        }
        sleepMs(kPollStepMs);
    }
    if (!replied) {
        // The reply may still come; on this connection it would be read as the
        // reply of the next cycle.
        m_client->closeSocket();
        ++m_abandoned;
        return;
    }

    auto batch = m_client->sendAndReceive(kReadTimeoutSec);
    if (batch->errorCode != 0 || batch->count() == 0 || batch->request(0)->resultParamCount() == 0)
        return;
    const QString text = batch->request(0)->resultParam(0).toString();
    RunInThreadOf(
        m_notifier.get(),
        [&] {
            // Much can change during the wait: a reply for another client or step, or one arriving
            // after a page move switched the refresh off, must not be merged.
            if (!m_stop.load() && m_table.JClient() == connection && m_table.StepID() == stepID
                && m_table.AutoRefresh())
                m_table.mergeRefresh(text);
        },
        m_stop);
}

} // namespace zx
