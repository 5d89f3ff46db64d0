/*
 * Drives the gym owner's dashboard against the fixture's embedded backend: each test seeds the
 * tenant document (and sometimes coaches), pushes a fresh screen with open(), and polls page()
 * until the screen has answered before reading its tiles, tabs and buttons. The tests cover the
 * no-gym page and its sign-out, the page following the stored isActive flag live, sizes growing
 * with a wider window, how coach counts, branches and the workout quota are read, and a table of
 * unreadable stored quota numbers. Store writes are awaited first and the screen's reaction is
 * then waited for, since it arrives asynchronously.
 */
#include <QProgressBar>
#include <cmath>
#include <limits>

#include "app/screens/common/login_screen.h"
#include "app/screens/gym/gym_dashboard_screen.h"
#include "app/screens/gym/gym_widgets.h"
#include "platform/toolkit/message_bar.h"
#include "tests/app/screens/gym/gym_fixture.h"

namespace {

using torvel::GymDashboardScreen;
using Page = GymDashboardScreen::Page;

class GymDashboardTest : public GymFixture {
  protected:
    // Builds a new dashboard and pushes it on the fixture's navigator; callers then wait on page()
    // instead of reading it at once, because the page is only chosen once the gym query answers.
    GymDashboardScreen* open() {
        auto* screen = new GymDashboardScreen();
        m_navigator->push(screen);
        return screen;
    }
    // Looks a stat tile up by object name; it yields null when the screen built no tile of that
    // name, which the diets check relies on.
    torvel::gym::StatTile* tile(QWidget* screen, const char* name) {
        return find<torvel::gym::StatTile>(screen, name);
    }
};

// No tenant document is seeded here, so the signed-in owner has no gym and the screen must settle
// on the NoAccount page.
TEST_F(GymDashboardTest, WithoutAGymShowsTheErrorPageAndSignsOutFromIt) {
    auto* screen = open();
    ASSERT_TRUE(waitFor([&] { return screen->page() == Page::NoAccount; }));
    // The sign-out button is searched inside the noAccountPage only, so a button of the same name
    // on another page cannot satisfy the test.
    auto* out = find<QToolButton>(find<QWidget>(screen, "noAccountPage"), "signOutButton");
    ASSERT_NE(out, nullptr);
    QTest::mouseClick(out, Qt::LeftButton);
    // Sign-out is checked both ways: the login screen must come up and the auth session must have
    // ended.
    ASSERT_TRUE(waitForScreen<torvel::LoginScreen>());
    EXPECT_FALSE(signedIn());
}

// Tab 1 is chosen before the gym is frozen, and must still be selected after it is reactivated, so
// the dashboard keeps its tab across the Suspended page.
TEST_F(GymDashboardTest, FollowsTheGymBetweenSuspendedAndNormalWithoutSigningOut) {
    seedGym();
    auto* screen = open();
    ASSERT_TRUE(waitFor([&] { return screen->page() == Page::Normal; }));
    screen->selectTab(1);
    // Only isActive is written; the rest of the seeded gym stays, so the page change comes from
    // that flag alone.
    await(cloud::Store::instance().doc(std::string("tenants/") + kGym).update({{"isActive", false}}));
    ASSERT_TRUE(waitFor([&] { return screen->page() == Page::Suspended; }));
    // Suspension shows its own page but keeps the owner signed in.
    EXPECT_TRUE(signedIn());
    await(cloud::Store::instance().doc(std::string("tenants/") + kGym).update({{"isActive", true}}));
    ASSERT_TRUE(waitFor([&] { return screen->page() == Page::Normal; }));
    EXPECT_EQ(screen->selectedTab(), 1);
}

// Each case names a page, a widget on it and a measure; the measure is taken at 360×700 and must
// become strictly larger once the window is 1600×900.
TEST_F(GymDashboardTest, EveryPageTakesTheSizesOfAWiderWindow) {
    struct Case {
        bool active;
        Page page;
        const char* widget;
        std::function<int(QWidget*)> size;
    };
    const Case cases[] = {
        {true, Page::Normal, "navHome", [](QWidget* w) { return w->minimumHeight(); }},
        {true, Page::Normal, "coachesCard",
         [](QWidget* w) { return w->minimumHeight() + w->font().pixelSize(); }},
        {false, Page::Suspended, "suspendedText", [](QWidget* w) { return w->font().pixelSize(); }},
        {false, Page::Suspended, "suspendedIcon",
         [](QWidget* w) {
             // deviceIndependentSize divides out the pixmap's device pixel ratio, so the icon's
             // width is compared in layout units whatever the screen density.
             return static_cast<QLabel*>(w)->pixmap().deviceIndependentSize().toSize().width();
         }},
    };
    for (const Case& c : cases) {
        // Each round seeds the gym anew with the case's isActive, which decides whether the Normal
        // or the Suspended page appears.
        seedGym({{"isActive", c.active}});
        m_navigator->resize(360, 700);
        auto* screen = open();
        ASSERT_TRUE(waitFor([&] { return screen->page() == c.page; })) << c.widget;
        // A short wait lets the layout settle before the narrow size is read.
        QTest::qWait(20);
        const int narrow = c.size(find<QWidget>(screen, c.widget));
        m_navigator->resize(1600, 900);
        EXPECT_TRUE(waitFor([&] {
            // The widget is found again on every poll, so the check still holds if the screen
            // swaps the widget when it resizes.
            auto* widget = find<QWidget>(screen, c.widget);
            return widget != nullptr && c.size(widget) > narrow;
        })) << c.widget
            << " stays at " << narrow;
        // The screen is popped and posted deferred deletions are delivered, so a screen scheduled
        // for deletion by the pop is gone before the next round seeds and opens another.
        m_navigator->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Seeds a gym with diets off, workouts used beyond their maximum, messaging off and a colour, plus
// coaches whose isActive is missing, true and false.
TEST_F(GymDashboardTest, CountsOnlyAStoredFalseAsFrozen) {
    seedGym({{"hasDiets", false},
             {"usedWorkouts", std::int64_t{120}},
             {"maxWorkouts", std::int64_t{100}},
             {"canSendMessages", false},
             {"primaryColor", "0xFF2196F3"}});
    seedCoach("c1", "North");
    seedCoach("c2", "North", {{"isActive", true}});
    seedCoach("c3", "South", {{"isActive", false}});
    // A coach of another tenant, inactive, must not enter these counts.
    setDocument("users/other", {{"tenantId", "gymB"}, {"role", "coach"}, {"isActive", false}});
    auto* screen = open();
    ASSERT_TRUE(waitFor([&] { return screen->page() == Page::Normal; }));
    auto* coaches = tile(screen, "coachesCard");
    ASSERT_NE(coaches, nullptr);
    // Counts come after the page, so the test waits for them; c1 (no flag) and c2 (true) count as
    // active, c3 (stored false) as inactive: 3 in all, 2 active, 1 inactive.
    ASSERT_TRUE(waitFor([&] { return coaches->figure() == QStringLiteral("3"); }));
    EXPECT_EQ(coaches->activeText(), QStringLiteral("2"));
    EXPECT_EQ(coaches->inactiveText(), QStringLiteral("1"));

    // hasDiets false leaves the diets tile out entirely.
    EXPECT_EQ(tile(screen, "dietsCard"), nullptr);
    auto* courses = tile(screen, "coursesCard");
    ASSERT_NE(courses, nullptr);
    EXPECT_EQ(courses->figure(), QStringLiteral("120"));
    // Used 120 against a maximum of 100: the figure shows 120, the text begins "120 / 100", the
    // remaining count ends in 0 instead of going negative, and the bar is full.
    EXPECT_TRUE(courses->quotaText().startsWith(QStringLiteral("120 / 100")));
    EXPECT_TRUE(courses->quotaText().endsWith(QStringLiteral(": 0")));
    EXPECT_EQ(courses->bar()->value(), courses->bar()->maximum());
    // Two branches are seeded by default (North, South), hence the figure 2.
    EXPECT_EQ(tile(screen, "branchesCard")->figure(), QStringLiteral("2"));
    EXPECT_TRUE(find<QToolButton>(screen, "messagingButton")->isHidden());

    // Clicking the branches tile switches to tab 1.
    QTest::mouseClick(tile(screen, "branchesCard"), Qt::LeftButton);
    EXPECT_EQ(screen->selectedTab(), 1);
}

// Stored quota numbers that are no whole count in range read as the Part's defaults (used 0, maximum
// 100); a real with a fraction counts its whole part.
struct QuotaCase {
    // Used as the suffix of each generated test name.
    const char* name;
    cloud::EncodableValue used;
    cloud::EncodableValue max;
    // Expected tile figure, that is the used count as read.
    const char* figure;
    // Expected start of the quota text, "used / maximum".
    const char* quota;
};

class StoredQuotas : public GymDashboardTest, public ::testing::WithParamInterface<QuotaCase> {};

TEST_P(StoredQuotas, ReadAsWholeCountsOrTheirDefaults) {
    const QuotaCase& c = GetParam();
    seedGym({{"usedWorkouts", c.used}, {"maxWorkouts", c.max}});
    auto* screen = open();
    ASSERT_TRUE(waitFor([&] { return screen->page() == Page::Normal; }));
    auto* courses = tile(screen, "coursesCard");
    ASSERT_NE(courses, nullptr);
    EXPECT_EQ(courses->figure(), QString::fromLatin1(c.figure));
    EXPECT_TRUE(courses->quotaText().startsWith(QString::fromLatin1(c.quota)))
        << courses->quotaText().toStdString();
}

// NaN, infinities and 1e300 fall back to 0 and 100; 2^63 is one past the largest int64, so used
// reads 0 while a whole maximum of 50 is kept; 2.5 and 10.9 give 2 and 10; a real 40.0 with no
// fraction is read as 40.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredQuotas,
    ::testing::Values(
        QuotaCase{"NaN", cloud::EncodableValue(std::nan("")), cloud::EncodableValue(std::nan("")), "0",
                  "0 / 100"},
        QuotaCase{"Infinities", cloud::EncodableValue(std::numeric_limits<double>::infinity()),
                  cloud::EncodableValue(-std::numeric_limits<double>::infinity()), "0", "0 / 100"},
        QuotaCase{"Huge", cloud::EncodableValue(1e300), cloud::EncodableValue(1e300), "0", "0 / 100"},
        QuotaCase{"TwoToThe63", cloud::EncodableValue(9223372036854775808.0),
                  cloud::EncodableValue(std::int64_t{50}), "0", "0 / 50"},
        QuotaCase{"Fractions", cloud::EncodableValue(2.5), cloud::EncodableValue(10.9), "2", "2 / 10"},
        QuotaCase{"Wholes", cloud::EncodableValue(std::int64_t{12}), cloud::EncodableValue(40.0), "12",
                  "12 / 40"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A message on the owner's home floats above its tab bar, whatever its length, and the tabs stay usable.
TEST_F(GymDashboardTest, AMessageLeavesTheTabBarUncovered) {
    seedGym();
    auto* screen = open();
    ASSERT_TRUE(waitFor([&] { return screen->page() == Page::Normal; }));
    // Any running navigator transition is finished first, so the tab bar sits at its final place
    // when messages are checked against it.
    m_navigator->finishTransitions();
    auto* nav = find<QWidget>(screen, "bottomNav");
    ASSERT_NE(nav, nullptr);
    ASSERT_TRUE(nav->isVisible());
    expectMessagesLeaveUncovered(m_navigator.get(), nav);
}

}  // namespace
