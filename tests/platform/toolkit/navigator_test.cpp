/*
 * Tests the Navigator's route stack: push, pop, fading replace, clearing, back keys, lookup from a
 * widget, and resizing. The fixture shows a 400x300 navigator. Screens are plain named widgets
 * held through QPointer, so a test can tell when one has been deleted. Removed routes go through
 * deferred delete, so tests flush those events, and fade tests first wait until no transition is
 * running.
 */
#include <gtest/gtest.h>

#include <QGraphicsEffect>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "platform/toolkit/navigator.h"
#include "tests/support/wait_for.h"

namespace {

using platform::toolkit::Navigator;

constexpr int kNavigatorWaitMs = 5000;

class NavigatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_navigator.resize(400, 300);
        m_navigator.show();
    }

    // Returns a parentless named widget. Once pushed, the navigator deletes it when it leaves the
    // stack, as the pop and fade tests check.
    QWidget* screen(const char* name) {
        auto* widget = new QWidget();
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    }

    // Runs the deletions that removed routes asked for.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Waits until no fade runs, then flushes so that faded-out routes are actually deleted. If the
    // fades never end, the test records a failure.
    void waitForFades() {
        ASSERT_TRUE(testsupport::waitFor([this] { return !m_navigator.isTransitioning(); }));
        flushDeletes();
    }

    Navigator m_navigator;
};

// pop returns true and emits popped carrying the given result as its second argument. The last
// route cannot be popped: canPop is false, and pop returns false and leaves the stack as it was.
TEST_F(NavigatorTest, PushShowsOnlyTheTopRouteAndPopDeletesIt) {
    QPointer<QWidget> home = screen("home");
    QPointer<QWidget> details = screen("details");
    m_navigator.push(home);
    m_navigator.push(details);

    EXPECT_EQ(m_navigator.routeCount(), 2);
    EXPECT_EQ(m_navigator.currentScreen(), details);
    EXPECT_TRUE(details->isVisible());
    EXPECT_FALSE(home->isVisible());
    EXPECT_EQ(details->geometry(), m_navigator.rect());
    EXPECT_TRUE(m_navigator.canPop());

    QSignalSpy popped(&m_navigator, &Navigator::popped);
    EXPECT_TRUE(m_navigator.pop(QStringLiteral("saved")));
    // The popped screen is only scheduled for deletion; the flush is what nulls its QPointer.
    flushDeletes();
    EXPECT_TRUE(details.isNull());
    EXPECT_EQ(m_navigator.currentScreen(), home);
    EXPECT_TRUE(home->isVisible());
    ASSERT_EQ(popped.count(), 1);
    EXPECT_EQ(popped.at(0).at(1).toString(), QStringLiteral("saved"));

    EXPECT_FALSE(m_navigator.canPop());
    EXPECT_FALSE(m_navigator.pop());
    EXPECT_EQ(m_navigator.routeCount(), 1);
}

TEST_F(NavigatorTest, ReplaceWithFadeKeepsTheOldRouteUntilTheFadeEnds) {
    QPointer<QWidget> splash = screen("splash");
    QPointer<QWidget> login = screen("login");
    m_navigator.push(splash);
    // Right after the call, the stack already counts one route with login current. Splash stays
    // visible, and login carries a graphics effect, until the fade ends; then splash is deleted
    // and the effect removed.
    m_navigator.replaceWithFade(login);

    EXPECT_EQ(m_navigator.routeCount(), 1);
    EXPECT_EQ(m_navigator.currentScreen(), login);
    EXPECT_TRUE(m_navigator.isTransitioning());
    ASSERT_FALSE(splash.isNull());
    EXPECT_TRUE(splash->isVisible());
    EXPECT_NE(login->graphicsEffect(), nullptr);

    waitForFades();
    EXPECT_TRUE(splash.isNull());
    EXPECT_EQ(m_navigator.currentScreen(), login);
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(login->graphicsEffect(), nullptr);
    EXPECT_EQ(m_navigator.routeCount(), 1);
}

