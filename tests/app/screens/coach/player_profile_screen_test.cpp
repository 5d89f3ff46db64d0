// One player's profile screen: its dialogs, read-only mode, deletion and the course card.

#include "app/screens/coach/player_profile_screen.h"

#include "app/screens/coach/add_player_screen.h"
#include "app/screens/coach/player_progress_screen.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <algorithm>

#include "app/models/iso_date.h"
#include "app/screens/coach/coach_icons.h"
#include "app/screens/coach/coach_routes.h"
#include "app/screens/coach/current_course.h"
#include "app/screens/coach/player_deletion.h"
#include "app/utils/kit/colors.h"
#include "app/utils/responsive_layout.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/plugins/platform_folders/platform_folders.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/message_bar.h"
#include "tests/app/screens/coach/player_fixture.h"
#include "tests/app/screens/coach/player_test_data.h"
#include "tests/app/screens/picture_characters.h"

namespace {

using cloud::EncodableList;
using cloud::EncodableMap;
using cloud::EncodableValue;
using Documents = std::vector<std::pair<std::string, EncodableMap>>;
namespace coach = torvel::coach;
using namespace player_test_data;

// Profiles here are opened on a blank dashboard, so a test that reopens one pops twice to clear
// both.
class ProfileScreenTest : public CoachFixture {
  protected:
    torvel::PlayerProfileScreen* openProfile(const torvel::models::PlayerModel& player, bool readOnly,
                                             bool workouts = true, bool diets = true,
                                             bool supplements = true) {
        auto* screen = new torvel::PlayerProfileScreen(player, readOnly, workouts, diets, supplements);
        // With the dashboard under it, closing the profile leaves a screen behind instead of an
        // empty navigator.
        m_navigator->push(new QWidget);  // the dashboard under it
        m_navigator->push(screen);
        current();
        // The name label showing is taken as the profile being laid out.
        EXPECT_TRUE(waitFor([&] { return find<QLabel>(screen, "playerName")->isVisible(); }));
        return screen;
    }

    // Opens a badge's dialog, types `text` and saves.
    void editFigure(QWidget* screen, const char* badge, const QString& text) {
        find<QPushButton>(screen, badge)->click();
        QDialog* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] {
            // Dialogs from earlier edits may remain hidden under the window, so only a visible one
            // is used.
            for (auto* candidate :
                 m_navigator->window()->findChildren<QDialog*>(QStringLiteral("editFigureDialog"))) {
                if (candidate->isVisible())
                    dialog = candidate;
            }
            return dialog != nullptr;
        }));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("figureField"));
        field->setText(text);
        dialog->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        // A fixed wait after saving lets the dialog close and its write go out before the next
        // edit opens a dialog.
        QTest::qWait(300);
    }
};

TEST_F(ProfileScreenTest, WeightAndAgeDialogsWriteOnlyStrictNumbers) {
    // The weight is stored as an integer, yet the badge shows it with one decimal, "80.0".
    const auto player = seedPlayer("p1", {{"weight", std::int64_t{80}}});
    auto* screen = openProfile(player, false);
    EXPECT_TRUE(find<QPushButton>(screen, "weightBadge")->text().startsWith(QStringLiteral("80.0 ")));

    struct Case {
        const char* badge;
        const char* key;
        QString typed;
        EncodableValue stored;
    };
    // The cases run in order on one screen, so each one expects what the one before left stored.
    // "80,5" and an empty text leave the integer 80; "80.5" stores a double; "25.5" leaves the age
    // at 30, and "26" stores 26.
    const std::vector<Case> cases{
        {"weightBadge", "weight", QStringLiteral("80,5"), EncodableValue(std::int64_t{80})},
        {"weightBadge", "weight", QString(), EncodableValue(std::int64_t{80})},
        {"weightBadge", "weight", QStringLiteral("80.5"), EncodableValue(80.5)},
        {"ageBadge", "age", QStringLiteral("25.5"), EncodableValue(std::int64_t{30})},
        {"ageBadge", "age", QStringLiteral("26"), EncodableValue(std::int64_t{26})}};
    for (const auto& c : cases) {
        editFigure(screen, c.badge, c.typed);
        // The store is polled and not read once, since the write may land after the dialog closes.
        ASSERT_TRUE(waitFor([&] { return document("players/p1").get(c.key) == c.stored; }))
            << c.key << " after " << c.typed.toStdString() << " message: " << messageText().toStdString();
    }
    // After the last weight edit the badge follows the stored 80.5.
    EXPECT_TRUE(waitFor([&] {
        return find<QPushButton>(screen, "weightBadge")->text().startsWith(QStringLiteral("80.5 "));
    }));
    EXPECT_EQ(screen->currentAge(), 26);
}

