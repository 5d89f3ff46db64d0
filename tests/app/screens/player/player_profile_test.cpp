/*
 * Exercises the player's profile tab and the history screens it leads to, against the test store,
 * file folder and sign-in service. Tests open the app through PlayerFixture, reach widgets by
 * object name after waiting for them, and read results back from the player document, the stored
 * files and the shown messages. PhotoFormats stubs the image picker and drives the photo sheet by
 * clicks, clearing the stub on teardown. SelfDeletion seeds one player's documents and files
 * across collections and subcollections, plus another player's plan, before each deletion attempt;
 * the history tests use a manual clock and fixed document ids so listed ids compare exactly.
 */
#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "app/models/iso_date.h"
#include "app/screens/common/login_screen.h"
#include "app/screens/player/diet_history_screen.h"
#include "app/screens/player/player_profile_tab.h"
#include "app/screens/player/program_history_screen.h"
#include "app/screens/player/supplement_history_screen.h"
#include "app/utils/image_picker.h"
#include "platform/plugins/file_selector/readable_files.h"
#include "platform/toolkit/clock.h"
#include "tests/app/screens/player/player_fixture.h"
#include "tests/app/screens/support_call.h"
#include "tests/support/wait_for.h"

using platform::engine::EncodableList;
using torvel::PlayerProfileTab;
using torvel::player::Figure;
using torvel::player::Tab;

