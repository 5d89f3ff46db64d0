#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/plugins/url_launcher_client/url_launcher.h"

using platform::plugins::UrlLauncher;

namespace {

// Records what would have been opened; nothing reaches the desktop.
class UrlLauncherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UrlLauncher::setOpener([this](const QUrl& url) {
            m_opened.append(url);
            return m_desktopAccepts;
        });
    }
    void TearDown() override { UrlLauncher::setOpener({}); }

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
    EXPECT_EQ(UrlLauncher::launch(c.address, c.allowed), c.opens);
    EXPECT_EQ(UrlLauncher::canLaunch(QUrl(c.address), c.allowed), c.opens);
    if (c.opens) {
        ASSERT_EQ(m_opened.size(), 1);
        EXPECT_EQ(m_opened.front(), QUrl(c.address));
    } else {
        EXPECT_TRUE(m_opened.isEmpty());
    }
}

const QStringList kWeb = {QStringLiteral("https"), QStringLiteral("http")};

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

TEST_F(UrlLauncherTest, ALaunchTheDesktopRefusesAnswersFalse) {
    m_desktopAccepts = false;
    EXPECT_FALSE(UrlLauncher::launch(QStringLiteral("https://torvel.example"), kWeb));
    EXPECT_EQ(m_opened.size(), 1);
}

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
            path = QDir::current().relativeFilePath(file);
            break;
    }
    EXPECT_EQ(UrlLauncher::openFile(path), GetParam().second);
    if (GetParam().second) {
        ASSERT_EQ(m_opened.size(), 1);
        EXPECT_EQ(m_opened.front(), QUrl::fromLocalFile(file));
    } else {
        EXPECT_TRUE(m_opened.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, OpenFiles,
                         ::testing::Values(std::pair{Target::regularFile, true},
                                           std::pair{Target::missingFile, false},
                                           std::pair{Target::folder, false}, std::pair{Target::empty, false},
                                           std::pair{Target::relativeFile, true}));

}  // namespace
