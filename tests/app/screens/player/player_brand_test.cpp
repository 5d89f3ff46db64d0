// The player app in the gym's colours, light and dark: every text drawn on a brand colour reads at 4.5:1 or
// better, measured on the pixels the widgets actually paint; the progress bar shows its progress; the bottom
// bar speaks in line icons; the tabs stop growing on wide windows.

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <map>

#include "app/screens/player/player_home_tab.h"
#include "app/screens/player/player_plan_page.h"
#include "app/screens/player/player_profile_tab.h"
#include "app/screens/player/player_workout_tab.h"
#include "app/utils/app_bar.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/state_page.h"
#include "app/utils/responsive_layout.h"
#include "platform/toolkit/clock.h"
#include "tests/app/screens/player/player_fixture.h"
#include "tests/support/wait_for.h"

using platform::engine::EncodableList;
using torvel::player::Tab;

namespace {

// What `widget` shows, as the window paints it (its parents' backgrounds included).
QImage painted(QWidget* widget) {
    // mapTo gives the widget's origin in window coordinates, and the grabbed rectangle has the
    // widget's size.
    QWidget* window = widget->window();
    return window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
}

// The most common colour of `image`: the background a text sits on.
QColor dominant(const QImage& image) {
    // Alpha is forced to opaque so that pixels differing only in alpha count as one colour. On a
    // tie, the colour first in key order wins because the comparison is strict.
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > best->second)
            best = it;
    return QColor::fromRgb(best->first);
}

// The contrast between the background of what `widget` paints and its most distinct pixel: the core of
// its text (anti-aliased edges lie between the two).
double measuredContrast(QWidget* widget) {
    const QImage image = painted(widget);
    const QColor background = dominant(image);
    // Starting at 1.0 means the result is never below 1.0.
    double best = 1.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, torvel::kit::contrastRatio(QColor::fromRgb(image.pixel(x, y)), background));
    return best;
}

// Colours are strings of eight hex digits with alpha first, stored as the tenant document gives
// them. name labels the parameterised case.
struct Brand {
    const char* name;
    const char* primary;
    const char* background;
    const char* card;
    const char* text;
    const char* subText;
};

class BrandColors : public PlayerFixture, public ::testing::WithParamInterface<Brand> {
  protected:
    // The fixture signs the player in and writes this tenant document before the app opens.
    torvel::PlayerMainScreen* openBranded() {
        const Brand& b = GetParam();
        auto* screen = openPlayerApp(map({{"brandName", std::string("Iron")},
                                          {"primaryColor", std::string(b.primary)},
                                          {"backgroundColor", std::string(b.background)},
                                          {"cardColor", std::string(b.card)},
                                          {"textColor", std::string(b.text)},
                                          {"subTextColor", std::string(b.subText)}}));
        return screen;
    }

    // Adds a program starting now with one daily_workouts day at dayIndex 1 holding exercises ex0,
    // ex1 and so on. The first `ticked` of them get a completion entry keyed id_index; with
    // entries 4 and ticked 2, the keys are ex0_0 and ex1_1. Returns the program id so a test can
    // delete or update it.
    std::string addCourse(int entries, int ticked) {
        auto program = await(
            cloud::Store::instance()
                .collection("programs")
                .add(map({{"playerId", m_playerId},
                          {"title", std::string("Strength")},
                          {"startDate", platform::toolkit::Clock::now().toString(Qt::ISODate).toStdString()},
                          {"duration", std::int64_t(4)},
                          {"trainingDays", std::int64_t(1)},
                          {"restDays", std::int64_t(3)}})));
        EncodableList list;
        cloud::EncodableMap ticks;
        for (int i = 0; i < entries; ++i) {
            const std::string id = "ex" + std::to_string(i);
            list.push_back(map({{"exerciseId", id}}));
            if (i < ticked)
                ticks[cloud::EncodableValue(id + "_" + std::to_string(i))] = cloud::Timestamp{1, 0};
        }
        await(
            program.collection("daily_workouts")
                .add(map({{"dayIndex", std::int64_t(1)}, {"exercises", list}, {"completionTimes", ticks}})));
        return program.id();
    }