TEST_F(ProfileScreenTest, ReadOnlyShowsNoChangesAndKeepsHistories) {
    const auto player = seedPlayer("p1");
    auto* screen = openProfile(player, true);
    // A read-only profile has no delete button at all, and its notes card is hidden.
    EXPECT_EQ(find<QToolButton>(screen, "deletePlayerButton"), nullptr);
    EXPECT_FALSE(find<QFrame>(screen, "notesCard")->isVisible());
    // Pressing a badge on a read-only profile must open no edit dialog.
    find<QPushButton>(screen, "weightBadge")->click();
    QTest::qWait(100);
    EXPECT_EQ(m_navigator->window()->findChild<QDialog*>(QStringLiteral("editFigureDialog")), nullptr);
    EXPECT_EQ(find<QWidget>(screen, "progressSection"), nullptr);
    EXPECT_EQ(find<QPushButton>(screen, "newCourseButton"), nullptr);
    // Histories stay reachable when read-only: the program archive, the diet log and the current
    // course card.
    EXPECT_NE(find<QPushButton>(screen, "programArchiveButton"), nullptr);
    EXPECT_NE(find<QPushButton>(screen, "dietLogButton"), nullptr);
    EXPECT_NE(find<QWidget>(screen, "currentCourseCard"), nullptr);
}

// The header's goal line: the record's goal as text, beside a drawn flag.
TEST_F(ProfileScreenTest, TheGoalStandsBesideAFlagIcon) {
    const auto player = seedPlayer("p1");
    auto* screen = openProfile(player, false);
    // The goal label shows the record's goal exactly as stored.
    EXPECT_EQ(find<QLabel>(screen, "playerGoal")->text(), player.goal);
    auto* flag = find<QLabel>(screen, "goalFlag");
    ASSERT_NE(flag, nullptr);
    EXPECT_FALSE(flag->pixmap().isNull());
    EXPECT_TRUE(flag->isVisible());
}

TEST_F(ProfileScreenTest, AdministratorsDirectoryDoorOpensTheSameProfileReadOnly) {
    const auto player = seedPlayer("p1");
    // The directory's door with readOnly set answers a PlayerProfileScreen with no delete button.
    QWidget* page = torvel::playerProfilePage(player, true, true, true, true);
    ASSERT_NE(qobject_cast<torvel::PlayerProfileScreen*>(page), nullptr);
    m_navigator->push(page);
    current();
    EXPECT_EQ(find<QToolButton>(page, "deletePlayerButton"), nullptr);
}

TEST_F(ProfileScreenTest, ADeletedDocumentTurnsTheBodyIntoNoData) {
    const auto player = seedPlayer("p1");
    // Workouts, diets and supplements all off: the nutrition section is then not built.
    auto* screen = openProfile(player, false, false, false, false);
    EXPECT_EQ(find<QWidget>(screen, "nutritionSection"), nullptr);
    // Removing the player's record while the profile is open turns its body into the no-data text.
    await(cloud::Store::instance().doc("players/p1").remove());
    EXPECT_TRUE(waitFor([&] { return find<QLabel>(screen, "noDataText")->isVisible(); }));
}

