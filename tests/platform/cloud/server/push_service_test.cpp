// Push requests through the network's server, queued under the sender's name for the relay: who may push to
// which device tokens stays the database's rule, and each sender sees the outcome of his own requests only.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include "platform/cloud/push/push_error.h"
#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/remote/remote_push_queue.h"
#include "platform/cloud/server/db/schema_migrations.h"
#include "tests/platform/cloud/server/in_process_server.h"
#include "tests/support/fake_messaging.h"
#include "tests/support/pg_test_server.h"

namespace {

using namespace platform::cloud;
using remote::RemotePushQueue;

// An advertisement campaign, as the administrator's campaign screen writes it for the advertisement "ad1".
const QByteArray kBody =
    R"({"message":{"notification":{"title":"New program","body":"Ready","image":""},)"
    R"("data":{"type":"ad_notification","click_action":"OPEN","ad_id":"ad1","target_url":""},)"
    R"("android":{"priority":"HIGH","notification":{"channel_id":"high_importance_channel","image":""}}}})";

// One server for the program, with a gym's people and the administrator signed in, and the login the
// operator gives the relay.
struct Network {
    // The server is a member of the one static instance that network() keeps, so every test in
    // this file shares one database, one push queue and these four sessions. signedIn returns the
    // token that each queue later sends as its credential.
    servertest::InProcessServer server;
    std::string super = server.signedIn("super@torvel.example", "super");
    std::string owner = server.signedIn("owner@gyma.example", "owner", "gymA");
    std::string coach = server.signedIn("coach@gyma.example", "coach", "gymA");
    std::string player = server.signedIn("player@gyma.example", "player", "gymA");
    // The relay login is named after the project's database. The constructor creates it; the
    // server does not.
    std::string relay = server.project().database() + "_relay_login";
    Network() {
        // The lambda reads super on each call. super is already set because members are
        // initialized in declaration order, before the constructor body runs.
        RemoteDocumentBackend documents(server.channel(), [this] { return super; });
        // A refused commit throws out of network(), so the test that first asks for the network
        // fails instead of running against a partial setup.
        if (!documents.commit({Write::set("ads/ad1", {{"title", "New program"}})}, Timestamp{}))
            throw std::runtime_error("the advertisement was refused");
        auto admin = PgConnection::connect(server.project().superuser());
        // The login gets its rights only through membership in the project's relay role. Both
        // names go through quoteIdentifier because they are pasted into the statement text.
        admin->exec("CREATE ROLE " + admin->quoteIdentifier(relay) +
                    " LOGIN PASSWORD 'relay-secret-1' IN ROLE " +
                    admin->quoteIdentifier(projectRole(server.project().database(), "relay")));
    }
};

// The instance is a function-local static, built on first use. Tests may run in any order, the
// setup cost is paid once, and requests queued by one test are still queued for the next.
Network& network() {
    static Network instance;
    return instance;
}

// Each call builds a fresh queue bound to one session. The token is captured by value, so the
// queue does not depend on the caller's string staying alive.
std::unique_ptr<RemotePushQueue> queueOf(const std::string& session) {
    return std::make_unique<RemotePushQueue>(network().server.channel(), [session] { return session; });
}

// Turns a push call into a code that can be compared: the PushError's code when one is thrown,
// "ok" otherwise. Any other exception escapes and fails the test.
std::string codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const PushError& error) {
        return error.code();
    }
    return "ok";
}

TEST(PushThroughServer, AQueuedRequestWaitsForTheRelayUnderItsSendersName) {
    auto queue = queueOf(network().super);
    const qint64 id = queue->enqueue({{"device-1", "device-2"}, kBody});
    EXPECT_GT(id, 0);
    // No relay runs here, so the wait ends at its 250 ms timeout and still reports the request as
    // Queued, with no statuses and no send time.
    const PushOutcome outcome = queue->awaitOutcome(id, std::chrono::milliseconds(250));
    EXPECT_EQ(outcome.state, PushOutcome::State::Queued) << "no relay runs here";
    EXPECT_TRUE(outcome.statuses.isEmpty());
    EXPECT_FALSE(outcome.sentAt.isValid());
    // A second queue object on the same session gets the next id, id + 1. The ids are handed out
    // by the server, not by the queue object.
    EXPECT_EQ(queueOf(network().super)->enqueue({{"device-3"}, kBody}), id + 1)
        << "one queue for every desktop";

    // The owner asks about the administrator's request. A zero timeout keeps the call from
    // waiting, and the answer is "not-found", the same as for an id that does not exist.
    EXPECT_EQ(codeOf([&] { queueOf(network().owner)->awaitOutcome(id, std::chrono::milliseconds(0)); }),
              "not-found")
        << "a sender sees his own requests only";
}

