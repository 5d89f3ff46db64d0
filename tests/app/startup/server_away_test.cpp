// The program on the gym network's server, started by the host's window with the real module, application,
// assets and plug-ins while the server cannot be reached (a relay between the program and the server is cut;
// the server itself keeps running): without anything cached here the start page says so in the user's
// language and goes on once the server answers; a user who stayed signed in here works from his cache.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <memory>

#include "platform/settings/installation_settings.h"
#include "tests/app/startup/program_window.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/tcp_proxy.h"
#include "tests/support/torvel_server_process.h"

namespace {

using namespace torvel::testing;

const QString kSuper = QStringLiteral("super@torvel.test");
const QString kPassword = QStringLiteral("staff-pass-1");

// A port that takes connections and never says a word: whoever connects waits for his own timeout.
class SilentServer {
  public:
    SilentServer() {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_socket, 64), 0);
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(m_socket); }
    int port() const { return m_port; }

  private:
    int m_socket = -1;
    int m_port = 0;
};

class ServerAwayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_proxy = std::make_unique<testsupport::TcpProxy>(serverPort());
        writeSettings(m_proxy->port());
    }

    int serverPort() const { return m_server.port(); }

    // The installation's settings, as its operator writes them: the server reached through `port`.
    void writeSettings(int port) {
        auto settings = *platform::InstallationSettings::load(QString(), QString(), nullptr);
        m_server.configureDesktop(settings);
        settings.setValue(QStringLiteral("backend.port"), QString::number(port));
        QString error;
        ASSERT_TRUE(settings.save(platform::InstallationSettings::filePath(), &error)) << error.toStdString();
    }

    // The network's super administrator, as the server's set-up makes him.

    std::unique_ptr<OrvixWindow> open(int width = 1000, int height = 700) {
        auto window = std::make_unique<OrvixWindow>(
            programProject(QStringLiteral(APP_MODULE_PATH), QStringLiteral(ASSETS_PATH)));
        EXPECT_TRUE(window->Open(L"Torvel", {10, 10}, {width, height}));
        return window;
    }

    template <typename T>
    static T* find(OrvixWindow& window, const char* name) {
        QWidget* top = windowOf(window);
        return top != nullptr ? top->findChild<T*>(QLatin1String(name)) : nullptr;
    }

    // The sign-in screen's language button: the choice is saved for the next start.
    static void switchLanguage(OrvixWindow& window) {
        auto* button = find<QAbstractButton>(window, "languageButton");
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static void signIn(OrvixWindow& window, const QString& email) {
        auto* emailField = find<QLineEdit>(window, "emailField");
        auto* passwordField = find<QLineEdit>(window, "passwordField");
        ASSERT_TRUE(emailField != nullptr && passwordField != nullptr);
        QTest::keyClicks(emailField, email);
        QTest::keyClicks(passwordField, kPassword);
        QTest::mouseClick(find<QAbstractButton>(window, "loginButton"), Qt::LeftButton);
    }

    static QString translation(const char* locale, const char* key) {
        QFile file(QStringLiteral(ASSETS_PATH "/translations/%1.json").arg(QLatin1String(locale)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String(key)).toString();
    }

    QString offlineCacheFolder() const {
        return platform::InstallationSettings::dataFolder() + QStringLiteral("/offline-cache");
    }

    ScratchHome m_home;
    testsupport::ScratchProject m_project;
    testsupport::TorvelServerProcess m_server{m_project, kSuper.toStdString(), kPassword.toStdString()};
    std::unique_ptr<testsupport::TcpProxy> m_proxy;
};

}  // namespace

