/*
 * Shows database counters and refreshes them while the window is open. A short timer makes the
 * first reading in the window's thread; later ones come from a worker that sleeps, reads over a
 * cancellable connection and passes the result to the window's thread. Both paths end in
 * showStatistics, which also keeps the transaction number and time from which the next rate is
 * worked out. The worker holds a plain pointer to the window, so it is stopped both when the
 * dialog is done and in the destructor.
 */
#include "mainwindow/fmDbStatistics.h"

#include "core/connection/JClient.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/services/InterfaceCall.h"
#include "core/text/FormatSettings.h"
#include "core/text/Translate.h"
#include "framework/base/WorkerThread.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zx {

namespace DbStatistics {

TRefreshThread::TRefreshThread(TfmDbStatistics* window, const TJClient* connection, int periodMs)
    : m_window(window), m_periodMs(periodMs)
{
    // Created in the body, after the window and period are stored, because execute reads both.
    m_worker = std::make_unique<TWorkerThread>(connection, [this](TWorkerThread& w) { execute(w); });
}

TRefreshThread::~TRefreshThread()
{
    terminate();
    // The worker's lambda uses this object, so destruction waits until execute has returned.
    m_worker->waitFor();
}

void TRefreshThread::terminate()
{
    m_stop.store(true);
    m_worker->terminate();
}

bool TRefreshThread::finished() const
{
    return m_worker->finished();
}

void TRefreshThread::execute(TWorkerThread& worker)
{
    // The reading under way when the window ends is cut short.
    const TWorkerThread::TCancellableConnection connection = worker.makeCancellableConnection();
    if (!connection)
        return;
    // Sleeps before reading, since the window's own timer supplies the first values. A false
    // result ends the loop.
    while (worker.sleepMs(m_periodMs)) {
        TDbStatistics statistics;
        try {
            TSystemRequests(*connection).getDbStatistics(30, statistics);
        } catch (...) {
            // The window keeps the last values it has; the thread is done.
            return;
        }
        // The request may have taken a while, so the stop is checked again before the window is
        // touched.
        if (worker.terminated())
            return;
        // The lambda refers to the local statistics, so this relies on the call not returning
        // while the lambda can still run.
        RunInThreadOf(m_window, [&] { m_window->showStatistics(statistics); }, m_stop);
    }
}

} // namespace DbStatistics

namespace {

constexpr int kDbsValueWidth = 160;

QLabel* dbsValue(QWidget* owner, QGridLayout* grid, const char* name, const QString& caption)
{
    // Taken once, before the caption is added, because adding it raises the row count. Values
    // appear in the order of the calls.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(caption, owner), row, 0);
    auto* value = new QLabel(owner);
    value->setObjectName(QLatin1String(name));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The attributes are the server's text, never markup.
    value->setTextFormat(Qt::PlainText);
    value->setMinimumWidth(kDbsValueWidth);
    grid->addWidget(value, row, 1);
    return value;
}

// A value at least as wide as its text: the window widens to a long one
// (the attributes) instead of cutting it.
void dbsFit(QLabel* value)
{
    value->setMinimumWidth(std::max(kDbsValueWidth, value->sizeHint().width()));
}

// The counters come from the server: a difference past the 64-bit range is
// shown at the range's end instead of wrapping round.
qint64 dbsDifference(qint64 a, qint64 b)
{
    qint64 d = 0;
    // The sign of a true difference shows which end was passed: the smallest value minus 1 stays
    // at the smallest.
    if (__builtin_sub_overflow(a, b, &d))
        return a < b ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return d;
}

// Black is set explicitly too, so a value that drops back under its limit loses its red.
void dbsColour(QLabel* label, bool red)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, red ? QColor(255, 0, 0) : QColor(0, 0, 0));
    label->setPalette(p);
}

} // namespace