namespace {

class PlayerProfileTest : public PlayerFixture {
  protected:
    // Null unless the shell's Profile tab widget is a PlayerProfileTab.
    PlayerProfileTab* profile(torvel::PlayerMainScreen* screen) {
        return qobject_cast<PlayerProfileTab*>(screen->shell()->tabWidget(Tab::Profile));
    }
    // Reads the player's document afresh on each call, so checks see what the store holds, not
    // what the tab shows.
    cloud::DocumentSnapshot playerDocument() {
        return await(cloud::Store::instance().doc("players/" + m_playerId).get());
    }
};

TEST_F(PlayerProfileTest, FiguresAreRangeCheckedAndReportedOnlyOnceStored) {
    auto* screen = openPlayerApp();
    auto* tab = profile(screen);
    struct Row {
        Figure figure;
        const char* typed;
        bool stored;
    };
    // Refused rows: a negative weight, a comma as decimal mark, a fractional age and an age of
    // 400. The accepted age has spaces around it, which are trimmed before storing the integer 30.
    const Row rows[] = {{Figure::Weight, "80", true},    {Figure::Weight, "-5", false},
                        {Figure::Weight, "80,5", false}, {Figure::Height, "181.5", true},
                        {Figure::Age, " 30 ", true},     {Figure::Age, "25.5", false},
                        {Figure::Age, "400", false}};
    for (const auto& row : rows)
        EXPECT_EQ(await(tab->saveFigure(row.figure, QString::fromUtf8(row.typed))), row.stored) << row.typed;
    // Refused rows that follow an accepted one leave its value in place, so weight stays 80 and
    // age 30.
    const auto player = playerDocument();
    EXPECT_DOUBLE_EQ(player.get("weight").as<double>(), 80.0);
    EXPECT_DOUBLE_EQ(player.get("height").as<double>(), 181.5);
    // Age is read as a 64-bit integer and height as a double, so the stored types are checked
    // along with the values.
    EXPECT_EQ(player.get("age").as<std::int64_t>(), 30);
    // Gives empty text until the statWeight cell and its statValue label exist, so the wait below
    // can poll it before they are built.
    auto shownWeight = [&] {
        auto* cell = tab->findChild<QWidget*>("statWeight");
        auto* value = cell != nullptr ? cell->findChild<QLabel*>("statValue") : nullptr;
        return value != nullptr ? value->text() : QString();
    };
    // The shown figure carries one decimal, 80 becoming "80.0", and appears only once the store
    // has the value.
    ASSERT_TRUE(testsupport::waitFor([&] { return shownWeight() == QStringLiteral("80.0"); }))
        << shownWeight().toStdString();

    // A refused write (here: no such player document) is shown as a failure, never as success.
    auto* orphan = new PlayerProfileTab(QStringLiteral("no-such-player"));
    m_navigator->push(orphan);
    // This tab's player id names no document, so the update fails and saveFigure must resolve to
    // false; the message is checked by prefix only.
    EXPECT_FALSE(await(orphan->saveFigure(Figure::Weight, QStringLiteral("70"))));
    EXPECT_TRUE(latestMessage().startsWith(platform::toolkit::tr(QStringLiteral("error_update_failed"))))
        << messageText().toStdString();
}

// The developer's call button dials "tel:+" and the support number's digits, as the coach's does.
TEST_F(PlayerProfileTest, TheDeveloperCallDialsThePlusAndTheNumber) {
    auto* screen = openPlayerApp();
    screen->shell()->selectTab(4);
    auto* tab = profile(screen);
    QDialog* dialog = nullptr;
    // The first callback returns the call button, or null when either wait times out; the second
    // closes the dialog afterwards.
    torvel::testing::expectSupportCalls(
        [&]() -> QWidget* {
            QPushButton* about = nullptr;
            // The menu entry is clicked only once it both exists and is visible.
            if (!testsupport::waitFor([&] {
                    about = tab->findChild<QPushButton*>(QStringLiteral("menuAboutDeveloper"));
                    return about != nullptr && about->isVisible();
                }))
                return nullptr;
            QTest::mouseClick(about, Qt::LeftButton);
            if (!testsupport::waitFor([&] {
                    // The dialog is looked up under the navigator's window, not the tab, and kept
                    // in the outer variable for the closing callback.
                    dialog = m_navigator->window()->findChild<QDialog*>(QStringLiteral("developerInfo"));
                    return dialog != nullptr && dialog->isVisible();
                }))
                return nullptr;
            return dialog->findChild<QWidget*>(QStringLiteral("callButton"));
        },
        [&] { dialog->close(); });
}

TEST_F(PlayerProfileTest, PhotoUploadAndRemoval) {
    auto* screen = openPlayerApp();
    auto* tab = profile(screen);
    const QString file = m_dir.filePath("me.jpg");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // A real JPEG on disk, so the upload has a readable picture.
    ASSERT_TRUE(image.save(file, "JPG"));
    // The file dialog's native half lets the upload read what the user picked.
    platform::plugins::ReadableFiles::recordPicked(file);
    await(tab->uploadPhoto(file));
    // The upload records its download address in profileUrl, which is read back from the store.
    const QString url = QString::fromStdString(playerDocument().get("profileUrl").as<std::string>());
    ASSERT_FALSE(url.isEmpty());
    EXPECT_TRUE(fileExists(url));
    // Deleting must remove both the profileUrl field and the stored file it points to.
    await(tab->deleteProfileImage(url));
    EXPECT_FALSE(playerDocument().has("profileUrl"));
    EXPECT_FALSE(fileExists(url));
}

// What the file store holds behind a download address, read as a picture.
struct StoredPicture {
    // Format name as QImageReader reports it, such as "jpeg".
    QByteArray format;
    QSize size;
};

class PhotoFormats : public PlayerProfileTest {
  protected:
    void TearDown() override {
        // Clears the picker stub before the base teardown so later tests get the normal picker
        // back.
        torvel::setImagePickerForTesting({});
        PlayerProfileTest::TearDown();
    }

    StoredPicture stored(const QString& url) {
        const auto reference = await(cloud::Storage::instance().refFromUrl(url));
        // Downloads the stored bytes; with no file name on the buffer, the reader can only tell
        // the format from the content.
        QByteArray bytes = await(reference.getData());
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        return {reader.format(), reader.size()};
    }

