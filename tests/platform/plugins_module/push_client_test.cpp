/*
 * Checks the PushClient singleton's answers. Every permission request is authorized whatever its
 * options. There is never a token or an initial message. Start-up calls emit none of its signals.
 * A background handler is stored but not called on its own, the later registration replacing the
 * earlier. RemoteMessage hash codes follow the message id.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QSignalSpy>

#include "platform/plugins/push_client/push_client.h"

using platform::plugins::AuthorizationStatus;
using platform::plugins::PermissionOptions;
using platform::plugins::PushClient;
using platform::plugins::RemoteMessage;
using platform::plugins::RemoteNotification;

namespace {

class PermissionAnswers : public ::testing::TestWithParam<PermissionOptions> {};

TEST_P(PermissionAnswers, EveryRequestIsAuthorized) {
    // waitFor runs the event loop until the task finishes, so the answer can be checked in line.
    const auto settings = QCoro::waitFor(PushClient::instance().requestPermission(GetParam()));
    EXPECT_EQ(settings.authorizationStatus, AuthorizationStatus::authorized);
}

// Three shapes of options: all defaults, the first three flags false, and seven flags true. The
// answer must not depend on any of them.
INSTANTIATE_TEST_SUITE_P(Options, PermissionAnswers,
                         ::testing::Values(PermissionOptions{}, PermissionOptions{false, false, false},
                                           PermissionOptions{true, true, true, true, true, true, true}));

TEST(PushClient, HasNoTokenAndNoInitialMessage) {
    EXPECT_FALSE(QCoro::waitFor(PushClient::instance().getToken()).has_value());
    EXPECT_FALSE(QCoro::waitFor(PushClient::instance().getInitialMessage()).has_value());
}

TEST(PushClient, StaysSilentAfterStartUpCalls) {
    PushClient& client = PushClient::instance();
    QSignalSpy received(&client, &PushClient::messageReceived);
    QSignalSpy opened(&client, &PushClient::messageOpenedApp);
    QSignalSpy token(&client, &PushClient::tokenRefreshed);
    QCoro::waitFor(client.requestPermission());
    QCoro::waitFor(client.setForegroundNotificationPresentationOptions(true, true, true));
    QCoro::waitFor(client.getToken());
    // Any signal queued by the calls above is delivered here, before the spies are counted;
    // without this a queued emission would be missed.
    QCoreApplication::processEvents();
    EXPECT_EQ(received.count(), 0);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(token.count(), 0);
}

TEST(PushClient, ABackgroundHandlerIsKeptButNeverCalled) {
    int firstCalls = 0;
    int secondCalls = 0;
    PushClient::onBackgroundMessage([&](RemoteMessage) -> QCoro::Task<> {
        ++firstCalls;
        co_return;
    });
    // A second registration replaces the first rather than adding to it.
    PushClient::onBackgroundMessage([&](RemoteMessage) -> QCoro::Task<> {
        ++secondCalls;
        co_return;
    });
    // Running the event loop shows that registering alone calls neither handler.
    QCoreApplication::processEvents();
    EXPECT_EQ(firstCalls + secondCalls, 0);

    // The later registration is the one kept.
    ASSERT_TRUE(PushClient::backgroundMessageHandler());
    // Calling the stored handler directly shows which of the two was kept.
    QCoro::waitFor(PushClient::backgroundMessageHandler()(RemoteMessage()));
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);
    // The static handler is cleared because both lambdas capture this test's locals by reference
    // and must not be callable after it returns.
    PushClient::onBackgroundMessage({});
}

struct HashCase {
    const char* name;
    QString firstId;
    QString secondId;
    bool same;
};

class MessageHashes : public ::testing::TestWithParam<HashCase> {};

TEST_P(MessageHashes, HashCodesTellMessagesApart) {
    const RemoteMessage first(GetParam().firstId, RemoteNotification{QStringLiteral("t"), std::nullopt});
    const RemoteMessage second(GetParam().secondId, RemoteNotification{QStringLiteral("t"), std::nullopt});
    // Equal ids must give equal codes and different ids different codes. Codes are never negative.
    EXPECT_EQ(first.hashCode() == second.hashCode(), GetParam().same);
    EXPECT_GE(first.hashCode(), 0);
    EXPECT_GE(second.hashCode(), 0);
    const RemoteMessage copy = first;
    // A copy keeps the same code as its source.
    EXPECT_EQ(copy.hashCode(), first.hashCode());
}

// bothWithoutId expects different codes even for two empty ids, so messages without an id never
// collide with each other.
INSTANTIATE_TEST_SUITE_P(Ids, MessageHashes,
                         ::testing::Values(HashCase{"sameId", QStringLiteral("0:1700000000%abc"),
                                                    QStringLiteral("0:1700000000%abc"), true},
                                           HashCase{"otherId", QStringLiteral("0:1700000000%abc"),
                                                    QStringLiteral("0:1700000000%abd"), false},
                                           HashCase{"bothWithoutId", QString(), QString(), false},
                                           HashCase{"oneWithoutId", QStringLiteral("m-1"), QString(), false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