TEST_F(ProfileScreenTest, ConfirmedDeletionClosesTheProfileAndCancelChangesNothing) {
    const auto player = seedPlayer("p1");
    // The player's measurements are seeded to check that confirmed deletion takes them too.
    setDocument("measurements_probe/x", {});
    setDocument("players/p1/measurements/m1", {{"neck", "40"}});
    auto* screen = openProfile(player, false);
    {
        // The first script lives only in this block, so its answer, cancel, is used up before the
        // second one answers yes.
        platform::toolkit::DialogScript script;
        script.answer(false);
        find<QToolButton>(screen, "deletePlayerButton")->click();
        QTest::qWait(300);
        EXPECT_TRUE(exists("players/p1"));
    }
    platform::toolkit::DialogScript script;
    script.answer(true);
    // The screen is deleted once it closes; the guard turns null then, so the comparison below
    // never touches a freed screen.
    QPointer<QWidget> guard(screen);
    find<QToolButton>(screen, "deletePlayerButton")->click();
    EXPECT_TRUE(waitFor([&] { return !exists("players/p1"); }));
    EXPECT_FALSE(exists("players/p1/measurements/m1"));
    EXPECT_TRUE(waitFor([&] { return current() != guard.data(); }));
    // The closing message is red: nothing of it can be brought back.
    EXPECT_EQ(messageText(), platform::toolkit::tr(QStringLiteral("msg_all_data_deleted")));
    EXPECT_EQ(m_navigator->messageBar()->kind(), platform::toolkit::MessageKind::Error);
}

TEST_F(ProfileScreenTest, AFailedDeletionIsReportedAndTheProfileStays) {
    const auto player = seedPlayer("p1");
    auto* screen = openProfile(player, false);
    // With no handler on the store channel every store call fails, so the deletion reports an
    // error and the profile stays.
    m_messenger->hostSide().setMessageHandler(platform::plugins::kCloudStoreChannel, nullptr);
    platform::toolkit::DialogScript script;
    script.answer(true);
    find<QToolButton>(screen, "deletePlayerButton")->click();
    EXPECT_TRUE(waitFor(
        [&] { return messageText().startsWith(platform::toolkit::tr(QStringLiteral("error_prefix"))); }));
    EXPECT_EQ(current(), screen);
    // The store plugin is replaced so the channel works again and exists() below can read the
    // record.
    std::erase_if(m_plugins, [](const auto& plugin) {
        return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
    });
    m_plugins.push_back(
        std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));
    EXPECT_TRUE(exists("players/p1"));
}

TEST_F(ProfileScreenTest, CourseCardShowsTheRingOfTheCurrentProgram) {
    // The clock is held at kNow, so the course started one day ago and the shown progress does not
    // depend on the real date.
    platform::toolkit::ManualClock clock(kNow);
    const auto player = seedPlayer("p1");
    setDocument("programs/c1", {{"playerId", "p1"},
                                {"startDate", iso(kNow.addDays(-1))},
                                {"duration", std::int64_t{30}},
                                {"title", "default_program_title"},
                                {"coachId", m_coachId.toStdString()},
                                {"tenantId", kCoachGym}});
    // Three days for the program, each built by day(d, 4, 4), which the percent and the progress
    // line are drawn from.
    for (int d = 1; d <= 3; ++d)
        setDocument("programs/c1/daily_workouts/d" + std::to_string(d), day(d, 4, 4));
    auto* screen = openProfile(player, false);
    EXPECT_TRUE(waitFor([&] { return find<QLabel>(screen, "coursePercent")->isVisible(); }));
    EXPECT_TRUE(find<QLabel>(screen, "coursePercent")->text().startsWith(QStringLiteral("13% ")));
    EXPECT_TRUE(find<QLabel>(screen, "courseProgressLine")->text().contains(QStringLiteral(" 90 ")));
    EXPECT_EQ(find<QLabel>(screen, "courseTitle")->text(),
              platform::toolkit::tr(QStringLiteral("default_program_title")));
    // The print button carries the printer of the coach's line icons, not a stock save icon.
    auto* print = find<QToolButton>(screen, "printButton");
    // Both icons are drawn at the button's own icon size and compared pixel by pixel in one
    // format, so any other glyph or colour differs.
    const QSize size = print->iconSize();
    const QImage shown = print->icon().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage printer =
        torvel::coach_icons::icon(torvel::coach_icons::Glyph::Print, torvel::kit::blue(700), size.width())
            .pixmap(size)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown, printer);
}

