/*
 * Checks the rule for what UrlLauncher opens. launch and canLaunch accept only well-formed
 * addresses whose scheme is in the allowed list, and openFile accepts only existing regular files.
 * The native plugin applies the same rule to calls arriving over its channel. The UrlLauncherTest
 * fixture sets up a channel before each test and replaces the desktop opener with a recorder that
 * stores each URL and answers m_desktopAccepts. TearDown removes the opener before dropping the
 * channel. launch and openFile wrap the coroutine calls with QCoro::waitFor so each test reads the
 * answers in line.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "platform/engine/async_method_call.h"
#include "platform/plugins/url_launcher/url_launcher_plugin.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "tests/support/channel_call.h"
#include "tests/support/url_launcher_channel.h"

using platform::plugins::UrlLauncher;

namespace {

// The client on the module's side of a messenger, the native half on the host's; records what would
// have been opened, so nothing reaches the desktop.
class UrlLauncherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fresh channel per test; optional lets a test drop it early, as
        // WithoutTheNativeHalfNothingOpens does.
        m_channel.emplace();
        UrlLauncher::setOpener([this](const QUrl& url) {
            m_opened.append(url);
            return m_desktopAccepts;
        });
    }
    void TearDown() override {
        UrlLauncher::setOpener({});
        m_channel.reset();
    }

    bool launch(const QString& address, const QStringList& allowed) {
        return QCoro::waitFor(UrlLauncher::launch(address, allowed));
    }
    bool openFile(const QString& path) { return QCoro::waitFor(UrlLauncher::openFile(path)); }

    std::optional<torvel::testing::UrlLauncherChannel> m_channel;
    QList<QUrl> m_opened;
    bool m_desktopAccepts = true;
};

struct LaunchCase {
    const char* name;
    QString address;
    QStringList allowed;
    bool opens;
};

class LaunchAddresses : public UrlLauncherTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchAddresses, OnlyWellFormedAddressesOfAllowedSchemesAreOpened) {
    const auto& c = GetParam();
    EXPECT_EQ(launch(c.address, c.allowed), c.opens);
    // canLaunch must agree with launch but opens nothing, so m_opened holds only what launch
    // passed on.
    EXPECT_EQ(UrlLauncher::canLaunch(QUrl(c.address), c.allowed), c.opens);
    if (c.opens) {
        ASSERT_EQ(m_opened.size(), 1);
        EXPECT_EQ(m_opened.front(), QUrl(c.address));
    } else {
        EXPECT_TRUE(m_opened.isEmpty());
    }
}

const QStringList kWeb = {QStringLiteral("https"), QStringLiteral("http")};

// The cases cover allowed schemes beyond the web and an app scheme that opens only when listed.
// They also cover refusals for script and file addresses, unlisted schemes, empty or relative
// text, a web address without a host, a scheme with nothing after it, and an empty allow list.
INSTANTIATE_TEST_SUITE_P(
    Addresses, LaunchAddresses,
    ::testing::Values(
        LaunchCase{"webPage", QStringLiteral("https://torvel.example/privacy.html"), kWeb, true},
        LaunchCase{
            "schemeInCapitals", QStringLiteral("HTTPS://torvel.example/x"), {QStringLiteral("https")}, true},
        LaunchCase{"chatLinkWithText",
                   QStringLiteral("https://chat.example/9647701234567?text=%D9%85%D8%B1%D8%AD%D8%A8%D8%A7"),
                   kWeb, true},
        LaunchCase{"telephone", QStringLiteral("tel:+9647701234567"), {QStringLiteral("tel")}, true},
        LaunchCase{"textMessage", QStringLiteral("sms:07701234567?body=hi"), {QStringLiteral("sms")}, true},
        LaunchCase{"appLinkWhenAllowed",
                   QStringLiteral("chatapp://send?phone=964770"),
                   {QStringLiteral("chatapp")},
                   true},
        LaunchCase{"appLinkWhenOnlyWebAllowed", QStringLiteral("chatapp://send?phone=964770"), kWeb, false},
        LaunchCase{"scriptAddress", QStringLiteral("javascript:alert(1)"), kWeb, false},
        LaunchCase{"localFileFromADocument", QStringLiteral("file:///etc/passwd"), kWeb, false},
        LaunchCase{"commandHandler", QStringLiteral("ssh://host"), kWeb, false},
        LaunchCase{"empty", QString(), kWeb, false},
        LaunchCase{"webWithoutHost", QStringLiteral("https://"), kWeb, false},
        LaunchCase{"relativePath", QStringLiteral("/privacy.html"), kWeb, false},
        LaunchCase{"plainWords", QStringLiteral("not an address"), kWeb, false},
        LaunchCase{"telephoneWithoutNumber", QStringLiteral("tel:"), {QStringLiteral("tel")}, false},
        LaunchCase{"nothingAllowed", QStringLiteral("https://torvel.example"), {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A desktop refusal still counts as one attempt, and launch reports false for it.
TEST_F(UrlLauncherTest, ALaunchTheDesktopRefusesAnswersFalse) {
    m_desktopAccepts = false;
    EXPECT_FALSE(launch(QStringLiteral("https://torvel.example"), kWeb));
    EXPECT_EQ(m_opened.size(), 1);
}

// The native half applies the rule itself: a module that skips its own check still opens nothing it
// should not.
TEST_F(UrlLauncherTest, TheNativeHalfRefusesWhatTheRuleRefusesOverItsChannel) {
    // A messenger and plugin owned by this test, so calls go straight over the channel with no
    // client-side check in the way. The fixture's opener still records whatever they open.
    platform::engine::Messenger messenger;
    platform::plugins::UrlLauncherPlugin plugin(&messenger.hostSide());
    const platform::engine::MethodChannel channel(&messenger.moduleSide(),
                                                  platform::plugins::kUrlLauncherChannel);
    using platform::engine::EncodableList;
    using platform::engine::EncodableMap;
    using platform::engine::EncodableValue;
    // A method the plugin does not know comes back as a thrown PlatformError, as the last check
    // below shows.
    auto call = [&](const std::string& method, EncodableMap arguments) {
        return torvel::testing::callChannel(&messenger.moduleSide(), platform::plugins::kUrlLauncherChannel,
                                            method, std::move(arguments));
    };
    struct Case {
        const char* method;
        EncodableMap arguments;
        bool answer;
    };
    const EncodableList web{EncodableValue("https")};
    // A launch without a schemes argument is refused, so the native side treats an absent list as
    // allowing nothing. A relative path is refused here, although OpenFiles shows the client
    // accepts one and opens it as an absolute file URL.
    const std::vector<Case> cases{
        {"launch", {{"url", "https://torvel.example/a"}, {"schemes", web}}, true},
        {"launch", {{"url", "javascript:alert(1)"}, {"schemes", web}}, false},
        {"launch", {{"url", "file:///etc/passwd"}, {"schemes", web}}, false},
        {"launch", {{"url", "https://torvel.example/a"}}, false},
        {"canLaunch", {{"url", "https://torvel.example/b"}, {"schemes", web}}, true},
        {"openFile", {{"path", "/etc"}}, false},
        {"openFile", {{"path", "relative.pdf"}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call(c.method, c.arguments), EncodableValue(c.answer)) << c.method;
    // Only the first launch reaches the opener, because canLaunch answers true without opening
    // anything.
    ASSERT_EQ(m_opened.size(), 1) << "canLaunch opens nothing";
    EXPECT_EQ(m_opened.front(), QUrl(QStringLiteral("https://torvel.example/a")));
    EXPECT_THROW(call("print", {}), platform::engine::PlatformError);
}

TEST_F(UrlLauncherTest, WithoutTheNativeHalfNothingOpens) {
    m_channel.reset();
    platform::engine::Messenger bare;
    // Two ways of lacking the native half: a messenger with nothing on its host side, and then no
    // messenger at all. Both answer false rather than throwing.
    platform::plugins::setModuleMessenger(&bare.moduleSide());
    EXPECT_FALSE(launch(QStringLiteral("https://torvel.example"), kWeb));
    platform::plugins::setModuleMessenger(nullptr);
    EXPECT_FALSE(launch(QStringLiteral("https://torvel.example"), kWeb));
    EXPECT_TRUE(m_opened.isEmpty());
}

// With no allow list, web, mail, telephone and text schemes pass, while file, script and ftp do
// not.
TEST_F(UrlLauncherTest, CanLaunchAcceptsWebMailCallsAndTextsByDefault) {
    for (const char* address :
         {"https://a.example", "http://a.example", "mailto:a@b.example", "tel:+1", "sms:1"})
        EXPECT_TRUE(UrlLauncher::canLaunch(QUrl(QString::fromLatin1(address)))) << address;
    for (const char* address : {"file:///etc/hosts", "javascript:void(0)", "ftp://a.example"})
        EXPECT_FALSE(UrlLauncher::canLaunch(QUrl(QString::fromLatin1(address)))) << address;
    EXPECT_TRUE(m_opened.isEmpty());
}

enum class Target { regularFile, missingFile, folder, empty, relativeFile };

class OpenFiles : public UrlLauncherTest, public ::testing::WithParamInterface<std::pair<Target, bool>> {};

TEST_P(OpenFiles, OnlyExistingRegularFilesAreOpened) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The real file every case is built around; only regularFile and relativeFile point at it.
    const QString file = dir.filePath(QStringLiteral("Summary_Report.pdf"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("%PDF-1.4\n");
    out.close();

    QString path;
    switch (GetParam().first) {
        case Target::regularFile:
            path = file;
            break;
        case Target::missingFile:
            path = dir.filePath(QStringLiteral("gone.pdf"));
            break;
        case Target::folder:
            path = dir.path();
            break;
        case Target::empty:
            break;
        case Target::relativeFile:
            // Relative to the current folder; the opener is still expected to receive the absolute
            // file URL of the same file.
            path = QDir::current().relativeFilePath(file);
            break;
    }
    EXPECT_EQ(openFile(path), GetParam().second);
    if (GetParam().second) {
        ASSERT_EQ(m_opened.size(), 1);
        EXPECT_EQ(m_opened.front(), QUrl::fromLocalFile(file));
    } else {
        EXPECT_TRUE(m_opened.isEmpty());
    }
}

// Only the existing file, given either absolutely or relatively, is opened; a missing file, a
// folder and an empty path are refused.
INSTANTIATE_TEST_SUITE_P(Targets, OpenFiles,
                         ::testing::Values(std::pair{Target::regularFile, true},
                                           std::pair{Target::missingFile, false},
                                           std::pair{Target::folder, false}, std::pair{Target::empty, false},
                                           std::pair{Target::relativeFile, true}));

}  // namespace
