// Text that coaches store (meals, notes, supplement names, program titles) reaches the player exactly as it
// was typed: never read as markup or entities, with its direction marks kept to itself, and a huge text
// shortened on screen while the stored value stays.

#include <QLabel>

#include "app/models/iso_date.h"
#include "app/screens/player/diet_history_screen.h"
#include "app/screens/player/player_plan_page.h"
#include "app/screens/player/program_history_screen.h"
#include "app/screens/player/supplement_history_screen.h"
#include "platform/toolkit/clock.h"
#include "tests/app/screens/player/player_fixture.h"
#include "tests/support/wait_for.h"

using platform::engine::EncodableList;
using torvel::PlayerPlanPage;
using torvel::player::Tab;

namespace {

// The moment the manual clock is set to; current plans start two days before it and finished ones
// ninety days before.
const QDateTime kNow(QDate(2026, 4, 10), QTime(12, 0));

// One case: a label for the test name and the text stored in every field under test.
struct Hostile {
    const char* name;
    QString text;
};

// Writes dates in the app's own ISO text form so the screens read them back as they would real
// data.
std::string iso(const QDateTime& time) {
    return torvel::models::toIsoText(time).toStdString();
}

class HostileText : public PlayerFixture, public ::testing::WithParamInterface<Hostile> {
  protected:
    // Every label under `root` that shows (a part of) the stored text shows it as plain text, as typed (or,
    // for a huge text, its beginning and no more than a few thousand characters).
    void expectShownAsTyped(QWidget* root, const char* where) {
        const QString stored = GetParam().text;
        // Only the one-megabyte row passes the 100000-character threshold and takes the
        // shortened-display path.
        const bool huge = stored.size() > 100000;
        // Labels are matched on the first 12 characters, so a label whose text was cut short is
        // still found.
        const QString probe = stored.left(12);
        int showing = 0;
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (!label->text().contains(probe))
                continue;
            ++showing;
            EXPECT_EQ(label->textFormat(), Qt::PlainText)
                << where << ": " << label->objectName().toStdString();
            if (huge)
                EXPECT_LT(label->text().size(), 10000) << where << ": " << label->objectName().toStdString();
            else
                EXPECT_TRUE(label->text().contains(stored))
                    << where << ": " << label->objectName().toStdString() << " shows "
                    << label->text().toStdString();
        }
        // Fails when no label shows the text at all, so a screen that drops the field cannot pass
        // with nothing to check.
        EXPECT_GE(showing, 1) << where << " shows the text nowhere";
    }

    std::string stored() const { return GetParam().text.toStdString(); }
};