TEST(PushThroughServer, TheSenderHearsWhatTheRelayRecorded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakeMessaging messaging;
    // FakeMessaging is configured against default installation settings and the credential path
    // that is handed to the relay below.
    auto settings = platform::InstallationSettings::load({}, {}, nullptr);
    const QString credential = dir.filePath(QStringLiteral("service-account.json"));
    messaging.configure(*settings, credential);
    // The token "gone" is answered with 404, so the request's two tokens should come back as 200
    // and 404.
    messaging.answer("gone", 404);
    auto queue = queueOf(network().super);
    const qint64 id = queue->enqueue({{"device-1", "gone"}, kBody});

    // `korvane-cloud relay --once` sends what is queued and exits.
    QProcess relay;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The relay's configuration directory points into the temporary directory, so the child
    // process stays out of the user's own settings.
    environment.insert("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")));
    relay.setProcessEnvironment(environment);
    // The relay signs in to the database with the relay login made in Network, not with a
    // signed-in user's session, and sends to the fake service's origin.
    relay.start(KORVANE_CLOUD_PATH,
                {"relay", "--server",
                 QString::fromStdString(testsupport::pgConninfo(
                     network().server.project().as(network().relay, "relay-secret-1"))),
                 "--credential", credential, "--messaging-address",
                 QString::fromStdString(messaging.origin()), "--project-id", "fake-project", "--once"});
    ASSERT_TRUE(relay.waitForFinished(60000));
    // A nonzero exit prints the relay's standard error to explain the failure.
    ASSERT_EQ(relay.exitCode(), 0) << relay.readAllStandardError().toStdString();

    const PushOutcome outcome = queue->awaitOutcome(id, std::chrono::seconds(10));
    EXPECT_EQ(outcome.state, PushOutcome::State::Sent);
    // The statuses follow the order of the request's tokens: device-1 got 200 and "gone" got 404,
    // so delivered() counts one of the two.
    EXPECT_EQ(outcome.statuses, QList<int>({200, 404}));
    EXPECT_EQ(outcome.delivered(), 1);
    EXPECT_TRUE(outcome.sentAt.isValid());
}

TEST(PushThroughServer, EndedWaitsReturnAtOnce) {
    auto queue = queueOf(network().super);
    const qint64 id = queue->enqueue({{"device-1"}, kBody});
    // After endWaits, the ten-minute wait below returns at once, still Queued. The one-minute
    // bound only checks that it did not sit out its timeout.
    queue->endWaits();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(queue->awaitOutcome(id, std::chrono::minutes(10)).state, PushOutcome::State::Queued);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(1));
}

TEST(PushThroughServer, RequestsTheSenderMayNotMakeAreRefused) {
    struct Case {
        const char* what;
        std::string session;
        SendOperation operation;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"the administrator sends a campaign", network().super, {{"device-1", "device-2"}, kBody}, "ok"},
        {"a coach pushes to a device", network().coach, {{"device-1"}, kBody}, "permission-denied"},
        {"a player pushes to someone not his coach",
         network().player,
         {{"device-1"}, kBody},
         "permission-denied"},
        {"an owner pushes to no member of his gym",
         network().owner,
         {{"device-1"}, kBody},
         "permission-denied"},
        {"a body without a message",
         network().super,
         {{"device-1"}, R"({"notification":{}})"},
         "invalid-argument"},
        {"a body that is not JSON", network().super, {{"device-1"}, "hello"}, "invalid-argument"},
        {"no session", "no-such-session", {{"device-1"}, kBody}, "unauthenticated"},
    };
    // Each case builds its own queue on its own session. "no-such-session" is a token the server
    // never issued, so it yields "unauthenticated".
    for (const auto& c : cases)
        EXPECT_EQ(codeOf([&] { queueOf(c.session)->enqueue(c.operation); }), c.expected) << c.what;
}

}  // namespace
