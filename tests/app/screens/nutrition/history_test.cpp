/*
 * Tests the plan history screens for diets and supplements: paging through the store, building
 * cards only near the view, a refresh dropping a stale page, failed pages and their retries, plans
 * the record rejects, the period and status on each card, the copy-to-player sheet, and the
 * profile that opens the logs. Each test seeds plan and player documents through the fixture,
 * pushes a screen onto the navigator and polls until its pager stops loading before checking what
 * is shown. cutStore and restoreStore stand for a dropped and a regained connection: the first
 * removes the host's handler for the cloud store channel, and the second puts a new
 * CloudStorePlugin on the same host side and backend.
 */
#include "tests/app/screens/nutrition/nutrition_fixture.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <limits>

#include "app/models/player_model.h"
#include "app/screens/coach/coach_routes.h"
#include "app/screens/nutrition/assign_diet_screen.h"
#include "app/screens/nutrition/assign_supplements_screen.h"
#include "app/screens/nutrition/copy_target_sheet.h"
#include "app/screens/nutrition/diet_history_screen.h"
#include "app/screens/nutrition/nutrition_rules.h"
#include "app/screens/nutrition/supplement_history_screen.h"
#include "app/utils/date_text.h"
#include "app/utils/kit/state_page.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/toolkit/clock.h"
#include "tests/app/screens/picture_characters.h"

