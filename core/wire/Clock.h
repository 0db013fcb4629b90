#pragma once

#include <QDateTime>
#include <QElapsedTimer>

#include <atomic>

namespace zx {

// Where a connection takes its time from. Every time rule of a connection
// (idle reconnect, time-outs, stalls, the wait-window delay) reads msecs(), so
// that tests can make hours pass in an instant; now() only labels log lines.
class TClock {
public:
    virtual ~TClock();

    // Monotonic milliseconds from an arbitrary origin.
    virtual qint64 msecs() const = 0;
    // The local wall-clock time.
    virtual QDateTime now() const = 0;

    // The process's real clock.
    static TClock& system();
};

class TSystemClock : public TClock {
public:
    TSystemClock();
    qint64 msecs() const override;
    QDateTime now() const override;

private:
    QElapsedTimer m_timer;
};

// Time that moves only when told to. Safe to advance from another thread (a
// test server does it while the connection waits).
class TManualClock : public TClock {
public:
    explicit TManualClock(const QDateTime& start = QDateTime(QDate(2024, 1, 15), QTime(10, 0)));
    qint64 msecs() const override;
    QDateTime now() const override;

    void advance(qint64 ms);

private:
    std::atomic<qint64> m_ms{0};
    QDateTime m_start;
};

// Real time multiplied by a factor, plus whatever advance() adds.
class TScaledClock : public TClock {
public:
    explicit TScaledClock(double factor, const QDateTime& start = QDateTime(QDate(2024, 1, 15), QTime(10, 0)));
    qint64 msecs() const override;
    QDateTime now() const override;

    void advance(qint64 ms);

private:
    double m_factor;
    QElapsedTimer m_timer;
    std::atomic<qint64> m_offset{0};
    QDateTime m_start;
};

} // namespace zx
