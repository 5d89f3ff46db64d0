// Which servers a desktop's settings name, and how its channel moves between them.
#include <gtest/gtest.h>

#include <grpcpp/grpcpp.h>

#include <string>
#include <vector>

#include "platform/cloud/backend_error.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "tests/support/eventually.h"

namespace platform::cloud {
namespace {

InstallationSettings settingsWith(const QString& host, const QString& port = {}) {
    QString error;
    auto settings = InstallationSettings::load(QString(), QString(), &error);
    settings->setValue(QStringLiteral("backend.host"), host);
    settings->setValue(QStringLiteral("backend.port"), port);
    settings->setValue(QStringLiteral("backend.caFile"), QStringLiteral("/etc/torvel/ca.crt"));
    return *settings;
}

std::vector<std::string> targetsOf(const std::vector<ServerAddress>& servers) {
    std::vector<std::string> targets;
    for (const auto& server : servers) {
        EXPECT_EQ(server.caFile, "/etc/torvel/ca.crt") << server.host;
        targets.push_back(server.host + " " + std::to_string(server.port));
    }
    return targets;
}

TEST(ServerChannelTest, SettingsNameOneServerOrSeveralEachWithItsPortOrTheDefault) {
    struct Case {
        const char* host;
        const char* port;
        std::vector<std::string> servers;
    } cases[] = {
        {"gyms.example.org", "", {"gyms.example.org 7443"}},
        {" gyms.example.org ", "8443", {"gyms.example.org 8443"}},
        {"a.example.org, b.example.org:9443", "8443", {"a.example.org 8443", "b.example.org 9443"}},
        {"a.example.org,,b.example.org,", "", {"a.example.org 7443", "b.example.org 7443"}},
        {"10.0.0.5:7000,[fd00::5]:7001,[fd00::6],fd00::7",
         "",
         {"10.0.0.5 7000", "fd00::5 7001", "fd00::6 7443", "fd00::7 7443"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(targetsOf(ServerChannel::addressesFrom(settingsWith(c.host, c.port))), c.servers) << c.host;

    struct Wrong {
        const char* host;
        const char* port;
    } wrong[] = {{"", ""},
                 {" , ", ""},
                 {"gyms.example.org", "https"},
                 {"a.example.org:0", ""},
                 {"a.example.org:70000", ""},
                 {"a.example.org:", "x"},
                 {"[fd00::5", ""},
                 {"[fd00::5]7001", ""},
                 {"a b.example.org", ""}};
    for (const auto& w : wrong) {
        EXPECT_THROW(ServerChannel::addressesFrom(settingsWith(w.host, w.port)), BackendError)
            << w.host << " / " << w.port;
    }
}

// A call on `channel`, as the program makes them.
grpc::Status latestChange(const std::shared_ptr<grpc::Channel>& channel) {
    grpc::ClientContext call;
    ServerChannel::prepare(call, "", testsupport::kPatience);
    torvel::rpc::LatestChangeReply reply;
    return torvel::rpc::Documents::NewStub(channel)->LatestChange(&call, torvel::rpc::Empty(), &reply);
}

TEST(ServerChannelTest, MovesToTheNextServerOnceWhateverHowManyCallsFailedThere) {
    // Nothing listens on these: the channels connect only when a call is made.
    ServerChannel channel(std::vector<ServerAddress>{{"127.0.0.1", 1, {}}, {"127.0.0.1", 2, {}}});
    EXPECT_EQ(channel.target(), "127.0.0.1:1");
    EXPECT_EQ(channel.current(), "127.0.0.1:1");

    const auto first = channel.channel();
    channel.unreachable(*first);
    EXPECT_EQ(channel.current(), "127.0.0.1:2");
    channel.unreachable(*first);  // another call that failed there before the move
    EXPECT_EQ(channel.current(), "127.0.0.1:2");
    EXPECT_NE(channel.channel(), first);

    // A call there ran out of time, its connection unrefused: the first, given up on just now, is not gone
    // back to.
    channel.unreachable(*channel.channel());
    EXPECT_EQ(channel.current(), "127.0.0.1:2");
    // Its calls are refused there too: round again.
    ASSERT_TRUE(ServerChannel::unanswered(latestChange(channel.channel())));
    channel.unreachable(*channel.channel());
    EXPECT_EQ(channel.current(), "127.0.0.1:1");
    EXPECT_EQ(channel.channel(), first);
    EXPECT_EQ(channel.target(), "127.0.0.1:1");  // the network keeps its name
}

TEST(ServerChannelTest, DoesNotGoBackToAServerThatRefusedItsConnectionForOneThatIsSlow) {
    // Nothing listens on the first: a call there finds it refusing connections. The second is never tried.
    ServerChannel channel(std::vector<ServerAddress>{{"127.0.0.1", 1, {}}, {"127.0.0.1", 2, {}}});
    const auto first = channel.channel();
    const grpc::Status status = latestChange(first);
    ASSERT_TRUE(ServerChannel::unanswered(status)) << status.error_message();
    ASSERT_EQ(first->GetState(false), GRPC_CHANNEL_TRANSIENT_FAILURE);

    channel.unreachable(*first);
    EXPECT_EQ(channel.current(), "127.0.0.1:2");
    // A call there ran out of time: the first refused its connection last, so the second stays in use.
    channel.unreachable(*channel.channel());
    EXPECT_EQ(channel.current(), "127.0.0.1:2");
    // Once the second refuses its connection too, the desktop goes round again.
    ASSERT_TRUE(ServerChannel::unanswered(latestChange(channel.channel())));
    channel.unreachable(*channel.channel());
    EXPECT_EQ(channel.current(), "127.0.0.1:1");
}

TEST(ServerChannelTest, OnlyAFailureWithoutTheServersAnswerCountsAsUnanswered) {
    struct Case {
        grpc::Status status;
        bool unanswered;
    } cases[] = {
        {grpc::Status(grpc::StatusCode::UNAVAILABLE, "failed to connect to all addresses"), true},
        {grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "Deadline Exceeded"), true},
        {grpc::Status(grpc::StatusCode::UNAVAILABLE, "unavailable: the database takes no writes for now"),
         false},
        {grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "deadline-exceeded: the statement took too long"),
         false},
        {grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "permission-denied: not yours"), false},
        {grpc::Status(grpc::StatusCode::CANCELLED, "Cancelled"), false},
        {grpc::Status::OK, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerChannel::unanswered(c.status), c.unanswered) << c.status.error_message();
}

}  // namespace
}  // namespace platform::cloud
