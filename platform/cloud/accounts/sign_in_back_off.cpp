/*
 * Counts failed sign-ins per key in memory. begin() refuses a key that is still waiting; otherwise
 * it counts the attempt as a failure at once and sets the key's wait. succeeded() drops the count,
 * and uncounted() restores the count that begin() saved for that key.
 */
#include "platform/cloud/accounts/sign_in_back_off.h"

#include <QDateTime>

#include <algorithm>

#include "platform/cloud/accounts/accounts.h"

namespace platform::cloud {

qint64 SignInBackOff::now() const {
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

void SignInBackOff::begin(const QString& key) {
    const qint64 time = now();
    const auto found = m_failures.find(key);
    if (found != m_failures.end() && time < found->second.blockedUntil)
        throw AuthError("too-many-requests", "too many failed attempts for this account; try again later");
    m_before[key] = found == m_failures.end() ? std::nullopt : std::optional<Failures>(found->second);

    Failures& entry = m_failures[key];
    // The window runs from the later of the last failure and the end of the wait, so a key whose
    // count lapsed starts again at one.
    if (time - std::max(entry.last, entry.blockedUntil) > Accounts::kFailureWindowMs)
        entry.count = 0;
    ++entry.count;
    entry.last = time;
    entry.blockedUntil = 0;
    if (entry.count >= Accounts::kFailuresBeforeWait) {
        // Each failure past the threshold doubles the wait, starting at kFirstWaitMs and capped at
        // kLongestWaitMs; the doublings stop at 16 so the shift stays bounded.
        const int doublings = std::min(entry.count - Accounts::kFailuresBeforeWait, 16);
        entry.blockedUntil = time + std::min(Accounts::kFirstWaitMs << doublings, Accounts::kLongestWaitMs);
    }
    // Entries of other keys that lapsed are pruned here, so the map does not grow with every
    // e-mail tried.
    std::erase_if(m_failures, [time, &key](const auto& e) {
        return e.first != key &&
               std::max(e.second.last, e.second.blockedUntil) < time - Accounts::kFailureWindowMs;
    });
}

void SignInBackOff::succeeded(const QString& key) {
    m_failures.erase(key);
    m_before.erase(key);
}

void SignInBackOff::uncounted(const QString& key) {
    const auto before = m_before.find(key);
    // A key that had no entry before the attempt loses the one begin() made.
    if (before != m_before.end() && before->second)
        m_failures[key] = *before->second;
    else
        m_failures.erase(key);
    m_before.erase(key);
}

}  // namespace platform::cloud
