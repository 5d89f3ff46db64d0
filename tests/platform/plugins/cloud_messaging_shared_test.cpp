// Push messages on the shared backend: the cloud core plug-in queues each send on the server as the signed-in
// user and answers with the statuses `korvane-cloud relay` records; with no relay running it answers that the
// message is still queued, never a delivery.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include "platform/cloud/server/db/schema_migrations.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/cloud_core/cloud_core_plugin.h"
#include "tests/platform/plugins/cloud_fixture.h"
#include "tests/support/direct_database/server_push_queue.h"
#include "tests/support/fake_messaging.h"
#include "tests/support/pg_test_server.h"

using namespace cloud;
using platform::cloud::PgConnection;
using platform::cloud::PgParameters;

namespace {

const QByteArray kBody =
    R"({"message":{"notification":{"title":"Help","body":"Squat"},"data":{"type":"help"}}})";

QString conninfoOf(const PgParameters& parameters) {
    return QString::fromStdString(testsupport::pgConninfo(parameters));
}

// The project on the test server: a signed-in player and the login the operator gives the relay.
struct Server {
    testsupport::ScratchProject project;
    std::string player = project.database() + "_u_player";
    std::string relay = project.database() + "_relay_login";
    Server() {
        auto admin = PgConnection::connect(project.superuser());
        admin->exec("CREATE ROLE " + admin->quoteIdentifier(player) + " LOGIN PASSWORD 'secret-1' IN ROLE " +
                    admin->quoteIdentifier(platform::cloud::projectRole(project.database(), "app")));
        // Row security lets the administrator do everything: these cases are not about who may do what.
        admin->exec(
            "INSERT INTO app_users (role_name, uid, email, email_key, kind) VALUES ($1, $2, $3, $3, 'super')",
            {player, std::string("player"), std::string("player@example.test")});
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
        auto queue = std::make_shared<platform::cloud::ServerPushQueue>(
            [] { return PgConnection::connect(server().project.as(server().player, "secret-1")); });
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

    bool eventually(const std::function<bool()>& condition) {
        QDeadlineTimer deadline(20000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        return true;
    }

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
    auto send = Messaging::send({"t1"}, kBody);
    ASSERT_TRUE(eventually([&] { return requests("queued") == 1; }));
    QElapsedTimer closing;
    closing.start();
    m_plugins.clear();
    EXPECT_LT(closing.elapsed(), 5000) << "the send's 30 s wait ended with the program";
    EXPECT_EQ(requests("queued"), 1);
}

// A body the relay could never send is refused before it is queued.
TEST_F(SharedMessagingTest, ABodyThatCannotBeSentIsRefusedAtOnce) {
    EXPECT_EQ(codeOf(Messaging::send({"t1"}, R"({"message":"not an object"})")), "invalid-argument");
    EXPECT_EQ(requests("queued"), 0);
}

}  // namespace
