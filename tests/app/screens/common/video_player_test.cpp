// The video page hands only web addresses and video files to the desktop, and shows its failure message
// for everything else and for a launch that opened nothing.

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QtTest/QTest>

#include "app/screens/common/video_player_screen.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"
#include "tests/app/services/media_backend.h"
#include "tests/support/wait_for.h"

namespace {

using platform::plugins::UrlLauncher;
using torvel::SmartVideoPlayer;
using torvel::VideoPlayerScreen;

// The first bytes of an MP4 file, enough for the desktop to take it for a video.
const QByteArray kMp4Header = QByteArray::fromHex("0000001866747970") + "mp42" + QByteArray(12, '\0');

// Each test pushes a video page onto a shown 800 by 600 navigator and presses its launch button.
// It then reads two outcomes: the URLs collected in m_opened and the text of the page's message
// bar.
class VideoPage : public MediaBackend {
  protected:
    // The base fixture is set up first and torn down last, so the opener and navigator live only
    // inside its lifetime.
    void SetUp() override {
        MediaBackend::SetUp();
        // Every URL given to the opener is appended to m_opened, and the opener returns
        // m_openerAnswer. A test sets that flag false before pressing to make a launch report that
        // nothing opened.
        UrlLauncher::setOpener([this](const QUrl& url) {
            m_opened.append(url);
            return m_openerAnswer;
        });
        m_navigator = std::make_unique<platform::toolkit::Navigator>();
        m_navigator->resize(800, 600);
        m_navigator->show();
    }
    // The navigator and its screens go before the opener is cleared, so the opener stays in place
    // for as long as a page exists.
    void TearDown() override {
        m_navigator.reset();
        UrlLauncher::setOpener(nullptr);
        MediaBackend::TearDown();
    }

    // Writes the bytes into m_dir and returns the full path. A failed open is only recorded as a
    // test failure. The QFile closes on return, so the bytes are written before the page reads
    // them.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Opens the page, presses its button and answers the failure message shown (empty when none).
    QString press(std::optional<QString> url, std::optional<QString> localFile, int times = 1) {
        auto* screen = new VideoPlayerScreen(std::move(url), QStringLiteral("Squat"), std::move(localFile));
        m_navigator->push(screen);
        auto* button = screen->findChild<QPushButton*>("launchVideoButton");
        EXPECT_NE(button, nullptr);
        // All presses happen back to back before any waiting, so with times 2 both launches come
        // from two quick presses.
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(button, Qt::LeftButton);
        auto* bar = platform::toolkit::MessageBar::of(screen);
        // File-store addresses are answered over the channel, a turn of the loop later.
        QTest::qWaitFor([&] { return (bar != nullptr && bar->isShowing()) || m_opened.size() >= times; },
                        5000);
        return bar != nullptr && bar->isShowing() ? bar->text() : QString();
    }

