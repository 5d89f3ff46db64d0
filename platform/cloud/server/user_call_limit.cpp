#include "platform/cloud/server/user_call_limit.h"

namespace platform::cloud::server {

std::optional<UserCallLimit::Slot> UserCallLimit::enter(const std::string& uid) {
    std::lock_guard lock(m_mutex);
    std::size_t& count = m_inFlight[uid];
    if (count >= m_limit)
        return std::nullopt;
    ++count;
    return Slot(*this, uid);
}

std::optional<UserCallLimit::Slot> UserCallLimit::enter(UserCallLimit* limit, const std::string& uid) {
    if (!limit)
        return Slot();
    return limit->enter(uid);
}

void UserCallLimit::leave(const std::string& uid) {
    std::lock_guard lock(m_mutex);
    const auto found = m_inFlight.find(uid);
    if (found != m_inFlight.end() && --found->second == 0)
        m_inFlight.erase(found);
}

}  // namespace platform::cloud::server
