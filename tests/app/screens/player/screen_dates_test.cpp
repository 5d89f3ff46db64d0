// Each screen's dates as the screen itself shows them, in both languages: the pattern its page names and
// nothing else, so that a screen writing its date through another helper fails here.

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <functional>

#include "app/models/iso_date.h"
#include "app/screens/admin/ad_card_delegate.h"
#include "app/screens/coach/player_progress_screen.h"
#include "app/screens/coach/player_tools_screen.h"
#include "app/screens/gym/reports_screen.h"
#include "app/screens/player/player_app_ui.h"
#include "app/screens/player/player_plan_page.h"
#include "platform/toolkit/clock.h"
#include "tests/app/screens/player/player_fixture.h"
#include "tests/support/wait_for.h"

namespace {

namespace toolkit = platform::toolkit;
using cloud::EncodableValue;

// Every date below falls on 7 March 2026, at noon local time; the test's clock stands three days later for
// the screens that read it (the advertisement has not ended, the supplement plan is current).
const QDateTime kDatedDay(QDate(2026, 3, 7), QTime(12, 0));
const QDateTime kDatesNow = kDatedDay.addDays(3);

cloud::Timestamp stampOf(const QDateTime& time) {
    return cloud::Timestamp::fromMilliseconds(time.toMSecsSinceEpoch());
}

std::string isoOf(const QDateTime& time) {
    return torvel::models::toIsoText(time).toStdString();
}

// What a reader sees: the text without the invisible marks that hold its direction.
QString seenText(const QString& text) {
    QString shown;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u != 0x200E && u != 0x200F && !(u >= 0x202A && u <= 0x202E) && !(u >= 0x2066 && u <= 0x2069))
            shown += c;
    }
    return shown;
}

class ScreenDatesTest : public PlayerFixture {
  public:
    // The text of the widget `name` inside `screen` once it shows one holding a digit.
    template <typename Widget>
    QString shownBy(QWidget* screen, const char* name) {
        QString text;
        testsupport::waitFor([&] {
            auto* widget = screen->findChild<Widget*>(QString::fromLatin1(name));
            text = widget != nullptr ? widget->text() : QString();
            return text.contains(QRegularExpression(QStringLiteral("[0-9]")));
        });
        return text;
    }

    QWidget* push(QWidget* screen) {
        m_navigator->push(screen);
        current();
        return screen;
    }
};

struct ScreenDate {
    const char* screen;
    std::function<QString(ScreenDatesTest&)> shown;
    const char* date;  // as the screen's page writes it
};

TEST_F(ScreenDatesTest, EachScreenShowsItsDateInThePatternItsPageNames) {
    toolkit::ManualClock clock(kDatesNow);
    torvel::PlayerMainScreen* app = openPlayerApp();
    ASSERT_NE(app, nullptr);
    const std::string player = m_playerId;
    // The player's figures, his approved goal and a measurement, a progress photo, a supplement plan.
    setDocument("players/" + player, {{"email", kPlayerEmail.toStdString()},
                                      {"tenantId", "gym1"},
                                      {"name", "Sami"},
                                      {"targetCalories", std::int64_t{2200}},
                                      {"lastCalorieUpdate", stampOf(kDatedDay)}});
    setDocument("players/" + player + "/measurements/m1", {{"date", stampOf(kDatedDay)}, {"waist", "80"}});
    setDocument("players/" + player + "/progress_reports/r1",
                {{"imageUrl", ""}, {"note", "week 1"}, {"timestamp", stampOf(kDatedDay)}});
    await(cloud::Store::instance()
              .collection("supplements")
              .add({{EncodableValue("playerId"), player},
                    {EncodableValue("startDate"), isoOf(kDatedDay)},
                    {EncodableValue("updatedAt"), isoOf(kDatedDay)},
                    {EncodableValue("duration"), std::int64_t{30}}}));
    const QString playerId = QString::fromStdString(player);

    const ScreenDate cases[] = {
        {"advertisement card's end badge",
         [&](ScreenDatesTest&) {
             torvel::AdListModel model;
             cloud::DocumentSnapshot ad;
             ad.id = "ad1";
             ad.exists = true;
             ad.data = {{EncodableValue("title"), "Spring"},
                        {EncodableValue("startDate"), isoOf(kDatedDay.addDays(-30))},
                        {EncodableValue("endDate"), isoOf(kDatedDay)}};
             model.setDocuments({ad});
             // The card's badge, as its delegate paints it while the advertisement runs.
             return model.rowCount() == 1
                        ? torvel::AdCardDelegate::endBadgeText(model.ad(0), kDatedDay.addDays(-1))
                        : QString();
         },
         "03/07"},
        {"reports' range",
         [&](ScreenDatesTest& t) {
             toolkit::ManualClock opened(
                 kDatedDay);  // the range ends as the tab opens and starts 30 days before
             return t.shownBy<QPushButton>(t.push(new torvel::ReportsScreen(QStringLiteral("gym1"))),
                                           "dateRangeButton");
         },
         "02/05 - 03/07"},
        {"progress photo's card",
         [&](ScreenDatesTest& t) {
             return t.shownBy<QLabel>(t.push(new torvel::PlayerProgressScreen(playerId)), "reportDate");
         },
         "2026/03/07"},
        {"approved goal",
         [&](ScreenDatesTest& t) {
             return t.shownBy<QLabel>(
                 t.push(new torvel::PlayerToolsScreen(playerId, 30, 80.0, 180.0, QStringLiteral("male"))),
                 "approvedTitle");
         },
         "(2026/03/07)"},
        {"measurements archive",
         [&](ScreenDatesTest& t) {
             return t.shownBy<QToolButton>(
                 t.push(new torvel::PlayerToolsScreen(playerId, 30, 80.0, 180.0, QStringLiteral("male"))),
                 "measurementHeader");
         },
         "2026/03/07"},
        {"supplements header",
         [&](ScreenDatesTest& t) {
             return t.shownBy<QLabel>(app->shell()->tabWidget(torvel::player::Tab::Supplements),
                                      "planStartDate");
         },
         "2026/03/07"},
    };
    for (const char* locale : {"en", "ar"}) {
        m_localization->setLocale(QString::fromLatin1(locale));
        for (const ScreenDate& c : cases) {
            const QString text = seenText(c.shown(*this));
            const QString date = QString::fromLatin1(c.date);
            EXPECT_TRUE(text.contains(date)) << locale << ", " << c.screen << ": " << text.toStdString();
            // Nothing else in digits: no second date, no other pattern of the same day.
            EXPECT_FALSE(QString(text).remove(date).contains(QRegularExpression(QStringLiteral("[0-9]"))))
                << locale << ", " << c.screen << ": " << text.toStdString();
            while (m_navigator->routeCount() > 1 &&
                   qobject_cast<torvel::PlayerMainScreen*>(m_navigator->currentScreen()) == nullptr) {
                m_navigator->pop();
                m_navigator->finishTransitions();
            }
        }
    }
}

}  // namespace
