// What the relay sends for an operation: one access token, one message per recipient, the statuses in order,
// and bodies refused before any request.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/platform/cloud/push/push_relay_fixture.h"

namespace platform::cloud::testing {
namespace {

std::string expectedBodyFor(const std::string& token) {
    return R"({"message":{"notification":{"title":"New program","body":"Ready"},"data":{"programId":"p1"},)"
           R"("android":{"priority":"high"},"token":")" +
           token + R"("}})";
}

TEST_F(PushRelayTest, SendsEveryRecipientWithOneAccessToken) {
    const QList<int> statuses = relay().send({{"device-a", kStaleDevice, "device-b"}, kBody});

    EXPECT_EQ(statuses, (QList<int>{200, 404, 200}));
    EXPECT_TRUE(m_service.problems.empty()) << m_service.problems.front();
    EXPECT_EQ(m_service.tokenRequests, 1);
    ASSERT_EQ(m_service.sent.size(), 3u);
    const char* devices[] = {"device-a", kStaleDevice, "device-b"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_service.sent[i].authorization, std::string("Bearer ") + kAccessToken);
        EXPECT_EQ(m_service.sent[i].contentType, "application/json");
        // The app's key order is kept and the token comes last.
        EXPECT_EQ(m_service.sent[i].body, expectedBodyFor(devices[i]));
    }
}

// The token granted for 3599 seconds serves every operation, of this relay and of its copies, until five
// minutes before it expires; the relay's clock is moved, never waited for.
TEST_F(PushRelayTest, KeepsItsAccessTokenUntilShortlyBeforeItExpires) {
    const PushRelay pushRelay = relay();
    const PushRelay copy = pushRelay;
    struct Step {
        qint64 secondsLater;  // than the first operation
        const PushRelay* sender;
        int mints;  // token requests so far
    };
    const Step steps[] = {
        {0, &pushRelay, 1},    {1, &copy, 1},         {1800, &pushRelay, 1}, {3298, &copy, 1},
        {3299, &pushRelay, 2}, {3600, &pushRelay, 2}, {6597, &copy, 2},      {6598, &copy, 3},
    };
    for (const Step& step : steps) {
        m_service.now = kNow + step.secondsLater;
        EXPECT_EQ(step.sender->send({{"device-a"}, kBody}), QList<int>{200}) << step.secondsLater;
        EXPECT_EQ(m_service.tokenRequests, step.mints) << step.secondsLater;
    }
    EXPECT_TRUE(m_service.problems.empty()) << m_service.problems.front();
    for (const auto& sent : m_service.sent)
        EXPECT_EQ(sent.authorization, std::string("Bearer ") + kAccessToken);
}

// A token the service refuses (revoked, or its key replaced) is not offered again: the next operation asks
// for a new one.
TEST_F(PushRelayTest, AnAccessTokenTheServiceRefusesIsReplacedByTheNextOperation) {
    const PushRelay pushRelay = relay();
    EXPECT_EQ(pushRelay.send({{"device-a"}, kBody}), QList<int>{200});
    m_service.refusedSends = 2;
    EXPECT_EQ(pushRelay.send({{"device-a", "device-b"}, kBody}), (QList<int>{401, 401}));
    EXPECT_EQ(m_service.tokenRequests, 1);
    EXPECT_EQ(pushRelay.send({{"device-a"}, kBody}), QList<int>{200});
    EXPECT_EQ(m_service.tokenRequests, 2);
}

TEST_F(PushRelayTest, NoRecipientsMeansNoRequest) {
    EXPECT_TRUE(relay().send({{}, kBody}).isEmpty());
    EXPECT_EQ(m_service.tokenRequests, 0);
}

TEST_F(PushRelayTest, UnreachableMessagingServiceAnswersZero) {
    // A port that was free a moment ago and has nothing listening on it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);

    const auto statuses = relay("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)))
                              .send({{"device-a", "device-b"}, kBody});
    EXPECT_EQ(statuses, (QList<int>{0, 0}));
}

// --- message bodies
// -----------------------------------------------------------------------------------------

class BadBodies : public PushRelayTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadBodies, AreRefusedBeforeAnyRequest) {
    EXPECT_EQ(codeOf([&] { relay().send({{"device-a"}, QByteArray(GetParam())}); }), "invalid-argument");
    EXPECT_EQ(m_service.tokenRequests, 0);
}

INSTANTIATE_TEST_SUITE_P(Bodies, BadBodies,
                         ::testing::Values("", "not json", "[]", R"({"data":{}})", R"({"message":"text"})",
                                           R"({"message":{"title":"cut)"));

}  // namespace
}  // namespace platform::cloud::testing