namespace {

using torvel::periodBetween;
using torvel::nutrition::AssignDietScreen;
using torvel::nutrition::AssignSupplementsScreen;
using torvel::nutrition::DietHistoryScreen;
using torvel::nutrition::PlanHistoryScreen;
using torvel::nutrition::SupplementHistoryScreen;

// Fixture whose helpers seed plans, open a history screen for player p1, wait for its pager to go
// quiet, and cut or restore the store.
class HistoryTest : public NutritionFixture {
  protected:
    // `count` diets of the player, the i-th starting i days after 1 January 2026.
    void seedDiets(int count, const std::string& player = "p1") {
        for (int i = 0; i < count; ++i) {
            // Starts fall on different days and share one fixed-width format, so comparing the
            // strings orders them by date, as the newest-first check relies on.
            const QString start = QDate(2026, 1, 1).addDays(i).toString("yyyy-MM-dd") + "T08:00:00.000";
            addDocument("diets", {{"playerId", player},
                                  {"startDate", start.toStdString()},
                                  {"meals", cloud::EncodableList{"Oats", "Rice"}},
                                  {"duration", 30}});
        }
    }
    // Each entry of extra replaces the default field of the same key. For example, an empty
    // EncodableValue for updatedAt leaves the plan with no readable updatedAt.
    void seedSupplement(const std::string& start, cloud::EncodableMap extra = {}) {
        cloud::EncodableMap plan{
            {"playerId", "p1"},
            {"startDate", start},
            {"updatedAt", start},
            {"items", cloud::EncodableList{cloud::EncodableMap{{"name", "Whey"}, {"dose", "30g"}}}},
            {"duration", 30}};
        for (auto& [key, value] : extra)
            plan[key] = value;
        addDocument("supplements", plan);
    }
    // Unlike the editors' open, this one pushes no screen beneath it and does not wait for the
    // first page.
    template <typename Screen>
    Screen* open(int width = 800, int height = 600) {
        m_navigator->resize(width, height);
        auto* screen = new Screen(QStringLiteral("p1"));
        m_navigator->push(screen);
        m_navigator->finishTransitions();
        return screen;
    }
    // Each poll waits 20 ms so that queued store replies get handled, and the result is true once
    // the pager has no load in flight.
    bool settled(PlanHistoryScreen* screen) {
        return waitFor([&] {
            QTest::qWait(20);
            return !screen->pager().isLoading();
        });
    }
    // The connection to the store drops: every read fails until it is restored.
    void cutStore() {
        m_messenger->hostSide().setMessageHandler(platform::plugins::kCloudStoreChannel, nullptr);
    }
    // Old store plugins are erased before the new one is added, so only the new one is left in
    // m_plugins.
    void restoreStore() {
        std::erase_if(m_plugins, [](const auto& plugin) {
            return dynamic_cast<platform::plugins::CloudStorePlugin*>(plugin.get()) != nullptr;
        });
        m_plugins.push_back(
            std::make_unique<platform::plugins::CloudStorePlugin>(&m_messenger->hostSide(), m_backend));
    }
};

// A full page cannot show that it is the last one. Twelve plans take a page of ten and then a page
// of two. Ten plans also take two requests, the second one returning nothing. Four plans end after
// the first request.
TEST_F(HistoryTest, AShortListOnATallWindowLoadsEveryPageWithoutScrolling) {
    struct Case {
        int plans;
        int pages;
    };
    for (const Case& c : {Case{12, 2}, Case{10, 2}, Case{4, 1}}) {
        await(cloud::Store::instance().collection("diets").get());  // settle
        // Removes the previous case's plans so that the count shown equals c.plans.
        for (const auto& old : plans("diets"))
            await(cloud::Store::instance().doc(old.path).remove());
        seedDiets(c.plans);
        auto* screen = open<DietHistoryScreen>(1000, 1000);  // two columns: ten cards fit without scrolling
        ASSERT_TRUE(waitFor([&] { return !screen->pager().hasMore() && !screen->pager().isLoading(); }))
            << c.plans << " plans: paging stopped with " << screen->pager().documents().size();
        EXPECT_EQ(screen->shownCards(), c.plans);
        EXPECT_EQ(screen->pager().pagesRequested(), c.pages) << c.plans;
        EXPECT_FALSE(screen->showsTrailingSpinner()) << c.plans;
        // Newest start first.
        const auto& docs = screen->pager().documents();
        for (int i = 1; i < docs.size(); ++i)
            EXPECT_GT(docs[i - 1].get("startDate").as<std::string>(),
                      docs[i].get("startDate").as<std::string>());
        // Popping the screen lets each case open a fresh history with its own page count.
        m_navigator->pop();
    }
}

// Twenty-three plans come in pages of 10, 10 and 3, so three requests are expected. Each loop
// round scrolls to the bottom for one more page, and the loop stops early once the pager has no
// more.
TEST_F(HistoryTest, ScrollingToTheEndLoadsTheNextPageOnASmallWindow) {
    seedDiets(23);
    auto* screen = open<DietHistoryScreen>(500, 600);  // one column: ten cards need scrolling
    ASSERT_TRUE(settled(screen));
    QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 0; }));
    QTest::qWait(50);
    // Before any scrolling only the first page of ten is loaded, and the spinner at the end shows
    // that more can come.
    EXPECT_EQ(screen->pager().documents().size(), 10);
    EXPECT_TRUE(screen->showsTrailingSpinner());
    for (int round = 0; round < 3 && screen->pager().hasMore(); ++round) {
        QTest::qWait(50);  // the scroll range follows the new cards
        bar->setValue(bar->maximum());
        ASSERT_TRUE(settled(screen));
    }
    EXPECT_EQ(screen->shownCards(), 23) << "requested " << screen->pager().pagesRequested();
    EXPECT_FALSE(screen->pager().hasMore());
    EXPECT_EQ(screen->pager().pagesRequested(), 3);
    EXPECT_FALSE(screen->showsTrailingSpinner());
}

