/*
 * Keeps three things per account under one mutex: a count of calls in flight, a token bucket
 * refilled by elapsed time, and a deadline before which its writes are refused. enter() admits a
 * call only when both the count and the bucket allow it, and hands back a Slot whose destruction
 * calls leave(). takeMore() charges extra calls to the same bucket. The static forms treat a null
 * limit as no limit.
 */
#include "platform/cloud/server/user_call_limit.h"

#include <algorithm>

namespace platform::cloud::server {

namespace {
// Buckets full again are forgotten when there are this many, so that accounts gone quiet cost nothing.
constexpr std::size_t kBucketsKept = 10'000;
}  // namespace

UserCallLimit::UserCallLimit(std::size_t limit, CallRate rate, Clock clock)
    : m_limit(limit),
      m_rate(rate),
      m_clock(clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); }) {}

bool UserCallLimit::takeFromBucket(const std::string& uid, std::size_t calls) {
    const auto now = m_clock();
    if (m_buckets.size() >= kBucketsKept) {
        // A bucket that would be full by now is the same as none, since a new one starts at burst:
        // with burst 2000 and perSecond 200, one at 1000 calls idle for 5 s is dropped.
        std::erase_if(m_buckets, [&](const auto& entry) {
            const std::chrono::duration<double> idle = now - entry.second.filledAt;
            return entry.second.calls + idle.count() * m_rate.perSecond >= m_rate.burst;
        });
    }
    Bucket& bucket = m_buckets.try_emplace(uid, Bucket{m_rate.burst, now}).first->second;
    const std::chrono::duration<double> since = now - bucket.filledAt;
    // Refill by elapsed time, capped at burst: 100 calls left and 3 s since gives 100 + 3 × 200 =
    // 700.
    bucket.calls = std::min(m_rate.burst, bucket.calls + since.count() * m_rate.perSecond);
    bucket.filledAt = now;
    if (bucket.calls < static_cast<double>(calls))
        return false;
    bucket.calls -= static_cast<double>(calls);
    return true;
}

std::optional<UserCallLimit::Slot> UserCallLimit::enter(const std::string& uid) {
    std::lock_guard lock(m_mutex);
    std::size_t& count = m_inFlight[uid];
    // The bucket is charged only when the in-flight count allows the call, and a refused call
    // leaves no empty count behind.
    if (count >= m_limit || !takeFromBucket(uid)) {
        if (count == 0)
            m_inFlight.erase(uid);
        return std::nullopt;
    }
    ++count;
    return Slot(*this, uid);
}

std::optional<UserCallLimit::Slot> UserCallLimit::enter(UserCallLimit* limit, const std::string& uid) {
    if (!limit)
        return Slot();
    return limit->enter(uid);
}

bool UserCallLimit::takeMore(UserCallLimit* limit, const std::string& uid, std::size_t calls) {
    if (!limit || calls == 0)
        return true;
    std::lock_guard lock(limit->m_mutex);
    return limit->takeFromBucket(uid, calls);
}

void UserCallLimit::pauseWrites(UserCallLimit* limit, const std::string& uid,
                                std::chrono::milliseconds pause) {
    if (!limit)
        return;
    std::lock_guard lock(limit->m_mutex);
    const auto now = limit->m_clock();
    if (limit->m_writesPausedUntil.size() >= kBucketsKept)
        std::erase_if(limit->m_writesPausedUntil, [&](const auto& entry) { return entry.second <= now; });
    // A new pause replaces any earlier one, even one that would end later.
    limit->m_writesPausedUntil[uid] = now + pause;
}

std::optional<std::chrono::steady_clock::time_point> UserCallLimit::writesPausedUntil(
    UserCallLimit* limit, const std::string& uid) {
    if (!limit)
        return std::nullopt;
    std::lock_guard lock(limit->m_mutex);
    const auto found = limit->m_writesPausedUntil.find(uid);
    if (found == limit->m_writesPausedUntil.end())
        return std::nullopt;
    if (found->second > limit->m_clock())
        return found->second;
    limit->m_writesPausedUntil.erase(found);
    return std::nullopt;
}

void UserCallLimit::leave(const std::string& uid) {
    std::lock_guard lock(m_mutex);
    const auto found = m_inFlight.find(uid);
    if (found != m_inFlight.end() && --found->second == 0)
        m_inFlight.erase(found);
}

}  // namespace platform::cloud::server
