#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <mutex>

namespace zx {

// Slows down password guessing: after a few failed logins from one address
// within a window, every further attempt from it waits a delay that doubles
// up to a cap. Attempts that come at once over several connections queue
// behind each other, so more connections buy no more guesses. A successful
// login forgets the address.
struct TLoginPolicy {
    int freeFailures = 5;
    qint64 windowMs = 60000;
    qint64 firstDelayMs = 1000;
    qint64 maxDelayMs = 8000;
    // An attempt that would have to wait longer is refused at once: the
    // client gives up on its handshake after 30 s anyway.
    qint64 maxWaitMs = 20000;
};

class TLoginThrottle {
public:
    using TPolicy = TLoginPolicy;

    explicit TLoginThrottle(TPolicy policy = TPolicy()) : m_policy(policy) {}

    // How long an attempt from address arriving at nowMs is to wait before
    // its password is checked; -1: refuse it without a check.
    qint64 admit(const QString& address, qint64 nowMs);
    void failed(const QString& address, qint64 nowMs);
    void succeeded(const QString& address);

    const TPolicy& policy() const { return m_policy; }

private:
    struct TAddress {
        std::deque<qint64> failures; // times within the window, oldest first
        qint64 nextSlot = 0;         // earliest check of the next attempt
    };
    void forgetOld(TAddress& a, qint64 nowMs) const;

    TPolicy m_policy;
    std::mutex m_mutex;
    QHash<QString, TAddress> m_addresses;
};

} // namespace zx
