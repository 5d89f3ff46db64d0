// The staff program history, the schedule and the preview on a real backend.

#include "tests/app/screens/training/training_fixture.h"

#include <QBuffer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "app/models/player_model.h"
#include "app/screens/coach/coach_routes.h"
#include "app/screens/training/create_workout_screen.h"
#include "app/screens/training/program_details_screen.h"
#include "app/screens/training/program_history_screen.h"
#include "app/screens/training/program_preview_screen.h"
#include "app/utils/date_text.h"
#include "app/utils/kit/state_page.h"
#include "app/utils/shown_text.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"
#include "platform/plugins/preferences/preferences.h"
#include "platform/toolkit/clock.h"
#include "tests/support/wait_for.h"

namespace torvel::training {
namespace {

namespace toolkit = platform::toolkit;
using cloud::EncodableValue;
using platform::plugins::Preferences;

class History : public TrainingFixture {
  protected:
    // Program i starts i days after 1 January 2026: the highest i is the newest.
    void seedPrograms(int count) {
        // Ids are padded to two digits (prog00 … prog22 for 23 programs), so the id order matches
        // the date order that the tests' expected lists are built from.
        for (int i = 0; i < count; ++i) {
            // Starts fall on consecutive days at 10:00: i = 3 gives 4 January 2026, 10:00.
            const QDateTime start(QDate(2026, 1, 1).addDays(i), QTime(10, 0));
            // Every seeded program belongs to player p1, the fixture's coach and tenant gym1, with
            // a duration of 30.
            setDocument(QString("programs/prog%1").arg(i, 2, 10, QChar('0')).toStdString(),
                        {{EncodableValue("playerId"), EncodableValue("p1")},
                         {EncodableValue("coachId"), text(m_coachId)},
                         {EncodableValue("tenantId"), EncodableValue("gym1")},
                         {EncodableValue("title"), EncodableValue("default_program_title")},
                         {EncodableValue("startDate"), text(models::toIsoText(start))},
                         {EncodableValue("duration"), EncodableValue(std::int64_t{30})}});
        }
    }

    // readOnly goes straight to the screen; the tests expect a read-only history to show no copy
    // buttons.
    ProgramHistoryScreen* open(bool readOnly = false) {
        auto* screen = new ProgramHistoryScreen("p1", readOnly);
        m_navigator->push(screen);
        // The push returns before the first page arrives, so callers get a screen whose first load
        // has ended. EXPECT is used here because gtest's ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(testsupport::waitFor([&] { return !screen->isLoading(); }));
        return screen;
    }