// Sixty plans at one column: fewer than twenty cards exist before scrolling, every card exists
// after scrolling to the end, and a locale change rebuilds only the cards near the top.
TEST_F(HistoryTest, CardsAreBuiltOnlyNearTheViewAndAsTheListScrolls) {
    seedDiets(60);
    auto* screen = open<DietHistoryScreen>(500, 600);
    ASSERT_TRUE(settled(screen));
    QScrollArea* scroll = screen->scrollArea();
    QScrollBar* bar = scroll->verticalScrollBar();
    const auto scrollToTheEnd = [&] {
        // The loop is capped at 60 rounds. It keeps going while pages remain to load or while
        // loaded plans still have no card.
        for (int round = 0; round < 60 && (screen->pager().hasMore() || screen->shownCards() < 60); ++round) {
            QTest::qWait(30);  // the scroll range follows the new cards
            bar->setValue(bar->maximum());
            ASSERT_TRUE(settled(screen));
        }
    };
    QTest::qWait(50);
    EXPECT_LT(screen->shownCards(), 20);
    scrollToTheEnd();
    ASSERT_EQ(screen->shownCards(), 60);
    const int pages = screen->pager().pagesRequested();

    // A language change builds the cards again: only a screenful and one ahead of it, from the top.
    const QString locale = m_localization->locale();
    // The list is scrolled to the top before the locale switch, so the rebuild has to start from
    // there.
    bar->setValue(0);
    // Switching between ar and en makes sure the locale really changes, whichever one was active.
    m_localization->setLocale(locale == QStringLiteral("ar") ? QStringLiteral("en") : QStringLiteral("ar"));
    QTest::qWait(50);
    const int built = screen->shownCards();
    EXPECT_GT(built, 0);
    EXPECT_LT(built, 30);
    // The content still reports at least two viewports of height, so there is room to scroll down
    // to the cards that are not yet built.
    EXPECT_GE(scroll->widget()->sizeHint().height(), 2 * scroll->viewport()->height());
    EXPECT_EQ(screen->pager().documents().size(), 60);
    // Scrolling builds the rest from the loaded pages, without asking the store again.
    scrollToTheEnd();
    EXPECT_EQ(screen->shownCards(), 60);
    EXPECT_EQ(screen->pager().pagesRequested(), pages);
    // Puts back the locale the test started with so that later tests see it.
    m_localization->setLocale(locale);
}

// Calling refresh before the first page arrives must drop that reply, which shows up as
// pagesDropped 1 and four cards rather than eight. Two more plans and a click on the refresh
// button then bring the list to six.
TEST_F(HistoryTest, ARefreshDropsThePageOfTheEarlierList) {
    seedDiets(4);
    auto* screen = open<DietHistoryScreen>();
    screen->refresh();  // while the first page is still on its way
    ASSERT_TRUE(settled(screen));
    QTest::qWait(50);
    EXPECT_EQ(screen->pager().pagesDropped(), 1);
    EXPECT_EQ(screen->shownCards(), 4);
    EXPECT_EQ(screen->pager().documents().size(), 4);
    seedDiets(2);
    QTest::mouseClick(screen->findChild<QToolButton*>("historyRefreshButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->shownCards() == 6; }));
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(screen->pager().documents().size(), 6);
}

TEST_F(HistoryTest, AFailedPageShowsAnErrorAndARetryThatRecovers) {
    seedDiets(15);
    // The store is cut before the screen opens, so the very first page fails and the full error
    // page appears instead of the empty page.
    cutStore();
    auto* screen = open<DietHistoryScreen>(500, 600);
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(screen->pager().failed());
    EXPECT_TRUE(screen->showsErrorPage());
    EXPECT_FALSE(screen->showsEmptyPage());
    restoreStore();
    auto* errorPage = screen->findChild<torvel::kit::StatePage*>("historyErrorPage");
    QTest::mouseClick(errorPage->actionButton(), Qt::LeftButton);
    // After the retry, the first page of the fifteen plans brings ten documents.
    ASSERT_TRUE(waitFor([&] { return screen->pager().documents().size() == 10; }));
    ASSERT_TRUE(settled(screen));
    QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 0; }));

    // A later page that fails shows a row with the failure and a retry at the end of the list.
    cutStore();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitFor([&] { return screen->pager().failed(); }));
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(screen->showsTrailingError());
    EXPECT_EQ(screen->shownCards(), 10);
    // The request count is taken so the test can show that scrolling away and back to the end does
    // not ask for the failed page again.
    const int asked = screen->pager().pagesRequested();
    bar->setValue(0);
    bar->setValue(bar->maximum());
    QTest::qWait(50);
    EXPECT_EQ(screen->pager().pagesRequested(), asked)
        << "a failed page is retried by the button, not in a loop";
    restoreStore();
    QTest::mouseClick(screen->findChild<QPushButton*>("nextPageRetryButton"), Qt::LeftButton);
    // The retry button loads the remaining five plans, and that leaves the pager with nothing more
    // to load.
    ASSERT_TRUE(waitFor([&] { return !screen->pager().hasMore(); }));
    EXPECT_EQ(screen->shownCards(), 15);
    EXPECT_FALSE(screen->showsTrailingError());
}

