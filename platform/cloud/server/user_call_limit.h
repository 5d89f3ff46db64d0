#pragma once
// How many calls one account may have in flight on this server at once, and how many it may start in a
// while: one user cannot take every worker thread and pooled connection from the others, nor keep them busy
// with a stream of calls. The rate is a bucket per account that holds `burst` calls and refills at
// `perSecond`. A call past either limit fails "resource-exhausted" at once rather than waiting. Thread-safe.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace platform::cloud::server {

// How many calls one account may start: `burst` at once after a quiet while, `perSecond` on average.
struct CallRate {
    double perSecond = 200;
    double burst = 2000;
};

class UserCallLimit {
  public:
    static constexpr std::size_t kDefaultLimit = 8;

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Held for the length of one call.
    class Slot {
      public:
        Slot() : m_limit(nullptr) {}  // holds no place: for a service given no limit
        Slot(UserCallLimit& limit, std::string uid) : m_limit(&limit), m_uid(std::move(uid)) {}
        Slot(Slot&& other) noexcept : m_limit(other.m_limit), m_uid(std::move(other.m_uid)) {
            other.m_limit = nullptr;
        }
        Slot& operator=(Slot&&) = delete;
        ~Slot() {
            if (m_limit)
                m_limit->leave(m_uid);
        }

      private:
        UserCallLimit* m_limit;
        std::string m_uid;
    };

    explicit UserCallLimit(std::size_t limit = kDefaultLimit, CallRate rate = {}, Clock clock = {});

    // A slot for one more call of `uid`; none while he has `limit` calls in flight.
    std::optional<Slot> enter(const std::string& uid);

    // `limit`'s slot for one more call of `uid`, an empty slot when there is no limit (null); none past it.
    static std::optional<Slot> enter(UserCallLimit* limit, const std::string& uid);

    // Takes `calls` more from `uid`'s rate, for a call that weighs as several: all of them, or none (false)
    // when his bucket holds fewer. Always true without a limit (null).
    static bool takeMore(UserCallLimit* limit, const std::string& uid, std::size_t calls);

    // After a commit of `uid` found no room for its documents in the database (PgDocuments::takeWriteRoom),
    // his commits on this server are refused until `pause` has passed, rather than each asking the database
    // again. Nothing without a limit (null).
    static void pauseWrites(UserCallLimit* limit, const std::string& uid, std::chrono::milliseconds pause);
    // When the pause of `uid`'s writes ends; none while they are not paused.
    static std::optional<std::chrono::steady_clock::time_point> writesPausedUntil(UserCallLimit* limit,
                                                                                  const std::string& uid);

  private:
    void leave(const std::string& uid);

    struct Bucket {
        double calls = 0;  // calls it may still start
        std::chrono::steady_clock::time_point filledAt;
    };
    // Takes `calls` from `uid`'s bucket; false, taking none, when it holds fewer. Called with m_mutex held.
    bool takeFromBucket(const std::string& uid, std::size_t calls = 1);

    std::size_t m_limit;
    CallRate m_rate;
    Clock m_clock;
    std::mutex m_mutex;
    std::map<std::string, std::size_t> m_inFlight;
    std::map<std::string, Bucket> m_buckets;
    std::map<std::string, std::chrono::steady_clock::time_point> m_writesPausedUntil;
};

}  // namespace platform::cloud::server
