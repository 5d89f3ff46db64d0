// The player's screens closed while something they started is still awaited: the work goes on to its end
// (a photo is stored, an account deleted), nothing is shown for the screen that has gone, and nothing reads
// it. The player app is left the way a session ends, every route replaced at once.

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "app/screens/common/login_screen.h"
#include "app/screens/player/player_home_tab.h"
#include "app/screens/player/player_profile_tab.h"
#include "platform/toolkit/clock.h"
#include "tests/app/screens/player/player_fixture.h"
#include "tests/support/wait_for.h"

using torvel::PlayerProfileTab;
using torvel::player::Figure;
using torvel::player::Tab;

namespace {

// Adds helpers that read the player's profile tab and stored document and write a test picture.
class ClosedWhilePending : public PlayerFixture {
  protected:
    // Returns null when the Profile slot holds no profile tab.
    PlayerProfileTab* profile(torvel::PlayerMainScreen* screen) {
        return qobject_cast<PlayerProfileTab*>(screen->shell()->tabWidget(Tab::Profile));
    }
    // Reads the player's document fresh from the store on each call, so it sees writes that finish
    // after the screens have closed.
    cloud::DocumentSnapshot playerDocument() {
        return await(cloud::Store::instance().doc("players/" + m_playerId).get());
    }
    // Writes a solid PNG of the given size to me.png in the fixture's directory, replacing any
    // earlier one, and returns its path. A failed save fails the test, but the path is still
    // returned.
    QString picture(int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString file = m_dir.filePath(QStringLiteral("me.png"));
        EXPECT_TRUE(image.save(file, "PNG"));
        return file;
    }
};

TEST_F(ClosedWhilePending, PhotoUploadStoresThePhotoAndSaysNothing) {
    auto* screen = openPlayerApp();
    QPointer<PlayerProfileTab> tab = profile(screen);
    // Each test starts the work and asserts it has not finished. It then leaves the app and checks
    // through the QPointer that the tab is destroyed before awaiting, so the work really ends
    // after its screen is gone.
    auto upload = tab->uploadPhoto(picture(1200, 900));
    ASSERT_FALSE(upload.isReady());
    leavePlayerApp();
    ASSERT_TRUE(tab.isNull());
    await(std::move(upload));
    const auto player = playerDocument();
    ASSERT_TRUE(player.has("profileUrl"));
    const QString url = QString::fromStdString(player.get("profileUrl").as<std::string>());
    // The stored URL names a file that exists, and it carries the player's id.
    EXPECT_TRUE(fileExists(url));
    EXPECT_TRUE(url.contains(QString::fromStdString(m_playerId))) << url.toStdString();
    // Nothing is posted to the message bar once the tab is gone.
    EXPECT_TRUE(messageText().isEmpty()) << messageText().toStdString();
}

TEST_F(ClosedWhilePending, PhotoRemovalClearsThePhotoAndSaysNothing) {
    auto* screen = openPlayerApp();
    const QString stored =
        storeFile(QStringLiteral("players_profiles/%1.jpg").arg(QString::fromStdString(m_playerId)));
    await(cloud::Store::instance()
              .doc("players/" + m_playerId)
              .update(map({{"profileUrl", stored.toStdString()}})));
    QPointer<PlayerProfileTab> tab = profile(screen);
    // Removes the photo stored just above, filed under players_profiles by the player's id.
    auto removal = tab->deleteProfileImage(stored);
    ASSERT_FALSE(removal.isReady());
    leavePlayerApp();
    ASSERT_TRUE(tab.isNull());
    await(std::move(removal));
    EXPECT_FALSE(playerDocument().has("profileUrl"));
    EXPECT_FALSE(fileExists(stored));
    EXPECT_TRUE(messageText().isEmpty()) << messageText().toStdString();
}

TEST_F(ClosedWhilePending, FigureSaveStoresTheValueAndSaysNothing) {
    auto* screen = openPlayerApp();
    QPointer<PlayerProfileTab> tab = profile(screen);
    auto save = tab->saveFigure(Figure::Weight, QStringLiteral("72.5"));
    ASSERT_FALSE(save.isReady());
    leavePlayerApp();
    ASSERT_TRUE(tab.isNull());
    // The save resolves to false even though the next line finds the value stored.
    EXPECT_FALSE(await(std::move(save)));  // not reported: nobody is there to read it
    EXPECT_DOUBLE_EQ(playerDocument().get("weight").as<double>(), 72.5);
    EXPECT_TRUE(messageText().isEmpty()) << messageText().toStdString();
}

TEST_F(ClosedWhilePending, SelfDeletionFinishesAndEndsAtSignIn) {
    auto* screen = openPlayerApp();
    // A diet tied to the player shows that the deletion also reaches the player's other documents.
    addDocument("diets", map({{"playerId", m_playerId}}));
    QPointer<PlayerProfileTab> tab = profile(screen);
    auto deletion = tab->deleteAccountWithPassword(kPassword);
    ASSERT_FALSE(deletion.isReady());
    leavePlayerApp();
    ASSERT_TRUE(tab.isNull());
    EXPECT_TRUE(await(std::move(deletion)));
    EXPECT_FALSE(exists("players/" + m_playerId));
    EXPECT_TRUE(query(cloud::Store::instance().collection("diets")).empty());
    // The deletion ends at the sign-in screen, and signing in again with the old credentials
    // throws.
    ASSERT_TRUE(waitForScreen<torvel::LoginScreen>());
    EXPECT_THROW(await(cloud::Auth::instance().signIn(kPlayerEmail, kPassword)), std::exception);
}

TEST_F(ClosedWhilePending, ProgramSheetClosesNothingAndSaysNothing) {
    setDocument("users/coach1", map({{"name", std::string("Sam")}}));
    auto* screen = openPlayerApp();
    await(
        cloud::Store::instance()
            .collection("programs")
            .add(map({{"playerId", m_playerId},
                      {"coachId", std::string("coach1")},
                      {"title", std::string("Strength")},
                      {"startDate", platform::toolkit::Clock::now().toString(Qt::ISODate).toStdString()}})));
    QPointer<torvel::PlayerHomeTab> home =
        qobject_cast<torvel::PlayerHomeTab*>(screen->shell()->tabWidget(Tab::Home));
    QPushButton* sheet = nullptr;
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return (sheet = home->findChild<QPushButton*>("programSheetButton")) && sheet->isVisible(); }));
    QTest::mouseClick(sheet, Qt::LeftButton);  // reads the coach's name, then writes the sheet
    leavePlayerApp();
    ASSERT_TRUE(home.isNull());
    // 1.5 s gives the coach read and the sheet write time to finish after the tab is gone.
    QTest::qWait(1500);
    EXPECT_TRUE(messageText().isEmpty()) << messageText().toStdString();
    // A single route remains, so the sheet left no page of its own behind.
    EXPECT_EQ(m_navigator->routeCount(), 1);
}

TEST_F(ClosedWhilePending, HomeTabGoneBeforeThePlayerIsReadBuildsNoCarousel) {
    // The second map gives the player a coachId, and the coach document with a branch is written
    // only after the app is open.
    auto* screen = openPlayerApp({}, map({{"coachId", std::string("coach1")}}));
    setDocument("users/coach1", map({{"branch", std::string("North")}}));
    QPointer<torvel::PlayerHomeTab> home =
        qobject_cast<torvel::PlayerHomeTab*>(screen->shell()->tabWidget(Tab::Home));
    ASSERT_NE(home, nullptr);
    leavePlayerApp();
    ASSERT_TRUE(home.isNull());
    // 400 ms leaves time for reads the tab started to return. No AdsBannerWidget appears anywhere
    // in the window afterwards.
    QTest::qWait(400);
    EXPECT_TRUE(m_navigator->window()->findChildren<torvel::AdsBannerWidget*>().isEmpty());
}

}  // namespace
