// The coach's help-request alerts as he meets them: notices queued with the dashboard's other messages,
// floating clear of his bottom bar and button, and players' names shown as typed, however hostile, in the
// requests sheet, the notice and the desktop notification.

#include <QApplication>
#include <QTextLayout>
#include <optional>

#include "app/screens/coach/coach_tabs.h"
#include "app/screens/coach/help_request_text.h"
#include "platform/plugins/local_notifications/local_notifications.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "tests/platform/plugins_module/private_bus.h"

#include "tests/app/screens/coach/coach_fixture.h"

namespace toolkit = platform::toolkit;
using platform::plugins::LocalNotifications;
using testing_support::FakeNotificationServer;
using testing_support::PrivateBus;

namespace {

class CoachAlertsTest : public CoachFixture {
  protected:
    void SetUp() override {
        CoachFixture::SetUp();
        if (!HasFatalFailure())
            m_localization->setLocale(QStringLiteral("en"));
    }
    void TearDown() override {
        if (m_localization)
            m_localization->setLocale(QStringLiteral("en"));  // the language is kept for the next test
        CoachFixture::TearDown();
    }

    toolkit::MessageBar* bar() { return toolkit::MessageBar::of(m_navigator.get()); }

    QPushButton* noticeAction() { return bar()->findChild<QPushButton*>(QStringLiteral("messageBarAction")); }
    QToolButton* noticeClose() { return bar()->findChild<QToolButton*>(QStringLiteral("messageBarClose")); }

    QRect inNavigator(QWidget* widget) {
        return QRect(widget->mapTo(m_navigator.get(), QPoint(0, 0)), widget->size());
    }