TfmDbStatistics::TfmDbStatistics(TJClient* client, QWidget* parent) : QDialog(parent), m_client(client)
{
    setObjectName(QStringLiteral("fmDbStatistics"));
    setWindowTitle(QStringLiteral("Информация о базе данных"));
    auto* root = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    lbOldest = dbsValue(this, grid, "lbOldest", QStringLiteral("Oldest:"));
    lbNext = dbsValue(this, grid, "lbNext", QStringLiteral("Next:"));
    lbDelta = dbsValue(this, grid, "lbDelta", QStringLiteral("Delta:"));
    lbTransactionsPerSecond =
        dbsValue(this, grid, "lbTransactionsPerSecond", QStringLiteral("Transactions per second:"));
    lbSweepInterval = dbsValue(this, grid, "lbSweepInterval", QStringLiteral("Sweep interval:"));
    lbAttributes = dbsValue(this, grid, "lbAttributes", QStringLiteral("Attributes:"));
    lbFileSize = dbsValue(this, grid, "lbFileSize", QStringLiteral("File size:"));
    root->addLayout(grid);
    // The server's texts come after the window is shown: it widens to them
    // instead of cutting them.
    root->setSizeConstraint(QLayout::SetMinimumSize);

    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("btClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addStretch(1);
    root->addLayout(buttons);
    TranslateComponent(this);

    tmStart = new QTimer(this);
    tmStart->setObjectName(QStringLiteral("tmStart"));
    tmStart->setSingleShot(true);
    // The reading blocks the window's thread, so it is put off until the event loop is running.
    tmStart->setInterval(10);
    connect(tmStart, &QTimer::timeout, this, [this] { Guarded([&] { tmStartTimer(); }); });
    tmStart->start();
    // Started last, when the labels that its results are written to exist. Without a client there
    // is no worker and the values stay blank.
    if (m_client)
        m_thread = std::make_unique<DbStatistics::TRefreshThread>(this, m_client, refreshPeriodMs);
}

TfmDbStatistics::~TfmDbStatistics()
{
    stopRefresh();
}

void TfmDbStatistics::stopRefresh()
{
    // Destroying the thread object waits for the worker to end. A repeated call finds nothing left
    // and does no harm.
    m_thread.reset();
}

// The close button gets here through reject, so refreshing ends before the dialog is hidden.
void TfmDbStatistics::done(int result)
{
    stopRefresh();
    QDialog::done(result);
}

void TfmDbStatistics::tmStartTimer()
{
    if (!m_client)
        return;
    TDbStatistics statistics;
    TSystemRequests(*m_client).getDbStatistics(30, statistics);
    showStatistics(statistics);
}

QString TfmDbStatistics::formatNumber(qint64 value)
{
    const QChar separator = LocaleFormatSettings().thousandSeparator;
    // Negating the smallest 64-bit value directly would overflow. Adding 1 first and restoring it
    // as unsigned avoids that: -5 becomes 4, then 5.
    const QString digits = QString::number(value < 0 ? -(value + 1) + 1ull : quint64(value));
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever the digits left are a multiple of three: 1234567 is split
        // before the 2 and before the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0 && !separator.isNull())
            out += separator;
        out += digits[i];
    }
    return value < 0 ? QLatin1Char('-') + out : out;
}

TDbStatisticsText TfmDbStatistics::format(const TDbStatistics& s)
{
    TDbStatisticsText t;
    t.oldest = formatNumber(s.oldestTransaction);
    t.next = formatNumber(s.nextTransaction);
    const qint64 delta = dbsDifference(s.nextTransaction, s.oldestTransaction);
    t.delta = formatNumber(delta);
    t.sweepInterval = formatNumber(s.sweepInterval);
    t.attributes = s.attributes;
    // Rounded to whole units, halves away from zero: 1572864 bytes are 1.5 and show as 2.
    t.fileSize = formatNumber(std::llround(double(s.sizeBytes) / 1024.0 / 1024.0)) + Translate(QStringLiteral(" МБ"));
    // Both limits are exclusive; a value equal to its limit stays black.
    t.nextRed = s.nextTransaction > kNextTransactionLimit;
    t.deltaRed = delta > kDeltaLimit;
    return t;
}

// Times are in milliseconds, hence the factor of 1000: 50 more transactions over 5000 ms give 10
// per second.
std::optional<qint64> TfmDbStatistics::transactionRate(qint64 next, qint64 time, qint64 previousNext,
                                                       qint64 previousTime)
{
    const qint64 elapsed = dbsDifference(time, previousTime);
    // A previous time of zero or less counts as no earlier reading. A clock that stood still or
    // went back gives no rate either, which also keeps the division away from zero.
    if (previousTime <= 0 || elapsed <= 0)
        return std::nullopt;
    const double rate = double(dbsDifference(next, previousNext)) / double(elapsed) * 1000.0;
    // Past the 64-bit range the rounding has no defined result.
    const double limit = 9.2e18;
    return std::llround(std::clamp(rate, -limit, limit));
}

void TfmDbStatistics::showStatistics(const TDbStatistics& s)
{
    const TDbStatisticsText t = format(s);
    lbOldest->setText(t.oldest);
    lbNext->setText(t.next);
    dbsColour(lbNext, t.nextRed);
    lbDelta->setText(t.delta);
    dbsColour(lbDelta, t.deltaRed);
    lbSweepInterval->setText(t.sweepInterval);
    lbAttributes->setText(t.attributes);
    lbFileSize->setText(t.fileSize);
    // Without a rate, as on the first reading, the label keeps the text it had.
    if (const auto rate = transactionRate(s.nextTransaction, s.counter, m_previousNext, m_previousTime))
        lbTransactionsPerSecond->setText(formatNumber(*rate));
    // Runs after the texts are set, because the width is measured from them.
    for (QLabel* value : {lbOldest, lbNext, lbDelta, lbTransactionsPerSecond, lbSweepInterval, lbAttributes, lbFileSize})
        dbsFit(value);
    // Stored only after the rate is computed; earlier, the reading would be compared with itself.
    m_previousNext = s.nextTransaction;
    m_previousTime = s.counter;
    ++m_readings;
}

} // namespace zx