TEST_F(NavigatorTest, AFadedRouteFadesOutWhenPopped) {
    QPointer<QWidget> home = screen("home");
    QPointer<QWidget> sheet = screen("sheet");
    m_navigator.push(home);
    m_navigator.push(screen("middle"));
    m_navigator.replaceWithFade(sheet);
    // Ends the fade at once, so the replaced middle route can be flushed and the stack holds home
    // and sheet.
    m_navigator.finishTransitions();
    flushDeletes();
    ASSERT_EQ(m_navigator.routeCount(), 2);

    // A route that came in by fading leaves by fading: it stays visible beside home until the fade
    // ends.
    EXPECT_TRUE(m_navigator.pop());
    EXPECT_EQ(m_navigator.currentScreen(), home);
    EXPECT_EQ(m_navigator.routeCount(), 1);
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(home->isVisible());

    waitForFades();
    EXPECT_TRUE(sheet.isNull());
}

TEST_F(NavigatorTest, PushAndRemoveAllLeavesOnlyTheNewRoute) {
    QList<QPointer<QWidget>> old = {screen("a"), screen("b"), screen("c")};
    m_navigator.push(old[0]);
    m_navigator.push(old[1]);
    m_navigator.replaceWithFade(old[2]);
    QPointer<QWidget> home = screen("home");

    // This also ends the running fade from replaceWithFade, so every earlier route, on both sides
    // of that fade, is deleted.
    m_navigator.pushAndRemoveAll(home);
    flushDeletes();
    EXPECT_EQ(m_navigator.routeCount(), 1);
    EXPECT_EQ(m_navigator.currentScreen(), home);
    EXPECT_FALSE(m_navigator.isTransitioning());
    for (const auto& route : old) {
        EXPECT_TRUE(route.isNull());
    }
}

// routes is how many screens are pushed, allowed is set on the top one, key is sent, and
// expectedRoutes is the count afterwards.
struct BackCase {
    const char* name;
    int routes;
    bool allowed;
    Qt::Key key;
    int expectedRoutes;
};

class NavigatorBackTest : public NavigatorTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(NavigatorBackTest, BackKeyPopsWhereTheScreenAllowsIt) {
    for (int i = 0; i < GetParam().routes; ++i) {
        m_navigator.push(screen("route"));
    }
    // The permission is set on the top screen, and the key is sent to a focused child inside it.
    Navigator::setBackAllowed(m_navigator.currentScreen(), GetParam().allowed);
    auto* field = new QWidget(m_navigator.currentScreen());
    field->setFocusPolicy(Qt::StrongFocus);
    field->show();
    field->setFocus();

    QTest::keyClick(field, GetParam().key);
    EXPECT_EQ(m_navigator.routeCount(), GetParam().expectedRoutes);
}

// Escape and Back each pop one route. A refusing screen keeps both routes, a single route is never
// popped, and other keys do nothing.
INSTANTIATE_TEST_SUITE_P(Keys, NavigatorBackTest,
                         ::testing::Values(BackCase{"EscapePops", 2, true, Qt::Key_Escape, 1},
                                           BackCase{"BackPops", 3, true, Qt::Key_Back, 2},
                                           BackCase{"ScreenRefuses", 2, false, Qt::Key_Escape, 2},
                                           BackCase{"LastRouteStays", 1, true, Qt::Key_Escape, 1},
                                           BackCase{"OtherKeysDoNothing", 2, true, Qt::Key_A, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A widget inside a pushed screen finds that navigator. A loose widget falls back to the root set
// by setNavigatorKey, and to null once the key is cleared.
TEST_F(NavigatorTest, WidgetsFindTheirNavigatorOrTheRoot) {
    Navigator root;
    platform::toolkit::setNavigatorKey(&root);
    auto* inner = screen("inner");
    auto* child = new QWidget(inner);
    m_navigator.push(inner);

    EXPECT_EQ(Navigator::of(child), &m_navigator);
    QWidget loose;
    EXPECT_EQ(Navigator::of(&loose), &root);
    EXPECT_EQ(platform::toolkit::navigatorKey(), &root);
    // Clearing the key also keeps the pointer to this local root from outliving it.
    platform::toolkit::setNavigatorKey(nullptr);
    EXPECT_EQ(Navigator::of(&loose), nullptr);
}

// Pushed routes take the navigator's new size on resize.
TEST_F(NavigatorTest, RoutesFollowTheHostSize) {
    auto* home = screen("home");
    m_navigator.push(home);
    m_navigator.resize(640, 480);
    EXPECT_EQ(home->size(), QSize(640, 480));
}

}  // namespace
