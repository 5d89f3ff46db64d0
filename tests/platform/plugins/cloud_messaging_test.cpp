// Push messages on the embedded backend: the cloud core plug-in queues each send in the installation's local
// queue, its own sender sends it to the messaging service (here a loopback stand-in) and the statuses come
// back to the caller; what a closed program left queued goes out once at the next start.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <map>

#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/cloud_core/cloud_core_plugin.h"
#include "tests/platform/plugins/cloud_fixture.h"
#include "tests/support/fake_messaging.h"
#include "tests/support/wait_for.h"

using namespace cloud;

namespace {

const QByteArray kBody =
    R"({"message":{"notification":{"title":"Help","body":"Squat"},"data":{"type":"help"}}})";

class EmbeddedMessagingTest : public CloudFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_messenger = std::make_unique<platform::engine::Messenger>();
        platform::plugins::setModuleMessenger(&m_messenger->moduleSide());
        start();
    }

    // Opens the backend in the fixture's folder with the installation's messaging settings pointing at the
    // stand-in service, as a start of the program does.
    void start(const QString& backendKind = QString()) {
        m_plugins.clear();
        m_backend.reset();
        auto settings = platform::InstallationSettings::load(QString(), QString(), nullptr);
        m_messaging.configure(*settings, m_dir.filePath("service-account.json"));
        if (!backendKind.isEmpty())
            settings->setValue("backend.kind", backendKind);
        m_backend = platform::cloud::EmbeddedBackend::openAt(m_dir.filePath("data"), *settings);
        // A shared installation that names no server does not open; its plug-ins answer all the same.
        if (backendKind != QStringLiteral("shared"))
            ASSERT_TRUE(m_backend->isOpen()) << m_backend->openError().toStdString();
        addPlugins();
    }

    void addPlugins() override {
        auto plugin = std::make_unique<platform::plugins::CloudCorePlugin>(hostSide(), m_backend);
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

    // How many messages the service was asked to deliver to each token.
    std::map<std::string, int> deliveries() {
        std::map<std::string, int> count;
        for (const auto& body : m_messaging.bodies())
            ++count[body["message"].value("token", "")];
        return count;
    }

    bool eventually(const std::function<bool()>& condition) { return testsupport::waitFor(condition); }

    FakeMessaging m_messaging;
    std::chrono::milliseconds m_deadline{20000};
};

TEST_F(EmbeddedMessagingTest, ASendReachesTheServiceOnceAndAnswersItsStatuses) {
    m_messaging.answer("gone", 404);
    const QList<int> statuses = await(Messaging::send({"t1", "gone", "t2"}, kBody));
    EXPECT_EQ(statuses, QList<int>({200, 404, 200}));
    // Nothing is sent again once the outcome is recorded, nor by a second start.
    start();
    QThread::msleep(300);
    EXPECT_EQ(deliveries(), (std::map<std::string, int>{{"gone", 1}, {"t1", 1}, {"t2", 1}}));
    EXPECT_EQ(m_messaging.bodies().front()["message"]["notification"]["title"], "Help");
}

// The program's sender keeps the access token it was granted: the messages that follow go out with it.
TEST_F(EmbeddedMessagingTest, MessagesThatFollowOneAnotherShareOneAccessToken) {
    for (const char* device : {"t1", "t2", "t3"})
        EXPECT_EQ(await(Messaging::send({device}, kBody)), QList<int>({200})) << device;
    EXPECT_EQ(m_messaging.tokenRequests(), 1);
}

// What the sender refuses is the caller's error, with the sender's code; the queue goes on with the next.
TEST_F(EmbeddedMessagingTest, ARefusedRequestAnswersTheSendersCode) {
    EXPECT_EQ(codeOf(Messaging::send({"t1"}, R"({"message":"not an object"})")), "invalid-argument");
    EXPECT_EQ(await(Messaging::send({"t1"}, kBody)), QList<int>({200}));
}

// A program closed while its messages wait sends them at the next start, each once; the send that gave up
// waiting said so rather than claiming a delivery.
TEST_F(EmbeddedMessagingTest, AClosedProgramSendsWhatItLeftQueuedAtTheNextStartOnce) {
    m_deadline = std::chrono::milliseconds(100);
    start();
    m_messaging.delay(std::chrono::milliseconds(700));
    EXPECT_EQ(codeOf(Messaging::send({"first"}, kBody)), "deadline-exceeded");
    EXPECT_EQ(codeOf(Messaging::send({"second"}, kBody)), "deadline-exceeded");

    // Closing waits for the message being sent; the other stays queued.
    m_plugins.clear();
    m_backend.reset();
    EXPECT_EQ(deliveries(), (std::map<std::string, int>{{"first", 1}}));

    m_messaging.delay(std::chrono::milliseconds(0));
    start();
    EXPECT_TRUE(eventually([&] { return deliveries().contains("second"); }));
    QThread::msleep(300);
    EXPECT_EQ(deliveries(), (std::map<std::string, int>{{"first", 1}, {"second", 1}}));
}

// On the shared backend only the relay sends: a credential left in a client's settings is not used.
TEST_F(EmbeddedMessagingTest, AProgramOnTheSharedBackendNeverSendsItself) {
    // The embedded start of the fixture goes first; its queue file is not the shared program's.
    m_plugins.clear();
    m_backend.reset();
    QFile::remove(m_dir.filePath("data/push-queue.db"));
    // No server is named: the program neither reaches one nor falls back to sending itself.
    start(QStringLiteral("shared"));
    EXPECT_EQ(codeOf(Messaging::send({"t1"}, kBody)), "unavailable");
    QThread::msleep(300);
    EXPECT_TRUE(m_messaging.bodies().empty());
    EXPECT_FALSE(QFile::exists(m_dir.filePath("data/push-queue.db")));
}

// Closing the program while a message is being sent lets it finish and records it: the next start does not
// send it again.
TEST_F(EmbeddedMessagingTest, ClosingWhileAMessageIsSentRecordsItOnce) {
    m_messaging.delay(std::chrono::milliseconds(1000));
    auto task = Messaging::send({"slow"}, kBody);
    ASSERT_TRUE(eventually([&] { return m_messaging.tokenRequests() > 0; }));
    m_plugins.clear();
    m_backend.reset();
    EXPECT_EQ(deliveries(), (std::map<std::string, int>{{"slow", 1}}));

    m_messaging.delay(std::chrono::milliseconds(0));
    start();
    QThread::msleep(500);
    EXPECT_EQ(deliveries(), (std::map<std::string, int>{{"slow", 1}}));
}

}  // namespace
