// Connections that ask the server for nothing: one that never starts TLS, one that never opens HTTP/2 after
// its handshake, a channel that never calls. The server closes each once its time is up, while a signed-in
// desktop's live stream (a call in flight) outlives many idle time outs, and a desktop whose connection was
// closed simply connects again at its next call. And a server whose service was given few descriptors still
// takes a desktop's connection behind hundreds of idle ones.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QFile>

#include <chrono>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "tests/platform/cloud/server/in_process_server.h"
#include "tests/platform/cloud/server/server_client.h"
#include "tests/support/document_fields.h"
#include "tests/support/eventually.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/torvel_server_process.h"
#include "tools/server_process/idle_connection.h"

namespace {

using namespace platform::cloud;
using servertest::InProcessServer;
using testsupport::eventually;
using testsupport::fields;
using torvel::serverprocess::IdleConnection;
namespace proto = ::torvel::rpc;

constexpr auto kHandshakeTimeout = std::chrono::seconds(1);
constexpr auto kIdleTimeout = std::chrono::seconds(2);
// Past either time out, with room for a busy machine.
constexpr auto kPatience = std::chrono::seconds(15);

// A channel of its own to `server` (a connection no other channel of the test shares), over TLS.
std::shared_ptr<grpc::Channel> ownChannel(const ServerAddress& server) {
    QFile authority(QString::fromStdString(server.caFile));
    if (!authority.open(QIODevice::ReadOnly))
        throw std::runtime_error("the server's authority cannot be read");
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = authority.readAll().toStdString();
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    return grpc::CreateCustomChannel(server.host + ":" + std::to_string(server.port),
                                     grpc::SslCredentials(tls), arguments);
}

bool connects(grpc::Channel& channel) {
    channel.GetState(/*try_to_connect=*/true);
    return channel.WaitForConnected(std::chrono::system_clock::now() + kPatience);
}

class IdleConnectionsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_server =
            std::make_unique<InProcessServer>(server::ConnectionPoolOptions{}, server::FilesServiceOptions{},
                                              [](server::TorvelServerOptions& options) {
                                                  options.handshakeTimeout = kHandshakeTimeout;
                                                  options.idleConnectionTimeout = kIdleTimeout;
                                              });
    }
    static void TearDownTestSuite() { s_server.reset(); }

    static InProcessServer& server() { return *s_server; }

  private:
    static inline std::unique_ptr<InProcessServer> s_server;
};

TEST_F(IdleConnectionsTest, ConnectionsThatAskForNothingAreClosedOnceTheirTimeIsUp) {
    const ServerAddress address = server().address();
    // A raw connection, or a channel: what each kind of idle peer holds.
    using Held = std::variant<IdleConnection, std::shared_ptr<grpc::Channel>>;
    struct Case {
        const char* what;
        std::function<Held()> open;
    };
    const Case cases[] = {
        {"a TCP connection that never starts TLS",
         [&] { return Held(IdleConnection(address.port, IdleConnection::Stage::Tcp)); }},
        {"a TLS connection that never opens HTTP/2",
         [&] { return Held(IdleConnection(address.port, IdleConnection::Stage::Tls, address.caFile)); }},
        {"a channel that never calls", [&] { return Held(ownChannel(address)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Held held = c.open();
        const auto closed = [&held] {
            if (const auto* connection = std::get_if<IdleConnection>(&held))
                return connection->closedByServer();
            return std::get<1>(held)->GetState(false) != GRPC_CHANNEL_READY;
        };
        if (auto* channel = std::get_if<1>(&held)) {
            ASSERT_TRUE(connects(**channel));
        }
        EXPECT_FALSE(closed()) << "closed before its time";
        EXPECT_TRUE(eventually(closed, kPatience)) << "still open long after its time out";
    }
}

TEST_F(IdleConnectionsTest, ASignedInDesktopsLiveStreamOutlivesTheIdleTimeOut) {
    const std::string admin = server().signedIn(InProcessServer::kAdmin, "super");
    auto channel = ownChannel(server().address());
    auto live = proto::Live::NewStub(channel);
    grpc::ClientContext context;
    context.AddMetadata("authorization", "Bearer " + admin);
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::minutes(1));
    auto stream = live->Listen(&context, proto::ListenRequest());
    proto::Announcement first;
    ASSERT_TRUE(stream->Read(&first)) << "the stream did not open";

    std::this_thread::sleep_for(3 * kIdleTimeout);
    RemoteDocumentBackend documents(server().channel(), [admin] { return admin; });
    ASSERT_TRUE(
        documents
            .commit({Write::set("tenants/gymZ", fields({{"brandName", "Z"}, {"email", "owner@z.example"}}))},
                    Timestamp{})
            .ok());
    proto::Announcement next;
    ASSERT_TRUE(stream->Read(&next)) << "the stream was cut: " << stream->Finish().error_message();
    EXPECT_GT(next.sequence(), first.sequence());
    context.TryCancel();
}

TEST_F(IdleConnectionsTest, ADesktopWhoseIdleConnectionWasClosedConnectsAgainAtItsNextCall) {
    const std::string admin = server().signedIn(InProcessServer::kAdmin, "super");
    auto channel = ownChannel(server().address());
    auto accounts = proto::Accounts::NewStub(channel);
    const auto currentAccount = [&] {
        grpc::ClientContext context;
        ServerChannel::prepare(context, admin);
        proto::Account account;
        return accounts->CurrentAccount(&context, proto::Empty(), &account).ok();
    };
    ASSERT_TRUE(currentAccount());
    ASSERT_TRUE(eventually([&] { return channel->GetState(false) != GRPC_CHANNEL_READY; }, kPatience))
        << "the idle connection was not closed";
    EXPECT_TRUE(currentAccount());
}

// The limit of open files a service gets by default (systemd's soft limit is 1,024) is below what a network's
// desktops need; the server takes the hard limit instead.
TEST(ServerDescriptors, AServerGivenFewDescriptorsStillTakesADesktopBehindManyIdleConnections) {
    constexpr rlim_t kFewDescriptors = 256;
    constexpr int kIdleConnections = 600;
    const std::string admin = "admin@descriptors.example";
    const std::string password = "pass-word-1";
    testsupport::ScratchProject project;
    testsupport::TorvelServerOptions options;
    options.serve = false;
    // The idle connections stay until the desktop is served: only the descriptors are in question here.
    options.arguments = {"--handshake-timeout-seconds", "600"};
    testsupport::TorvelServerProcess network(project, admin, password, options);

    rlimit given{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &given), 0);
    ASSERT_GE(given.rlim_max, static_cast<rlim_t>(4 * kIdleConnections))
        << "the machine's hard limit is too low";
    rlimit few = given;
    few.rlim_cur = kFewDescriptors;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    try {
        network.start();  // the server inherits the low soft limit, as a service started by systemd does
    } catch (...) {
        ::setrlimit(RLIMIT_NOFILE, &given);
        throw;
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &given), 0);

    std::vector<IdleConnection> idle;
    for (int i = 0; i < kIdleConnections; ++i)
        idle.emplace_back(network.port(), IdleConnection::Stage::Tcp);
    servertest::ServerClient desktop(network.address());
    const grpc::Status signIn = desktop.signIn(admin, password);
    EXPECT_TRUE(signIn.ok()) << "a desktop was turned away: " << signIn.error_message();
}

}  // namespace