// Nothing cached here: the page says in the user's language that the server cannot be reached, with the
// system's words behind a fold; once the server answers, start-up goes on to the sign-in, by itself or when
// the user asks.
TEST_F(ServerAwayTest, WithoutACacheThePageSaysSoInTheUsersLanguageAndGoesOnOnceTheServerAnswers) {
    struct Case {
        const char* locale;
        bool byTheButton;
    };
    for (const Case& c : {Case{"ar", false}, Case{"en", true}}) {
        SCOPED_TRACE(c.locale);
        m_proxy->cut();
        auto window = open();
        ASSERT_TRUE(spinUntil([&] { return shows(*window, "serverUnreachablePage"); }));
        QWidget* page = shownPage(*window, "serverUnreachablePage");
        EXPECT_EQ(page->layoutDirection(),
                  QLatin1String(c.locale) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        auto* title = find<QLabel>(*window, "serverUnreachableTitle");
        auto* body = find<QLabel>(*window, "serverUnreachableBody");
        ASSERT_TRUE(title != nullptr && body != nullptr);
        EXPECT_EQ(title->text(), translation(c.locale, "server_unreachable_title"));
        EXPECT_EQ(body->text(), translation(c.locale, "server_unreachable_body"));
        for (const QLabel* label : {title, body}) {
            EXPECT_FALSE(label->text().contains(QStringLiteral("127.0.0.1")) ||
                         label->text().contains(QStringLiteral("connection")))
                << "the system's words are shown only behind the fold: " << label->text().toStdString();
        }
        auto* details = find<QLabel>(*window, "serverUnreachableDetails");
        ASSERT_NE(details, nullptr);
        EXPECT_FALSE(details->isVisible());
        QTest::mouseClick(find<QAbstractButton>(*window, "detailsToggle"), Qt::LeftButton);
        EXPECT_TRUE(details->isVisible());
        EXPECT_TRUE(details->text().contains(QStringLiteral("cannot be reached")))
            << details->text().toStdString();
        auto* retry = find<QAbstractButton>(*window, "retryButton");
        ASSERT_NE(retry, nullptr);
        EXPECT_TRUE(retry->isVisible());

        m_proxy->restore();
        if (c.byTheButton) {
            ASSERT_TRUE(spinUntil([&] { return retry->isEnabled(); }));
            QTest::mouseClick(retry, Qt::LeftButton);
        }
        EXPECT_TRUE(spinUntil([&] { return shows(*window, "loginScreen"); }));
        if (c.locale == std::string("ar"))
            switchLanguage(*window);
    }
}

// The program closed while it asks the server again (here one that never answers) ends cleanly.
TEST_F(ServerAwayTest, ClosingThePageWhileItAsksAgainEndsCleanly) {
    SilentServer silent;
    writeSettings(silent.port());
    auto window = open();
    ASSERT_TRUE(
        spinUntil([&] { return shows(*window, "serverUnreachablePage"); }, 2 * testsupport::kPatience));
    auto* retry = find<QAbstractButton>(*window, "retryButton");
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(spinUntil([&] { return retry->isEnabled(); }));
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_FALSE(retry->isEnabled()) << "the attempt is under way";
    window.reset();
    // Whatever the attempt answers later reaches nobody.
    QTest::qWait(200);
}

// A user who stayed signed in starts from his offline cache while the server is away; without that cache
// his start waits on the page and goes on to his home once the server answers.
TEST_F(ServerAwayTest, ASignedInUserStartsFromHisCacheWhileTheServerIsAway) {
    // The super administrator is the one the server's set-up made.
    {
        auto window = open();
        ASSERT_TRUE(spinUntil([&] { return shows(*window, "loginScreen"); }));
        signIn(*window, kSuper);
        ASSERT_TRUE(spinUntil([&] { return shows(*window, "dashboardScreen"); }));
        // His home has read the network's documents, which are now kept here.
        ASSERT_TRUE(spinUntil([&] {
            return !QDir(offlineCacheFolder()).entryList({QStringLiteral("*.db")}, QDir::Files).isEmpty();
        }));
    }

    m_proxy->cut();
    {
        auto window = open();
        EXPECT_TRUE(spinUntil([&] { return shows(*window, "dashboardScreen"); }))
            << "the program did not start from the cache";
    }

    ASSERT_TRUE(QDir(offlineCacheFolder()).removeRecursively());
    auto window = open();
    ASSERT_TRUE(spinUntil([&] { return shows(*window, "serverUnreachablePage"); }));
    m_proxy->restore();
    EXPECT_TRUE(spinUntil([&] { return shows(*window, "dashboardScreen"); }));
}

namespace {

// The administrator's home shows its figures as it opens on the network's server, at the window's size,
// with no resize to wake its tiles.
TEST_F(ServerAwayTest, TheAdministratorsHomeShowsItsFiguresAsItOpens) {
    for (const QSize size : {QSize(1600, 1000), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        auto window = open(size.width(), size.height());
        ASSERT_TRUE(
            spinUntil([&] { return shows(*window, "loginScreen") || shows(*window, "dashboardScreen"); }));
        if (shows(*window, "loginScreen"))
            signIn(*window, kSuper);
        ASSERT_TRUE(spinUntil([&] { return shows(*window, "dashboardScreen"); }));
        auto* stats = find<QWidget>(*window, "platformStatsView");
        ASSERT_NE(stats, nullptr);
        const auto cards = stats->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^statCard_")));
        ASSERT_FALSE(cards.isEmpty());
        const auto laidOut = [&] {
            return std::all_of(cards.begin(), cards.end(), [&](QWidget* card) {
                return card->isVisible() && card->width() > stats->width() / 6 &&
                       card->height() > card->width() / 2;
            });
        };
        EXPECT_TRUE(spinUntil(laidOut))
            << "the tiles were never laid out; the first is " << cards.front()->width() << "x"
            << cards.front()->height() << " in " << stats->width();
    }
}

}  // namespace