    // A failed ASSERT here ends only this helper, not the test, so the remaining widgets are still
    // measured.
    void expectReadable(QWidget* root, const char* objectName) {
        auto* widget = root->findChild<QWidget*>(QString::fromLatin1(objectName));
        ASSERT_NE(widget, nullptr) << objectName;
        ASSERT_TRUE(widget->isVisible()) << objectName;
        EXPECT_GE(measuredContrast(widget), 4.5) << GetParam().name << ": " << objectName;
    }
};

// Covers the home tab, the bottom bar, the workout tab with a program, its empty state without
// one, and the diet tab's empty state. Each is checked under every brand.
TEST_P(BrandColors, EveryTextOnTheGymsColoursReads) {
    auto* screen = openBranded();
    auto* home = qobject_cast<torvel::PlayerHomeTab*>(screen->shell()->tabWidget(Tab::Home));
    const std::string program = addCourse(4, 0);
    // expected == 4 matches the four entries added just before, so the course card shows the new
    // program.
    ASSERT_TRUE(testsupport::waitFor([&] { return home->hasCourse() && home->figures().expected == 4; }));
    // The short wait lets pending layout and paint events run before pixels are grabbed.
    QTest::qWait(50);
    for (const char* name :
         {"homeBrandName", "courseHeading", "courseTitle", "courseDaysLeft", "coursePercent", "courseTotal",
          "plansHeading", "quickDietCard", "quickSupplementsCard"})
        expectReadable(home, name);
    for (const char* name : {"navHome", "navWorkout", "navProfile"})
        expectReadable(screen->shell(), name);

    screen->shell()->selectTab(1);
    QTest::qWait(50);
    expectReadable(screen->shell(), "playerAppBarTitle");
    expectReadable(screen->shell(), "navWorkout");
    auto* workout = screen->shell()->tabWidget(Tab::Workout);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return workout->findChild<QWidget*>("workoutHeading")->isVisible(); }));
    expectReadable(workout, "workoutHeading");
    expectReadable(workout, "workoutStartDate");

    // A player without a program: the workout tab's empty state reads too.
    await(cloud::Store::instance().doc("programs/" + program).remove());
    auto* state = workout->findChild<torvel::kit::StatePage*>("workoutState");
    ASSERT_TRUE(testsupport::waitFor([&] { return state->isVisible(); }));
    QTest::qWait(50);
    EXPECT_GE(measuredContrast(state->textLabel()), 4.5) << GetParam().name << ": workout empty state";

    screen->shell()->selectTab(2);
    auto* diet = qobject_cast<torvel::PlayerPlanPage*>(screen->shell()->tabWidget(Tab::Diet));
    // No diet plan is seeded, so the diet page settles on Empty.
    ASSERT_TRUE(testsupport::waitFor([&] { return diet->state() == torvel::PlayerPlanPage::State::Empty; }));
    QTest::qWait(50);
    expectReadable(diet, "planEmpty");
}

// card is parsed through PlayerBrand::from, so it matches the colour the app paints rather than
// the raw string. With nothing done, the bar must stay within 1.6 of the card. After all four
// entries are ticked, its most common colour must reach 3.0 against the card.
TEST_P(BrandColors, TheProgressBarIsEmptyAtNothingDoneAndFullAtAll) {
    auto* screen = openBranded();
    auto* home = qobject_cast<torvel::PlayerHomeTab*>(screen->shell()->tabWidget(Tab::Home));
    const QColor card =
        torvel::player::PlayerBrand::from(map({{"cardColor", std::string(GetParam().card)}})).card;
    const std::string program = addCourse(4, 0);
    ASSERT_TRUE(testsupport::waitFor([&] { return home->hasCourse() && home->figures().expected == 4; }));
    QTest::qWait(50);
    auto* bar = home->findChild<QWidget*>("courseBar");
    ASSERT_TRUE(bar->isVisible());
    // Nothing done: the bar is a faint track on the card.
    EXPECT_LT(torvel::kit::contrastRatio(dominant(painted(bar)), card), 1.6) << GetParam().name;
    // Everything done: the fill stands out from the card.
    cloud::EncodableMap ticks;
    // These keys follow addCourse's id_index form (ex0_0 to ex3_3), which is what the home tab
    // counts as done.
    for (int i = 0; i < 4; ++i)
        ticks[cloud::EncodableValue("ex" + std::to_string(i) + "_" + std::to_string(i))] =
            cloud::Timestamp{1, 0};
    // addCourse made exactly one day document; it is fetched so that its completions can be
    // replaced.
    const auto days =
        await(cloud::Store::instance().collection("programs/" + program + "/daily_workouts").get());
    await(
        cloud::Store::instance().doc(days.documents.front().path).update(map({{"completionTimes", ticks}})));
    ASSERT_TRUE(testsupport::waitFor([&] { return home->figures().done == 4; }));
    QTest::qWait(50);
    EXPECT_GE(torvel::kit::contrastRatio(dominant(painted(bar)), card), 3.0) << GetParam().name;
}

