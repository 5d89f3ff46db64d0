#pragma once
// How many calls one account may have in flight on this server at once: one user cannot take every
// worker thread and pooled connection from the others. A call past the limit fails "resource-exhausted"
// at once rather than waiting. Thread-safe.

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace platform::cloud::server {

class UserCallLimit {
  public:
    static constexpr std::size_t kDefaultLimit = 8;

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

    explicit UserCallLimit(std::size_t limit = kDefaultLimit) : m_limit(limit) {}

    // A slot for one more call of `uid`; none while he has `limit` calls in flight.
    std::optional<Slot> enter(const std::string& uid);

    // `limit`'s slot for one more call of `uid`, an empty slot when there is no limit (null); none past it.
    static std::optional<Slot> enter(UserCallLimit* limit, const std::string& uid);

  private:
    void leave(const std::string& uid);

    std::size_t m_limit;
    std::mutex m_mutex;
    std::map<std::string, std::size_t> m_inFlight;
};

}  // namespace platform::cloud::server
