// `korvane-cloud relay` against the test server and a stand-in messaging service: what programs queue is
// sent once, by one relay however many run, and every outcome (a failure too) is recorded for its sender.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <set>

#include <nlohmann/json.hpp>

#include "platform/cloud/server/db/shared_push_queue.h"
#include "platform/cloud/server/db/schema_migrations.h"
#include "tests/support/fake_messaging.h"
#include "tests/support/pg_test_server.h"

namespace {

using namespace platform::cloud;
using testsupport::ScratchProject;

// A full request body with a notification, data and a priority. The first test checks that its
// data type reaches the messaging service unchanged.
const QByteArray kBody =
    R"({"message":{"notification":{"title":"Help","body":"Ali needs help with Squat"},)"
    R"("data":{"click_action":"OPEN","type":"help_request"},"android":{"priority":"HIGH"}}})";

QString conninfoOf(const PgParameters& parameters) {
    return QString::fromStdString(testsupport::pgConninfo(parameters));
}

// A loopback port nothing listens on.
int deadPort() {
    // Binding to port 0 makes the kernel pick a free loopback port. Closing the socket leaves
    // nothing listening there, so a connection to it is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// One project for the program: two senders and the login the operator gives the relay.
struct Server {
    // Declared first, so the initialisers below can read project.database(). Every name below
    // starts with that database name and an underscore, so ScratchProject's destructor drops these
    // roles along with the database.
    ScratchProject project;
    std::string sender = project.database() + "_u_sender";
    std::string other = project.database() + "_u_other";
    std::string relay = project.database() + "_relay_login";
    Server() {
        auto admin = PgConnection::connect(project.superuser());
        const std::string app = admin->quoteIdentifier(projectRole(project.database(), "app"));
        // Each sender gets a login role inside the project's app role and a row in app_users; the
        // row's uid and email are derived from the role name.
        for (const auto& user : {sender, other}) {
            admin->exec("CREATE ROLE " + admin->quoteIdentifier(user) +
                        " LOGIN PASSWORD 'secret-1' IN ROLE " + app);
            // Row security lets the administrator queue any push: these cases are about the relay.
            admin->exec(
                "INSERT INTO app_users (role_name, uid, email, email_key, kind) "
                "VALUES ($1, $1, $1 || '@example.test', $1 || '@example.test', 'super')",
                {user});
        }
        // The relay logs in under a role of its own that belongs to the project's relay role, not
        // to the app role.
        admin->exec("CREATE ROLE " + admin->quoteIdentifier(relay) + " LOGIN PASSWORD 'secret-1' IN ROLE " +
                    admin->quoteIdentifier(projectRole(project.database(), "relay")));
    }
    std::unique_ptr<PgConnection> as(const std::string& user) {
        return PgConnection::connect(project.as(user, "secret-1"));
    }
};

// One Server per program, made on first use, so the database is created and migrated once and
// shared by every test.
Server& server() {
    static Server instance;
    return instance;
}

class RelayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_admin = PgConnection::connect(server().project.superuser());
        // Each test starts from an empty queue, and RESTART IDENTITY starts the request ids from
        // the beginning again.
        m_admin->exec("TRUNCATE push_requests RESTART IDENTITY");
        m_sender = server().as(server().sender);
        auto settings = platform::InstallationSettings::load({}, {}, nullptr);
        // Points the fake service at credentialPath. The tests below read, rewrite and
        // re-permission that file, so it exists after this call.
        m_messaging.configure(*settings, credentialPath());
    }

    QString credentialPath() const { return m_dir.filePath(QStringLiteral("service-account.json")); }

    // An empty messagingAddress means the fake service's own origin; a test passes another address
    // to aim the relay at a dead port.
    QStringList relayArguments(const QString& messagingAddress = {}) const {
        return {"relay",
                "--server",
                conninfoOf(server().project.as(server().relay, "secret-1")),
                "--credential",
                credentialPath(),
                "--messaging-address",
                messagingAddress.isEmpty() ? QString::fromStdString(m_messaging.origin()) : messagingAddress,
                "--project-id",
                "fake-project"};
    }