// AllWhite gives every role the same colour, and Yellow gives text the primary colour. With these
// brands the 4.5 checks hold only if the app draws text in colours other than the ones given. Each
// case's name becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Gyms, BrandColors,
    ::testing::Values(Brand{"Light", "0xFF1565C0", "0xFFF5F5F5", "0xFFFFFFFF", "0xFF000000", "0xFF9E9E9E"},
                      Brand{"Black", "0xFF000000", "0xFF000000", "0xFF1C1C1C", "0xFFFFFFFF", "0xFFBDBDBD"},
                      Brand{"DarkWithWhiteCards", "0xFF000000", "0xFF121212", "0xFFFFFFFF", "0xFFFFFFFF",
                            "0xFFEEEEEE"},
                      Brand{"AllWhite", "0xFFFFFFFF", "0xFFFFFFFF", "0xFFFFFFFF", "0xFFFFFFFF", "0xFFFFFFFF"},
                      Brand{"Yellow", "0xFFFFEB3B", "0xFFFFFDE7", "0xFFFFF59D", "0xFFFFEB3B", "0xFFFFF176"}),
    [](const auto& info) { return std::string(info.param.name); });

class PlayerLook : public PlayerFixture {};

// Each of the five destinations needs an icon at least 24 wide and a label equal to its
// translation. The pixel-size check also fails for fonts sized in points, since pixelSize() is
// then -1.
TEST_F(PlayerLook, BottomBarShowsLineIconsAndReadableLabels) {
    auto* screen = openPlayerApp();
    const std::pair<const char*, const char*> destinations[] = {{"navHome", "nav_home"},
                                                                {"navWorkout", "nav_workout"},
                                                                {"navDiet", "nav_diet"},
                                                                {"navSupplements", "nav_supplements"},
                                                                {"navProfile", "nav_profile"}};
    for (const auto& [name, key] : destinations) {
        auto* button = screen->shell()->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_FALSE(button->icon().isNull()) << name;
        EXPECT_GE(button->iconSize().width(), 24) << name;
        // The label alone: no emoji glyph above it.
        EXPECT_EQ(button->text(), platform::toolkit::tr(QString::fromLatin1(key))) << name;
        EXPECT_GE(button->font().pixelSize(), 12) << name;
    }
}

// The day card and each archive row must open a route whose AppBar is white, both as a property
// and in its painted pixels. The title must reach 4.5 and the back button 3.0.
TEST_F(PlayerLook, TheActiveWorkoutAndTheArchivesHaveWhiteBars) {
    auto* screen = openPlayerApp();
    auto program = await(
        cloud::Store::instance()
            .collection("programs")
            .add(map({{"playerId", m_playerId}, {"startDate", std::string("2026-03-01T00:00:00.000")}})));
    await(program.collection("daily_workouts")
              .add(map({{"dayIndex", std::int64_t(1)},
                        {"title", std::string("Legs")},
                        {"exercises", EncodableList{map({{"exerciseName", std::string("Squat")}})}}})));
    auto expectWhiteBar = [&](const char* where) {
        // Finishing transitions first makes currentScreen the route just opened rather than the
        // one it covers.
        m_navigator->finishTransitions();
        auto* bar = m_navigator->currentScreen()->findChild<torvel::AppBar*>();
        ASSERT_NE(bar, nullptr) << where;
        EXPECT_EQ(bar->background(), QColor(Qt::white)) << where;
        EXPECT_EQ(dominant(painted(bar)), QColor(Qt::white)) << where;
        EXPECT_GE(measuredContrast(bar->titleLabel()), 4.5) << where;
        EXPECT_GE(measuredContrast(bar->backButton()), 3.0) << where;
    };
    // The workout tab's day card opens the active workout.
    QTest::mouseClick(screen->shell()->findChild<QToolButton*>("navWorkout"), Qt::LeftButton);
    QWidget* card = nullptr;
    // Assigning inside the predicate keeps the card once it appears, since the workout tab loads
    // the program asynchronously.
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return (card = screen->shell()->findChild<QWidget*>("workoutDayCard")) != nullptr; }));
    QTest::mouseClick(card, Qt::LeftButton);
    expectWhiteBar("active workout");
    // Popping and finishing the transition returns to the shell before the next button is looked
    // up.
    m_navigator->pop();
    m_navigator->finishTransitions();
    // The profile's archive rows open the archives.
    QTest::mouseClick(screen->shell()->findChild<QToolButton*>("navProfile"), Qt::LeftButton);
    for (const char* row : {"archivePrograms", "archiveDiets", "archiveSupplements"}) {
        QPushButton* button = nullptr;
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return (button = screen->shell()->findChild<QPushButton*>(QString::fromLatin1(row))); }));
        QTest::mouseClick(button, Qt::LeftButton);
        expectWhiteBar(row);
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
}