// Where a label's text is drawn: the first and last columns holding ink, as shares of its width.
std::pair<double, double> inkSpan(QWidget* label) {
    const QImage image = label->grab().toImage();
    const QColor background = image.pixelColor(0, 0);
    int first = image.width();
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.lightness() - background.lightness()) > 60) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first / double(image.width()), (last + 1) / double(image.width())};
}

// Section headings start where the language reads from, at a narrow and a wide window alike; on a wide
// window the page keeps to a readable column in the middle.
TEST_F(ProfileScreenTest, SectionHeadingsStartAtTheReadingStartAndTheColumnIsCapped) {
    const auto player = seedPlayer("p1");
    // Each window size is tried in both languages: four profiles, each popped before the next
    // opens.
    for (const QSize window : {QSize(800, 600), QSize(1600, 1000)}) {
        for (const char* locale : {"en", "ar"}) {
            m_localization->setLocale(QString::fromLatin1(locale));
            m_navigator->resize(window);
            auto* screen = openProfile(player, false);
            QTest::qWait(100);
            auto* heading = find<QLabel>(screen, "trainingSectionTitle");
            ASSERT_NE(heading, nullptr);
            const auto [first, last] = inkSpan(heading);
            // Only the edge where reading starts is checked: left under 0.2 in English, right past
            // 0.8 in Arabic.
            if (QLatin1String(locale) == QLatin1String("en"))
                EXPECT_LT(first, 0.2) << "English heading not at the left, window " << window.width();
            else
                EXPECT_GT(last, 0.8) << "Arabic heading not at the right, window " << window.width();
            const double scale = torvel::ScaleContext::of(screen).scale;
            // The heading is capped at a 720-unit column at the screen's scale; the extra pixel
            // absorbs rounding.
            EXPECT_LE(heading->width(), 720 * scale + 1) << "the column stretches at " << window.width();
            m_navigator->pop();
            m_navigator->finishTransitions();
        }
    }
    // The locale goes back to Arabic after the loop.
    m_localization->setLocale(QStringLiteral("ar"));
}

}  // namespace