// With no plans the empty page is shown, and its action button reloads the list and finds the plan
// seeded afterwards.
TEST_F(HistoryTest, AnEmptyHistoryOffersARefresh) {
    auto* screen = open<SupplementHistoryScreen>();
    ASSERT_TRUE(settled(screen));
    EXPECT_TRUE(screen->showsEmptyPage());
    seedSupplement("2026-02-01T08:00:00.000");
    QTest::mouseClick(screen->findChild<torvel::kit::StatePage*>("historyEmptyPage")->actionButton(),
                      Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->shownCards() == 1; }));
}

// Plans at i = 0, 3, 6 and 9 lack updatedAt, so four of the ten are rejected: the pager still
// holds all ten documents, but only six cards appear.
TEST_F(HistoryTest, PlansTheRecordRejectsTakeNoRoomButCountForPaging) {
    for (int i = 0; i < 10; ++i) {
        const std::string start =
            QDate(2026, 1, 1).addDays(i).toString("yyyy-MM-dd").toStdString() + "T08:00:00.000";
        if (i % 3 == 0)
            seedSupplement(start, {{"updatedAt", cloud::EncodableValue()}});  // no readable updatedAt
        else
            seedSupplement(start);
    }
    auto* screen = open<SupplementHistoryScreen>(1600, 1000);
    ASSERT_TRUE(waitFor([&] { return !screen->pager().hasMore() && !screen->pager().isLoading(); }));
    EXPECT_EQ(screen->pager().documents().size(), 10);
    EXPECT_EQ(screen->shownCards(), 6);
}

TEST_F(HistoryTest, APlanWhoseDurationRunsPastAnyCalendarTakesNoRoom) {
    // Whole numbers the record takes, but whose end would overflow when counted in seconds.
    const std::vector<std::int64_t> durations{std::int64_t{1} << 62, std::numeric_limits<std::int64_t>::max(),
                                              std::numeric_limits<std::int64_t>::min(), 30};
    for (std::size_t i = 0; i < durations.size(); ++i) {
        // Days 01 to 04 give one start per duration. The single-digit day only works for up to
        // nine entries.
        const std::string start = "2026-01-0" + std::to_string(i + 1) + "T08:00:00.000";
        seedSupplement(start, {{"duration", durations[i]}});
        addDocument("diets", {{"playerId", "p1"},
                              {"startDate", start},
                              {"meals", cloud::EncodableList{"Oats"}},
                              {"duration", durations[i]}});
    }
    // Both screens read the same four starts, and only the plan that lasts 30 days may get a card.
    for (const bool diet : {true, false}) {
        PlanHistoryScreen* screen = diet
                                        ? static_cast<PlanHistoryScreen*>(open<DietHistoryScreen>(1600, 1000))
                                        : open<SupplementHistoryScreen>(1600, 1000);
        ASSERT_TRUE(waitFor([&] { return !screen->pager().hasMore() && !screen->pager().isLoading(); }));
        EXPECT_EQ(screen->pager().documents().size(), durations.size());
        EXPECT_EQ(screen->shownCards(), 1) << (diet ? "diets" : "supplements");
        m_navigator->pop();
    }
}

