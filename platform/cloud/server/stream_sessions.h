#pragma once
// The session each live stream was opened with, so that the stream ends when its session does: signed out,
// ended by a password change or by a sign-in past the account's limit of sessions, its account deleted or
// disabled, revoked by the operator in the database, or expired. The stream then ends as a call of that
// session is answered ("unauthenticated", or "user-disabled"), and its desktop takes it so.
//
// Whichever server or operator ends a session, the database tells every server (server_tell_session.sql);
// the live service hands that word here (told()) and checks, on its watching thread (check()), the sessions
// of the account it names, past what the server remembers of them, in one statement. An expiry needs no word:
// the thread wakes for it.
//
// Thread-safe.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/cloud/server/change_fanout.h"
#include "platform/cloud/server/sessions.h"

namespace platform::cloud::server {

class StreamSessions {
  public:
    using Clock = std::chrono::system_clock;

    explicit StreamSessions(Sessions& sessions);

    // How many words came so far: read before a stream's session is checked, and handed to add(), so that a
    // word that came meanwhile is not lost on the stream.
    std::uint64_t toldSoFar() const;
    // The stream `sink` of `userRole`, opened with `session`.
    void add(const std::shared_ptr<AnnouncementSink>& sink, const std::string& userRole,
             const Sessions::Held& session, std::uint64_t toldBefore);
    void remove(const AnnouncementSink* sink);
    // Word that sessions of `userRole` ("*": of any account) may have ended.
    void told(const std::string& userRole);

    // When check() has work next: now after a word, else the earliest expiry; none while it has none.
    std::optional<Clock::time_point> nextCheck() const;
    // Checks the sessions of the streams told of and of those past their expiry, and ends the streams whose
    // session no longer stands. When the database cannot answer, they wait a second for the next try.
    void check();

  private:
    struct Stream {
        std::weak_ptr<AnnouncementSink> sink;
        std::string userRole;
        std::string key;
        Clock::time_point expiresAt;
        std::uint64_t toldAt = 0;  // the word that asks for a check; 0 for none
    };

    Sessions& m_sessions;
    mutable std::mutex m_mutex;
    std::map<const AnnouncementSink*, Stream> m_streams;
    std::uint64_t m_told = 0;
    Clock::time_point m_notBefore{};  // after the database failed to answer
};

}  // namespace platform::cloud::server
