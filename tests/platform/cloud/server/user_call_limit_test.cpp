// One account's calls on the server: at most so many in flight, and no more started than its rate allows,
// while other accounts go on unhindered.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/cloud/server/user_call_limit.h"

namespace platform::cloud::server {
namespace {

using namespace std::chrono_literals;

class UserCallLimitTest : public ::testing::Test {
  protected:
    std::chrono::steady_clock::time_point m_now{};
    UserCallLimit m_limit{3, {.perSecond = 10, .burst = 5}, [this] { return m_now; }};
};

TEST_F(UserCallLimitTest, CallsInFlightAreLimitedPerAccountAndFreedWhenTheyEnd) {
    std::vector<UserCallLimit::Slot> held;
    for (int call = 0; call < 3; ++call) {
        auto slot = m_limit.enter("a");
        ASSERT_TRUE(slot.has_value()) << call;
        held.push_back(std::move(*slot));
    }
    EXPECT_FALSE(m_limit.enter("a").has_value()) << "a fourth call at once";
    EXPECT_TRUE(m_limit.enter("b").has_value()) << "another account is not held back";
    held.pop_back();
    EXPECT_TRUE(m_limit.enter("a").has_value()) << "a call that ended gives its place back";
}

TEST_F(UserCallLimitTest, TheRateAllowsABurstThenRefillsOverTime) {
    struct Step {
        std::chrono::milliseconds wait;
        int calls;     // started one after the other, each ending at once
        int admitted;  // of them
    } steps[] = {
        {0ms, 7, 5},     // the burst, then refused
        {100ms, 3, 1},   // a tenth of a second refills one
        {1000ms, 9, 5},  // a quiet second fills the bucket, never past the burst
    };
    for (const auto& step : steps) {
        m_now += step.wait;
        int admitted = 0;
        for (int call = 0; call < step.calls; ++call)
            admitted += m_limit.enter("a").has_value() ? 1 : 0;
        EXPECT_EQ(admitted, step.admitted) << "after waiting " << step.wait.count() << " ms";
    }
    EXPECT_TRUE(m_limit.enter("b").has_value()) << "another account has a bucket of its own";
}

// An account whose commit found no room in the database has his commits on this server refused for a moment,
// then asks the database again; other accounts go on meanwhile.
TEST_F(UserCallLimitTest, WritesPausedAfterNoRoomResumeOnceThePauseHasPassed) {
    EXPECT_EQ(UserCallLimit::writesPausedUntil(&m_limit, "a"), std::nullopt);
    UserCallLimit::pauseWrites(&m_limit, "a", 100ms);
    EXPECT_EQ(UserCallLimit::writesPausedUntil(&m_limit, "a"), m_now + 100ms);
    EXPECT_EQ(UserCallLimit::writesPausedUntil(&m_limit, "b"), std::nullopt);
    m_now += 99ms;
    EXPECT_EQ(UserCallLimit::writesPausedUntil(&m_limit, "a"), m_now + 1ms);
    m_now += 1ms;
    EXPECT_EQ(UserCallLimit::writesPausedUntil(&m_limit, "a"), std::nullopt);
    UserCallLimit::pauseWrites(nullptr, "a", 100ms);
    EXPECT_EQ(UserCallLimit::writesPausedUntil(nullptr, "a"), std::nullopt)
        << "a server given no limit pauses nobody";
}

}  // namespace
}  // namespace platform::cloud::server
