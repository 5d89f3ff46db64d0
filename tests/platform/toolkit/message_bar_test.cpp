/*
 * Exercises the message bar that a Navigator owns, using a ManualClock so that hiding, queueing
 * and replacement can be checked at exact millisecond steps. Each test starts from a fixture that
 * shows a 600x400 navigator with one screen and fetches that navigator's bar. Messages are given
 * through showMessage, and the results are read back from the bar's label, kind, queue size, hide
 * time and visibility. Notices with actions, swipes, owners, topics, layout direction, placement
 * clear of declared widgets, and plain-text display of long or marked-up texts are all covered.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <optional>

#include "platform/toolkit/clock.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"
#include "tests/support/wait_for.h"

namespace {

using platform::toolkit::ManualClock;
using platform::toolkit::Message;
using platform::toolkit::MessageBar;
using platform::toolkit::MessageKind;
using platform::toolkit::Navigator;

class MessageBarTest : public ::testing::Test {
  protected:
    // The bar is fetched after show, so any geometry checks measure a laid-out window rather than
    // an unshown one.
    void SetUp() override {
        m_navigator.resize(600, 400);
        auto* screen = new QWidget();
        screen->setObjectName(QStringLiteral("home"));
        m_navigator.push(screen);
        m_navigator.show();
        m_bar = m_navigator.messageBar();
    }
    // Layout direction is application-wide, and the direction tests change it; restoring it here
    // keeps one test's direction from leaking into the next.
    void TearDown() override { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }

    // Built in place at a fixed start time. Being optional lets a test reset it to fall back to
    // the system clock. It is declared before the navigator, so it is constructed before the
    // navigator and its bar and destroyed after them.
    std::optional<ManualClock> m_clock{std::in_place, QDateTime(QDate(2024, 3, 1), QTime(9, 0))};
    Navigator m_navigator;
    // Null until SetUp fetches it from the navigator.
    MessageBar* m_bar = nullptr;
};

// The parameter is the message duration in milliseconds.
class MessageBarDurationTest : public MessageBarTest, public ::testing::WithParamInterface<int> {};

// One millisecond short of the duration the bar is still up, and the last millisecond hides it.
// For 1000 that is a step of 999 and then a step of 1, and dismissed must fire exactly once.
TEST_P(MessageBarDurationTest, HidesItselfWhenTheClockReachesItsDuration) {
    QSignalSpy dismissed(m_bar, &MessageBar::dismissed);
    m_bar->showMessage(MessageKind::Success, QStringLiteral("Saved"), GetParam());
    ASSERT_TRUE(m_bar->isVisible());

    m_clock->advance(GetParam() - 1);
    EXPECT_TRUE(m_bar->isVisible());
    m_clock->advance(1);
    EXPECT_FALSE(m_bar->isVisible());
    EXPECT_EQ(dismissed.count(), 1);
}

// A short duration, the default one and a long one.
INSTANTIATE_TEST_SUITE_P(Durations, MessageBarDurationTest,
                         ::testing::Values(1000, Message::kDefaultDurationMs, 10000));

// A message given while another shows waits for it: the first keeps its whole time, then the next gets its
// own.
TEST_F(MessageBarTest, AMessageGivenWhileAnotherShowsWaitsForIt) {
    m_bar->showMessage(MessageKind::Success, QStringLiteral("Saved"));
    // A later step of 1000 ms is expected to end this first message, so these checks assume the
    // default duration is 3000 + 1000 ms.
    m_clock->advance(3000);
    m_bar->showMessage(MessageKind::Error, QStringLiteral("Upload failed"));

    EXPECT_EQ(m_bar->findChild<QLabel*>(QStringLiteral("messageBarText"))->text(), QStringLiteral("Saved"));
    EXPECT_EQ(m_bar->kind(), MessageKind::Success);
    EXPECT_EQ(m_bar->queued(), 1);
    // Only one bar exists: the second message waits in the queue rather than opening a second bar.
    EXPECT_EQ(m_navigator.findChildren<MessageBar*>().size(), 1);

    m_clock->advance(1000);
    EXPECT_EQ(m_bar->findChild<QLabel*>(QStringLiteral("messageBarText"))->text(),
              QStringLiteral("Upload failed"));
    EXPECT_EQ(m_bar->kind(), MessageKind::Error);
    EXPECT_EQ(m_bar->queued(), 0);
    // The second message's time counts from when it appeared, not from when it was given.
    m_clock->advance(Message::kDefaultDurationMs - 1);
    EXPECT_TRUE(m_bar->isVisible());
    m_clock->advance(1);
    EXPECT_FALSE(m_bar->isVisible());
}

// Builds an error notice with a 10000 ms duration and a View action that counts clicks into the
// caller's int. The lambda keeps the pointer, so that int must outlive the message.
Message noticeWithAction(const QString& text, int* acted) {
    Message message;
    message.kind = MessageKind::Error;
    message.text = text;
    message.durationMs = 10000;
    message.actionText = QStringLiteral("View");
    message.action = [acted] { ++*acted; };
    return message;
}

// Notices with an action interleaved with plain messages: every one is seen, in order; a notice stays
// until its action is taken or it is dismissed, and what came after it waits.
TEST_F(MessageBarTest, NoticesWithAnActionStayAndKeepTheirPlaceAmongOtherMessages) {
    int acted = 0;
    m_bar->showMessage(noticeWithAction(QStringLiteral("Help: Ahmed"), &acted));
    m_bar->showMessage(MessageKind::Success, QStringLiteral("Saved"));
    m_bar->showMessage(noticeWithAction(QStringLiteral("Help: Sara"), &acted));
    m_bar->showMessage(MessageKind::Error, QStringLiteral("Upload failed"));

    // An hour is far past the notice's 10000 ms, so the notice still showing proves that a notice
    // with an action ignores its duration.
    m_clock->advance(3600 * 1000);
    EXPECT_EQ(m_bar->text(), QStringLiteral("Help: Ahmed"));
    // No hide time is scheduled while such a notice shows.
    EXPECT_FALSE(m_bar->hideAt().isValid());
    auto* action = m_bar->findChild<QPushButton*>(QStringLiteral("messageBarAction"));
    auto* close = m_bar->findChild<QToolButton*>(QStringLiteral("messageBarClose"));
    ASSERT_TRUE(action->isVisible());
    ASSERT_TRUE(close->isVisible());
    // Taking the action runs the callback once and moves the bar on to the next queued message.
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(acted, 1);

    EXPECT_EQ(m_bar->text(), QStringLiteral("Saved"));
    // A plain message shows no close button.
    EXPECT_FALSE(close->isVisible());
    // Saved ends after its default duration, and the second notice takes its place.
    m_clock->advance(Message::kDefaultDurationMs);
    EXPECT_EQ(m_bar->text(), QStringLiteral("Help: Sara"));
    m_clock->advance(3600 * 1000);
    EXPECT_EQ(m_bar->text(), QStringLiteral("Help: Sara"));
    QTest::mouseClick(close, Qt::LeftButton);  // dismissed without taking its action
    EXPECT_EQ(acted, 1);
    EXPECT_EQ(m_bar->text(), QStringLiteral("Upload failed"));
    m_clock->advance(Message::kDefaultDurationMs);
    EXPECT_FALSE(m_bar->isVisible());
}

TEST_F(MessageBarTest, ASidewaysSwipeDismisses) {
    int acted = 0;
    m_bar->showMessage(noticeWithAction(QStringLiteral("Help: Ahmed"), &acted));
    m_bar->showMessage(MessageKind::Success, QStringLiteral("Saved"));
    // Press at the bar's centre so that both drags start inside it.
    const QPoint start(m_bar->width() / 2, m_bar->height() / 2);
    QTest::mousePress(m_bar, Qt::LeftButton, {}, start);
    // A 4 px sideways drag counts as a tap and must leave the notice up.
    QTest::mouseRelease(m_bar, Qt::LeftButton, {}, start + QPoint(4, 0));
    EXPECT_EQ(m_bar->text(), QStringLiteral("Help: Ahmed")) << "a tap is no swipe";
    QTest::mousePress(m_bar, Qt::LeftButton, {}, start);
    // A drag of a third of the bar's width dismisses the notice without running its action,
    // bringing up the queued Saved.
    QTest::mouseRelease(m_bar, Qt::LeftButton, {}, start + QPoint(m_bar->width() / 3, 0));
    EXPECT_EQ(m_bar->text(), QStringLiteral("Saved"));
    EXPECT_EQ(acted, 0);
}

// Messages that belong to a screen leave with it, shown or queued; the others stay.
TEST_F(MessageBarTest, AnOwnersMessagesLeaveWithIt) {
    int acted = 0;
    // A bare QObject plays the screen. Deleting it must drop both the shown first notice and the
    // queued second one, leaving only the message that has no owner.
    auto* owner = new QObject();
    Message first = noticeWithAction(QStringLiteral("Help: Ahmed"), &acted);
    first.owner = owner;
    Message second = noticeWithAction(QStringLiteral("Help: Sara"), &acted);
    second.owner = owner;
    m_bar->showMessage(first);
    m_bar->showMessage(MessageKind::Success, QStringLiteral("Saved"));
    m_bar->showMessage(second);
    delete owner;
    EXPECT_EQ(m_bar->text(), QStringLiteral("Saved"));
    EXPECT_EQ(m_bar->queued(), 0);
}

// A persistent warning outlives an hour. Clicking Retry runs its action once and, with nothing
// queued, hides the bar.
TEST_F(MessageBarTest, APersistentMessageWaitsForItsAction) {
    int acted = 0;
    Message message;
    message.kind = MessageKind::Warning;
    message.text = QStringLiteral("No connection");
    message.persistent = true;
    message.actionText = QStringLiteral("Retry");
    message.action = [&acted] { ++acted; };
    m_bar->showMessage(message);

    m_clock->advance(3600 * 1000);
    ASSERT_TRUE(m_bar->isVisible());
    auto* action = m_bar->findChild<QPushButton*>(QStringLiteral("messageBarAction"));
    ASSERT_TRUE(action->isVisible());
    EXPECT_EQ(action->text(), QStringLiteral("Retry"));

    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(acted, 1);
    EXPECT_FALSE(m_bar->isVisible());
}

// Builds a persistent error with no action and the given topic; showMessage and withdraw match
// messages by that topic.
Message failure(const QString& text, const QString& topic) {
    Message message;
    message.kind = MessageKind::Error;
    message.text = text;
    message.persistent = true;
    message.topic = topic;
    return message;
}

// A failure stays until it is read, and what comes after it waits; only the next word on its own topic (the
// next attempt's failure) takes its place, shown or queued, and keeps its place in the queue.
TEST_F(MessageBarTest, AMessageReplacesOnlyTheOneOfItsTopic) {
    m_bar->showMessage(failure(QStringLiteral("Wrong password"), QStringLiteral("sign-in")));
    m_bar->showMessage(MessageKind::Success, QStringLiteral("Saved"));
    m_bar->showMessage(failure(QStringLiteral("Upload failed"), QStringLiteral("upload")));
    // An hour later the first failure still shows, and both other messages still wait.
    m_clock->advance(3600 * 1000);
    EXPECT_EQ(m_bar->text(), QStringLiteral("Wrong password"));
    EXPECT_EQ(m_bar->queued(), 2);
    EXPECT_FALSE(m_bar->findChild<QToolButton*>(QStringLiteral("messageBarClose"))->isVisible());

    // This has the same topic as the shown failure, so it replaces it in place, and the queue
    // still holds two.
    m_bar->showMessage(failure(QStringLiteral("Too many attempts"), QStringLiteral("sign-in")));
    EXPECT_EQ(m_bar->text(), QStringLiteral("Too many attempts"));
    EXPECT_EQ(m_bar->queued(), 2);
    // This has the same topic as a queued failure, so it replaces that one in its slot, and the
    // queue size stays at two.
    m_bar->showMessage(failure(QStringLiteral("Upload failed again"), QStringLiteral("upload")));
    EXPECT_EQ(m_bar->queued(), 2);

    auto* action = m_bar->findChild<QPushButton*>(QStringLiteral("messageBarAction"));
    // These failures set no action, yet clicking the action button is expected to move the bar on
    // to Saved.
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(m_bar->text(), QStringLiteral("Saved"));
    m_clock->advance(Message::kDefaultDurationMs);
    // The replacement keeps the first upload failure's place behind Saved.
    EXPECT_EQ(m_bar->text(), QStringLiteral("Upload failed again"));
    EXPECT_EQ(m_bar->queued(), 0);
}

// A matter tried again takes its last word away, shown or queued; the other messages stay.
TEST_F(MessageBarTest, AWithdrawnTopicLeavesTheBarAndTheQueue) {
    // The first run has the failure shown: withdraw removes it, and Offline takes over with
    // nothing left queued. The second run has it queued behind Saved: withdraw drops it, leaving
    // Offline as the only queued message.
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "queued");
        // Clearing between runs means the second run starts with an empty bar and queue.
        m_bar->clear();
        if (!shown)
            m_bar->showMessage(MessageKind::Success, QStringLiteral("Saved"));
        m_bar->showMessage(failure(QStringLiteral("Wrong password"), QStringLiteral("sign-in")));
        m_bar->showMessage(MessageKind::Warning, QStringLiteral("Offline"));
        m_bar->withdraw(QStringLiteral("sign-in"));
        EXPECT_EQ(m_bar->text(), shown ? QStringLiteral("Offline") : QStringLiteral("Saved"));
        EXPECT_EQ(m_bar->queued(), shown ? 0 : 1);
    }
}

TEST_F(MessageBarTest, AlsoHidesByRealTimeWithTheSystemClock) {
    // Resetting the optional removes the manual clock, so the bar times with real time; 50 ms
    // keeps the wait short.
    m_clock.reset();
    m_bar->showMessage(MessageKind::Success, QStringLiteral("Saved"), 50);
    EXPECT_TRUE(testsupport::waitFor([this] { return !m_bar->isVisible(); }));
}

TEST_F(MessageBarTest, FloatsAtTheBottomAboveTheRoutes) {
    m_bar->showMessage(MessageKind::Success, QStringLiteral("Saved"));
    const QRect area = m_bar->geometry();
    // The bar must lie in the lower half, inside the window, and be centred to within 2 px.
    EXPECT_GT(area.top(), m_navigator.height() / 2);
    EXPECT_LE(area.bottom(), m_navigator.height());
    EXPECT_NEAR(area.center().x(), m_navigator.width() / 2, 2);

    m_navigator.push(new QWidget());
    // childAt at the bar's centre must return the bar or one of its children, so the newly pushed
    // route lies beneath it.
    QWidget* hit = m_navigator.childAt(area.center());
    EXPECT_TRUE(hit == m_bar || m_bar->isAncestorOf(hit));
    m_navigator.resize(800, 500);
    // 250 is half the new height of 500, so the bar must move down to stay in the lower half after
    // the resize.
    EXPECT_GT(m_bar->geometry().top(), 250);
}

// name labels the case; direction is set application-wide; actionOnTheRight tells whether the
// action's centre should lie right of the text's.
struct BarDirectionCase {
    const char* name;
    Qt::LayoutDirection direction;
    bool actionOnTheRight;
};

class MessageBarDirectionTest : public MessageBarTest,
                                public ::testing::WithParamInterface<BarDirectionCase> {};

TEST_P(MessageBarDirectionTest, TheActionSitsAtTheTrailingEdge) {
    QGuiApplication::setLayoutDirection(GetParam().direction);
    Message message;
    message.text = QStringLiteral("تم الحفظ");
    message.persistent = true;
    m_bar->showMessage(message);
    // Lets the layout react to the direction change before any geometry is read.
    QCoreApplication::processEvents();
    auto* text = m_bar->findChild<QLabel*>(QStringLiteral("messageBarText"));
    auto* action = m_bar->findChild<QPushButton*>(QStringLiteral("messageBarAction"));
    // Centres are compared. Left to right, the action lies right of the text; right to left, it
    // lies left of it.
    EXPECT_EQ(action->geometry().center().x() > text->geometry().center().x(), GetParam().actionOnTheRight);
}

// The name lambda turns each case's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Directions, MessageBarDirectionTest,
                         ::testing::Values(BarDirectionCase{"LeftToRight", Qt::LeftToRight, true},
                                           BarDirectionCase{"RightToLeft", Qt::RightToLeft, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The static show climbs from a widget in the current screen to its navigator's bar and returns
// true. A parentless widget with no navigator key set finds no bar and gets false.
TEST_F(MessageBarTest, AWidgetInsideAScreenReachesItsNavigatorsBar) {
    auto* field = new QWidget(m_navigator.currentScreen());
    EXPECT_TRUE(MessageBar::show(field, MessageKind::Warning, QStringLiteral("Check the date")));
    EXPECT_TRUE(m_bar->isVisible());
    EXPECT_EQ(m_bar->text(), QStringLiteral("Check the date"));

    QWidget loose;
    // Clears any root navigator, so the loose widget has none to fall back to.
    platform::toolkit::setNavigatorKey(nullptr);
    EXPECT_FALSE(MessageBar::show(&loose, MessageKind::Error, QStringLiteral("nowhere")));
}

}  // namespace

namespace {

// A screen at 800x600 with a bottom bar across its width and a floating button at its reading-end corner
// above that bar, both declared to the message bar.
class MessageBarClearAreaTest : public MessageBarTest {
  protected:
    // The base SetUp has already pushed its home screen; this screen is pushed over it.
    void SetUp() override {
        MessageBarTest::SetUp();
        m_navigator.resize(800, 600);
        auto* screen = new QWidget();
        m_bottomBar = new QWidget(screen);
        // The bottom bar takes the last 64 px across the full width, starting at y = 536.
        m_bottomBar->setGeometry(0, 600 - 64, 800, 64);
        m_fab = new QWidget(screen);
        // The button is 180x56, 16 px in from the right edge and 16 px above the bottom bar: x =
        // 800 - 16 - 180 = 604 and y = 600 - 64 - 16 - 56 = 464.
        m_fab->setGeometry(800 - 16 - 180, 600 - 64 - 16 - 56, 180, 56);
        MessageBar::keepClearOf(m_bottomBar);
        MessageBar::keepClearOf(m_fab);
        m_navigator.push(screen);
        // Ends the push's transition and runs pending events, so the screen and its children have
        // their final geometry before anything is measured.
        m_navigator.finishTransitions();
        QCoreApplication::processEvents();
    }

    QWidget* m_bottomBar = nullptr;
    QWidget* m_fab = nullptr;
};

TEST_F(MessageBarClearAreaTest, SitsAboveTheDeclaredBarsAndButtons) {
    for (const QString& text :
         {QStringLiteral("Saved"), QString(QStringLiteral("A long sentence. ")).repeated(20)}) {
        m_bar->showMessage(MessageKind::Success, text);
        const QRect area = m_bar->geometry();
        EXPECT_FALSE(area.intersects(m_bottomBar->geometry())) << text.size();
        EXPECT_FALSE(area.intersects(m_fab->geometry())) << text.size();
        EXPECT_GE(area.top(), 0);
        EXPECT_GT(area.bottom(), 600 / 3) << "it still floats low on the page";
        // Empties the bar so the next text is shown at once instead of queueing.
        m_bar->clear();
    }

    // Without the floating button (another tab), it sits right above the bottom bar; without either, at
    // the bottom of the window.
    m_fab->hide();
    m_bar->showMessage(MessageKind::Success, QStringLiteral("Saved"));
    EXPECT_FALSE(m_bar->geometry().intersects(m_bottomBar->geometry()));
    // The bar's bottom must now pass the hidden button's top (464): the bar drops into the space
    // the button held.
    EXPECT_GT(m_bar->geometry().bottom(), m_fab->geometry().top());
    m_bottomBar->hide();
    // The short wait lets the hide reach the bar before measuring. The bar's bottom must then pass
    // 536, the bottom bar's top.
    QTest::qWait(1);
    EXPECT_GT(m_bar->geometry().bottom(), 600 - 64);

    // A button that shows while the message is up pushes it up again.
    m_fab->show();
    m_bottomBar->show();
    // The bar has to move on its own after the widgets show again, so the test polls rather than
    // reading the geometry at once.
    ASSERT_TRUE(testsupport::waitFor([&] { return !m_bar->geometry().intersects(m_bottomBar->geometry()); }));
    EXPECT_FALSE(m_bar->geometry().intersects(m_fab->geometry()));
}

// Markup, entities and an img tag must appear literally: the label uses plain-text format, and its
// text equals the input.
TEST_F(MessageBarTest, ShowsMarkupAsTextAndCutsHugeTexts) {
    m_bar->showMessage(MessageKind::Error,
                       QStringLiteral("<h1>Ahmed</h1> &lt;b&gt; <img src=\"/etc/x.png\">"));
    auto* label = m_bar->findChild<QLabel*>(QStringLiteral("messageBarText"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<h1>Ahmed</h1> &lt;b&gt; <img src=\"/etc/x.png\">"));
    m_bar->clear();

    // 1 << 20 is 1048576 characters. The label may show at most kMaxShownLength plus one
    // character, while text() still returns the whole message and the bar fits the window.
    const QString huge(1 << 20, QLatin1Char('x'));
    m_bar->showMessage(MessageKind::Error, huge);
    EXPECT_LE(label->text().size(), MessageBar::kMaxShownLength + 1);
    EXPECT_EQ(m_bar->text(), huge) << "the message itself is kept whole";
    EXPECT_LE(m_bar->height(), m_navigator.height());
}

}  // namespace
