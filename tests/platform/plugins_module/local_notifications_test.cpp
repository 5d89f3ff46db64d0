/*
 * Tests the desktop notification client against a fake notification server on a private D-Bus
 * daemon, and also with no usable bus at all. The fixture starts the bus, registers the fake
 * server on its own connection when withServer() allows, and then builds the client on a separate
 * connection. Each test drives the client's coroutines to completion with QCoro::waitFor, and show
 * only does anything after initialize. Parameterized suites check how titles and bodies are
 * carried, escaped and cut, while the other tests check id replacement and that a failing bus is
 * reported with a single debug line.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QTemporaryDir>
#include <optional>

#include "platform/plugins/local_notifications/local_notifications.h"
#include "tests/platform/plugins_module/debug_capture.h"
#include "tests/platform/plugins_module/private_bus.h"

using platform::plugins::LocalNotifications;
using platform::plugins::NotificationIdentity;
using testing_support::DebugCapture;
using testing_support::FakeNotificationServer;
using testing_support::PrivateBus;

namespace {

// Fixed activator GUID handed to the identity; the no-bus test expects it back unchanged from
// identity().
constexpr const char* kGuid = "6f1e2d3c-0000-4a4b-9c9d-123456789abc";

class LocalNotificationsOnPrivateBus : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping when the daemon binary is absent keeps machines without D-Bus from reporting
        // failures.
        if (!PrivateBus::daemonAvailable())
            GTEST_SKIP() << "dbus-daemon is not installed";
        QString why;
        // On failure start fills why with the reason, which becomes the assertion message.
        ASSERT_TRUE(m_bus.start(&why)) << why.toStdString();
        if (withServer()) {
            // Kept in an optional because fixtures without a server never open this connection.
            m_serverBus.emplace(m_bus.connect(QStringLiteral("fake-server")));
            ASSERT_TRUE(m_server.registerOn(*m_serverBus));
        }
        // The client is created last, on its own named connection, so the fake server is already
        // registered when a test starts.
        m_client = std::make_unique<LocalNotifications>(m_bus.connect(QStringLiteral("client")));
    }

    // Hook for derived fixtures; LocalNotificationsWithoutServer returns false to run on a live
    // bus where nothing serves notifications.
    virtual bool withServer() const { return true; }

    bool initialize() {
        return QCoro::waitFor(m_client->initialize(NotificationIdentity::torvel(QString::fromLatin1(kGuid))));
    }
    bool show(int id, std::optional<QString> title, std::optional<QString> body) {
        return QCoro::waitFor(m_client->show(id, std::move(title), std::move(body)));
    }

    PrivateBus m_bus;
    std::optional<QDBusConnection> m_serverBus;
    FakeNotificationServer m_server;
    std::unique_ptr<LocalNotifications> m_client;
};

// A title and body passed to show, with the summary and body the server should receive; an absent
// field arrives as an empty string.
struct TextCase {
    const char* name;
    std::optional<QString> title;
    std::optional<QString> body;
    QString summary;
    QString shownBody;
};

class NotifyTexts : public LocalNotificationsOnPrivateBus, public ::testing::WithParamInterface<TextCase> {};

TEST_P(NotifyTexts, NotifyCarriesTheIdentityAndTheTexts) {
    ASSERT_TRUE(initialize());
    ASSERT_TRUE(show(42, GetParam().title, GetParam().body));
    ASSERT_EQ(m_server.calls().size(), 1);
    const auto& call = m_server.calls().front();
    EXPECT_EQ(call.appName, QStringLiteral("Torvel"));
    // replacesId is 0 because id 42 had no earlier notification, and expireTimeout -1 asks the
    // server for its default duration.
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.appIcon, QString());
    EXPECT_EQ(call.summary, GetParam().summary);
    EXPECT_EQ(call.body, GetParam().shownBody);
    EXPECT_TRUE(call.actions.isEmpty());  // clicking does nothing in the program
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("com.norbexa.torvel"));
    EXPECT_EQ(call.expireTimeout, -1);
}

// Covers right-to-left text, each field missing, and markup-looking text that, with the fixture's
// default server capabilities, arrives unchanged.
INSTANTIATE_TEST_SUITE_P(
    Texts, NotifyTexts,
    ::testing::Values(
        TextCase{"both", QStringLiteral("عرض جديد"), QStringLiteral("خصم 20%"), QStringLiteral("عرض جديد"),
                 QStringLiteral("خصم 20%")},
        TextCase{"titleOnly", QStringLiteral("Title"), std::nullopt, QStringLiteral("Title"), QString()},
        TextCase{"bodyOnly", std::nullopt, QStringLiteral("Body"), QString(), QStringLiteral("Body")},
        TextCase{"neither", std::nullopt, std::nullopt, QString(), QString()},
        TextCase{"markupKeptAsText", QStringLiteral("<b>x</b>"), QStringLiteral("a & b"),
                 QStringLiteral("<b>x</b>"), QStringLiteral("a & b")}),
    [](const auto& info) { return std::string(info.param.name); });

struct HostileCase {
    const char* name;
    QString text;
    QString markupBody;  // the body sent to a server that reads markup
};

class HostileBodies : public LocalNotificationsOnPrivateBus,
                      public ::testing::WithParamInterface<HostileCase> {};

// What a user typed reaches the desktop as text: escaped for a server that reads markup in bodies, as it is
// for one that does not, and cut to a length a notification can show; the title is never markup.
TEST_P(HostileBodies, AreShownAsTyped) {
    const QString& text = GetParam().text;
    // Each pass sets the advertised capabilities, replaces the client with one on a newly named
    // connection and initializes it again. It reads the last call because the server keeps the
    // calls from earlier passes.
    for (bool markup : {false, true}) {
        m_server.setCapabilities(markup ? QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                                        : QStringList{QStringLiteral("body")});
        m_client = std::make_unique<LocalNotifications>(
            m_bus.connect(markup ? QStringLiteral("markup") : QStringLiteral("plain")));
        ASSERT_TRUE(initialize());
        ASSERT_TRUE(show(1, text, text));
        const auto& call = m_server.calls().back();
        // Text longer than kMaxTextLength keeps that many characters plus one ellipsis (U+2026).
        // For example, the one-megabyte case of 1048576 'm's becomes kMaxTextLength 'm's and an
        // ellipsis in both summary and body.
        const QString cut = text.size() > LocalNotifications::kMaxTextLength
                                ? text.left(LocalNotifications::kMaxTextLength) + QChar(0x2026)
                                : text;
        EXPECT_EQ(call.summary, cut);
        // Only the body depends on the capability: it is escaped when body-markup is advertised
        // and left as typed otherwise.
        EXPECT_EQ(call.body, markup ? GetParam().markupBody : cut) << (markup ? "markup" : "plain");
    }
}

// The Entities case shows that an ampersand is escaped even inside text that is already escaped,
// so "&lt;" becomes "&amp;lt;". The right-to-left override character passes through untouched.
INSTANTIATE_TEST_SUITE_P(
    Texts, HostileBodies,
    ::testing::Values(
        HostileCase{
            "Markup", QStringLiteral("<b>Ahmed</b> <a href=\"file:///etc\">x</a> <img src=\"/tmp/p.png\"/>"),
            QStringLiteral("&lt;b&gt;Ahmed&lt;/b&gt; &lt;a href=&quot;file:///etc&quot;&gt;x&lt;/a&gt; "
                           "&lt;img src=&quot;/tmp/p.png&quot;/&gt;")},
        HostileCase{"Entities", QStringLiteral("&lt; &amp; &#x41;"),
                    QStringLiteral("&amp;lt; &amp;amp; &amp;#x41;")},
        HostileCase{"RightToLeftOverride", QStringLiteral("\u202Eأحمد abc"),
                    QStringLiteral("\u202Eأحمد abc")},
        HostileCase{"OneMegabyte", QString(1 << 20, QLatin1Char('m')),
                    QString(LocalNotifications::kMaxTextLength, QLatin1Char('m')) + QChar(0x2026)}),
    [](const auto& info) { return std::string(info.param.name); });

// Client ids map to the ids the server handed out. Showing 5 again sends the server id from the
// first call as replacesId, and showing 6 in between does not disturb that mapping.
TEST_F(LocalNotificationsOnPrivateBus, ShowingAnIdAgainReplacesItsNotification) {
    ASSERT_TRUE(initialize());
    ASSERT_TRUE(show(5, QStringLiteral("first"), std::nullopt));
    ASSERT_TRUE(show(6, QStringLiteral("other"), std::nullopt));
    ASSERT_TRUE(show(5, QStringLiteral("second"), std::nullopt));
    ASSERT_EQ(m_server.calls().size(), 3);
    EXPECT_EQ(m_server.calls()[0].replacesId, 0u);
    EXPECT_EQ(m_server.calls()[1].replacesId, 0u);
    EXPECT_EQ(m_server.calls()[2].replacesId, m_server.givenIds()[0]);
}

// Without initialize, show returns false and nothing reaches the server.
TEST_F(LocalNotificationsOnPrivateBus, NothingIsShownBeforeInitialize) {
    EXPECT_FALSE(show(1, QStringLiteral("t"), QStringLiteral("b")));
    EXPECT_TRUE(m_server.calls().isEmpty());
}

class LocalNotificationsWithoutServer : public LocalNotificationsOnPrivateBus {
  protected:
    bool withServer() const override { return false; }
};

TEST_F(LocalNotificationsWithoutServer, ShowFailsQuietlyWithOneDebugLine) {
    // Created before any call so that every debug line from the client is collected.
    DebugCapture capture;
    // With no server registered, initialize still succeeds, but both shows fail and only one debug
    // line appears, not one per call.
    ASSERT_TRUE(initialize());
    EXPECT_FALSE(show(1, QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_FALSE(show(2, QStringLiteral("c"), QStringLiteral("d")));
    EXPECT_EQ(DebugCapture::lines().size(), 1) << DebugCapture::lines().join(QLatin1Char('\n')).toStdString();
}

TEST(LocalNotificationsWithoutBus, ADeadBusShowsNothingAndSaysSoOnce) {
    DebugCapture capture;
    // A connection to a socket path that does not exist, so the bus is dead from the start.
    LocalNotifications client(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/torvel-bus"), QStringLiteral("dead")));
    EXPECT_FALSE(QCoro::waitFor(client.initialize(NotificationIdentity::torvel(QString()))));
    // The client counts as initialized even though initialize returned false, so the later shows
    // fail because of the bus, not because initialize was skipped.
    EXPECT_TRUE(client.isInitialized());
    EXPECT_FALSE(QCoro::waitFor(client.show(1, QStringLiteral("t"), QStringLiteral("b"))));
    EXPECT_FALSE(QCoro::waitFor(client.show(2, QStringLiteral("t"), QStringLiteral("b"))));
    EXPECT_EQ(DebugCapture::lines().size(), 1);
    // Removes the named connection so it does not remain registered after the test.
    QDBusConnection::disconnectFromBus(QStringLiteral("dead"));
}

// Restores one environment variable when the test ends.
class ScopedEnv {
  public:
    // Records whether the variable was set, and its old value, before overwriting it, so the
    // destructor can tell an unset variable from one set to empty.
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

  private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(LocalNotificationsWithoutBus, TheSessionClientDoesNotStartABusOfItsOwn) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // An empty session bus address and an empty runtime directory leave the default-constructed
    // client no session bus to find.
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", QByteArray());
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    LocalNotifications client;
    const auto identity = NotificationIdentity::torvel(QString::fromLatin1(kGuid));
    EXPECT_FALSE(QCoro::waitFor(client.initialize(identity)));
    // Even after initialize fails, identity() holds every value it was given, with no icon path.
    EXPECT_EQ(client.identity().displayName, QStringLiteral("Torvel"));
    EXPECT_EQ(client.identity().applicationId, QStringLiteral("com.norbexa.torvel"));
    EXPECT_EQ(client.identity().toastActivatorGuid, QString::fromLatin1(kGuid));
    EXPECT_FALSE(client.identity().iconPath.has_value());
    EXPECT_FALSE(QCoro::waitFor(client.show(1, QStringLiteral("t"), std::nullopt)));
}

}  // namespace
