#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <optional>

#include "platform/toolkit/clock.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

namespace {

using platform::toolkit::ManualClock;
using platform::toolkit::Message;
using platform::toolkit::MessageBar;
using platform::toolkit::MessageKind;
using platform::toolkit::Navigator;

class MessageBarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_navigator.resize(600, 400);
        auto* screen = new QWidget();
        screen->setObjectName(QStringLiteral("home"));
        m_navigator.push(screen);
        m_navigator.show();
        m_bar = m_navigator.messageBar();
    }
    void TearDown() override { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }

    std::optional<ManualClock> m_clock{std::in_place, QDateTime(QDate(2024, 3, 1), QTime(9, 0))};
    Navigator m_navigator;
    MessageBar* m_bar = nullptr;
};

class MessageBarDurationTest : public MessageBarTest, public ::testing::WithParamInterface<int> {};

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

INSTANTIATE_TEST_SUITE_P(Durations, MessageBarDurationTest,
                         ::testing::Values(1000, Message::kDefaultDurationMs, 10000));

TEST_F(MessageBarTest, ANewMessageReplacesTheShownOneAndRestartsItsTime) {
    m_bar->showMessage(MessageKind::Success, QStringLiteral("Saved"));
    m_clock->advance(3000);
    m_bar->showMessage(MessageKind::Error, QStringLiteral("Upload failed"));

    EXPECT_EQ(m_bar->findChild<QLabel*>(QStringLiteral("messageBarText"))->text(),
              QStringLiteral("Upload failed"));
    EXPECT_EQ(m_bar->kind(), MessageKind::Error);
    EXPECT_EQ(m_navigator.findChildren<MessageBar*>().size(), 1);

    m_clock->advance(2000);
    EXPECT_TRUE(m_bar->isVisible());
    m_clock->advance(2000);
    EXPECT_FALSE(m_bar->isVisible());
}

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

TEST_F(MessageBarTest, AlsoHidesByRealTimeWithTheSystemClock) {
    m_clock.reset();
    m_bar->showMessage(MessageKind::Success, QStringLiteral("Saved"), 50);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_bar->isVisible(); }, 5000));
}

TEST_F(MessageBarTest, FloatsAtTheBottomAboveTheRoutes) {
    m_bar->showMessage(MessageKind::Success, QStringLiteral("Saved"));
    const QRect area = m_bar->geometry();
    EXPECT_GT(area.top(), m_navigator.height() / 2);
    EXPECT_LE(area.bottom(), m_navigator.height());
    EXPECT_NEAR(area.center().x(), m_navigator.width() / 2, 2);

    m_navigator.push(new QWidget());
    QWidget* hit = m_navigator.childAt(area.center());
    EXPECT_TRUE(hit == m_bar || m_bar->isAncestorOf(hit));
    m_navigator.resize(800, 500);
    EXPECT_GT(m_bar->geometry().top(), 250);
}

struct DirectionCase {
    const char* name;
    Qt::LayoutDirection direction;
    bool actionOnTheRight;
};

class MessageBarDirectionTest : public MessageBarTest, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(MessageBarDirectionTest, TheActionSitsAtTheTrailingEdge) {
    QGuiApplication::setLayoutDirection(GetParam().direction);
    Message message;
    message.text = QStringLiteral("تم الحفظ");
    message.persistent = true;
    m_bar->showMessage(message);
    QCoreApplication::processEvents();
    auto* text = m_bar->findChild<QLabel*>(QStringLiteral("messageBarText"));
    auto* action = m_bar->findChild<QPushButton*>(QStringLiteral("messageBarAction"));
    EXPECT_EQ(action->geometry().center().x() > text->geometry().center().x(), GetParam().actionOnTheRight);
}

INSTANTIATE_TEST_SUITE_P(Directions, MessageBarDirectionTest,
                         ::testing::Values(DirectionCase{"LeftToRight", Qt::LeftToRight, true},
                                           DirectionCase{"RightToLeft", Qt::RightToLeft, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageBarTest, AWidgetInsideAScreenReachesItsNavigatorsBar) {
    auto* field = new QWidget(m_navigator.currentScreen());
    EXPECT_TRUE(MessageBar::show(field, MessageKind::Warning, QStringLiteral("Check the date")));
    EXPECT_TRUE(m_bar->isVisible());
    EXPECT_EQ(m_bar->text(), QStringLiteral("Check the date"));

    QWidget loose;
    platform::toolkit::setNavigatorKey(nullptr);
    EXPECT_FALSE(MessageBar::show(&loose, MessageKind::Error, QStringLiteral("nowhere")));
}

}  // namespace