    // Opens the sheet through the bell and answers its cards' player names.
    QStringList openSheetFromTheBell() {
        find<QToolButton>(m_navigator.get(), "bellButton")->click();
        QStringList names;
        waitFor(
            [&] { return !m_navigator->findChildren<QLabel*>(QStringLiteral("requestPlayer")).isEmpty(); });
        for (auto* label : m_navigator->findChildren<QLabel*>(QStringLiteral("requestPlayer")))
            names << label->text();
        return names;
    }
};

// Notices interleaved with the dashboard's other messages: each shows in turn, in the order it came; a
// notice stays until "View" or its close button, whatever time passes; the bell keeps the count meanwhile.
TEST_F(CoachAlertsTest, NoticesQueueWithOtherMessagesAndStayUntilRead) {
    seedCoach();
    auto* dashboard = openDashboard();
    addRequest(uid(), secondsAgo(5), {{"playerName", "Sara"}});
    ASSERT_TRUE(waitFor([&] { return messageText().contains(QStringLiteral("Sara")); }));
    addRequest(uid(), secondsAgo(5), {{"playerName", "Omar"}});
    ASSERT_TRUE(waitFor([&] { return m_sounds.size() == 2 && bar()->queued() == 1; }));
    EXPECT_EQ(find<QLabel>(dashboard, "bellBadge")->text(), QStringLiteral("2"));

    // The coach marks Sara's request done from the sheet: its message waits behind the two notices.
    ASSERT_EQ(openSheetFromTheBell().size(), 2);
    QToolButton* done = nullptr;
    for (auto* card : m_navigator->findChildren<QFrame*>(QStringLiteral("requestCard"))) {
        if (card->findChild<QLabel*>(QStringLiteral("requestPlayer"))->text() == QStringLiteral("Sara"))
            done = card->findChild<QToolButton*>(QStringLiteral("completeRequestButton"));
    }
    ASSERT_NE(done, nullptr);
    done->click();
    ASSERT_TRUE(waitFor([&] { return dashboard->pendingRequests() == 1 && bar()->queued() == 2; }));
    ASSERT_TRUE(waitFor([&] { return find<QWidget>(m_navigator.get(), "notificationsSheet") == nullptr; }));

    std::optional<toolkit::ManualClock> clock(std::in_place, QDateTime::currentDateTime());
    clock->advance(3600 * 1000);
    EXPECT_TRUE(messageText().contains(QStringLiteral("Sara"))) << "a notice stays until it is read";
    ASSERT_TRUE(noticeClose()->isVisible());
    noticeClose()->click();  // dismissed without opening the sheet
    EXPECT_TRUE(messageText().contains(QStringLiteral("Omar")));
    EXPECT_EQ(find<QWidget>(m_navigator.get(), "notificationsSheet"), nullptr);
    clock->advance(3600 * 1000);
    EXPECT_TRUE(messageText().contains(QStringLiteral("Omar")));
    noticeAction()->click();  // "View" opens the sheet
    EXPECT_EQ(messageText(), toolkit::tr(QStringLiteral("request_removed_success")));
    EXPECT_NE(find<QWidget>(m_navigator.get(), "notificationsSheet"), nullptr);
    clock->advance(toolkit::Message::kDefaultDurationMs);
    EXPECT_EQ(messageText(), QString());
}

struct WindowCase {
    const char* name;
    Qt::LayoutDirection direction;
    const char* locale;
};

class NoticePlacement : public CoachAlertsTest, public ::testing::WithParamInterface<WindowCase> {};

// At 800 x 600, in either direction, a notice floats above the coach's bottom bar and his floating button:
// both stay visible and usable while it waits.
TEST_P(NoticePlacement, KeepsTheBottomBarAndTheFloatingButtonClear) {
    m_localization->setLocale(QString::fromLatin1(GetParam().locale));
    QApplication::setLayoutDirection(GetParam().direction);
    seedCoach();
    // Pending before the dashboard opens: it alerts at opening, and the bell counts it from the start.
    addRequest(uid(), secondsAgo(5), {{"playerName", "Sara"}});
    auto* dashboard = openDashboard();
    ASSERT_TRUE(waitFor([&] { return messageText().contains(QStringLiteral("Sara")); }));
    find<QToolButton>(dashboard, "navPlayers")->click();
    auto* fab = find<QPushButton>(dashboard, "addPlayerButton");
    ASSERT_NE(fab, nullptr);
    QTest::qWait(20);

    // The bell's count stands on the bell.
    auto* bell = find<QToolButton>(dashboard, "bellButton");
    auto* badge = find<QLabel>(dashboard, "bellBadge");
    ASSERT_TRUE(waitFor([&] { return badge->isVisible() && badge->text() == QStringLiteral("1"); }));
    EXPECT_TRUE(bell->rect().contains(badge->geometry()))
        << "badge at " << badge->x() << "," << badge->y() << " on a bell " << bell->width() << " wide";

    const QRect notice = inNavigator(bar());
    const QRect nav = inNavigator(find<QWidget>(dashboard, "bottomNav"));
    EXPECT_FALSE(notice.intersects(nav))
        << "bar " << notice.y() << "+" << notice.height() << ", nav " << nav.y();
    EXPECT_FALSE(notice.intersects(inNavigator(fab))) << "floating button at " << inNavigator(fab).y();
    EXPECT_GT(notice.top(), 0);

    // The bottom bar still answers while the notice waits.
    auto* library = find<QToolButton>(dashboard, "navLibrary");
    QTest::mouseClick(library, Qt::LeftButton);
    EXPECT_EQ(dashboard->selectedTab(), 2);
    EXPECT_TRUE(messageText().contains(QStringLiteral("Sara")));
    QTest::qWait(20);
    auto* newExercise = find<QPushButton>(dashboard, "newExerciseButton");
    ASSERT_NE(newExercise, nullptr);
    EXPECT_FALSE(inNavigator(bar()).intersects(inNavigator(newExercise)));
}

INSTANTIATE_TEST_SUITE_P(Directions, NoticePlacement,
                         ::testing::Values(WindowCase{"English", Qt::LeftToRight, "en"},
                                           WindowCase{"Arabic", Qt::RightToLeft, "ar"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each item of the bottom bar keeps its icon right above its label, centred on it, in both languages.
TEST_P(NoticePlacement, BottomBarIconsStayWithTheirLabels) {
    m_localization->setLocale(QString::fromLatin1(GetParam().locale));
    QApplication::setLayoutDirection(GetParam().direction);
    seedCoach();
    auto* dashboard = openDashboard();
    for (const char* name : {"navHome", "navPlayers", "navLibrary", "navProfile"}) {
        auto* button = find<QToolButton>(dashboard, name);
        ASSERT_NE(button, nullptr) << name;
        const QImage picture = button->grab().toImage();
        // The columns and rows of pixels that are not the bar's white: the icon above, the label below.
        int iconLeft = picture.width(), iconRight = -1, textLeft = picture.width(), textRight = -1;
        int firstInk = -1, lastInk = -1;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (qGray(picture.pixel(x, y)) > 200)
                    continue;
                if (firstInk < 0)
                    firstInk = y;
                lastInk = y;
            }
        }
        ASSERT_GE(firstInk, 0) << name;
        const int middle = (firstInk + lastInk) / 2;
        for (int y = firstInk; y <= lastInk; ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (qGray(picture.pixel(x, y)) > 200)
                    continue;
                int& left = y < middle ? iconLeft : textLeft;
                int& right = y < middle ? iconRight : textRight;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        ASSERT_GE(iconRight, 0) << name;
        ASSERT_GE(textRight, 0) << name;
        const double iconCentre = (iconLeft + iconRight) / 2.0;
        const double textCentre = (textLeft + textRight) / 2.0;
        EXPECT_NEAR(iconCentre, textCentre, picture.width() * 0.08) << name;
        EXPECT_NEAR(iconCentre, picture.width() / 2.0, picture.width() * 0.08) << name;
    }
}

// ---- hostile names ----------------------------------------------------------------------------------------

struct HostileName {
    const char* name;
    QString text;
};

const QString kOverride = QString(QChar(0x202E)) + QStringLiteral("Ahmed") + QChar(0x2069) + QChar(0x202E);

class HostileNames : public CoachAlertsTest, public ::testing::WithParamInterface<HostileName> {
  protected:
    void SetUp() override {
        CoachAlertsTest::SetUp();
        if (HasFatalFailure() || !PrivateBus::daemonAvailable())
            return;
        QString why;
        ASSERT_TRUE(m_bus.start(&why)) << why.toStdString();
        m_serverBus.emplace(m_bus.connect(QStringLiteral("fake-server")));
        // A server that reads markup in bodies: the notification must escape what the player typed.
        m_server.setCapabilities({QStringLiteral("body"), QStringLiteral("body-markup")});
        ASSERT_TRUE(m_server.registerOn(*m_serverBus));
        m_client = std::make_unique<LocalNotifications>(m_bus.connect(QStringLiteral("client")));
        LocalNotifications::setInstance(m_client.get());
    }
    void TearDown() override {
        LocalNotifications::setInstance(nullptr);
        CoachAlertsTest::TearDown();
    }

    PrivateBus m_bus;
    std::optional<QDBusConnection> m_serverBus;
    FakeNotificationServer m_server;
    std::unique_ptr<LocalNotifications> m_client;
};

// Whether the characters of `part` inside `text` run left to right on screen, laid out as a label would.
bool runsLeftToRight(const QString& text, const QString& part, Qt::LayoutDirection direction) {
    QTextLayout layout(text, QApplication::font());
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    const int start = static_cast<int>(text.indexOf(part));
    if (start < 0)
        return false;
    for (int i = start; i + 1 < start + part.size(); ++i) {
        if (line.cursorToX(i) >= line.cursorToX(i + 1))
            return false;
    }
    return true;
}

TEST_P(HostileNames, AreShownAsTypedAndShortInTheSheetTheNoticeAndTheNotification) {
    const QString& text = GetParam().text;
    seedCoach();
    auto* dashboard = openDashboard();
    const std::string stored = text.toStdString();
    addRequest(uid(), secondsAgo(5), {{"playerName", stored}, {"exerciseName", stored}});
    ASSERT_TRUE(waitFor([&] { return m_sounds.size() == 1 && !messageText().isEmpty(); }));

    // The notice: plain text, the names cut to a line's length and isolated, so the words of the sentence
    // after them still read in the sentence's own direction.
    auto* noticeLabel = bar()->findChild<QLabel*>(QStringLiteral("messageBarText"));
    EXPECT_EQ(noticeLabel->textFormat(), Qt::PlainText);
    const QString notice = messageText();
    EXPECT_LE(notice.size(), 2 * torvel::coach::kMaxShownNameLength + 200);
    const QString shown = text.left(torvel::coach::kMaxShownNameLength);
    const QString cleaned = QString(shown).remove(QChar(0x2069));
    EXPECT_TRUE(notice.contains(cleaned.left(40))) << "the name is shown as typed";
    EXPECT_FALSE(notice.contains(QChar(0x2069) + QString(QChar(0x202E))))
        << "the name's own isolate end is gone";
    EXPECT_TRUE(runsLeftToRight(notice, QStringLiteral("needs help with"), Qt::LeftToRight))
        << notice.toStdString();

    // The sheet, opened from the notice's "View".
    noticeAction()->click();
    QLabel* player = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (player = find<QLabel>(m_navigator.get(), "requestPlayer")) != nullptr; }));
    EXPECT_EQ(player->textFormat(), Qt::PlainText);
    EXPECT_TRUE(player->text().startsWith(shown.left(torvel::coach::kMaxShownNameLength - 1)));
    EXPECT_LE(player->text().size(), torvel::coach::kMaxShownNameLength + 1);
    auto* exercise = find<QLabel>(m_navigator.get(), "requestExercise");
    EXPECT_EQ(exercise->textFormat(), Qt::PlainText);
    EXPECT_LE(exercise->text().size(), torvel::coach::kMaxShownNameLength + 100);

    // The desktop notification's body, escaped for a server that reads markup.
    if (!PrivateBus::daemonAvailable())
        return;
    ASSERT_TRUE(waitFor([&] { return !m_server.calls().isEmpty(); }));
    const QString body = m_server.calls().front().body;
    EXPECT_FALSE(body.contains(QLatin1Char('<')));
    EXPECT_LE(body.size(), LocalNotifications::kMaxTextLength + 1);
    if (text.contains(QLatin1Char('<')))
        EXPECT_TRUE(body.contains(QStringLiteral("&lt;"))) << body.toStdString();
    Q_UNUSED(dashboard);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileNames,
    ::testing::Values(
        HostileName{"Markup",
                    QStringLiteral("<h1>Ahmed</h1><a href=\"file:///etc\">x</a><img src=\"/tmp/p.png\">")},
        HostileName{"Entities", QStringLiteral("&lt;b&gt;Ahmed&amp;&#x41;")},
        HostileName{"RightToLeftOverride", kOverride},
        HostileName{"OneMegabyte", QString(1 << 20, QLatin1Char('m'))}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