TEST_F(HistoryTest, CardsShowPeriodStatusAndColumnsFollowTheWidth) {
    // The clock stands at 07:00 on 1 February. The supplement started at 08:00 on 1 January, so
    // its card shows the period 2026/01/01 to 2026/01/31 and the status active. At 08:00 the
    // status is expired.
    platform::toolkit::ManualClock clock(QDateTime(QDate(2026, 2, 1), QTime(7, 0)));
    seedSupplement("2026-01-01T08:00:00.000");
    auto* screen = open<SupplementHistoryScreen>(800, 600);
    ASSERT_TRUE(waitFor([&] { return screen->shownCards() == 1; }));
    // At 800 by 600 the screen expects two columns, and at 1600 by 1000 it expects one.
    EXPECT_EQ(screen->columns(), 2);
    auto* period = screen->findChild<QLabel*>("planPeriod");
    ASSERT_NE(period, nullptr);
    EXPECT_EQ(period->text(), periodBetween(QStringLiteral("2026/01/01"), QStringLiteral("2026/01/31"),
                                            screen->layoutDirection()));
    // Led by the calendar drawn in the chip's ink, not by a character of whatever font is at hand.
    auto* calendar = period->parentWidget()->findChild<QLabel*>(QStringLiteral("glyph"));
    ASSERT_NE(calendar, nullptr);
    EXPECT_FALSE(calendar->pixmap().isNull());
    EXPECT_EQ(screen->findChild<QLabel*>("planStatus")->text(), platform::toolkit::tr("status_active"));
    m_navigator->resize(1600, 1000);
    QTest::qWait(20);
    EXPECT_EQ(screen->columns(), 1);
    clock.set(QDateTime(QDate(2026, 2, 1), QTime(8, 0)));
    // The refresh builds the cards again with the new time. Flushing deferred deletes removes the
    // old card, so findChild reaches the new status label.
    await(screen->refresh());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screen->findChild<QLabel*>("planStatus")->text(), platform::toolkit::tr("status_expired"));
}

TEST_F(HistoryTest, TheCopySheetListsTheOtherPlayersAndOpensTheEditorWithThePlan) {
    seedGym();
    seedSupplement("2026-01-01T08:00:00.000", {{"notes", "water"}});
    const std::string coach = m_coachId.toStdString();
    // p1 owns the plan and p4 belongs to another coach, so only p2 and p3 may be listed. p3 has a
    // phone number but no name.
    setDocument("players/p1", {{"coachId", coach}, {"name", "Shown"}});
    setDocument("players/p2", {{"coachId", coach}, {"name", "Sami"}, {"phone", "0790"}});
    setDocument("players/p3", {{"coachId", coach}, {"phone", "0655"}});
    setDocument("players/p4", {{"coachId", "someone else"}, {"name", "Other"}});
    auto* screen = open<SupplementHistoryScreen>();
    ASSERT_TRUE(waitFor([&] { return screen->shownCards() == 1; }));
    const QString planId = QString::fromStdString(screen->pager().documents().front().id);
    screen->showSelectPlayerToCopyDialog(planId);
    auto* sheet = screen->copySheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitFor([&] { return sheet->hasArrived(); }));
    auto ids = sheet->shownPlayerIds();
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"p2", "p3"}));
    auto* search = sheet->findChild<QLineEdit*>("playerSearchField");
    // The field's magnifier is a drawn action, not a character in its hint.
    EXPECT_FALSE(torvel::testing::hasPictureCharacter(search->placeholderText()));
    EXPECT_EQ(search->placeholderText(), platform::toolkit::tr("hint_search_name_phone"));
    EXPECT_EQ(search->actions().size(), 1);
    struct Case {
        const char* search;
        QStringList ids;
    };
    // SAM finds p2 by name whatever the case, and 065 finds p3 by phone. With a leading space, sam
    // finds no one, because the text is not trimmed. An empty search lists both players.
    for (const Case& c :
         {Case{"SAM", {"p2"}}, Case{"065", {"p3"}}, Case{" sam", {}}, Case{"", {"p2", "p3"}}}) {
        search->setText(QString::fromUtf8(c.search));
        auto shown = sheet->shownPlayerIds();
        shown.sort();
        EXPECT_EQ(shown, c.ids) << c.search;
    }
    search->setText("zzz");
    EXPECT_EQ(sheet->emptyText(), platform::toolkit::tr("msg_no_players_matching"));
    search->clear();
    // Choosing p3, who has no name, opens the supplements editor with the copied plan. Its title
    // uses the default player name passed through isolatedStoredText.
    sheet->choose("p3");
    ASSERT_TRUE(
        waitFor([&] { return qobject_cast<AssignSupplementsScreen*>(m_navigator->currentScreen()); }));
    auto* editor = qobject_cast<AssignSupplementsScreen*>(m_navigator->currentScreen());
    ASSERT_TRUE(waitFor([&] { return !editor->isBusy() && !editor->isQuotaChecking(); }));
    EXPECT_EQ(
        editor->findChild<QLabel*>("supplementsTitle")->text(),
        platform::toolkit::tr(
            "title_supplements_plan",
            {{"name", torvel::nutrition::isolatedStoredText(platform::toolkit::tr("default_player_name"))}}));
    ASSERT_EQ(editor->items().size(), 1);
    EXPECT_EQ(editor->items().front().name, "Whey");
    EXPECT_EQ(editor->findChild<QPlainTextEdit*>("notesField")->toPlainText(), "water");
}

