/*
 * Tests NotificationService against a fake desktop notification server on a private message bus.
 * The fixture starts the bus, registers the fake server on one connection and a LocalNotifications
 * client on another, and installs that client as the shared instance. Tests call initialize, push
 * messages through PushClient's messageReceived signal and read the calls the server received. A
 * numbered sentinel notification sent last marks the end of each batch. The last test runs with no
 * reachable server to check that start-up still finishes.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QTest>
#include <algorithm>
#include <optional>

#include "app/services/notification_service.h"
#include "platform/plugins/local_notifications/local_notifications.h"
#include "platform/plugins/push_client/push_client.h"
#include "tests/platform/plugins_module/debug_capture.h"
#include "tests/platform/plugins_module/private_bus.h"
#include "tests/support/wait_for.h"

using platform::plugins::LocalNotifications;
using platform::plugins::PushClient;
using platform::plugins::RemoteMessage;
using platform::plugins::RemoteNotification;
using testing_support::DebugCapture;
using testing_support::FakeNotificationServer;
using testing_support::PrivateBus;
using torvel::NotificationService;

namespace {

// Debug line initialize is expected to log once permission is granted; compared verbatim.
const QString kGranted = QStringLiteral("✅ تم منح إذن الإشعارات");
// Passed to setToastActivatorGuid in SetUp and expected back unchanged in the client's identity.
const QString kGuid = QStringLiteral("0b6a3f10-7c2e-4a51-8f7d-5e2c9d1a4b33");
// Title that marks sentinel notifications; callsBeforeSentinel filters on it, so no test message
// may use it.
const QString kSentinel = QStringLiteral("sentinel");

RemoteMessage withNotification(const QString& id, std::optional<QString> title, std::optional<QString> body) {
    return RemoteMessage(id, RemoteNotification{std::move(title), std::move(body)});
}

// A message with no notification part, only a data entry.
RemoteMessage dataOnly(const QString& id) {
    return RemoteMessage(id, std::nullopt, {{QStringLiteral("type"), QStringLiteral("admin_message")}});
}

// Emits the push client's signal directly, as a message arriving in the foreground would.
void deliver(const RemoteMessage& message) {
    emit PushClient::instance().messageReceived(message);
}

// The service's desktop notifications go to a fake notification server on a private bus.
class NotificationServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skips instead of failing where no bus daemon is installed.
        if (!PrivateBus::daemonAvailable())
            GTEST_SKIP() << "dbus-daemon is not installed";
        QString why;
        ASSERT_TRUE(m_bus.start(&why)) << why.toStdString();
        // Server and client use separate connections on the same bus, as two processes would.
        m_serverBus.emplace(m_bus.connect(QStringLiteral("fake-server")));
        ASSERT_TRUE(m_server.registerOn(*m_serverBus));
        m_client = std::make_unique<LocalNotifications>(m_bus.connect(QStringLiteral("client")));
        LocalNotifications::setInstance(m_client.get());
        // Set before any test calls initialize, which the identity test shows copies it into the
        // client.
        NotificationService::setToastActivatorGuid(kGuid);
    }

    void TearDown() override {
        // Clears the shared instance before m_client is destroyed and removes any cloud
        // initializer a test installed.
        LocalNotifications::setInstance(nullptr);
        NotificationService::setCloudAppInitializer({});
    }

    // Delivers a last message with a notification and waits until the server has it, so everything
    // delivered before has been shown or dropped by then.
    void deliverSentinelAndWait() {
        deliver(withNotification(QStringLiteral("sentinel-id-") + QString::number(++m_sentinels), kSentinel,
                                 std::nullopt));
        // Waits until the server has seen as many sentinels as were sent, since m_server keeps
        // every call from earlier batches in the same test.
        ASSERT_TRUE(testsupport::waitFor([this] {
            const auto& calls = m_server.calls();
            return std::count_if(calls.begin(), calls.end(),
                                 [](const auto& call) { return call.summary == kSentinel; }) == m_sentinels;
        }));
    }

    // Server calls in arrival order with every sentinel call removed.
    QList<testing_support::NotifyCall> callsBeforeSentinel() const {
        QList<testing_support::NotifyCall> calls;
        for (const auto& call : m_server.calls())
            if (call.summary != kSentinel)
                calls.append(call);
        return calls;
    }

    PrivateBus m_bus;
    std::optional<QDBusConnection> m_serverBus;
    FakeNotificationServer m_server;
    std::unique_ptr<LocalNotifications> m_client;
    // Numbers the sentinels so each has its own message id and a count to wait for.
    int m_sentinels = 0;
};

// initialize logs the granted line and initialises the client with a fixed display name and
// application id, the GUID from SetUp and no icon path.
TEST_F(NotificationServiceTest, InitializeSaysThePermissionIsGrantedAndSetsUpTheIdentity) {
    DebugCapture capture;
    QCoro::waitFor(NotificationService::initialize());
    EXPECT_TRUE(DebugCapture::lines().contains(kGranted)) << DebugCapture::lines().join(u'\n').toStdString();
    ASSERT_TRUE(m_client->isInitialized());
    EXPECT_EQ(m_client->identity().displayName, QStringLiteral("Torvel"));
    EXPECT_EQ(m_client->identity().applicationId, QStringLiteral("com.norbexa.torvel"));
    EXPECT_EQ(m_client->identity().toastActivatorGuid, kGuid);
    EXPECT_FALSE(m_client->identity().iconPath.has_value());
}

// A handler registered before initialize is replaced, not chained; the service's handler runs the
// cloud initializer before logging the message id, as the order of captured lines shows.
TEST_F(NotificationServiceTest, ItsBackgroundHandlerReplacesTheOneRegisteredBeforeAndLogsAfterCloudStartUp) {
    bool earlierHandlerRan = false;
    PushClient::onBackgroundMessage([&](RemoteMessage) -> QCoro::Task<> {
        earlierHandlerRan = true;
        co_return;
    });
    QCoro::waitFor(NotificationService::initialize());

    // Capture starts after initialize, so its own log lines are not in the list compared below.
    DebugCapture capture;
    NotificationService::setCloudAppInitializer([]() -> QCoro::Task<> {
        qDebug() << "cloud app initialised";
        co_return;
    });
    ASSERT_TRUE(PushClient::backgroundMessageHandler());
    // Calls the installed handler directly with a data-only message and waits for it.
    QCoro::waitFor(PushClient::backgroundMessageHandler()(dataOnly(QStringLiteral("0:1712%bg"))));
    EXPECT_FALSE(earlierHandlerRan);
    EXPECT_EQ(DebugCapture::lines(),
              (QList<QString>{QStringLiteral("cloud app initialised"),
                              QStringLiteral("📩 استلمت إشعار في الخلفية: 0:1712%bg")}));
}

struct ForegroundCase {
    const char* name;
    QList<RemoteMessage> messages;
    // (title, body) of the notifications expected, in order.
    QList<std::pair<QString, QString>> shown;
};

class ForegroundMessages : public NotificationServiceTest,
                           public ::testing::WithParamInterface<ForegroundCase> {};

// Only messages with a notification part are shown, in delivery order, a missing title or body
// sent as an empty string.
TEST_P(ForegroundMessages, MessagesWithANotificationPartBecomeDesktopNotifications) {
    QCoro::waitFor(NotificationService::initialize());
    for (const auto& message : GetParam().messages)
        deliver(message);
    deliverSentinelAndWait();

    const auto calls = callsBeforeSentinel();
    ASSERT_EQ(calls.size(), GetParam().shown.size());
    for (qsizetype i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].appName, QStringLiteral("Torvel"));
        EXPECT_EQ(calls[i].summary, GetParam().shown[i].first) << i;
        EXPECT_EQ(calls[i].body, GetParam().shown[i].second) << i;
        // Each message raises its own notification.
        EXPECT_EQ(calls[i].replacesId, 0u) << i;
    }
}

// The mixed case has two messages with empty ids; both are shown as separate notifications, so an
// empty id does not make the second replace the first.
INSTANTIATE_TEST_SUITE_P(
    Messages, ForegroundMessages,
    ::testing::Values(
        ForegroundCase{"titleAndBody",
                       {withNotification(QStringLiteral("m1"), QStringLiteral("رسالة من النادي"),
                                         QStringLiteral("الدوام يبدأ الساعة 6"))},
                       {{QStringLiteral("رسالة من النادي"), QStringLiteral("الدوام يبدأ الساعة 6")}}},
        ForegroundCase{"dataOnly", {dataOnly(QStringLiteral("d1"))}, {}},
        ForegroundCase{"absentTextsStayEmpty",
                       {withNotification(QStringLiteral("m1"), std::nullopt, QStringLiteral("body only")),
                        withNotification(QStringLiteral("m2"), QStringLiteral("title only"), std::nullopt)},
                       {{QString(), QStringLiteral("body only")}, {QStringLiteral("title only"), QString()}}},
        ForegroundCase{"mixedInArrivalOrder",
                       {withNotification(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("1")),
                        dataOnly(QStringLiteral("b")),
                        withNotification(QStringLiteral("c"), QStringLiteral("C"), QStringLiteral("3")),
                        withNotification(QString(), QStringLiteral("D"), QStringLiteral("4")),
                        withNotification(QString(), QStringLiteral("E"), QStringLiteral("5"))},
                       {{QStringLiteral("A"), QStringLiteral("1")},
                        {QStringLiteral("C"), QStringLiteral("3")},
                        {QStringLiteral("D"), QStringLiteral("4")},
                        {QStringLiteral("E"), QStringLiteral("5")}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same message twice: the second call carries the id the server gave the first as replacesId,
// so the notification is replaced, not doubled.
TEST_F(NotificationServiceTest, TheSameMessageAgainReplacesItsNotification) {
    QCoro::waitFor(NotificationService::initialize());
    const auto message =
        withNotification(QStringLiteral("0:99%dup"), QStringLiteral("T"), QStringLiteral("B"));
    deliver(message);
    // Waits until the client has recorded the first notification under the message's hashCode, so
    // the second delivery can find it.
    ASSERT_TRUE(testsupport::waitFor([&] { return m_client->shownAs(message.hashCode()).has_value(); }));
    deliver(message);
    deliverSentinelAndWait();
    const auto calls = callsBeforeSentinel();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].replacesId, 0u);
    // givenIds().front() is the id the fake server assigned to the first notification.
    EXPECT_EQ(calls[1].replacesId, m_server.givenIds().front());
}

// A second initialize must not connect the message signal again: one delivery gives one
// notification.
TEST_F(NotificationServiceTest, InitializingAgainKeepsOneListener) {
    QCoro::waitFor(NotificationService::initialize());
    QCoro::waitFor(NotificationService::initialize());
    deliver(withNotification(QStringLiteral("once"), QStringLiteral("once"), std::nullopt));
    deliverSentinelAndWait();
    EXPECT_EQ(callsBeforeSentinel().size(), 1);
}

TEST(NotificationServiceWithoutBus, StartUpCompletesWhenNoNotificationServerIsReachable) {
    DebugCapture capture;
    // No fixture here: the client points at a bus address that does not exist.
    LocalNotifications client(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/torvel-bus"), QStringLiteral("dead-service-bus")));
    LocalNotifications::setInstance(&client);
    // initialize still completes and logs the granted line, and a later delivery returns.
    QCoro::waitFor(NotificationService::initialize());
    deliver(withNotification(QStringLiteral("m"), QStringLiteral("t"), QStringLiteral("b")));
    // The instance is cleared before the connection is removed and before client goes out of
    // scope.
    LocalNotifications::setInstance(nullptr);
    QDBusConnection::disconnectFromBus(QStringLiteral("dead-service-bus"));
    EXPECT_TRUE(client.isInitialized());
    EXPECT_TRUE(DebugCapture::lines().contains(kGranted));
}

}  // namespace
