#pragma once

#include "mainwindow/PromotionsServices.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace zx {

class TWorkerThread;

struct THttpFetchLimits {
    int timeoutMs = 5000;
    qint64 maxBytes = 4096;
};

// A GET of a small http/https resource on the calling thread (a local event
// loop); nothing when it fails, times out, is too large or stopped() turns true.
std::optional<QByteArray> FetchSmallHttp(const QString& url, const THttpFetchLimits& limits,
                                         const std::function<bool()>& stopped);

// Asks the vendor's web server for the promotions version now and then, and
// opens the promotions window when a newer one is out. Every error is
// swallowed: the next pass tries again.
class TAdvertisingThread {
public:
    // Each runs on the interface thread (ui's), in a synchronised step.
    struct THooks {
        std::function<void(bool& autoShow, qint64& lastShownVersion)> readSettings;
        std::function<QDateTime()> lastInputTime;
        std::function<void(qint64 version)> openPromotions;
    };
    struct TTiming {
        qint64 passIntervalMs = qint64(12) * 3600 * 1000;
        int idleSeconds = 30;
        int idlePollMs = 500;
        THttpFetchLimits http;
    };

    // versionUrl: the version file's address; empty fetches nothing. Starts at once.
    TAdvertisingThread(QObject* ui, const QString& versionUrl, THooks hooks, const TTiming& timing);
    ~TAdvertisingThread();
    TAdvertisingThread(const TAdvertisingThread&) = delete;
    TAdvertisingThread& operator=(const TAdvertisingThread&) = delete;

    void terminate();
    bool terminated() const { return m_stop.load(); }
    bool finished() const;
    void waitFor();

    // Copies taken in the interface thread.
    bool autoShow = true;
    qint64 lastShownVersion = 0;
    QDateTime lastInputTime;
    // Passes done so far and looks at the user's last input; tests follow
    // the poller by them.
    std::atomic<int> passes{0};
    std::atomic<int> idleChecks{0};

private:
    void execute(TWorkerThread& worker);
    bool sync(const std::function<void()>& fn);
    std::optional<qint64> fetchVersion();

    QObject* m_ui;
    QString m_url;
    THooks m_hooks;
    TTiming m_timing;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_joining{false};
    std::unique_ptr<TWorkerThread> m_worker; // last
};

} // namespace zx
