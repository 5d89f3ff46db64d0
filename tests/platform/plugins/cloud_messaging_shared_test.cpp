// Push messages on the shared backend: the cloud core plug-in queues each send through the network's server
// as the signed-in user and answers with the statuses `korvane-cloud relay` records; with no relay running it
// answers that the message is still queued, never a delivery.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <stdexcept>

#include "platform/cloud/remote/remote_push_queue.h"
#include "platform/cloud/server/db/schema_migrations.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/cloud_core/cloud_core_plugin.h"
#include "tests/platform/plugins/cloud_fixture.h"
#include "tests/support/fake_messaging.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/server_desk.h"
#include "tests/support/torvel_server_process.h"
#include "tests/support/wait_for.h"

using namespace cloud;
using platform::cloud::PgConnection;
using platform::cloud::PgParameters;

namespace {

// An advertisement campaign, as the administrator's campaign screen writes it for the advertisement "ad1".
const QByteArray kBody =
    R"({"message":{"notification":{"title":"New program","body":"Ready","image":""},)"
    R"("data":{"type":"ad_notification","click_action":"OPEN","ad_id":"ad1","target_url":""},)"
    R"("android":{"priority":"HIGH","notification":{"channel_id":"high_importance_channel","image":""}}}})";

QString conninfoOf(const PgParameters& parameters) {
    return QString::fromStdString(testsupport::pgConninfo(parameters));
}

// The network's server on a project of the test server: its administrator signed in, the advertisement his
// campaigns name, and the login the operator gives the relay.
struct Server {
    testsupport::ScratchProject project;
    testsupport::TorvelServerProcess network{project, "super@torvel.example", "admin-pass-1"};
    QTemporaryDir folder;
    testsupport::ServerDesk desk{network.address(), folder.path(), "super@torvel.example", "admin-pass-1"};
    std::string relay = project.database() + "_relay_login";
    Server() {
        auto store = desk.server()();
        if (!store.ok() ||
            !(*store)->commit({platform::cloud::Write::set("ads/ad1", {{"title", "New program"}})}, {}))
            throw std::runtime_error("the advertisement was not stored");
        auto admin = PgConnection::connect(project.superuser());
        admin->exec("CREATE ROLE " + admin->quoteIdentifier(relay) + " LOGIN PASSWORD 'secret-1' IN ROLE " +
                    admin->quoteIdentifier(platform::cloud::projectRole(project.database(), "relay")));
    }
};

Server& server() {
    static Server instance;
    return instance;
}

class SharedMessagingTest : public CloudFixture {
  protected:
    void SetUp() override {
        m_admin = PgConnection::connect(server().project.superuser());
        m_admin->exec("TRUNCATE push_requests RESTART IDENTITY");
        auto settings = platform::InstallationSettings::load({}, {}, nullptr);
        m_messaging.configure(*settings, credentialPath());
        CloudFixture::SetUp();
    }

    QString credentialPath() const { return m_dir.filePath(QStringLiteral("service-account.json")); }

    // The program's settings name no messaging credential: the plug-in sends through the server's queue.
    void addPlugins() override {
        auto queue = std::make_shared<platform::cloud::remote::RemotePushQueue>(
            server().desk.channel, [] { return server().desk.token; });
        auto plugin = std::make_unique<platform::plugins::CloudCorePlugin>(hostSide(), m_backend, queue);
        plugin->setSendDeadline(m_deadline);
        m_plugins.push_back(std::move(plugin));
    }

    template <typename T>
    std::string codeOf(QCoro::Task<T>&& task) {
        try {
            await(std::move(task));
            return "";
        } catch (const platform::engine::PlatformError& e) {
            return e.code();
        }
    }

    long long requests(const std::string& state) {
        return std::stoll(std::string(
            m_admin->exec("SELECT count(*) FROM push_requests WHERE state = $1", {state}).text(0, 0)));
    }

    bool eventually(const std::function<bool()>& condition) { return testsupport::waitFor(condition); }

    // Runs `korvane-cloud relay --once`: it sends what is queued and exits.
    void runRelayOnce() {
        QProcess relay;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        relay.setProcessEnvironment(env);
        relay.start(KORVANE_CLOUD_PATH,
                    {"relay", "--server", conninfoOf(server().project.as(server().relay, "secret-1")),
                     "--credential", credentialPath(), "--messaging-address",
                     QString::fromStdString(m_messaging.origin()), "--project-id", "fake-project", "--once"});
        ASSERT_TRUE(relay.waitForFinished(60000));
        EXPECT_EQ(relay.exitCode(), 0) << relay.readAllStandardError().toStdString();
    }

    FakeMessaging m_messaging;
    std::unique_ptr<PgConnection> m_admin;
    std::chrono::milliseconds m_deadline{30000};
};

TEST_F(SharedMessagingTest, ASendAnswersTheStatusesTheRelayRecorded) {
    m_messaging.answer("gone", 404);
    auto send = Messaging::send({"t1", "gone"}, kBody);
    ASSERT_TRUE(eventually([&] { return requests("queued") == 1; }));
    runRelayOnce();
    EXPECT_EQ(await(std::move(send)), QList<int>({200, 404}));
    EXPECT_EQ(m_messaging.bodies().size(), 2u);
    EXPECT_EQ(requests("sent"), 1);
}

TEST_F(SharedMessagingTest, WithoutARelayTheSendSaysItIsStillQueued) {
    m_deadline = std::chrono::milliseconds(300);
    openBackend();
    EXPECT_EQ(codeOf(Messaging::send({"t1"}, kBody)), "deadline-exceeded");
    EXPECT_EQ(requests("queued"), 1) << "the message stays queued for the relay";
    EXPECT_TRUE(m_messaging.bodies().empty());

    // A relay started later still sends it.
    runRelayOnce();
    EXPECT_EQ(requests("sent"), 1);
    EXPECT_EQ(m_messaging.bodies().size(), 1u);
}

// Closing the program while a send waits for the relay answers at once; the message stays queued.
TEST_F(SharedMessagingTest, ClosingWhileASendWaitsDoesNotWaitForTheRelay) {
    // The send would wait twice the tests' patience: a closing that waited for it would outlast the patience.
    m_deadline = 2 * testsupport::kPatience;
    openBackend();
    auto send = Messaging::send({"t1"}, kBody);
    ASSERT_TRUE(eventually([&] { return requests("queued") == 1; }));
    QElapsedTimer closing;
    closing.start();
    m_plugins.clear();
    EXPECT_LT(closing.elapsed(), std::chrono::milliseconds(testsupport::kPatience).count())
        << "the closing waited for the send's wait";
    EXPECT_EQ(requests("queued"), 1);
}

// A body the relay could never send is refused before it is queued.
TEST_F(SharedMessagingTest, ABodyThatCannotBeSentIsRefusedAtOnce) {
    EXPECT_EQ(codeOf(Messaging::send({"t1"}, R"({"message":"not an object"})")), "invalid-argument");
    EXPECT_EQ(requests("queued"), 0);
}

}  // namespace
