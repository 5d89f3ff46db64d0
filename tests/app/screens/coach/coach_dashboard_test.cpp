/*
 * Tests the coach dashboard as the store drives it. Each test seeds a coach and gym through
 * CoachFixture and opens the dashboard, then writes documents and polls with waitFor until the
 * screen, the sounds or the store reflect them. The areas covered are the start-up read of the
 * gym's look and the coach's rights, help-request alerts and their age limits, the clean-up of
 * expired requests, the home, players and library tabs, the floating button, notice queuing,
 * closing during start-up and the body-width cap. Parameterized suites derive from
 * CoachDashboardTest, so they share the fixture's store, navigator, message bar and recorded
 * sounds.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>

#include "app/screens/coach/coach_tabs.h"
#include "app/utils/kit/count_tile.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/toolkit/localization.h"

#include "tests/app/screens/coach/coach_fixture.h"
#include "tests/app/screens/coach/held_calls.h"
#include "tests/support/spin_until.h"

using torvel::CoachDashboardScreen;
namespace toolkit = platform::toolkit;

namespace {

// Adds nothing to CoachFixture; the parameterized suites below derive from it so every test here
// uses the same fixture name and helpers.
class CoachDashboardTest : public CoachFixture {};

TEST_F(CoachDashboardTest, LoadsTheGymsLookAndTheCoachsRightsOnce) {
    // The first map holds the coach's rights and the second the gym's fields. canManageDiets is
    // true but the gym has hasDiets false, and the test expects it to be false, so a right also
    // needs the gym feature. canManageWorkouts is not passed, so its expected true rests on what
    // seedCoach stores.
    seedCoach({{"canManageDiets", true}, {"canManageSupplements", false}}, {{"hasDiets", false}});
    auto* dashboard = openDashboard();
    const auto& data = dashboard->startUpData();
    EXPECT_EQ(data.tenantId, QString::fromLatin1(kGym));
    EXPECT_EQ(data.brandName, QStringLiteral("Iron"));
    EXPECT_EQ(data.coachName, QStringLiteral("Karim"));
    // QRgb keeps alpha in its top byte, so the loaded primary colour must be fully opaque as well
    // as matching.
    EXPECT_EQ(data.primary.rgba(), 0xFF4CAF50u);
    EXPECT_TRUE(data.canManageWorkouts);
    EXPECT_FALSE(data.canManageDiets);
    EXPECT_FALSE(data.canManageSupplements);
    EXPECT_TRUE(find<QToolButton>(dashboard, "bellButton")->isVisibleTo(dashboard));

    auto* home = dashboard->findChild<torvel::CoachHomeTab*>();
    ASSERT_NE(home, nullptr);
    QStringList cards;
    for (auto* card : home->cards())
        cards << card->objectName();
    // With diets and supplements both off, only these three cards are built, in this order.
    EXPECT_EQ(cards, (QStringList{"playersCard", "programsCard", "libraryCard"}));
}

TEST_F(CoachDashboardTest, AWronglyTypedFieldChangesNothing) {
    // Either field holds a value of the wrong type. The whole start-up read then falls back to the
    // defaults, including the tenant and the rights, not just those two fields.
    seedCoach({}, {{"primaryColor", "0xff000000"}, {"textColor", std::int64_t{5}}});
    auto* dashboard = openDashboard();
    const auto& data = dashboard->startUpData();
    const auto defaults = torvel::coach::StartUpData::defaults();
    EXPECT_FALSE(data.tenantId.has_value());
    EXPECT_EQ(data.brandName, defaults.brandName);
    EXPECT_EQ(data.primary, defaults.primary);
    EXPECT_FALSE(data.canManageWorkouts);
    // The bell is visible with a loaded gym but hidden when the data fell back to defaults.
    EXPECT_FALSE(find<QToolButton>(dashboard, "bellButton")->isVisibleTo(dashboard));
}

TEST_F(CoachDashboardTest, WithoutAGymTheShellShowsTheDefaults) {
    // The user document has no gym reference, so the brand name is the default one and there is no
    // tenant.
    setDocument("users/" + uid(), {{"role", "coach"}, {"name", "Karim"}});
    auto* dashboard = openDashboard();
    EXPECT_EQ(dashboard->startUpData().brandName, QStringLiteral("لوحة التحكم"));
    EXPECT_FALSE(dashboard->startUpData().tenantId.has_value());
}

TEST_F(CoachDashboardTest, AFreshHelpRequestSoundsShowsANoticeAndCountsOnTheBell) {
    seedCoach();
    auto* dashboard = openDashboard();
    // The names the notice is checked for below come from addRequest's default fields.
    addRequest(uid(), secondsAgo(10));
    ASSERT_TRUE(waitFor([&] { return m_sounds.size() == 1; }));
    EXPECT_TRUE(m_sounds.front().endsWith(QStringLiteral("alert.wav")));
    ASSERT_TRUE(waitFor([&] { return messageText().contains(QStringLiteral("Ahmed")); }));
    EXPECT_TRUE(messageText().contains(QStringLiteral("Squat")));
    EXPECT_EQ(dashboard->pendingRequests(), 1);
    EXPECT_EQ(find<QLabel>(dashboard, "bellBadge")->text(), QStringLiteral("1"));

    // An old one and another coach's fresh one only change the count, or nothing.
    addRequest(uid(), secondsAgo(180));
    // The 180-second-old request is counted but does not sound, and the other coach's request is
    // not counted at all. The expected total is the fresh one plus the old one, which is 2.
    addRequest("someoneElse", secondsAgo(5));
    ASSERT_TRUE(waitFor([&] { return dashboard->pendingRequests() == 2; }));
    // Leaves time for a late second sound to show up before the count is checked.
    QTest::qWait(300);
    EXPECT_EQ(m_sounds.size(), 1);
}

// At opening, a 30-second-old request sounds, while a 150-second-old one and one whose timestamp
// is null do not. Together with the test above, the alert window lies above 30 s and below 150 s.
TEST_F(CoachDashboardTest, RequestsAlreadyPendingAlertAgainAtOpeningOnlyWhileFresh) {
    seedCoach();
    addRequest(uid(), secondsAgo(30));
    addRequest(uid(), secondsAgo(150));
    addRequest(uid(), secondsAgo(30), {{"timestamp", cloud::EncodableValue()}});
    openDashboard();
    ASSERT_TRUE(waitFor([&] { return m_sounds.size() == 1; }));
    QTest::qWait(300);
    EXPECT_EQ(m_sounds.size(), 1);
}

// Clean-up deletes the 13-hour-old requests but keeps the one-hour-old one, so its cut-off lies
// between those ages. It never touches another coach's requests, whatever their age.
TEST_F(CoachDashboardTest, TheCleanUpDeletesOnlyThisCoachsOldRequestsInBatches) {
    seedCoach();
    // 450 expired requests of this coach need two batches.
    auto batch = cloud::Store::instance().batch();
    for (int i = 0; i < 450; ++i)
        batch.set(cloud::Store::instance().collection("help_requests").doc(),
                  {{"coachId", uid()}, {"status", "pending"}, {"timestamp", secondsAgo(13 * 3600)}});
    // Awaiting the commit makes every seeded request exist before the dashboard's clean-up runs.
    await(batch.commit());
    addRequest(uid(), secondsAgo(3600));
    addRequest("otherCoach", secondsAgo(13 * 3600));
    addRequest("otherCoach", secondsAgo(20 * 3600));
    const auto mine = cloud::Store::instance()
                          .collection("help_requests")
                          .where("coachId", cloud::Op::Equal, cloud::EncodableValue(uid()));
    const auto theirs =
        cloud::Store::instance()
            .collection("help_requests")
            .where("coachId", cloud::Op::Equal, cloud::EncodableValue(std::string("otherCoach")));
    // 450 expired requests plus the one-hour-old request.
    ASSERT_EQ(count(mine), 451);

    openDashboard();
    // The longer timeout allows for the deletes going out in several batches.
    ASSERT_TRUE(waitFor([&] { return count(mine) == 1; }, 20000));
    EXPECT_EQ(count(theirs), 2);
}

TEST_F(CoachDashboardTest, MarkingARequestDoneWaitsForTheDeletionAndSaysSo) {
    seedCoach();
    addRequest(uid(), secondsAgo(600), {{"playerName", "Sara"}});
    auto* dashboard = openDashboard();
    ASSERT_TRUE(waitFor([&] { return dashboard->pendingRequests() == 1; }));
    // Opens the sheet directly rather than through the bell or a notice.
    dashboard->showNotificationsSheet();
    QToolButton* done = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (done = find<QToolButton>(m_navigator.get(), "completeRequestButton")) != nullptr; }));
    EXPECT_EQ(find<QLabel>(m_navigator.get(), "requestPlayer")->text(), QStringLiteral("Sara"));
    done->click();
    ASSERT_TRUE(
        waitFor([&] { return messageText() == toolkit::tr(QStringLiteral("request_removed_success")); }));
    // Counts the whole collection: the request is deleted, not just marked, and the success
    // message waits for that deletion.
    EXPECT_EQ(count(cloud::Store::instance().collection("help_requests")), 0);
    ASSERT_TRUE(waitFor([&] { return find<QWidget>(m_navigator.get(), "notificationsSheet") == nullptr; }));
}

TEST_F(CoachDashboardTest, TheHomeCardsCountLive) {
    seedCoach();
    // Players: one active, one explicitly inactive, one with no isActive field, and one belonging
    // to another coach, which is left out.
    addDocument("players", {{"coachId", uid()}, {"isActive", true}, {"joinedAt", "2024-01-01T10:00:00.000"}});
    addDocument("players",
                {{"coachId", uid()}, {"isActive", false}, {"joinedAt", "2024-01-02T10:00:00.000"}});
    addDocument("players", {{"coachId", uid()}, {"joinedAt", "2024-01-03T10:00:00.000"}});
    addDocument("players", {{"coachId", "otherCoach"}, {"isActive", true}});
    // Programs: one starting in the future, one that started long ago and ran 30 days, and one
    // whose start date cannot be parsed.
    addDocument(
        "programs",
        {{"coachId", uid()}, {"startDate", "2099-01-01T00:00:00.000"}, {"duration", std::int64_t{30}}});
    addDocument(
        "programs",
        {{"coachId", uid()}, {"startDate", "2000-01-01T00:00:00.000"}, {"duration", std::int64_t{30}}});
    addDocument("programs", {{"coachId", uid()}, {"startDate", "soon"}, {"duration", std::int64_t{30}}});
    auto* dashboard = openDashboard();
    auto* home = dashboard->findChild<torvel::CoachHomeTab*>();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(
        waitFor([&] { return home->countsOf("playersCard").has_value() && home->countsOf("programsCard"); }));
    // Totals 3, with first the active count (1). The player without isActive falls in the second
    // count with the inactive one, giving 2.
    EXPECT_EQ(*home->countsOf("playersCard"), (torvel::coach::SplitCount{3, 1, 2}));
    // Totals 3 with 1 and 1, so the program with the unparseable start date is counted in the
    // total but in neither split.
    EXPECT_EQ(*home->countsOf("programsCard"), (torvel::coach::SplitCount{3, 1, 1}));

    addDocument("players", {{"coachId", uid()}, {"isActive", true}, {"joinedAt", "2024-01-04T10:00:00.000"}});
    ASSERT_TRUE(waitFor([&] { return home->countsOf("playersCard")->total == 4; }));
    // The new player is active, so first goes from 1 to 2. The counts follow the store live, not a
    // one-time read.
    EXPECT_EQ(home->countsOf("playersCard")->first, 2);
}

TEST_F(CoachDashboardTest, ThePlayersTabSearchesAndFreezes) {
    seedCoach();
    addDocument("players", {{"coachId", uid()},
                            {"name", "Ahmed"},
                            {"phone", "07701112233"},
                            {"joinedAt", "2024-01-01T10:00:00.000"}});
    addDocument("players", {{"coachId", uid()},
                            {"name", "sara"},
                            {"phone", "07809998877"},
                            {"joinedAt", "2024-01-02T10:00:00.000"},
                            {"isActive", true}});
    // An empty name and no photo: the card shows a person glyph instead of an initial.
    addDocument("players", {{"coachId", uid()}, {"name", ""}, {"joinedAt", "2024-01-03T10:00:00.000"}});
    auto* dashboard = openDashboard();
    dashboard->selectTab(1);
    auto* tab = dashboard->findChild<torvel::CoachPlayersTab*>();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] { return tab->shownPlayers().size() == 3; }));

    struct Case {
        QString query;
        int shown;
    };
    // "AHM" matches Ahmed with case ignored. "999" matches Sara's phone. "77" matches both phones.
    // "ahmed " matches nothing, because the trailing space is not trimmed. An empty query shows
    // all three.
    for (const Case& c :
         {Case{QStringLiteral("AHM"), 1}, Case{QStringLiteral("999"), 1}, Case{QStringLiteral("77"), 2},
          Case{QStringLiteral("ahmed "), 0}, Case{QString(), 3}}) {
        find<QLineEdit>(tab, "searchField")->setText(c.query);
        EXPECT_EQ(tab->shownPlayers().size(), c.shown) << c.query.toStdString();
    }
    // Typing in the tab's field leaves the dashboard's own searchQuery empty.
    EXPECT_EQ(dashboard->searchQuery(), QString());

    find<QLineEdit>(tab, "searchField")->setText(QStringLiteral("sara"));
    ASSERT_EQ(tab->shownPlayers().size(), 1);
    const std::string saraId = tab->shownPlayers().front().toStdString();
    // Sara is active, so her switch writes isActive false. The test waits for the stored bool and
    // then for her card's second line to show the frozen text.
    find<QCheckBox>(tab, "activeSwitch")->click();
    ASSERT_TRUE(waitFor([&] {
        const auto sara = await(cloud::Store::instance().doc("players/" + saraId).get());
        return sara.get("isActive").is<bool>() && !sara.get("isActive").as<bool>();
    }));
    ASSERT_TRUE(waitFor([&] {
        auto* line = find<QLabel>(tab, "playerSecondLine");
        return line != nullptr && line->text() == toolkit::tr(QStringLiteral("frozen_account"));
    }));
}

TEST_F(CoachDashboardTest, AFailedFreezeIsReported) {
    seedCoach();
    addDocument("players", {{"coachId", uid()}, {"name", "Ahmed"}, {"joinedAt", "2024-01-01T10:00:00.000"}});
    auto* dashboard = openDashboard();
    dashboard->selectTab(1);
    auto* tab = dashboard->findChild<torvel::CoachPlayersTab*>();
    ASSERT_TRUE(waitFor([&] { return tab->shownPlayers().size() == 1; }));
    const std::string id = tab->shownPlayers().front().toStdString();
    // The player goes while his card is still shown: the switch's update finds no document.
    cloud::Store::instance().doc("players/" + id).remove();
    find<QCheckBox>(tab, "activeSwitch")->click();
    // The message carries the store's error text, so only the template's part before its first
    // colon is compared. It is built with an empty error so that prefix is known.
    const QString failure =
        toolkit::tr(QStringLiteral("freeze_failed"), {{QStringLiteral("error"), QString()}});
    ASSERT_TRUE(
        waitFor([&] { return messageText().startsWith(failure.left(failure.indexOf(QLatin1Char(':')))); }));
}

TEST_F(CoachDashboardTest, TheLibraryTabCountsByMuscleKeyAndOpensTheListWithThatKey) {
    seedCoach();
    // " Chest" and "chest" both give the key chest, so keys are trimmed and lowercased. An
    // exercise with no targetMuscle falls under other, and the other coach's exercise is not
    // counted. That gives chest 2 and other 1.
    addDocument("exercises", {{"coachId", uid()}, {"name", "Press"}, {"targetMuscle", " Chest"}});
    addDocument("exercises", {{"coachId", uid()}, {"name", "Fly"}, {"targetMuscle", "chest"}});
    addDocument("exercises", {{"coachId", uid()}, {"name", "Walk"}});
    addDocument("exercises", {{"coachId", "otherCoach"}, {"targetMuscle", "legs"}});
    auto* dashboard = openDashboard();
    dashboard->selectTab(2);
    auto* tab = dashboard->findChild<torvel::CoachLibraryTab*>();
    ASSERT_NE(tab, nullptr);
    // Tiles follow the keys' first appearance in the result, whose order the query leaves open.
    const QList<QPair<QString, int>> expected{{QStringLiteral("chest"), 2}, {QStringLiteral("other"), 1}};
    // Sorting removes the tile order, which follows query order.
    const auto sortedTable = [&] {
        auto table = tab->table();
        std::sort(table.begin(), table.end());
        return table;
    };
    ASSERT_TRUE(waitFor([&] { return sortedTable() == expected; }));
    QWidget* chest = nullptr;
    // The tile for a key is found by its muscleKey property, not by position.
    for (auto* tile : tab->findChildren<QWidget*>(QStringLiteral("muscleTile"))) {
        if (tile->property("muscleKey").toString() == QLatin1String("chest"))
            chest = tile;
    }
    ASSERT_NE(chest, nullptr);
    EXPECT_EQ(find<QLabel>(chest, "muscleLabel")->text(), QStringLiteral("صدر"));
    QTest::mouseClick(chest, Qt::LeftButton);
    // Tapping a tile pushes the exercise list with that key as its targetMuscle.
    ASSERT_EQ(current()->objectName(), QStringLiteral("exercisesListScreen"));
    EXPECT_EQ(current()->property("targetMuscle").toString(), QStringLiteral("chest"));
}

struct LibraryCountCase {
    int exercises;
    QString englishTotal;
    QString arabicTotal;
    QString englishMuscle;
    QString arabicMuscle;
};

// Lets gtest name a case by its exercise count in failure output.
void PrintTo(const LibraryCountCase& c, std::ostream* out) {
    *out << c.exercises << " exercises";
}

class LibraryCounts : public CoachDashboardTest, public ::testing::WithParamInterface<LibraryCountCase> {};

// The library's figures read in each language's plural form: Arabic has its own words for one and two, the
// plural for three to ten, the singular with tanween from eleven to ninety-nine and the plain singular at a
// hundred.
TEST_P(LibraryCounts, ReadInEachLanguagesPluralForm) {
    const LibraryCountCase& c = GetParam();
    // Saved so it can be restored at the end; the locale otherwise carries into the next test.
    const QString before = m_localization->locale();
    seedCoach();
    cloud::WriteBatch batch = cloud::Store::instance().batch();
    // Fixed ids e0, e1, … give each case exactly c.exercises documents.
    for (int i = 0; i < c.exercises; ++i)
        batch.set(cloud::Store::instance().doc("exercises/e" + std::to_string(i)),
                  {{"coachId", uid()}, {"name", "Press " + std::to_string(i)}, {"targetMuscle", "chest"}});
    await(batch.commit());
    m_navigator->resize(800, 600);
    auto* dashboard = openDashboard();
    dashboard->selectTab(2);
    // The dashboard builds its tab anew in the other language.
    const auto text = [&](const char* name) {
        for (auto* tab : dashboard->findChildren<torvel::CoachLibraryTab*>()) {
            auto* label = tab->isVisible() ? tab->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
            if (label != nullptr)
                return label->text();
        }
        return QString();
    };
    for (const auto& [locale, total, muscle] : {std::tuple{"en", c.englishTotal, c.englishMuscle},
                                                std::tuple{"ar", c.arabicTotal, c.arabicMuscle}}) {
        m_localization->setLocale(QString::fromLatin1(locale));
        // The rebuild after a locale change is not immediate, so the total is polled. The muscle
        // count is then read once.
        EXPECT_TRUE(testsupport::spinUntil([&] { return text("exerciseTotal") == total; }))
            << locale << ": " << text("exerciseTotal").toStdString();
        EXPECT_EQ(text("muscleCount"), muscle) << locale;
    }
    m_localization->setLocale(before);
}

INSTANTIATE_TEST_SUITE_P(
    Exercises, LibraryCounts,
    ::testing::Values(
        LibraryCountCase{1, QStringLiteral("1 exercise available"), QStringLiteral("تمرين واحد متاح"),
                         QStringLiteral("1 exercise"), QStringLiteral("تمرين واحد")},
        LibraryCountCase{2, QStringLiteral("2 exercises available"), QStringLiteral("تمرينان متاحان"),
                         QStringLiteral("2 exercises"), QStringLiteral("تمرينان")},
        LibraryCountCase{3, QStringLiteral("3 exercises available"), QStringLiteral("3 تمارين متاحة"),
                         QStringLiteral("3 exercises"), QStringLiteral("3 تمارين")},
        LibraryCountCase{11, QStringLiteral("11 exercises available"), QStringLiteral("11 تمرينًا متاحًا"),
                         QStringLiteral("11 exercises"), QStringLiteral("11 تمرينًا")},
        LibraryCountCase{100, QStringLiteral("100 exercises available"), QStringLiteral("100 تمرين متاح"),
                         QStringLiteral("100 exercises"), QStringLiteral("100 تمرين")}),
    [](const auto& info) { return std::to_string(info.param.exercises); });

TEST_F(CoachDashboardTest, TheFloatingButtonOpensTheFormOfItsTab) {
    seedCoach();
    auto* dashboard = openDashboard();
    // The home tab has no floating button; it appears only on the players tab.
    EXPECT_FALSE(find<QPushButton>(dashboard, "addPlayerButton"));
    dashboard->selectTab(1);
    auto* add = find<QPushButton>(dashboard, "addPlayerButton");
    ASSERT_NE(add, nullptr);
    add->click();
    EXPECT_EQ(current()->objectName(), QStringLiteral("addPlayerScreen"));
}

}  // namespace

namespace {

TEST_F(CoachDashboardTest, NoticesQueueAndShowOneAtATime) {
    seedCoach();
    openDashboard();
    addRequest(uid(), secondsAgo(5), {{"playerName", "Ahmed"}});
    ASSERT_TRUE(waitFor([&] { return messageText().contains(QStringLiteral("Ahmed")); }));
    addRequest(uid(), secondsAgo(5), {{"playerName", "Sara"}});
    ASSERT_TRUE(waitFor([&] { return m_sounds.size() == 2; }));
    // Gives the second notice time to replace the first if it were going to.
    QTest::qWait(200);
    EXPECT_TRUE(messageText().contains(QStringLiteral("Ahmed")));  // the first stays until it is read
    auto* view = m_navigator->findChild<QPushButton*>(QStringLiteral("messageBarAction"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->text(), toolkit::tr(QStringLiteral("help_notice_view")));
    view->click();
    ASSERT_TRUE(waitFor([&] { return messageText().contains(QStringLiteral("Sara")); }));
    // "View" opened the requests sheet.
    EXPECT_NE(find<QWidget>(m_navigator.get(), "notificationsSheet"), nullptr);
}

// The dashboard closed while its start-up reads wait: whether the store then answers or fails, the
// waiting help request neither sounds nor shows, nothing is shown for the dashboard, and the screen
// under it stays.
TEST_F(CoachDashboardTest, ClosedWhileItStartsUpItShowsAndSoundsNothing) {
    seedCoach();
    addRequest(uid(), secondsAgo(10), {{"playerName", "Ahmed"}});
    // The same check runs once with the held store calls answered and once with them failed.
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "failed");
        // A plain screen under the dashboard, so the test can tell that closing the dashboard left
        // this one on top.
        auto* base = new QWidget;
        m_navigator->push(base);
        m_navigator->finishTransitions();
        // HeldCalls holds the store channel's calls until answer or fail. Its callback swaps the
        // registered CloudStorePlugin for a new one on the same host side and backend.
        HeldCalls held(*m_messenger, platform::plugins::kCloudStoreChannel, [this] {
            std::erase_if(m_plugins, [](const auto& plugin) {
                return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
            });
            m_plugins.push_back(
                std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));
        });
        // QPointer becomes null once the navigator deletes the dashboard, which the wait below
        // relies on.
        QPointer<CoachDashboardScreen> dashboard = new CoachDashboardScreen();
        m_navigator->push(dashboard);
        ASSERT_TRUE(waitFor([&] { return held.count() > 0; })) << "the start-up never waited on the store";
        // Still loading, because its start-up reads are held.
        EXPECT_EQ(dashboard->page(), CoachDashboardScreen::Page::Loading);

        m_navigator->pop();
        m_navigator->finishTransitions();
        // The dashboard must be gone before the held calls are released, so their results arrive
        // after the screen that asked for them is deleted.
        ASSERT_TRUE(waitFor([&] { return dashboard.isNull(); }));
        if (answered)
            held.answer();
        else
            held.fail();
        // Leaves time for any late sound or message caused by the released calls.
        QTest::qWait(500);

        EXPECT_EQ(current(), base);
        EXPECT_EQ(messageText(), QString());
        EXPECT_TRUE(m_sounds.isEmpty()) << m_sounds.join(' ').toStdString();
        // Pops the base screen so the next iteration starts from the same stack.
        m_navigator->pop();
        m_navigator->finishTransitions();
    }
    // The same request does sound for a dashboard that stays open.
    openDashboard();
    // Shows the request itself can sound, so the silence above comes from the closing.
    EXPECT_TRUE(waitFor([&] { return m_sounds.size() == 1; }));
}

TEST_F(CoachDashboardTest, ANoticeLeavesWithTheDashboard) {
    seedCoach();
    QPointer<torvel::CoachDashboardScreen> dashboard = openDashboard();
    addRequest(uid(), secondsAgo(5), {{"playerName", "Ahmed"}});
    ASSERT_TRUE(waitFor([&] { return messageText().contains(QStringLiteral("Ahmed")); }));
    // Signing out removes every route: whoever signs in next on this window never sees the coach's requests.
    m_navigator->pushAndRemoveAll(new QWidget());
    ASSERT_TRUE(waitFor([&] { return dashboard.isNull(); }));
    EXPECT_EQ(messageText(), QString());
}

}  // namespace

namespace {

// side is the empty margin expected on each side of the body. width is the window's width.
struct WidthCase {
    const char* name;
    int width;
    int side;
};

class BodyWidth : public CoachDashboardTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(BodyWidth, IsCappedAtOneThousandOnWideWindows) {
    seedCoach();
    m_navigator->resize(GetParam().width, 700);
    auto* dashboard = openDashboard();
    // Gives the new window size time to lay out before the first measure.
    QTest::qWait(50);
    auto* tabs = find<QStackedWidget>(dashboard, "dashboardTabs");
    ASSERT_NE(tabs, nullptr);
    // The body is at most 1000 wide and centred. At 1400 that is 1400 − 2·200 = 1000, at 1600 it
    // is 1600 − 2·300, and at 900 or 800 it fills the window with no margin.
    ASSERT_TRUE(waitFor([&] { return tabs->width() == GetParam().width - 2 * GetParam().side; }, 2000))
        << tabs->width();
    // Checks centring: the body's left edge sits exactly side pixels in.
    EXPECT_EQ(tabs->mapTo(dashboard, QPoint(0, 0)).x(), GetParam().side);
}

INSTANTIATE_TEST_SUITE_P(Widths, BodyWidth,
                         ::testing::Values(WidthCase{"Narrow", 800, 0}, WidthCase{"JustBelow", 900, 0},
                                           WidthCase{"Wide", 1400, 200}, WidthCase{"Widest", 1600, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
