#pragma once

#include "core/connection/SystemRequests.h"

#include <QDialog>

#include <atomic>
#include <memory>
#include <optional>

class QLabel;
class QTimer;

namespace zx {

class TJClient;
class TWorkerThread;
class TfmDbStatistics;

namespace DbStatistics {

// Reads the database's statistics every refresh period on a connection of
// its own and shows them in the window in synchronised steps. A failed
// reading ends it: the window keeps what it showed last.
class TRefreshThread {
public:
    TRefreshThread(TfmDbStatistics* window, const TJClient* connection, int periodMs);
    // Ends the worker and waits for it; a reading under way is cut short.
    ~TRefreshThread();
    TRefreshThread(const TRefreshThread&) = delete;
    TRefreshThread& operator=(const TRefreshThread&) = delete;

    void terminate();
    bool finished() const;

private:
    void execute(TWorkerThread& worker);

    TfmDbStatistics* m_window;
    int m_periodMs;
    std::atomic<bool> m_stop{false};
    // Last: stopped before anything its body reaches goes.
    std::unique_ptr<TWorkerThread> m_worker;
};

} // namespace DbStatistics

// One reading as the window shows it.
struct TDbStatisticsText {
    QString oldest;
    QString next;
    QString delta;
    QString sweepInterval;
    QString attributes;
    QString fileSize;
    bool nextRed = false;
    bool deltaRed = false;
};

// "Информация о базе данных": the database's transaction counters, live.
class TfmDbStatistics : public QDialog {
    Q_OBJECT
public:
    // Above these the counters are drawn red: the transaction numbers run out,
    // or old transactions are held open and the database grows.
    static constexpr qint64 kNextTransactionLimit = 2'000'000'000;
    static constexpr qint64 kDeltaLimit = 20'000;
    // How often the thread reads; tests shorten it.
    static inline int refreshPeriodMs = 2000;

    // client may be null: nothing is read.
    explicit TfmDbStatistics(TJClient* client, QWidget* parent = nullptr);
    ~TfmDbStatistics() override;

    // Digits grouped by thousands, no decimals.
    static QString formatNumber(qint64 value);
    static TDbStatisticsText format(const TDbStatistics& statistics);
    // Transactions per second between two readings; none without a previous
    // reading or when the server's clock did not move on.
    static std::optional<qint64> transactionRate(qint64 next, qint64 time, qint64 previousNext, qint64 previousTime);

    void showStatistics(const TDbStatistics& statistics);
    // The first reading, on the main connection.
    void tmStartTimer();

    int readings() const { return m_readings; }
    DbStatistics::TRefreshThread* refreshThread() const { return m_thread.get(); }
    // Ends the thread; called when the window closes.
    void stopRefresh();

    QLabel* lbOldest = nullptr;
    QLabel* lbNext = nullptr;
    QLabel* lbDelta = nullptr;
    QLabel* lbSweepInterval = nullptr;
    QLabel* lbAttributes = nullptr;
    QLabel* lbFileSize = nullptr;
    QLabel* lbTransactionsPerSecond = nullptr;
    QTimer* tmStart = nullptr;

    void done(int result) override;

private:
    TJClient* m_client;
    qint64 m_previousNext = 0;
    qint64 m_previousTime = 0;
    int m_readings = 0;
    std::unique_ptr<DbStatistics::TRefreshThread> m_thread;
};

} // namespace zx
