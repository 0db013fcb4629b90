/*
 * Slows down logins from addresses with recent failures. The caller asks admit before a login,
 * which returns the milliseconds to wait or -1 to refuse, and reports the outcome through failed
 * or succeeded; a mutex guards the shared table.
 */
#include "appserver/LoginThrottle.h"

#include <algorithm>

namespace zx {

namespace {

// Addresses remembered at most; a flood of them must not grow the server.
constexpr qsizetype kMaxAddresses = 10000;

} // namespace

void TLoginThrottle::forgetOld(TAddress& a, qint64 nowMs) const
{
    // Failures are stored oldest first, so the loop can stop at the first recent one.
    while (!a.failures.empty() && nowMs - a.failures.front() >= m_policy.windowMs)
        a.failures.pop_front();
}

qint64 TLoginThrottle::admit(const QString& address, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    auto it = m_addresses.find(address);
    if (it == m_addresses.end())
        return 0;
    forgetOld(*it, nowMs);
    const qsizetype over = qsizetype(it->failures.size()) - m_policy.freeFailures;
    if (over < 0)
        return 0;
    // Doubles per failure: a first delay of 1000 gives 1000, 2000, 4000 up to the maximum. From 30
    // on the shift is skipped to avoid overflow.
    const qint64 delay = over >= 30 ? m_policy.maxDelayMs
                                    : std::min(m_policy.maxDelayMs, m_policy.firstDelayMs << over);
    // Parallel attempts queue behind each other's slots; a refused one takes none.
    const qint64 slot = std::max(nowMs, it->nextSlot) + delay;
    if (slot - nowMs > m_policy.maxWaitMs)
        return -1;
    it->nextSlot = slot;
    return slot - nowMs;
}

void TLoginThrottle::failed(const QString& address, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    // Expired addresses are swept only when the table is full; if none goes, an arbitrary entry
    // makes room.
    if (!m_addresses.contains(address) && m_addresses.size() >= kMaxAddresses) {
        for (auto it = m_addresses.begin(); it != m_addresses.end();) {
            forgetOld(*it, nowMs);
            it = it->failures.empty() ? m_addresses.erase(it) : std::next(it);
        }
        if (m_addresses.size() >= kMaxAddresses)
            m_addresses.erase(m_addresses.begin());
    }
    TAddress& a = m_addresses[address];
    forgetOld(a, nowMs);
    a.failures.push_back(nowMs);
    // Only the count within the window matters; a long run of failures
    // keeps no more than the delay needs.
    while (qsizetype(a.failures.size()) > m_policy.freeFailures + 32)
        a.failures.pop_front();
}

void TLoginThrottle::succeeded(const QString& address)
{
    std::lock_guard lock(m_mutex);
    m_addresses.remove(address);
}

} // namespace zx