    std::unique_ptr<QProcess> startRelay(QStringList arguments) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // XDG_CONFIG_HOME points the relay's configuration folder into the temporary folder, where
        // one test saves config/Torvel/settings.json.
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        process->setProcessEnvironment(env);
        process->start(KORVANE_CLOUD_PATH, arguments);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // Waits until the relay says it is connected (and so listening).
    static bool connects(QProcess& relay) {
        QDeadlineTimer deadline(30000);
        // Each pass takes whatever stderr holds so far. The wait gives up after 30 s, or as soon
        // as the relay has stopped running.
        while (!relay.readAllStandardError().contains("connected")) {
            if (deadline.hasExpired() || relay.state() != QProcess::Running)
                return false;
            relay.waitForReadyRead(100);
        }
        return true;
    }

    // Waits until nothing is queued any more.
    bool queueEmpties() {
        QDeadlineTimer deadline(60000);
        // Polls the queued count every 20 ms, for up to 60 s.
        while (queued() > 0) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    struct Run {
        int exitCode;
        QString out;
        QString err;
    };
    Run runOnce(const QString& messagingAddress = {}) {
        auto process = startRelay(relayArguments(messagingAddress) << "--once");
        EXPECT_TRUE(process->waitForFinished(60000));
        // A crashed relay reports -1 instead of its exit code.
        return {process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
                QString::fromUtf8(process->readAllStandardOutput()),
                QString::fromUtf8(process->readAllStandardError())};
    }

    qint64 enqueue(const QStringList& tokens, const QByteArray& body = kBody) {
        return SharedPushQueue::enqueue(*m_sender, {tokens, body});
    }

    long long queued() {
        // count(*) comes back as text and is parsed here. The superuser's connection counts every
        // sender's rows.
        return std::stoll(std::string(
            m_admin->exec("SELECT count(*) FROM push_requests WHERE state = 'queued'").text(0, 0)));
    }

    std::multiset<std::string> sentTokens() {
        std::multiset<std::string> tokens;
        // A body without message.token counts as an empty token.
        for (const auto& body : m_messaging.bodies())
            tokens.insert(body["message"].value("token", ""));
        return tokens;
    }

    QTemporaryDir m_dir;
    FakeMessaging m_messaging;
    std::unique_ptr<PgConnection> m_admin;
    std::unique_ptr<PgConnection> m_sender;
};

TEST_F(RelayTest, AQueuedRequestIsSentOnceAndItsOutcomesRecorded) {
    // The fake service answers 404 for this one token, so the second of the three outcomes is 404
    // and only two count as delivered.
    m_messaging.answer("stale-device", 404);
    const qint64 id = enqueue({"device-a", "stale-device", "device-b"});
    EXPECT_EQ(SharedPushQueue::outcomes(*m_sender, id).state, PushOutcome::State::Queued);

    const Run first = runOnce();
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const PushOutcome outcome = SharedPushQueue::outcomes(*m_sender, id);
    EXPECT_EQ(outcome.state, PushOutcome::State::Sent);
    EXPECT_EQ(outcome.statuses, (QList<int>{200, 404, 200}));
    EXPECT_EQ(outcome.delivered(), 2);
    EXPECT_TRUE(outcome.sentAt.isValid());
    EXPECT_EQ(sentTokens(), (std::multiset<std::string>{"device-a", "stale-device", "device-b"}));
    const auto bodies = m_messaging.bodies();
    ASSERT_FALSE(bodies.empty());
    EXPECT_EQ(bodies.front()["message"]["data"]["type"], "help_request");

    const Run second = runOnce();
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    // The second run finds nothing queued, so still only 3 bodies were sent, and the fake service
    // still counts a single token request.
    EXPECT_EQ(m_messaging.bodies().size(), 3u) << "a sent request is not sent again";
    EXPECT_EQ(m_messaging.tokenRequests(), 1);
}

TEST_F(RelayTest, TwoRelaysAtOnceSendEachRequestOnce) {
    // A 15 ms delay per send keeps each relay busy long enough that both take some of the 40
    // queued requests.
    m_messaging.delay(std::chrono::milliseconds(15));
    auto first = startRelay(relayArguments());
    auto second = startRelay(relayArguments());
    ASSERT_TRUE(connects(*first));
    ASSERT_TRUE(connects(*second));
    // One commit, one wake-up for both.
    constexpr int kRequests = 40;
    // The 40 enqueues share one transaction, so a single commit wakes both relays and they race
    // for the same requests.
    m_sender->exec("BEGIN");
    for (int i = 0; i < kRequests; ++i)
        enqueue({QStringLiteral("device-%1").arg(i)});
    m_sender->exec("COMMIT");

    EXPECT_TRUE(queueEmpties());
    int handled = 0;
    // Both stop signals must end the relay normally with exit code 0. Each relay prints one line
    // containing "request " per request it handled, and the two counts must add up to 40.
    first->terminate();                   // SIGTERM, as a service manager stops it
    ::kill(second->processId(), SIGINT);  // Ctrl+C in the operator's terminal
    for (QProcess* relay : {first.get(), second.get()}) {
        ASSERT_TRUE(relay->waitForFinished(30000));
        EXPECT_EQ(relay->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(relay->exitCode(), 0);
        const int sent =
            static_cast<int>(QString::fromUtf8(relay->readAllStandardOutput()).count("request "));
        EXPECT_GT(sent, 0) << "both relays took part";
        handled += sent;
    }
    EXPECT_EQ(handled, kRequests);
    const auto tokens = sentTokens();
    EXPECT_EQ(tokens.size(), static_cast<size_t>(kRequests));
    // 40 sent bodies with 40 distinct tokens means no request was sent by both relays.
    EXPECT_EQ(std::set<std::string>(tokens.begin(), tokens.end()).size(), static_cast<size_t>(kRequests))
        << "no request was sent twice";
}

TEST_F(RelayTest, SendFailuresAreRecordedNotLost) {
    // A body the service cannot take, queued by a program that did not check it.
    const std::string bad(m_sender
                              ->exec("INSERT INTO push_requests (tokens, body) VALUES ('{device-a}', "
                                     "'{\"data\": {}}') RETURNING id")
                              .text(0, 0));
    const qint64 good = enqueue({"device-b"});
    ASSERT_EQ(runOnce().exitCode, 0);
    // bad was inserted straight into the table, bypassing SharedPushQueue's checks. Its body has
    // no message object, so the service refuses it as invalid-argument.
    const PushOutcome refused = SharedPushQueue::outcomes(*m_sender, std::stoll(bad));
    EXPECT_EQ(refused.state, PushOutcome::State::Failed);
    EXPECT_TRUE(refused.error.startsWith("invalid-argument")) << refused.error.toStdString();
    EXPECT_TRUE(refused.sentAt.isValid());
    EXPECT_EQ(SharedPushQueue::outcomes(*m_sender, good).statuses, QList<int>{200}) << "the next one went on";

    // The messaging service out of reach: each token's send failed, and says so.
    const qint64 unreachable = enqueue({"device-c", "device-d"});
    // Sends to a port nothing listens on record status 0 for each token, and the run still exits
    // 0.
    ASSERT_EQ(runOnce(QStringLiteral("http://127.0.0.1:%1").arg(deadPort())).exitCode, 0);
    const PushOutcome lost = SharedPushQueue::outcomes(*m_sender, unreachable);
    EXPECT_EQ(lost.statuses, (QList<int>{0, 0}));
    EXPECT_EQ(lost.delivered(), 0);

    // No access token: the whole request failed.
    QFile file(credentialPath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    auto credential = nlohmann::json::parse(file.readAll().toStdString());
    // Pointing token_uri at a dead port makes fetching the access token fail, so the whole request
    // fails before any device token is tried.
    credential["token_uri"] = "http://127.0.0.1:" + std::to_string(deadPort()) + "/token";
    // The file is rewritten in place, so it keeps the permissions it had.
    file.resize(0);
    file.seek(0);
    file.write(QByteArray::fromStdString(credential.dump()));
    file.close();
    const qint64 noToken = enqueue({"device-e"});
    ASSERT_EQ(runOnce().exitCode, 0);
    const PushOutcome failed = SharedPushQueue::outcomes(*m_sender, noToken);
    EXPECT_EQ(failed.state, PushOutcome::State::Failed);
    EXPECT_TRUE(failed.error.startsWith("network-request-failed")) << failed.error.toStdString();
    // Every request in this test ends sent or failed, and none stays queued.
    EXPECT_EQ(queued(), 0);
}

TEST_F(RelayTest, ARelayWhoseConnectionDropsConnectsAgainAndSendsWhatWasQueued) {
    auto relay = startRelay(relayArguments());
    ASSERT_TRUE(connects(*relay));
    const qint64 before = enqueue({"device-a"});
    ASSERT_TRUE(queueEmpties());

    // The server ends the relay's session, as a restart or a broken network would.
    const auto ended = m_admin->exec(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = $1", {server().relay});
    // Exactly one ended session means the relay held a single connection under its login.
    ASSERT_EQ(ended.rows(), 1);
    // Queued while the relay is disconnected. It must reach the service once the relay connects
    // again, which connects sees as a new "connected" on stderr.
    const qint64 meanwhile = enqueue({"device-b"});
    ASSERT_TRUE(connects(*relay)) << "the relay did not connect again";
    EXPECT_TRUE(queueEmpties());
    relay->terminate();
    ASSERT_TRUE(relay->waitForFinished(30000));
    EXPECT_EQ(relay->exitCode(), 0);
    EXPECT_EQ(SharedPushQueue::outcomes(*m_sender, before).statuses, QList<int>{200});
    EXPECT_EQ(SharedPushQueue::outcomes(*m_sender, meanwhile).statuses, QList<int>{200});
    EXPECT_EQ(sentTokens(), (std::multiset<std::string>{"device-a", "device-b"}));
}

TEST_F(RelayTest, MessagingOptionsLeftOutComeFromTheSettingsFile) {
    auto settings = platform::InstallationSettings::load({}, {}, nullptr);
    m_messaging.configure(*settings, credentialPath());
    QString error;
    ASSERT_TRUE(settings->save(m_dir.filePath(QStringLiteral("config/Torvel/settings.json")), &error))
        << error.toStdString();
    const qint64 id = enqueue({"device-a"});

    // Only --server and --once are given, so the credential, the messaging address and the project
    // id have to come from the settings file saved above.
    auto relay = startRelay(
        {"relay", "--server", conninfoOf(server().project.as(server().relay, "secret-1")), "--once"});
    ASSERT_TRUE(relay->waitForFinished(60000));
    EXPECT_EQ(relay->exitCode(), 0) << relay->readAllStandardError().toStdString();
    EXPECT_EQ(SharedPushQueue::outcomes(*m_sender, id).statuses, QList<int>{200});
}

TEST_F(RelayTest, ACredentialOthersCanReadStopsTheRelayBeforeItTakesAnything) {
    enqueue({"device-a"});
    // Group and others get read access, which the relay refuses before it takes anything from the
    // queue: exit code 1, the request still queued and nothing sent.
    ASSERT_TRUE(QFile::setPermissions(credentialPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const Run run = runOnce();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("readable by its owner only")) << run.err.toStdString();
    EXPECT_EQ(queued(), 1);
    EXPECT_TRUE(m_messaging.bodies().empty());
}

TEST_F(RelayTest, SendersSeeTheirOwnRequestsAndNotificationsCarryOnlyTheId) {
    auto listener = server().as(server().other);
    // The other sender listens on the queue's channel, to show what a notification tells a user
    // who did not queue the request.
    listener->exec("LISTEN push_requests");
    const qint64 id = enqueue({"secret-device-token"});
    // Polls up to 50 times, 100 ms each, until a notification arrives.
    std::vector<PgNotification> heard;
    for (int i = 0; i < 50 && heard.empty(); ++i)
        heard = listener->waitForNotifications(std::chrono::milliseconds(100));
    ASSERT_EQ(heard.size(), 1u);
    // The payload is the request id alone, not its tokens or its body.
    EXPECT_EQ(heard.front().payload, std::to_string(id));

    try {
        // Row security hides the request from the other user, so the lookup fails as not-found and
        // the count below is 0.
        SharedPushQueue::outcomes(*listener, id);
        ADD_FAILURE() << "another user read the request";
    } catch (const PushError& error) {
        EXPECT_EQ(error.code(), "not-found");
    }
    EXPECT_EQ(listener->exec("SELECT count(*) FROM push_requests").text(0, 0), "0");
    // Nobody queues in another's name, or marks his own request as sent.
    for (const char* statement :
         {"INSERT INTO push_requests (sender, tokens, body) VALUES ('someone', '{}', '{}')",
          "UPDATE push_requests SET state = 'sent', outcomes = '{200}', sent_at = now()"}) {
        // The database must refuse both statements: one names another sender, and the other marks
        // a request as sent directly.
        EXPECT_THROW(m_sender->exec(statement), PgError) << statement;
    }
    // A body that is not JSON is refused with a PushError.
    EXPECT_THROW(SharedPushQueue::enqueue(*m_sender, {{"device-a"}, "not json"}), PushError);
}

}  // namespace
