/*
 * Tracks, for each open stream, the session it was opened with and whether a word or its expiry
 * calls for a new check. told() bumps a shared counter and marks the streams of the named account;
 * nextCheck() tells the watching thread when to call check(). check() asks the database about
 * every marked or expired session in one call, made outside the mutex. Streams whose session no
 * longer stands leave the map and are ended after the mutex is released; a failed call holds every
 * check back for kRetryAfter.
 */
#include "platform/cloud/server/stream_sessions.h"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/cloud/rpc/rpc_status.h"

namespace platform::cloud::server {

namespace {

// How long the checks wait after the database failed to answer them.
constexpr std::chrono::seconds kRetryAfter{1};

}  // namespace

StreamSessions::StreamSessions(Sessions& sessions) : m_sessions(sessions) {}

std::uint64_t StreamSessions::toldSoFar() const {
    std::lock_guard lock(m_mutex);
    return m_told;
}

void StreamSessions::add(const std::shared_ptr<AnnouncementSink>& sink, const std::string& userRole,
                         const Sessions::Held& session, std::uint64_t toldBefore) {
    std::lock_guard lock(m_mutex);
    // A word that came between toldSoFar() and here marks the stream at once: toldBefore 5 with
    // m_told now 6 gives toldAt 6, so the next check() asks about its session; equal counts give
    // 0.
    m_streams[sink.get()] = {sink, userRole, session.key, session.expiresAt,
                             m_told != toldBefore ? m_told : 0};
}

void StreamSessions::remove(const AnnouncementSink* sink) {
    std::lock_guard lock(m_mutex);
    m_streams.erase(sink);
}

void StreamSessions::told(const std::string& userRole) {
    std::lock_guard lock(m_mutex);
    ++m_told;
    for (auto& [key, stream] : m_streams) {
        if (userRole == "*" || stream.userRole == userRole)
            stream.toldAt = m_told;
    }
}

std::optional<StreamSessions::Clock::time_point> StreamSessions::nextCheck() const {
    std::lock_guard lock(m_mutex);
    std::optional<Clock::time_point> next;
    for (const auto& [key, stream] : m_streams) {
        // A stream told of wants a check now: the zero time point is earlier than any expiry, so
        // it wins the minimum.
        const auto at = stream.toldAt ? Clock::time_point() : stream.expiresAt;
        next = std::min(at, next.value_or(at));
    }
    if (next)
        next = std::max(*next, m_notBefore);
    return next;
}

void StreamSessions::check() {
    const auto now = Clock::now();
    std::set<std::string> keys;
    std::uint64_t told = 0;
    {
        std::lock_guard lock(m_mutex);
        if (now < m_notBefore)
            return;
        // The counter as it stands before the database is asked: a word that comes meanwhile
        // raises toldAt past it, and the stream stays marked below.
        told = m_told;
        for (const auto& [sink, stream] : m_streams) {
            if (stream.toldAt || stream.expiresAt <= now)
                keys.insert(stream.key);
        }
    }
    if (keys.empty())
        return;
    std::map<std::string, Sessions::Now> answers;
    try {
        answers = m_sessions.recheck({keys.begin(), keys.end()});
    } catch (const BackendError&) {
        std::lock_guard lock(m_mutex);
        m_notBefore = now + kRetryAfter;
        return;
    }

    std::vector<std::pair<std::shared_ptr<AnnouncementSink>, rpc::RpcError>> ended;
    {
        std::lock_guard lock(m_mutex);
        for (auto at = m_streams.begin(); at != m_streams.end();) {
            Stream& stream = at->second;
            const auto answer = answers.find(stream.key);
            // A stream absent from the answers, such as one added while the database was asked,
            // keeps its state for a later check.
            if (answer == answers.end()) {
                ++at;
                continue;
            }
            if (answer->second.status.ok()) {
                if (stream.toldAt <= told)
                    stream.toldAt = 0;
                // The database's clock decides: one behind this server's is asked again a little later.
                stream.expiresAt = std::max(answer->second.expiresAt, now + kRetryAfter);
                ++at;
                continue;
            }
            if (auto sink = stream.sink.lock())
                ended.emplace_back(std::move(sink), rpc::fromStatus(answer->second.status));
            at = m_streams.erase(at);
        }
    }
    // Each stream, once ended, closes itself.
    for (const auto& [sink, error] : ended)
        sink->end(error.code, error.message);
}

}  // namespace platform::cloud::server