    // Opens the profile tab through its button in the bottom bar and picks `file` through the photo sheet.
    void pickThroughTheSheet(torvel::PlayerMainScreen* screen, const QString& file) {
        // Every pick through the sheet returns this file until TearDown clears the stub.
        torvel::setImagePickerForTesting([file](QWidget*) { return file; });
        QTest::mouseClick(screen->shell()->findChild<QToolButton*>("navProfile"), Qt::LeftButton);
        auto* tab = profile(screen);
        QWidget* avatar = nullptr;
        // A failed ASSERT here returns from this helper only; the calling test then fails on its
        // own waits.
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return (avatar = tab->findChild<QWidget*>("profileAvatar")) && avatar->isVisible(); }));
        QTest::mouseClick(avatar, Qt::LeftButton);
        QPushButton* change = nullptr;
        ASSERT_TRUE(testsupport::waitFor([&] {
            // The photo sheet opens in the navigator's window, so it is searched for there.
            return (change = m_navigator->window()->findChild<QPushButton*>("changePhoto")) != nullptr;
        }));
        QTest::mouseClick(change, Qt::LeftButton);
    }
};

struct PhotoCase {
    const char* name;
    const char* format;
    int width;
    int height;
    // Expected size once the longer side is capped at 800 pixels with the aspect kept: 2000x1000
    // becomes 800x400, and 120x90 is left alone.
    QSize stored;
};

class PickedPhoto : public PhotoFormats, public ::testing::WithParamInterface<PhotoCase> {};

TEST_P(PickedPhoto, IsStoredAsJpegOfAtMost800Pixels) {
    auto* screen = openPlayerApp();
    const auto& row = GetParam();
    QImage image(row.width, row.height, QImage::Format_ARGB32);
    // Half-transparent fill, so the picked file carries alpha where its format keeps it, while the
    // stored result must still be a JPEG.
    image.fill(QColor(20, 120, 200, 128));
    const QString file =
        m_dir.filePath(QStringLiteral("picked.") + QString::fromLatin1(row.format).toLower());
    ASSERT_TRUE(image.save(file, row.format));
    pickThroughTheSheet(screen, file);
    // The upload finishes after the click returns, so the test waits for profileUrl to appear.
    ASSERT_TRUE(testsupport::waitFor([&] { return playerDocument().has("profileUrl"); }));
    const QString url = QString::fromStdString(playerDocument().get("profileUrl").as<std::string>());
    const StoredPicture picture = stored(url);
    EXPECT_EQ(picture.format, QByteArray("jpeg"));
    // For 300x1200 the long side 1200 becomes 800 and the short side scales by 800/1200 to 200.
    EXPECT_EQ(picture.size, row.stored);
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return messageText() == platform::toolkit::tr(QStringLiteral("msg_photo_updated")); }));
}

INSTANTIATE_TEST_SUITE_P(Pictures, PickedPhoto,
                         ::testing::Values(PhotoCase{"WidePng", "PNG", 2000, 1000, QSize(800, 400)},
                                           PhotoCase{"TallBmp", "BMP", 300, 1200, QSize(200, 800)},
                                           PhotoCase{"LargeJpeg", "JPG", 1600, 1600, QSize(800, 800)},
                                           PhotoCase{"SmallPngKeepsItsSize", "PNG", 120, 90, QSize(120, 90)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotoFormats, AFileThatIsNoPictureStoresNothing) {
    auto* screen = openPlayerApp();
    const QString file = m_dir.filePath(QStringLiteral("notes.jpg"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // A .jpg name over text bytes, so only the content shows it is no picture.
    out.write("not a picture at all");
    out.close();
    // The folder listing taken before the pick must match afterwards: a failed upload leaves no
    // file behind.
    const QStringList before = filesInFolder();
    pickThroughTheSheet(screen, file);
    ASSERT_TRUE(testsupport::waitFor([&] {
        return messageText() == platform::toolkit::tr(QStringLiteral("error_upload_photo"));
    })) << messageText().toStdString();
    EXPECT_FALSE(playerDocument().has("profileUrl"));
    EXPECT_EQ(filesInFolder(), before);
}

TEST_F(PlayerProfileTest, PasswordDialogAsksForTheNewPassword) {
    auto* screen = openPlayerApp();
    QTest::mouseClick(screen->shell()->findChild<QToolButton*>("navProfile"), Qt::LeftButton);
    auto* tab = profile(screen);
    QPushButton* row = nullptr;
    ASSERT_TRUE(
        testsupport::waitFor([&] { return (row = tab->findChild<QPushButton*>("menuChangePassword")); }));
    QTest::mouseClick(row, Qt::LeftButton);
    QLabel* prompt = nullptr;
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return (prompt = m_navigator->window()->findChild<QLabel*>("passwordPrompt")) != nullptr; }));
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->text(), platform::toolkit::tr(QStringLiteral("enter_new_password")));
    // Guards against the prompt showing the raw key instead of its translation.
    EXPECT_NE(prompt->text(), QStringLiteral("enter_new_password"));
}