    // Waits until no page has been loading for a few turns (a page may start the next one by itself).
    void settle(ProgramHistoryScreen* screen) {
        QElapsedTimer clock;
        clock.start();
        // calm counts consecutive 20 ms polls without loading, and any loading poll resets it to
        // 0. A page that starts the next one right after it ends is therefore waited for too. The
        // 10 s bound keeps a screen that never settles from hanging the test.
        for (int calm = 0; calm < 3 && clock.elapsed() < 10000;) {
            QTest::qWait(20);
            calm = screen->isLoading() ? 0 : calm + 1;
        }
    }
};

// Checks paging by scroll at three window sizes. At each size, pages may remain unloaded only
// while the list can still scroll, and scrolling to the bottom must eventually load all 23
// programs, newest first.
TEST_F(History, PagesFollowTheScrollAndAShortListReadsOnAtEveryWindowSize) {
    seedPrograms(23);
    QStringList all;
    // Expected ids run newest first, prog22 down to prog00, as the seeded dates order them.
    for (int i = 22; i >= 0; --i)
        all << QString("prog%1").arg(i, 2, 10, QChar('0'));
    for (const QSize size : {QSize(800, 600), QSize(1000, 1000), QSize(1600, 2200)}) {
        const std::string label = std::to_string(size.width()) + "x" + std::to_string(size.height());
        // The navigator is resized before the screen is opened, so the first layout, and how many
        // pages it reads, uses this size.
        m_navigator->resize(size);
        auto* screen = open();
        settle(screen);
        auto* scroll = screen->findChild<QScrollArea*>("historyList");
        QScrollBar* bar = scroll->verticalScrollBar();
        // Pages remain only while the list reaches past the view: never a spinner the reader cannot reach.
        EXPECT_TRUE(!screen->hasMore() || bar->maximum() > 0) << label << " " << screen->programCount();
        EXPECT_GE(screen->programCount(), 10) << label;
        // At 800x600 the first page of ten already overflows the view, so exactly ten programs are
        // read until a scroll.
        if (size == QSize(800, 600))
            EXPECT_EQ(screen->programCount(), 10) << label;  // a screenful, and no more before a scroll
        // Each round scrolls to the bottom to ask for the next page; ten rounds bound the loop
        // should hasMore never clear.
        for (int round = 0; round < 10 && screen->hasMore(); ++round) {
            bar->setValue(bar->maximum());
            settle(screen);
        }
        EXPECT_EQ(screen->programIds(), all) << label;
        EXPECT_FALSE(screen->hasMore()) << label;
        // findChild returning null means the more-spinner is no longer a child at all, not merely
        // hidden.
        EXPECT_EQ(screen->findChild<QWidget*>("historyMoreRing"), nullptr) << label;
        m_navigator->pop();
        // Pending deferred deletions are delivered so that objects scheduled for deletion by the
        // pop are gone before the next size opens a new screen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(History, RefreshWhileAPageIsOnItsWayKeepsOnlyTheFreshFirstPage) {
    seedPrograms(23);
    auto* screen = open();
    settle(screen);
    // Opened at the fixture's default size, one page of ten fills the first load.
    ASSERT_EQ(screen->programCount(), 10);
    QScrollBar* bar = screen->findChild<QScrollArea*>("historyList")->verticalScrollBar();
    bar->setValue(bar->maximum());
    // The assert proves that the refresh below really overlaps a page still in flight.
    ASSERT_TRUE(screen->isLoading());  // the second page is on its way
    QTest::mouseClick(screen->findChild<QToolButton*>("refreshHistoryButton"), Qt::LeftButton);
    settle(screen);
    // The extra wait gives a late answer for the stale second page time to arrive; if it were
    // appended, the list would hold more than ten ids.
    QTest::qWait(100);
    QStringList newest;
    // The fresh first page is prog22 down to prog13: ten ids for i from 22 to 13.
    for (int i = 22; i > 12; --i)
        newest << QString("prog%1").arg(i, 2, 10, QChar('0'));
    EXPECT_EQ(screen->programIds(), newest);
}

TEST_F(History, CardsAreBuiltOnlyNearTheViewAndAsTheListScrolls) {
    // Sixty programs make six pages of ten.
    constexpr int kPrograms = 60;
    seedPrograms(kPrograms);
    // A fixed size makes "a screenful of cards" a bounded number.
    m_navigator->resize(800, 600);
    auto* screen = open();
    settle(screen);
    // Cards are named programCard_<program id>.
    const QRegularExpression cardName(QStringLiteral("^programCard_"));
    auto* scroll = screen->findChild<QScrollArea*>("historyList");
    ASSERT_NE(scroll, nullptr);
    // Only a screenful of cards and the next are built.
    const int first = screen->findChildren<QWidget*>(cardName).size();
    EXPECT_GT(first, 0);
    EXPECT_LE(first, 10);
    QScrollBar* bar = scroll->verticalScrollBar();
    // The list must overflow the view, or the scroll rounds below could not move the bar.
    EXPECT_GT(bar->maximum(), 0);
    // Scrolling down builds the rest and reads the pages behind them, newest first.

    for (int round = 0; round < 4 * kPrograms && !screen->findChild<QWidget*>("programCard_prog00");
         ++round) {
        bar->setValue(bar->maximum());
        settle(screen);
    }
    // In the end every program has its card and every program has been read.
    EXPECT_EQ(screen->findChildren<QWidget*>(cardName).size(), kPrograms);
    EXPECT_EQ(screen->programCount(), kPrograms);
    EXPECT_FALSE(screen->isLoading());
}

TEST_F(History, CardsReadDatesStatusAndTheDefaultDuration) {
    // Statuses are judged against this fixed time, 20 May 2026 12:00. For example, "running" runs
    // from 10 May for 30 days to 9 June, and 20 May lies inside it. "noDuration" reads as 1 May to
    // 31 May, which is the default length of 30 days, so it is active too. "old" ended on 31
    // January. "future" has not started yet, so it shows the expired status.
    toolkit::ManualClock clock(QDateTime(QDate(2026, 5, 20), QTime(12, 0)));
    struct Case {
        const char* id;
        QDateTime start;
        std::optional<qint64> duration;
        const char* dates;
        bool running;
    };
    const Case cases[] = {
        {"running", QDateTime(QDate(2026, 5, 10), QTime(10, 0)), 30, "2026/05/10 ➡ 2026/06/09", true},
        {"noDuration", QDateTime(QDate(2026, 5, 1), QTime(10, 0)), std::nullopt, "2026/05/01 ➡ 2026/05/31",
         true},
        {"old", QDateTime(QDate(2026, 1, 1), QTime(10, 0)), 30, "2026/01/01 ➡ 2026/01/31", false},
        {"future", QDateTime(QDate(2026, 5, 25), QTime(10, 0)), 30, "2026/05/25 ➡ 2026/06/24", false},
    };
    for (const auto& c : cases) {
        // These documents carry only playerId, title and startDate; they need no coachId or
        // tenantId to be listed for p1.
        cloud::EncodableMap program{{EncodableValue("playerId"), EncodableValue("p1")},
                                    {EncodableValue("title"), EncodableValue("Strength")},
                                    {EncodableValue("startDate"), text(models::toIsoText(c.start))}};
        // The duration key is left out, not written as null, for the case without a duration.
        if (c.duration)
            program[EncodableValue("duration")] = EncodableValue(std::int64_t{*c.duration});
        setDocument(std::string("programs/") + c.id, program);
    }
    // No settle is needed: four programs fit in the first page, which open() already waits for.
    auto* screen = open();
    for (const auto& c : cases) {
        auto* card = screen->findChild<QWidget*>(QString("programCard_") + c.id);
        ASSERT_NE(card, nullptr) << c.id;
        // The one period rule: the Arabic page starts at the right, arrow left.
        const QStringList dates = QString::fromUtf8(c.dates).split(QStringLiteral(" ➡ "));
        EXPECT_EQ(card->findChild<QLabel*>("programDates")->text(),
                  periodBetween(dates[0], dates[1], screen->layoutDirection()))
            << c.id;
        EXPECT_EQ(card->findChild<QLabel*>("programStatus")->text(),
                  toolkit::tr(c.running ? "status_active" : "status_expired"))
            << c.id;
        // In an editable history every card has its own copy button.
        EXPECT_NE(card->findChild<QPushButton*>("copyProgramButton"), nullptr);
    }
    m_navigator->pop();
    // Reopened read-only, the cards are still built but none has a copy button.
    auto* readOnly = open(true);
    EXPECT_EQ(readOnly->findChild<QPushButton*>("copyProgramButton"), nullptr);
    EXPECT_NE(readOnly->findChild<QWidget*>("programCard_running"), nullptr);
}

TEST_F(History, TheProfileOpensTheHistoryWithCopyOnlyWhenNotReadOnly) {
    seedPrograms(2);
    // The stored player document; the profile page is built from the same map below so the two
    // match.
    const cloud::EncodableMap data{{EncodableValue("name"), EncodableValue("Sami")},
                                   {EncodableValue("phone"), EncodableValue("0770 123 4567")},
                                   {EncodableValue("coachId"), text(m_coachId)},
                                   {EncodableValue("tenantId"), EncodableValue("gym1")},
                                   {EncodableValue("joinedAt"), EncodableValue("2024-02-01T09:00:00.000")},
                                   {EncodableValue("isActive"), EncodableValue(true)}};
    setDocument("players/p1", data);
    const auto player = models::PlayerModel::fromMap(data, "p1");
    // The administrator's directory and the branch card open the profile read-only; the coach does not.
    for (const bool readOnly : {true, false}) {
        QWidget* profile = playerProfilePage(player, readOnly, true, true, true);
        ASSERT_NE(profile, nullptr);
        m_navigator->push(profile);
        auto* archive = profile->findChild<QPushButton*>("programArchiveButton");
        ASSERT_NE(archive, nullptr);
        // The archive button is clicked only once it is visible.
        ASSERT_TRUE(testsupport::waitFor([&] { return archive->isVisible(); }));
        QTest::mouseClick(archive, Qt::LeftButton);
        ASSERT_TRUE(waitForScreen<ProgramHistoryScreen>()) << readOnly;
        auto* history = qobject_cast<ProgramHistoryScreen*>(m_navigator->currentScreen());
        // Two programs are seeded, prog00 and prog01; waiting for prog01's card means both cards
        // are built.
        ASSERT_TRUE(testsupport::waitFor([&] { return history->findChild<QWidget*>("programCard_prog01"); }));
        // The editable history shows one copy button per program (two); the read-only one shows
        // none.
        EXPECT_EQ(history->findChildren<QPushButton*>("copyProgramButton").size(), readOnly ? 0 : 2)
            << readOnly;
        m_navigator->pop();
        // The first pop closes the history and the second the profile, then deferred deletions are
        // delivered before the next round.
        m_navigator->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(History, CopySheetListsTheOtherPlayersWithTheirPicturesAndOpensTheCopy) {
    // The file-store plugin is added in this test only, so that one player's picture can be
    // uploaded.
    m_plugins.push_back(
        std::make_unique<platform::plugins::CloudStoragePlugin>(&m_messenger->hostSide(), m_backend));
    await(cloud::Storage::instance().initialize());
    // A red picture in the file store for one player; none for the other.
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // The PNG goes to players/p2.png, and its download URL becomes p2's profileUrl.
    const auto reference = cloud::Storage::instance().ref("players/p2.png");
    await(reference.putData(png, "image/png"));
    const QString url = await(reference.downloadUrl());
    // The helper writes a player under the fixture's coach; profileUrl is written only when a
    // picture is given.
    auto player = [&](const char* id, const char* name, std::optional<QString> picture) {
        cloud::EncodableMap data{{EncodableValue("name"), EncodableValue(name)},
                                 {EncodableValue("coachId"), text(m_coachId)},
                                 {EncodableValue("goal"), EncodableValue("Fitness")}};
        if (picture)
            data[EncodableValue("profileUrl")] = text(*picture);
        setDocument(std::string("players/") + id, data);
    };
    player("p1", "Shown", std::nullopt);
    player("p2", "Sara", url);
    player("p3", "Omar", std::nullopt);
    seedPrograms(1);
    auto* screen = open();
    auto* copy = screen->findChild<QPushButton*>("copyProgramButton");
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(copy, Qt::LeftButton);
    QListWidget* list = nullptr;
    // The copy sheet's list is looked up from the whole window and waited for until it holds two
    // rows: the coach's players other than p1.
    ASSERT_TRUE(testsupport::waitFor([&] {
        list = m_navigator->window()->findChild<QListWidget*>("copyPlayerList");
        return list != nullptr && list->count() == 2;
    }));
    // Rows are matched with contains because a row's text may hold more than the name; the helper
    // returns the first match, or null.
    auto rowOf = [&](const QString& name) -> QListWidgetItem* {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().contains(name))
                return list->item(i);
        return nullptr;
    };
    ASSERT_NE(rowOf("Sara"), nullptr);
    ASSERT_NE(rowOf("Omar"), nullptr);
    EXPECT_EQ(rowOf("Shown"), nullptr);  // never the player whose history this is
    // The row text begins with the name wrapped by isolated().
    EXPECT_TRUE(rowOf("Sara")->text().startsWith(isolated("Sara")));
    // Sara's picture arrives in her row; Omar keeps the person icon.
    auto centre = [&](QListWidgetItem* item) {
        const QSize size = list->iconSize();
        return item->icon().pixmap(size).toImage().pixelColor(size.width() / 2, size.height() / 2);
    };
    // The picture arrives after the row exists, so the check polls.
    EXPECT_TRUE(
        testsupport::waitFor([&] { return rowOf("Sara") && centre(rowOf("Sara")) == QColor(Qt::red); }));
    EXPECT_NE(centre(rowOf("Omar")), QColor(Qt::red));
    // A tap copies the program to that player: the builder opens for him with the program.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rowOf("Omar")).center());
    ASSERT_TRUE(waitForScreen<CreateWorkoutScreen>());
    auto* builder = qobject_cast<CreateWorkoutScreen*>(m_navigator->currentScreen());
    ASSERT_TRUE(testsupport::waitFor([&] { return !builder->isLoading(); }));
    // A draft saved under workout_draft_p3 shows that the program was copied to p3, not to p1.
    EXPECT_TRUE(Preferences::instance().getString("workout_draft_p3").has_value());
}

TEST_F(History, AFailedPageShowsAnError) {
    seedPrograms(3);
    auto* screen = open();
    // open() has already waited for the first load, so all three programs are counted.
    EXPECT_EQ(screen->programCount(), 3);
    // The store goes away: the refresh's first page fails.
    m_plugins[1].reset();
    // The refresh is awaited, so its failure has been handled before the checks below.
    await(screen->refresh());
    EXPECT_EQ(messageText(), toolkit::tr("err_programs_page"));
    auto* state = screen->findChild<QWidget*>("historyState");
    EXPECT_TRUE(state->isVisible());
}

TEST_F(History, ScheduleGroupsTheStoredDaysInDayOrder) {
    // The helper turns exercises into a list of maps and pairs it with the day's title.
    auto day = [](const char* title, QList<WorkoutExercise> exercises) {
        cloud::EncodableList list;
        for (const auto& e : exercises)
            list.push_back(EncodableValue(e.toMap()));
        return std::pair<const char*, cloud::EncodableList>(title, list);
    };
    // Written out of order: day 2 first.
    const auto second = day("Back", {WorkoutExercise("Row", "r", {"10"}, "", "Super Set", 8),
                                     WorkoutExercise("Pull", "p", {"8"}, "", "normal", 8)});
    // Day 2 is written before day 1, so the order on screen cannot simply follow the write order.
    setDocument("programs/x/daily_workouts/b", {{EncodableValue("dayIndex"), EncodableValue(std::int64_t{2})},
                                                {EncodableValue("title"), EncodableValue(second.first)},
                                                {EncodableValue("exercises"), second.second}});
    // Type spellings differ in case and separator ("Super Set", "super_set", "normal", "NORMAL");
    // the checks below expect them to be read as the same two types.
    const auto first = day("Chest", {WorkoutExercise("A", "a", {"12", "10"}, "slow", "super_set", 7),
                                     WorkoutExercise("B", "b", {}, "", "normal", 7),
                                     WorkoutExercise("C", "c", {"8"}, "", "NORMAL")});
    setDocument("programs/x/daily_workouts/a", {{EncodableValue("dayIndex"), EncodableValue(std::int64_t{1})},
                                                {EncodableValue("title"), EncodableValue(first.first)},
                                                {EncodableValue("exercises"), first.second}});
    auto* screen = new ProgramDetailsScreen("x", "My program");
    m_navigator->push(screen);
    // A day count of two means both day documents of program x have been read.
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->dayCount() == 2; }));
    const auto titles = screen->findChildren<QLabel*>("dayTitle");
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[0]->text(), "Chest");
    EXPECT_EQ(titles[1]->text(), "Back");
    // Counts in the plural form of the language (Arabic here): three, and the dual.
    ASSERT_EQ(m_localization->locale(), "ar");
    // Day 1 has three exercises and day 2 has two, which takes the dual form.
    EXPECT_EQ(screen->findChildren<QLabel*>("daySubtitle")[0]->text(), QString::fromUtf8("3 تمارين"));
    EXPECT_EQ(screen->findChildren<QLabel*>("daySubtitle")[1]->text(), QString::fromUtf8("تمرينان"));
    // Chest: A and B under the super set header, C alone without one; Back: one block drawn as a super set.
    const auto headers = screen->findChildren<QLabel*>("blockTypeLabel");
    ASSERT_EQ(headers.size(), 2);
    EXPECT_TRUE(headers[0]->text().endsWith(toolkit::tr("type_super_set")));
    EXPECT_TRUE(headers[1]->text().endsWith(toolkit::tr("type_super_set")));
    EXPECT_EQ(screen->findChildren<QFrame*>("exerciseBlock").size(), 3);
    // Chips follow the exercise order. A has sets {"12","10"}, joined as "12 - 10" under the
    // two-sets form; B has none, so the text is empty; C has one set, "8".
    const auto chips = screen->findChildren<QLabel*>("setsChip");
    EXPECT_EQ(chips[0]->text(), QString::fromUtf8("مجموعتان: ") + isolated("12 - 10"));
    EXPECT_EQ(chips[1]->text(), QString::fromUtf8("لا مجموعات: ") + isolated(""));
    EXPECT_EQ(chips[2]->text(), QString::fromUtf8("مجموعة واحدة: ") + isolated("8"));