namespace {

// The profile draws line icons: no picture character stands in for one (a photo missing or not yet loaded
// shows a drawn person), the badges the coach may change carry a pencil, and a read-only profile none.
TEST_F(ProfileScreenTest, FiguresNotesAndPhotoDrawLineIconsInsteadOfPictureCharacters) {
    const auto player = seedPlayer("p1", {{"notes", "Knee injury"}});
    for (const bool readOnly : {false, true}) {
        // Both modes are checked on one player; each pass pops the profile and its dashboard.
        auto* screen = openProfile(player, readOnly);
        EXPECT_EQ(torvel::testing::pictureTextsIn(screen), std::string()) << readOnly;
        EXPECT_FALSE(find<QLabel>(screen, "playerPhoto")->pixmap().isNull()) << readOnly;
        for (const char* badge : {"weightBadge", "heightBadge", "ageBadge"})
            EXPECT_EQ(find<QPushButton>(screen, badge)->icon().isNull(), readOnly) << badge;
        auto* notes = find<QToolButton>(screen, "editNotesButton");
        // The notes button exists only when the profile can be edited, and then it needs a drawn
        // icon and a name a screen reader can read.
        EXPECT_EQ(notes == nullptr, readOnly);
        if (notes != nullptr) {
            EXPECT_FALSE(notes->icon().isNull());
            EXPECT_FALSE(notes->accessibleName().isEmpty());
        }
        m_navigator->pop();
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
}

}  // namespace

namespace {

// The action cards read their words whole, "&" included, in both languages, as Qt's own reading of a
// button's text (the one a screen reader gets) has it; the bar's bin is the kit's line icon.
TEST_F(ProfileScreenTest, ActionCardsShowTheirAmpersandAndTheBinIsALineIcon) {
    const auto player = seedPlayer("p1");
    for (const char* locale : {"en", "ar"}) {
        m_localization->setLocale(QString::fromLatin1(locale));
        auto* screen = openProfile(player, false);
        for (const auto& [name, key] : {std::pair{"photosButton", "btn_photos_reports"},
                                        std::pair{"toolsButton", "btn_calories_measurements"}}) {
            // Each card is read through Qt's accessibility interface, and its name must equal the
            // whole translated text, "&" included.
            auto* card = find<QPushButton>(screen, name);
            ASSERT_NE(card, nullptr) << name;
            QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(card);
            ASSERT_NE(reading, nullptr);
            EXPECT_EQ(reading->text(QAccessible::Name), platform::toolkit::tr(QString::fromLatin1(key)))
                << locale << " " << name;
        }
        auto* bin = find<QToolButton>(screen, "deletePlayerButton");
        ASSERT_NE(bin, nullptr);
        // Drawn with the bar's ink alone, as the kit's line icons are: no grey bitmap.
        const int side = bin->iconSize().width();
        const QImage shown = bin->icon().pixmap(side).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(shown.isNull());
        int inked = 0;
        bool onlyInk = true;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor pixel = shown.pixelColor(x, y);
                if (pixel.alpha() < 128)
                    continue;
                ++inked;
                onlyInk = onlyInk && pixel.red() > 240 && pixel.green() > 240 && pixel.blue() > 240;
            }
        }
        EXPECT_GT(inked, 0) << locale;
        EXPECT_TRUE(onlyInk) << locale << ": the bin holds colours other than the bar's white ink";
        // The profile and its dashboard are popped before the next language opens another.
        m_navigator->pop();
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
}

// The player form and the progress photos draw line icons too.
TEST_F(ProfileScreenTest, PlayerFormAndProgressDrawLineIconsInsteadOfPictureCharacters) {
    seedPlayer("p1");
    setDocument("players/p1/progress_reports/r1",
                {{"imageUrl", ""}, {"note", "week 1"}, {"timestamp", cloud::Timestamp{1717000000, 0}}});
    auto* form = new torvel::AddPlayerScreen();
    m_navigator->push(form);
    current();
    // The new player form holds no picture characters: its camera button has a drawn icon and its
    // avatar a drawn picture.
    EXPECT_EQ(torvel::testing::pictureTextsIn(form), std::string());
    EXPECT_FALSE(find<QToolButton>(form, "cameraButton")->icon().isNull());
    EXPECT_FALSE(find<QLabel>(form, "avatar")->pixmap().isNull());
    m_navigator->pop();
    m_navigator->finishTransitions();
    auto* progress = new torvel::PlayerProgressScreen(QStringLiteral("p1"));
    m_navigator->push(progress);
    current();
    QToolButton* remove = nullptr;
    // The delete button appears once the report has loaded, so it is polled for before the
    // screen's characters are checked.
    ASSERT_TRUE(
        waitFor([&] { return (remove = find<QToolButton>(progress, "deleteReportButton")) != nullptr; }));
    EXPECT_EQ(torvel::testing::pictureTextsIn(progress), std::string());
    EXPECT_FALSE(remove->icon().isNull());
    EXPECT_FALSE(remove->accessibleName().isEmpty());
}

}  // namespace