class SelfDeletion : public PlayerProfileTest {
  protected:
    // Everything the player has in store and folder.
    void seedEverything() {
        auto& store = cloud::Store::instance();
        // The program's three daily_workouts sit in its subcollection, so deletion must reach
        // documents a playerId query cannot find.
        auto program = await(store.collection("programs").add(map({{"playerId", m_playerId}})));
        for (int i = 0; i < 3; ++i)
            await(program.collection("daily_workouts").add(map({{"dayIndex", std::int64_t(i + 1)}})));
        addDocument("diets", map({{"playerId", m_playerId}}));
        addDocument("supplements", map({{"playerId", m_playerId}}));
        addDocument("help_requests", map({{"playerId", m_playerId}}));
        // Measurements and progress reports live under the player's own document rather than in
        // top-level collections.
        await(store.collection("players/" + m_playerId + "/measurements").add(map({{"weight", 80.0}})));
        // storeFile's result is kept so the deletion tests can check whether the file still
        // exists.
        m_reportPicture =
            storeFile(QStringLiteral("progress/%1.jpg").arg(QString::fromStdString(m_playerId)));
        await(store.collection("players/" + m_playerId + "/progress_reports")
                  .add(map({{"imageUrl", m_reportPicture.toStdString()}})));
        m_photo =
            storeFile(QStringLiteral("players_profiles/%1.jpg").arg(QString::fromStdString(m_playerId)));
        await(store.doc("players/" + m_playerId).update(map({{"profileUrl", m_photo.toStdString()}})));
        // Another player's diet, which every deletion must leave in place.
        addDocument("diets", map({{"playerId", std::string("someone-else")}}));
    }

    // Counts only this player's documents, so the other player's diet never shows up here.
    std::size_t countOf(const char* collection) {
        return query(cloud::Store::instance()
                         .collection(collection)
                         .where("playerId", cloud::Op::Equal, m_playerId))
            .size();
    }

    QString m_reportPicture;
    QString m_photo;
};

TEST_F(SelfDeletion, WrongPasswordDeletesNothing) {
    auto* screen = openPlayerApp();
    seedEverything();
    const QStringList filesBefore = filesInFolder();
    // A wrong password resolves to false rather than throwing, and the document, files and sign-in
    // below stay unchanged.
    EXPECT_FALSE(await(profile(screen)->deleteAccountWithPassword(QStringLiteral("not-my-password"))));
    EXPECT_TRUE(exists("players/" + m_playerId));
    for (const char* collection : {"programs", "diets", "supplements", "help_requests"})
        EXPECT_EQ(countOf(collection), 1u) << collection;
    EXPECT_EQ(filesInFolder(), filesBefore);
    EXPECT_TRUE(signedIn());
    EXPECT_EQ(messageText(), platform::toolkit::tr(QStringLiteral("error_wrong_password")));
    EXPECT_EQ(current(), screen);
}