    // Program "none" has no daily workouts, so the schedule's state page shows the no-workouts
    // message.
    auto* empty = new ProgramDetailsScreen("none", "T");
    m_navigator->push(empty);
    auto* state = empty->findChild<kit::StatePage*>("scheduleState");
    ASSERT_TRUE(testsupport::waitFor([&] { return state->text() == toolkit::tr("msg_no_workouts"); }));
}

TEST_F(History, PreviewSavesAndClosesWithTheBuilderOrShowsTheRefusal) {
    setTenant(0, 1);
    // One day holding one exercise is enough to save.
    OrderedDays<QList<WorkoutExercise>> days;
    days[0] = {WorkoutExercise("A", "a", {"10"}, "", "normal")};
    // Each preview is pushed over a plain widget that takes the builder's place, so a save that
    // closes both returns the navigator to the count taken before.
    auto openPreview = [&] {
        m_navigator->push(new QWidget);  // stands for the builder
        auto* preview = new ProgramPreviewScreen("default_program_title", "p1", "gym1", 30, 1, 1,
                                                 QDateTime(QDate(2026, 1, 1), QTime(8, 0)), days, {});
        m_navigator->push(preview);
        return preview;
    };
    m_navigator->push(new QWidget);  // the player's profile under the builder
    // The count is taken after the base widget; a successful save must come back to exactly this
    // count.
    const int routes = m_navigator->routeCount();
    auto* preview = openPreview();
    QTest::mouseClick(preview->findChild<QPushButton*>("confirmSaveButton"), Qt::LeftButton);
    // On failure the message and both counts are printed.
    ASSERT_TRUE(testsupport::waitFor([&] { return m_navigator->routeCount() == routes; }))
        << messageText().toStdString() << " routes " << m_navigator->routeCount() << " vs " << routes;
    EXPECT_EQ(messageText(), toolkit::tr("msg_program_saved_success"));
    // The quota is now used up: the next save is refused and the preview stays.
    auto* again = openPreview();
    QTest::mouseClick(again->findChild<QPushButton*>("confirmSaveButton"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&] {
        // The refusal uses the plural form for 1 with max set to "1".
        return messageText() == toolkit::trCount("err_quota_exceeded_programs", 1, {{"max", "1"}});
    }));
    // After a refusal the preview stays the current screen and is no longer saving.
    EXPECT_EQ(m_navigator->currentScreen(), again);
    EXPECT_FALSE(again->isSaving());
}

}  // namespace
}  // namespace torvel::training
