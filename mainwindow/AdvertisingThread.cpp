#include "mainwindow/AdvertisingThread.h"

#include "core/services/InterfaceCall.h"
#include "framework/base/WorkerThread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace zx {

std::optional<qint64> ParsePromotionsVersion(const QByteArray& body)
{
    const QByteArray text = body.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QByteArray> FetchSmallHttp(const QString& address, const THttpFetchLimits& limits,
                                         const std::function<bool()>& stopped)
{
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(limits.timeoutMs);
    QNetworkReply* reply = manager.get(request);
    QByteArray body;
    bool failed = false;
    QEventLoop loop;
    const auto fail = [&] {
        failed = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        if (body.size() > limits.maxBytes)
            fail();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The whole answer has its time, however slowly the bytes trickle in;
    // an end asked for stops it within a step.
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if ((stopped && stopped()) || elapsed.elapsed() > limits.timeoutMs)
            fail();
    });
    watch.start();
    if (!reply->isFinished())
        loop.exec();
    watch.stop();
    if (!failed)
        body += reply->readAll();
    const bool ok = !failed && reply->error() == QNetworkReply::NoError && body.size() <= limits.maxBytes &&
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 2;
    delete reply;
    if (!ok)
        return std::nullopt;
    return body;
}

TAdvertisingThread::TAdvertisingThread(QObject* ui, const QString& versionUrl, THooks hooks, const TTiming& timing)
    : m_ui(ui), m_url(versionUrl), m_hooks(std::move(hooks)), m_timing(timing)
{
    m_worker = std::make_unique<TWorkerThread>(nullptr, [this](TWorkerThread& worker) { execute(worker); });
}

TAdvertisingThread::~TAdvertisingThread()
{
    terminate();
    waitFor();
    m_worker.reset();
}

void TAdvertisingThread::terminate()
{
    m_stop.store(true);
    if (m_worker)
        m_worker->terminate();
}

bool TAdvertisingThread::finished() const
{
    return m_worker && m_worker->finished();
}

void TAdvertisingThread::waitFor()
{
    m_joining.store(true);
    if (m_worker)
        m_worker->waitFor();
}

bool TAdvertisingThread::sync(const std::function<void()>& fn)
{
    return !terminated() && RunInThreadOf(m_ui, fn, m_joining);
}

std::optional<qint64> TAdvertisingThread::fetchVersion()
{
    if (m_url.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> body = FetchSmallHttp(m_url, m_timing.http, [this] { return terminated(); });
    return body ? ParsePromotionsVersion(*body) : std::nullopt;
}

void TAdvertisingThread::execute(TWorkerThread& worker)
{
    for (bool first = true; !terminated(); first = false) {
        QElapsedTimer pass;
        pass.start();
        try {
            if (m_hooks.readSettings)
                sync([&] { m_hooks.readSettings(autoShow, lastShownVersion); });
            if (autoShow) {
                const std::optional<qint64> version = fetchVersion();
                if (version && *version > lastShownVersion) {
                    // Later passes wait for a user who has left the keyboard,
                    // so a window never jumps up under his hands.
                    while (!first && !terminated()) {
                        if (m_hooks.lastInputTime)
                            sync([&] { lastInputTime = m_hooks.lastInputTime(); });
                        idleChecks.fetch_add(1);
                        if (!lastInputTime.isValid() ||
                            lastInputTime.secsTo(QDateTime::currentDateTime()) > m_timing.idleSeconds)
                            break;
                        worker.sleepMs(m_timing.idlePollMs);
                    }
                    if (!terminated() && m_hooks.openPromotions)
                        sync([&] { m_hooks.openPromotions(*version); });
                }
            }
        } catch (...) {
        }
        passes.fetch_add(1);
        while (!terminated() && pass.elapsed() < m_timing.passIntervalMs)
            worker.sleepMs(int(std::min<qint64>(1000, m_timing.passIntervalMs - pass.elapsed())));
        if (m_timing.passIntervalMs <= 0)
            worker.sleepMs(TWorkerThread::kSleepStepMs);
    }
}

} // namespace zx