struct WidthCase {
    const char* name;
    int width;
    int height;
};

class TabWidths : public PlayerFixture, public ::testing::WithParamInterface<WidthCase> {};

// Caps are the list and form widths times the scale, with 2 px of slack. The lower bound is the
// smaller of cap and window width, less 80 scaled px. For example, at scale 1 with a list cap of
// 600, an 800-wide window needs between 522 and 602.
TEST_P(TabWidths, ContentStopsAtItsCapAndFillsNarrowWindows) {
    m_navigator->resize(GetParam().width, GetParam().height);
    auto* screen = openPlayerApp();
    // The scale comes from the screen's context, so the caps follow the same scaling the layout
    // uses.
    const double scale = torvel::ScaleContext::of(screen).scale;
    const int list = int(torvel::player::kListWidth * scale) + 2;
    const int form = int(torvel::player::kFormWidth * scale) + 2;
    auto widthOf = [](QWidget* root, const char* name) {
        auto* widget = root->findChild<QWidget*>(QString::fromLatin1(name));
        return widget != nullptr ? widget->width() : -1;
    };
    auto* home = screen->shell()->tabWidget(Tab::Home);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return home->findChild<QWidget*>("noActiveCourse")->isVisible(); }));
    QTest::qWait(20);
    const int noCourse = widthOf(home, "noActiveCourse");
    EXPECT_LE(noCourse, list);
    EXPECT_GE(noCourse, std::min(list, GetParam().width) - int(80 * scale));

    screen->shell()->selectTab(4);
    auto* profile = screen->shell()->tabWidget(Tab::Profile);
    ASSERT_TRUE(testsupport::waitFor([&] { return widthOf(profile, "menuLanguage") > 0; }));
    QTest::qWait(20);
    const int row = widthOf(profile, "menuLanguage");
    EXPECT_LE(row, form);
    EXPECT_GE(row, std::min(form, GetParam().width) - int(80 * scale));

    screen->shell()->selectTab(1);
    auto* workout = screen->shell()->tabWidget(Tab::Workout);
    // A program makes the workout heading and start date appear. The span from the heading's left
    // edge to the date's right edge must fit within the list cap.
    await(cloud::Store::instance()
              .collection("programs")
              .add(map({{"playerId", m_playerId}, {"startDate", std::string("2026-03-01T00:00:00.000")}})));
    ASSERT_TRUE(
        testsupport::waitFor([&] { return workout->findChild<QWidget*>("workoutHeading")->isVisible(); }));
    QTest::qWait(20);
    const auto* heading = workout->findChild<QWidget*>("workoutHeading");
    const int right = workout->findChild<QWidget*>("workoutStartDate")->geometry().right();
    EXPECT_LE(right - heading->geometry().left(), list);
}

// Small is narrower than some caps, which tests filling. Tall is wide enough that content must
// stop at its cap.
INSTANTIATE_TEST_SUITE_P(Windows, TabWidths,
                         ::testing::Values(WidthCase{"Small", 800, 600}, WidthCase{"Square", 1000, 1000},
                                           WidthCase{"Tall", 1600, 2200}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