    // URLs in the order the opener received them; each test starts with an empty list because
    // gtest builds a new fixture per test.
    QList<QUrl> m_opened;
    // What the opener answers; true unless a test sets it false.
    bool m_openerAnswer = true;
    std::unique_ptr<platform::toolkit::Navigator> m_navigator;
};

// name becomes the test-name suffix; address may hold $DIR, which is replaced by the file URL of
// m_dir.
struct RefusedCase {
    const char* name;
    const char* address;
};

class RefusedAddress : public VideoPage, public ::testing::WithParamInterface<RefusedCase> {};

// For FileLinkToScript, "$DIR/tool.sh" becomes the file URL of tool.sh inside m_dir. Both files
// are written in every case, so these links point at real files and are refused for what they
// contain. none.mp4 is never written.
TEST_P(RefusedAddress, ShowsTheFailureMessageAndOpensNothing) {
    QString address = QString::fromUtf8(GetParam().address);
    address.replace("$DIR", QUrl::fromLocalFile(m_dir.path()).toString());
    writeFile("run.desktop", "[Desktop Entry]\nType=Application\nExec=xterm\n");
    writeFile("tool.sh", "#!/bin/sh\necho hi\n");
    EXPECT_EQ(press(address, std::nullopt), QString::fromUtf8(SmartVideoPlayer::kFailureMessage));
    EXPECT_TRUE(m_opened.isEmpty());
}

// The name generator gives test names such as
// Addresses/RefusedAddress.ShowsTheFailureMessageAndOpensNothing/Blank.
INSTANTIATE_TEST_SUITE_P(
    Addresses, RefusedAddress,
    ::testing::Values(RefusedCase{"Empty", ""}, RefusedCase{"Blank", "   "},
                      RefusedCase{"Unparsable", "http://[::1"}, RefusedCase{"Relative", "videos/squat.mp4"},
                      RefusedCase{"WebWithoutHost", "https:///squat.mp4"},
                      RefusedCase{"CustomScheme", "gymapp://open/squat"},
                      RefusedCase{"ScriptScheme", "javascript:alert(1)"},
                      RefusedCase{"FileLinkToLauncherEntry", "$DIR/run.desktop"},
                      RefusedCase{"FileLinkToScript", "$DIR/tool.sh"},
                      RefusedCase{"FileLinkToProgram", "file:///bin/sh"},
                      RefusedCase{"FileLinkToNothing", "$DIR/none.mp4"},
                      RefusedCase{"FileStoreAddressOfMissingObject", "torvel-files://nowhere/x.mp4?token=t"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoPage, NoAddressAndNoFileShowsTheFailureMessage) {
    EXPECT_EQ(press(std::nullopt, std::nullopt), QString::fromUtf8(SmartVideoPlayer::kFailureMessage));
}

// opened is the exact string the opener must receive. It differs from address where the page
// rewrites it: an upper-case scheme comes out in lower case, and surrounding blanks are dropped.
struct OpenedCase {
    const char* name;
    const char* address;
    const char* opened;
};

class OpenedAddress : public VideoPage, public ::testing::WithParamInterface<OpenedCase> {};

// No failure message may show. The size is asserted before first(), so an empty list stops the
// test instead of being read.
TEST_P(OpenedAddress, ReachesTheDesktop) {
    EXPECT_EQ(press(QString::fromUtf8(GetParam().address), std::nullopt), QString());
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened.first().toString(), QString::fromUtf8(GetParam().opened));
}

INSTANTIATE_TEST_SUITE_P(Addresses, OpenedAddress,
                         ::testing::Values(OpenedCase{"Https", "https://cdn.example.com/v/squat.mp4",
                                                      "https://cdn.example.com/v/squat.mp4"},
                                           OpenedCase{"Http", "http://cdn.example.com/v/squat.mp4?t=1",
                                                      "http://cdn.example.com/v/squat.mp4?t=1"},
                                           OpenedCase{"UpperCaseScheme", "HTTPS://cdn.example.com/a.mp4",
                                                      "https://cdn.example.com/a.mp4"},
                                           OpenedCase{"Trimmed", "  https://cdn.example.com/a.mp4 ",
                                                      "https://cdn.example.com/a.mp4"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Compared through toLocalFile, so the opener must get a file URL for exactly the written path.
TEST_F(VideoPage, FileLinkToAVideoIsOpened) {
    const QString path = writeFile("clip.mp4", kMp4Header);
    EXPECT_EQ(press(QUrl::fromLocalFile(path).toString(), std::nullopt), QString());
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened.first().toLocalFile(), path);
}

// The picked file is given relative to the current directory, yet the opener gets one file URL of
// its absolute path. The web address is never opened.
TEST_F(VideoPage, PickedFileWinsOverTheAddressAndOpensByAbsolutePath) {
    const QString path = writeFile("picked.mp4", kMp4Header);
    const QString relative = QDir::current().relativeFilePath(path);
    EXPECT_EQ(press(QStringLiteral("https://cdn.example.com/a.mp4"), relative), QString());
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened.first(), QUrl::fromLocalFile(path));
}

// storeFile yields a file-store address; the opener must receive a local file whose bytes equal
// the stored header.
TEST_F(VideoPage, FileStoreAddressOpensItsLocalCopy) {
    const QString address = storeFile("videos/squat.mp4", kMp4Header);
    EXPECT_EQ(press(address, std::nullopt), QString());
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_TRUE(m_opened.first().isLocalFile());
    QFile copy(m_opened.first().toLocalFile());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), kMp4Header);
}

// Content decides here too: a stored launcher entry is refused even though it sits behind a
// file-store address.
TEST_F(VideoPage, FileStoreObjectThatIsNoVideoIsRefused) {
    const QString address = storeFile("videos/run.desktop", "[Desktop Entry]\nExec=xterm\n");
    EXPECT_EQ(press(address, std::nullopt), QString::fromUtf8(SmartVideoPlayer::kFailureMessage));
    EXPECT_TRUE(m_opened.isEmpty());
}

// press returns as soon as the opener has one URL, before the refused launch is reported, so the
// bar is awaited again here. The page must stay open afterwards.
TEST_F(VideoPage, LaunchThatOpensNothingShowsTheFailureMessage) {
    m_openerAnswer = false;
    press(QStringLiteral("https://cdn.example.com/a.mp4"), std::nullopt);
    // The desktop's answer comes back over the channel a turn after the opener ran.
    auto* bar = platform::toolkit::MessageBar::of(m_navigator->currentScreen());
    ASSERT_TRUE(testsupport::waitFor([&] { return bar != nullptr && bar->isShowing(); }));
    EXPECT_EQ(bar->text(), QString::fromUtf8(SmartVideoPlayer::kFailureMessage));
    EXPECT_EQ(m_opened.size(), 1);
    EXPECT_NE(m_navigator->currentScreen(), nullptr);
}

// Two presses give two launches of the same address; the page does not drop the second one.
TEST_F(VideoPage, PressingTwiceOpensTwice) {
    EXPECT_EQ(press(QStringLiteral("https://cdn.example.com/a.mp4"), std::nullopt, 2), QString());
    EXPECT_EQ(m_opened.size(), 2);
}

}  // namespace