TEST_F(SelfDeletion, WhileTheAccountBacksOffTheRightPasswordIsNotCalledWrong) {
    auto* screen = openPlayerApp();
    seedEverything();
    // Failed attempts elsewhere make the account wait before it checks a password again.
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_THROW(await(cloud::Auth::instance("[DEFAULT]")
                               .updatePassword(QStringLiteral("nope-nope"), QStringLiteral("whatever1"))),
                     std::exception);
    // The right password is still refused while the account waits, and the message names the
    // waiting rather than a wrong password.
    EXPECT_FALSE(await(profile(screen)->deleteAccountWithPassword(kPassword)));
    EXPECT_TRUE(exists("players/" + m_playerId));
    EXPECT_EQ(countOf("diets"), 1u);
    EXPECT_TRUE(signedIn());
    EXPECT_EQ(messageText(), platform::toolkit::tr(QStringLiteral("error_too_many_attempts")));
    EXPECT_NE(messageText(), platform::toolkit::tr(QStringLiteral("error_wrong_password")));
    EXPECT_EQ(current(), screen);
}

TEST_F(SelfDeletion, RightPasswordLeavesNothingOfThePlayer) {
    auto* screen = openPlayerApp();
    seedEverything();
    EXPECT_TRUE(await(profile(screen)->deleteAccountWithPassword(kPassword)));
    EXPECT_FALSE(exists("players/" + m_playerId));
    for (const char* collection : {"programs", "diets", "supplements", "help_requests"})
        EXPECT_EQ(countOf(collection), 0u) << collection;
    // A collection group query over every daily_workouts, since the program's subcollection cannot
    // be found by player id.
    EXPECT_TRUE(query(cloud::Store::instance().collectionGroup("daily_workouts")).empty());
    EXPECT_TRUE(
        query(cloud::Store::instance().collection("players/" + m_playerId + "/measurements")).empty());
    EXPECT_TRUE(
        query(cloud::Store::instance().collection("players/" + m_playerId + "/progress_reports")).empty());
    EXPECT_FALSE(fileExists(m_reportPicture));
    EXPECT_FALSE(fileExists(m_photo));
    // Counts diets of every player: only the one seeded for someone-else may remain.
    EXPECT_EQ(query(cloud::Store::instance().collection("diets")).size(), 1u);  // another player's plan stays
    ASSERT_TRUE(waitForScreen<torvel::LoginScreen>());
    // Completes the move to the login screen before counting; a single route means the earlier
    // screens were dropped.
    m_navigator->finishTransitions();
    EXPECT_EQ(m_navigator->routeCount(), 1);
    // The account is gone: its password no longer signs in.
    EXPECT_THROW(await(cloud::Auth::instance().signIn(kPlayerEmail, kPassword)), std::exception);
}