// Stores the same text in every field the player screens read. It then checks the diet and
// supplement tabs, three histories, the home tab and an opened workout day in turn with
// expectShownAsTyped.
TEST_P(HostileText, ReachesThePlayerAsTyped) {
    // Set before the app opens, so the seeded plans are judged against kNow from the first load.
    platform::toolkit::ManualClock clock(kNow);
    auto* screen = openPlayerApp();
    const std::string text = stored();
    // Every document added this way is tied to the fixture's player so that player's queries find
    // it.
    auto add = [&](const char* collection, cloud::EncodableMap fields) {
        fields[cloud::EncodableValue(std::string("playerId"))] = m_playerId;
        addDocument(collection, std::move(fields));
    };
    // Current plans for the tabs, finished ones for the histories.
    add("diets", map({{"startDate", iso(kNow.addDays(-2))},
                      {"duration", std::int64_t(30)},
                      {"meals", EncodableList{text}},
                      {"notes", text}}));
    add("diets",
        map({{"startDate", iso(kNow.addDays(-90))}, {"meals", EncodableList{text}}, {"notes", text}}));
    const EncodableList items{map({{"name", text}, {"dose", text}, {"timing", text}})};
    add("supplements", map({{"startDate", iso(kNow.addDays(-2))},
                            {"updatedAt", iso(kNow.addDays(-2))},
                            {"items", items},
                            {"notes", text}}));
    add("supplements", map({{"startDate", iso(kNow.addDays(-90))},
                            {"updatedAt", iso(kNow.addDays(-90))},
                            {"items", items},
                            {"notes", text}}));
    add("programs", map({{"startDate", iso(kNow.addDays(-90))}, {"isActive", false}, {"title", text}}));
    // The current program: a day whose title, exercise name and notes are the text.
    const std::string current = "programs/current";
    // The current program is written at a fixed path so its daily_workouts subcollection can be
    // written beneath it.
    setDocument(current,
                map({{"playerId", m_playerId}, {"startDate", iso(kNow.addDays(-1))}, {"title", text}}));
    setDocument(current + "/daily_workouts/d1",
                map({{"dayIndex", std::int64_t(1)},
                     {"title", text},
                     {"exercises", EncodableList{map({{"exerciseName", text},
                                                      {"exerciseId", std::string("x1")},
                                                      {"notes", text},
                                                      {"repsPerSet", EncodableList{text}}})}}}));

    // Waits for each plan page to reach its Plan state, then a little longer so its labels are
    // filled in before they are read.
    for (const Tab which : {Tab::Diet, Tab::Supplements}) {
        auto* page = qobject_cast<PlayerPlanPage*>(screen->shell()->tabWidget(which));
        ASSERT_TRUE(testsupport::waitFor([&] { return page->state() == PlayerPlanPage::State::Plan; }));
        QTest::qWait(20);
        expectShownAsTyped(page, which == Tab::Diet ? "diet tab" : "supplements tab");
    }
    const QString playerId = QString::fromStdString(m_playerId);
    // Each history screen is pushed, its transition finished, and it is checked once it reports
    // exactly one build.
    auto open = [&](torvel::player::HistoryPage* history, const char* where) {
        m_navigator->push(history);
        m_navigator->finishTransitions();
        ASSERT_TRUE(testsupport::waitFor([&] { return history->builtCount() == 1; })) << where;
        expectShownAsTyped(history, where);
    };
    open(new torvel::player::DietHistoryScreen(playerId), "diet history");
    open(new torvel::player::SupplementHistoryScreen(playerId), "supplement history");
    open(new torvel::player::ProgramHistoryScreen(playerId), "program history");
    // Pops back to the first route so the tabs are on screen again for the home and workout
    // checks.
    while (m_navigator->routeCount() > 1)
        m_navigator->pop();
    m_navigator->finishTransitions();

    // The home tab's course card, then the day through the workout tab's card.
    auto* home = screen->shell()->tabWidget(Tab::Home);
    ASSERT_TRUE(testsupport::waitFor([&] { return home->findChild<QLabel*>("courseTitle")->isVisible(); }));
    expectShownAsTyped(home, "home tab");
    // Switches to the workout tab by its navigation button, then taps the day card to push the
    // active workout screen.
    QTest::mouseClick(screen->shell()->findChild<QToolButton*>("navWorkout"), Qt::LeftButton);
    QWidget* card = nullptr;
    ASSERT_TRUE(testsupport::waitFor([&] {
        return (card = screen->shell()->findChild<QWidget*>("workoutDayCard")) && card->isVisible();
    }));
    QTest::mouseClick(card, Qt::LeftButton);
    m_navigator->finishTransitions();
    QWidget* day = m_navigator->currentScreen();
    ASSERT_TRUE(testsupport::waitFor([&] { return day->findChild<QLabel*>("exerciseName") != nullptr; }));
    expectShownAsTyped(day, "active workout");
}

// Cases: markup, entities, a right-to-left override closed by a pop-directional mark, an image
// with a link, and a one-megabyte run of one letter.
INSTANTIATE_TEST_SUITE_P(
    Strings, HostileText,
    ::testing::Values(Hostile{"Markup", QStringLiteral("<b>Oats</b> 50g <i>slow</i>")},
                      Hostile{"Entities", QStringLiteral("&lt;rice&gt; &amp; &#x41; beans")},
                      Hostile{"RightToLeftOverride",
                              QStringLiteral("Eggs \u202Ethree boiled\u202C then tea")},
                      Hostile{"PictureAndLink", QStringLiteral("<img src=\"file:///etc/hostname\"><a "
                                                               "href=\"https://example.com\">tap</a>")},
                      Hostile{"OneMegabyte", QString(1 << 20, QLatin1Char('M'))}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