// When the plan's own player is the coach's only player, the sheet explains that there is no one
// else to copy to.
TEST_F(HistoryTest, ACoachWithNoOtherPlayersIsToldSo) {
    seedDiets(1);
    setDocument("players/p1", {{"coachId", m_coachId.toStdString()}, {"name", "Shown"}});
    auto* screen = open<DietHistoryScreen>();
    ASSERT_TRUE(waitFor([&] { return screen->shownCards() == 1; }));
    screen->showSelectPlayerToCopyDialog(QString::fromStdString(screen->pager().documents().front().id));
    auto* sheet = screen->copySheet();
    ASSERT_TRUE(waitFor([&] { return sheet->hasArrived(); }));
    EXPECT_EQ(sheet->emptyText(), platform::toolkit::tr("msg_no_other_players_copy"));
}

}  // namespace

namespace {

// The administrator's and the gym owner's doors open the staff profile read-only: its diet and supplement
// logs then offer no copy to another player, while the coach's door offers one per plan.
TEST_F(HistoryTest, TheProfileOpensThePlanLogsWithCopyOnlyWhenNotReadOnly) {
    seedGym();
    seedDiets(2);
    seedSupplement("2026-01-01T08:00:00.000");
    const cloud::EncodableMap data{{"name", "Sami"},
                                   {"phone", "0770 123 4567"},
                                   {"coachId", m_coachId.toStdString()},
                                   {"tenantId", "gym1"},
                                   {"joinedAt", "2024-02-01T09:00:00.000"},
                                   {"isActive", true}};
    setDocument("players/p1", data);
    const auto player = torvel::models::PlayerModel::fromMap(data, "p1");
    struct Case {
        const char* button;
        int plans;
    };
    // Each profile door opens both logs, once read-only and once not. A read-only log shows no
    // copy button, and asking it for the copy sheet yields none.
    for (const bool readOnly : {true, false}) {
        for (const Case& c : {Case{"dietLogButton", 2}, Case{"supplementsLogButton", 1}}) {
            QWidget* profile = torvel::playerProfilePage(player, readOnly, true, true, true);
            ASSERT_NE(profile, nullptr);
            m_navigator->push(profile);
            m_navigator->finishTransitions();
            auto* log = profile->findChild<QPushButton*>(QString::fromLatin1(c.button));
            ASSERT_NE(log, nullptr) << c.button;
            ASSERT_TRUE(waitFor([&] { return log->isVisible(); })) << c.button;
            QTest::mouseClick(log, Qt::LeftButton);
            m_navigator->finishTransitions();
            auto* history = qobject_cast<PlanHistoryScreen*>(m_navigator->currentScreen());
            ASSERT_NE(history, nullptr) << c.button;
            ASSERT_TRUE(waitFor([&] { return history->shownCards() == c.plans; })) << c.button;
            EXPECT_EQ(history->findChildren<QPushButton*>("copyToPlayerButton").size(),
                      readOnly ? 0 : c.plans)
                << c.button << " read-only " << readOnly;
            if (readOnly) {
                history->showSelectPlayerToCopyDialog(
                    QString::fromStdString(history->pager().documents().front().id));
                EXPECT_EQ(history->copySheet(), nullptr) << c.button;
            }
            // Pops the history and then the profile, and flushes deferred deletes so the next case
            // starts with an empty navigator.
            m_navigator->pop();
            m_navigator->pop();
            m_navigator->finishTransitions();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

}  // namespace
