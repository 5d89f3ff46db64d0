// The embedded backend's push queue as copies of the program sharing one data folder use it: each request
// goes to the messaging service (a loopback stand-in) once, whichever copy's sender takes it, and a caller
// hears its outcome whoever sent it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

#include "platform/cloud/push/embedded_push_queue.h"
#include "tests/support/fake_messaging.h"

namespace {

using namespace platform::cloud;
using namespace std::chrono_literals;

const QByteArray kBody = R"({"message":{"notification":{"title":"Help"}}})";

class EmbeddedPushQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        platform::InstallationSettings settings = *platform::InstallationSettings::load({}, {}, nullptr);
        m_messaging.configure(settings, m_dir.filePath("service-account.json"));
        m_relay = {settings.value("messaging.credentialPath"), settings.value("messaging.baseAddress"),
                   settings.value("messaging.projectId"), nullptr};
    }

    std::unique_ptr<EmbeddedPushQueue> open() {
        const QString path = m_dir.filePath("push-queue.db");
        return std::make_unique<EmbeddedPushQueue>(
            [path] { return path; },
            [relay = PushRelay(m_relay)](const SendOperation& operation) { return relay.send(operation); });
    }

    std::map<std::string, int> deliveries() {
        std::map<std::string, int> count;
        for (const auto& body : m_messaging.bodies())
            ++count[body["message"].value("token", "")];
        return count;
    }

    QTemporaryDir m_dir;
    FakeMessaging m_messaging;
    PushRelayConfig m_relay;
};

TEST_F(EmbeddedPushQueueTest, CopiesSharingTheQueueSendEachRequestOnce) {
    m_messaging.delay(20ms);
    auto first = open();
    std::vector<qint64> ids;
    std::map<std::string, int> expected;
    for (int i = 0; i < 12; ++i) {
        const std::string token = "t" + std::to_string(i);
        ids.push_back(first->enqueue({{QString::fromStdString(token)}, kBody}));
        expected[token] = 1;
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(m_dir.filePath("push-queue.db")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the users' device tokens are the installation owner's alone";
    // A second copy starts while the first is still sending: both senders take from the queue.
    auto second = open();
    for (qint64 id : ids) {
        const PushOutcome outcome = second->awaitOutcome(id, 20s);
        EXPECT_EQ(outcome.state, PushOutcome::State::Sent) << id;
        EXPECT_EQ(outcome.statuses, QList<int>({200})) << id;
        EXPECT_TRUE(outcome.sentAt.isValid()) << id;
    }
    first.reset();
    second.reset();
    EXPECT_EQ(deliveries(), expected);
}

TEST_F(EmbeddedPushQueueTest, EndedWaitsAnswerAtOnceWithTheRequestStillQueued) {
    m_relay.messagingBaseAddress = "http://127.0.0.1:1";  // any send would fail, not stay queued
    auto queue = open();
    queue->endWaits();
    const qint64 id = queue->enqueue({{"t"}, kBody});
    const auto started = std::chrono::steady_clock::now();
    const PushOutcome outcome = queue->awaitOutcome(id, 20s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_NE(outcome.state, PushOutcome::State::Sent);
    EXPECT_THROW(queue->awaitOutcome(id + 1, 0ms), PushError) << "an unknown request is not found";
}

}  // namespace