TEST_F(PlayerProfileTest, HistoriesListOnlyFinishedPlans) {
    platform::toolkit::ManualClock clock(QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
    openPlayerApp();
    const QDateTime now = platform::toolkit::Clock::now();
    auto iso = [](const QDateTime& t) { return torvel::models::toIsoText(t).toStdString(); };
    setDocument("diets/old", map({{"playerId", m_playerId},
                                  {"startDate", iso(now.addDays(-40))},
                                  {"meals", EncodableList{std::string("Oats")}}}));
    // Started five days ago, so not yet finished and not listed.
    setDocument("diets/now", map({{"playerId", m_playerId}, {"startDate", iso(now.addDays(-5))}}));
    // No duration given; the test expects it to end exactly now, and since only "old" is listed, a
    // plan ending now does not count as finished.
    setDocument("diets/edge",
                map({{"playerId", m_playerId}, {"startDate", iso(now.addDays(-30))}}));  // ends now
    // An inactive program is listed as finished even though it starts now; the running one, with
    // thirty days left, is not.
    setDocument("programs/off", map({{"playerId", m_playerId},
                                     {"startDate", iso(now)},
                                     {"isActive", false},
                                     {"title", std::string("default_program_title")}}));
    setDocument("programs/running",
                map({{"playerId", m_playerId}, {"startDate", iso(now)}, {"duration", std::int64_t(30)}}));
    setDocument(
        "supplements/old",
        map({{"playerId", m_playerId}, {"startDate", iso(now.addDays(-60))}, {"updatedAt", iso(now)}}));
    // No updatedAt: still listed, as the wait for two ids below expects, but drawn without a card.
    setDocument("supplements/broken", map({{"playerId", m_playerId}, {"startDate", iso(now.addDays(-60))}}));

    auto* diets = new torvel::player::DietHistoryScreen(QString::fromStdString(m_playerId));
    m_navigator->push(diets);
    // Waits for the list to fill; the exact comparison then rules out the current and edge plans.
    ASSERT_TRUE(testsupport::waitFor([&] { return !diets->listedIds().isEmpty(); }));
    EXPECT_EQ(diets->listedIds(), QStringList{"old"});
    auto* programs = new torvel::player::ProgramHistoryScreen(QString::fromStdString(m_playerId));
    m_navigator->push(programs);
    ASSERT_TRUE(testsupport::waitFor([&] { return !programs->listedIds().isEmpty(); }));
    EXPECT_EQ(programs->listedIds(), QStringList{"off"});
    EXPECT_EQ(programs->findChild<QLabel*>("programTitle")->text(),
              platform::toolkit::tr(QStringLiteral("default_program_title")));
    // Clicking a history card opens the program's details screen.
    QTest::mouseClick(programs->findChild<QWidget*>("historyCard"), Qt::LeftButton);
    m_navigator->finishTransitions();
    EXPECT_EQ(m_navigator->currentScreen()->objectName(), QStringLiteral("programDetailsScreen"));
    auto* supplements = new torvel::player::SupplementHistoryScreen(QString::fromStdString(m_playerId));
    m_navigator->push(supplements);
    ASSERT_TRUE(testsupport::waitFor([&] { return supplements->listedIds().size() == 2; }));
    // The plan without updatedAt is listed but draws no card.
    EXPECT_EQ(supplements->findChildren<QWidget*>("historyCard").size(), 1);
}

TEST_F(PlayerProfileTest, LongHistoriesBuildTheirCardsAsTheyComeIntoView) {
    platform::toolkit::ManualClock clock(QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
    openPlayerApp();
    const QDateTime now = platform::toolkit::Clock::now();
    const int plans = 60;
    for (int i = 0; i < plans; ++i)
        setDocument("diets/d" + std::to_string(100 + i),
                    map({{"playerId", m_playerId},
                         {"startDate", torvel::models::toIsoText(now.addDays(-40 - i)).toStdString()},
                         {"meals", EncodableList{std::string("Oats")}}}));
    auto* diets = new torvel::player::DietHistoryScreen(QString::fromStdString(m_playerId));
    m_navigator->push(diets);
    m_navigator->finishTransitions();
    ASSERT_TRUE(testsupport::waitFor([&] { return diets->listedIds().size() == plans; }));
    // A short wait lets the first build pass run before counting.
    QTest::qWait(50);
    // Only a first screenful and the next one are built.
    const int first = diets->builtCount();
    EXPECT_GT(first, 0);
    // Fewer than half are built up front; the rest wait until they scroll into view.
    EXPECT_LT(first, plans / 2);
    EXPECT_EQ(diets->findChildren<QWidget*>("historyCard").size(), first);
    // Scrolling down builds more, in order, until every plan has its card.
    auto* scroll = diets->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // At most one round per plan, so the loop ends even if building stalls; each round jumps to
    // the bottom and gives the build a moment to run.
    for (int round = 0; round < plans && diets->builtCount() < plans; ++round) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTest::qWait(10);
    }
    EXPECT_EQ(diets->builtCount(), plans);
    EXPECT_EQ(diets->findChildren<QWidget*>("historyCard").size(), plans);
}

}  // namespace
