/*
 * Tests the gym reports: the ReportPager, summaryRows and the ReportsScreen, all run against store
 * documents seeded per test and a ManualClock fixed at kNow. Each test seeds coaches and their
 * players, programs or diets, starts a search from ReportFilters and a coach list, and either
 * reads pages until hasMore is false or drives the screen's combo boxes, scroll bar and PDF
 * button. The checks cover order, gaps and duplicates across store pages, stale pages after a new
 * search, rows whose dates cannot be read, narrowing by branch, and saving the PDF through stubbed
 * folder and URL opener hooks.
 */
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <map>
#include <set>

#include "app/models/iso_date.h"
#include "app/screens/gym/report_pages.h"
#include "app/screens/gym/reports_screen.h"
#include "app/services/pdf_service_gym.h"
#include "platform/plugins/platform_folders/platform_folders.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "platform/toolkit/clock.h"
#include "tests/app/screens/gym/gym_fixture.h"

namespace {

using torvel::ReportsScreen;
using namespace torvel::gym;

// The single instant every seeded date is offset from, so the results do not depend on the real
// day.
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0));

std::string iso(const QDateTime& time) {
    // Seeded dates go through models::toIsoText, so they have the text form the app code reads.
    return torvel::models::toIsoText(time).toStdString();
}

class ReportsTest : public GymFixture {
  protected:
    void SetUp() override {
        GymFixture::SetUp();
        // If the fixture's own setup failed, no clock is made and nothing is seeded, so that
        // failure is not buried under later ones.
        if (HasFatalFailure())
            return;
        // The manual clock is set at kNow before the gym is seeded, and it stays in place until
        // TearDown releases it.
        m_clock = std::make_unique<platform::toolkit::ManualClock>(kNow);
        seedGym();
    }
    void TearDown() override {
        // This runs in the reverse order of SetUp: the clock is released before the fixture's own
        // teardown.
        m_clock.reset();
        GymFixture::TearDown();
    }

    // `count` players of `coach`, the first one joined `hoursAgo` hours before now and each next an hour
    // earlier; every third frozen. Answers their ids, newest first.
    QStringList seedPlayers(const std::string& prefix, const std::string& coach, int count, int hoursAgo) {
        std::vector<std::pair<std::string, cloud::EncodableMap>> documents;
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            // Ids count up from the prefix plus 100. For prefix "n", i = 0 gives "n100" and i = 29
            // gives "n129".
            const std::string id = prefix + std::to_string(100 + i);
            cloud::EncodableMap player{{"tenantId", kGym},
                                       {"coachId", coach},
                                       {"name", id},
                                       {"joinedAt", iso(kNow.addSecs(-3600LL * (hoursAgo + i)))}};
            // This freezes indexes 2, 5, 8 and so on. The tests rebuild the frozen ids by stepping
            // from 2 by 3.
            if (i % 3 == 2)
                player["isActive"] = false;
            documents.push_back({"players/" + id, player});
            ids << QString::fromStdString(id);
        }
        // The whole batch is written in one setDocuments call, before the ids are returned.
        setDocuments(documents);
        return ids;
    }

    QList<ReportCoach> coaches() const {
        // The ids match the seedCoach calls, and the branch names are what the branch filters
        // compare against.
        return {{"north1", "Nadia", "North"}, {"south1", "Samir", "South"}};
    }

    ReportFilters lastMonth() const {
        // This covers the 30 days that end at kNow. Every player seeded in this file joined at
        // most 64 hours earlier, so each one is inside the period.
        ReportFilters filters;
        filters.start = kNow.addDays(-30);
        filters.end = kNow;
        return filters;
    }

    // Every row of the current search of `pager`, page after page.
    QStringList drain(ReportPager& pager) {
        QStringList ids;
        while (pager.hasMore()) {
            // The clock lambda always answers kNow. No search restarts during a drain, so no page
            // may come back stale.
            const auto page = await(pager.next([] { return kNow; }));
            EXPECT_FALSE(page.stale);
            for (const auto& row : page.rows)
                ids << QString::fromStdString(row.id);
        }
        return ids;
    }

    std::unique_ptr<platform::toolkit::ManualClock> m_clock;
};

TEST_F(ReportsTest, BranchPagesSkipPagesTheFilterEmptiesWithoutGapsOrDuplicates) {
    seedCoach("north1", "North");
    seedCoach("south1", "South");
    // The 25 newest players are South's, so the first store page holds no North row at all.
    seedPlayers("s", "south1", 25, 1);
    const QStringList north = seedPlayers("n", "north1", 30, 30);

    ReportPager pager(QString::fromLatin1(kGym));
    ReportFilters filters = lastMonth();
    filters.branch = QStringLiteral("North");
    pager.start(filters, coaches());
    const auto first = await(pager.next([] { return kNow; }));
    EXPECT_FALSE(first.rows.empty()) << "a page the branch filter empties is followed by the next one";
    // Two store reads were needed for the first answer: the first read was all South, the filter
    // emptied it, and the pager went on instead of returning an empty page.
    EXPECT_EQ(pager.pagesRead(), 2);
    QStringList ids;
    for (const auto& row : first.rows)
        ids << QString::fromStdString(row.id);
    ids << drain(pager);
    // Matching the full North list in order shows that no row went missing or came twice at the
    // page boundaries.
    EXPECT_EQ(ids, north);

    // The status filter on the same pages: only the frozen North players, in order.
    filters.status = QStringLiteral("expired");
    // Calling start again on the same pager resets its cursor to the first page.
    pager.start(filters, coaches());
    QStringList frozen;
    for (int i = 2; i < north.size(); i += 3)
        frozen << north[i];
    EXPECT_EQ(drain(pager), frozen);
}

TEST_F(ReportsTest, ANewSearchMakesTheLoadingPageStale) {
    seedCoach("north1", "North");
    seedPlayers("n", "north1", 5, 1);
    ReportPager pager(QString::fromLatin1(kGym));
    pager.start(lastMonth(), coaches());
    // This request is left in flight on purpose, so that the next start overtakes it.
    auto older = pager.next([] { return kNow; });
    ReportFilters programs = lastMonth();
    programs.type = QStringLiteral("programs");
    pager.start(programs, coaches());
    // The older request finishes after the new search began, so it comes back marked stale and
    // without rows.
    const auto stale = await(std::move(older));
    EXPECT_TRUE(stale.stale);
    EXPECT_TRUE(stale.rows.empty());
    EXPECT_TRUE(pager.hasMore()) << "the stale page leaves the new search's cursor alone";
    // No programs are seeded, so the new search ends with nothing.
    EXPECT_TRUE(drain(pager).isEmpty());
}

TEST_F(ReportsTest, AnUnreadablePlanDateSkipsItsRowFromTheStatusFiltersOnly) {
    seedCoach("north1", "North");
    const std::string start = iso(kNow.addDays(-2));
    // Against kNow: good started 2 days ago and runs 30 days, so it is active. ended ran 1 day, so
    // it is over. open has no duration and counts as active. bad has a duration in words, huge has
    // a duration far beyond any date, and badStart has a start that is not a date, so those three
    // cannot be read.
    setDocuments({
        {"programs/good",
         {{"tenantId", kGym}, {"coachId", "north1"}, {"startDate", start}, {"duration", "30"}}},
        {"programs/bad",
         {{"tenantId", kGym}, {"coachId", "north1"}, {"startDate", start}, {"duration", "thirty"}}},
        {"programs/huge",
         {{"tenantId", kGym}, {"coachId", "north1"}, {"startDate", start}, {"duration", 1e300}}},
        // Lies in the period by its text order, but is no date.
        {"programs/badStart",
         {{"tenantId", kGym},
          {"coachId", "north1"},
          {"startDate", iso(kNow.addDays(-3)) + "x"},
          {"duration", 30}}},
        {"programs/open", {{"tenantId", kGym}, {"coachId", "north1"}, {"startDate", start}}},
        {"programs/ended",
         {{"tenantId", kGym}, {"coachId", "north1"}, {"startDate", start}, {"duration", 1}}},
        // Dated on the last day of the period, late in the evening: still listed.
        {"programs/lastDay",
         {{"tenantId", kGym},
          {"coachId", "north1"},
          {"startDate", iso(QDateTime(kNow.date(), QTime(23, 30)))},
          {"duration", 5}}},
    });
    ReportPager pager(QString::fromLatin1(kGym));
    ReportFilters filters = lastMonth();
    filters.type = QStringLiteral("programs");
    filters.status = QStringLiteral("active");
    pager.start(filters, coaches());
    QStringList ids = drain(pager);
    // The ids are sorted because only membership is checked here, not order.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"good", "lastDay", "open"}));

    filters.status = QStringLiteral("expired");
    pager.start(filters, coaches());
    // Unreadable rows are in neither the active nor the expired list.
    EXPECT_EQ(drain(pager), QStringList{"ended"});

    // Under "all" every row of the period is listed and summed up, readable or not.
    const QStringList everyRow{"bad", "badStart", "ended", "good", "huge", "lastDay", "open"};
    filters.status = QStringLiteral("all");
    pager.start(filters, coaches());
    ids = drain(pager);
    ids.sort();
    EXPECT_EQ(ids, everyRow);
    // summaryRows is given the same filters as the pager, so its row count is compared with the
    // pager's.
    const QList<QVariantMap> rows = await(summaryRows(QString::fromLatin1(kGym), filters, coaches(), kNow));
    EXPECT_EQ(rows.size(), everyRow.size());
    int unreadable = 0;
    // Each row whose type text contains the translated unreadable marker adds one (true converts
    // to 1).
    for (const QVariantMap& row : rows)
        unreadable += row.value("type").toString().contains(
            platform::toolkit::tr(QStringLiteral("pdf_status_unreadable")));
    EXPECT_EQ(unreadable, 3) << "bad, badStart and huge say that their dates cannot be read";

    // The list of the screen shows them with an unknown status, neither active nor expired.
    auto* screen = new ReportsScreen(QString::fromLatin1(kGym));
    m_navigator->push(screen);
    ASSERT_TRUE(waitFor([&] { return screen->initialDataLoaded(); }));
    // The screen gets the same period as the filters, so it lists the same seven programs.
    screen->setDateRange(filters.start, filters.end);
    auto* type = find<QComboBox>(screen, "typeFilter");
    const int programs = type->findData(QStringLiteral("programs"));
    ASSERT_GE(programs, 0);
    type->setCurrentIndex(programs);
    // setCurrentIndex alone does not emit activated, which Qt emits only on user choice, so the
    // test emits it by hand.
    emit type->activated(programs);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && screen->resultIds().size() == 7; }));
    QMap<QString, QString> statuses;
    // Rows are keyed by their documentId property, because the order on screen is not checked.
    for (QWidget* row : screen->findChildren<QWidget*>(QStringLiteral("resultRow")))
        statuses[row->property("documentId").toString()] = row->findChild<QLabel*>("rowStatus")->text();
    EXPECT_EQ(statuses.value("bad"), platform::toolkit::tr(QStringLiteral("status_unreadable_dates")));
    EXPECT_EQ(statuses.value("good"), platform::toolkit::tr(QStringLiteral("status_active_green")));
    EXPECT_EQ(statuses.value("ended"), platform::toolkit::tr(QStringLiteral("status_expired_red")));
    filters.status = QStringLiteral("active");
    // Under "active", the summary gives the same three rows as the pager did.
    EXPECT_EQ(await(summaryRows(QString::fromLatin1(kGym), filters, coaches(), kNow)).size(), 3);
}

TEST_F(ReportsTest, SummaryRowsNarrowByBranchAndLeaveMissingDatesBlank) {
    std::vector<std::pair<std::string, cloud::EncodableMap>> documents;
    QList<ReportCoach> staff;
    // Eleven North coaches: more than a membership filter holds, so they are filtered here.
    for (int i = 0; i < 11; ++i) {
        const std::string id = "c" + std::to_string(i);
        // The coach's name is its id, which is why every row's coach text below starts with 'c'.
        staff << ReportCoach{QString::fromStdString(id), QString::fromStdString(id), "North"};
        documents.push_back({"diets/d" + std::to_string(i),
                             {{"tenantId", kGym},
                              {"coachId", id},
                              {"playerId", "p1"},
                              {"startDate", iso(kNow.addDays(-1 - i))}}});
    }
    staff << ReportCoach{"south1", "Samir", "South"};
    // The South diet has no playerId. It has to be left out by the branch filter alone.
    documents.push_back(
        {"diets/south", {{"tenantId", kGym}, {"coachId", "south1"}, {"startDate", iso(kNow)}}});
    documents.push_back({"players/p1", {{"tenantId", kGym}, {"name", "Laila"}}});
    setDocuments(documents);

    ReportFilters filters = lastMonth();
    filters.type = QStringLiteral("diets");
    filters.branch = QStringLiteral("North");
    // p1's name comes from players/p1, which is the one player document seeded here.
    const QList<QVariantMap> rows = await(summaryRows(QString::fromLatin1(kGym), filters, staff, kNow));
    ASSERT_EQ(rows.size(), 11);
    for (const QVariantMap& row : rows) {
        EXPECT_EQ(row.value("playerName").toString(), QStringLiteral("Laila"));
        EXPECT_TRUE(row.value("coach").toString().startsWith(QLatin1Char('c')));
    }

    filters.branch = QStringLiteral("East");  // a branch without coaches has no rows
    EXPECT_TRUE(await(summaryRows(QString::fromLatin1(kGym), filters, staff, kNow)).isEmpty());

    // A date that is no date prints as "-" instead of today's.
    setDocument("players/dated",
                {{"tenantId", kGym}, {"coachId", "c0"}, {"name", "Dated"}, {"joinedAt", "2026-06-10"}});
    setDocument("players/garbled", {{"tenantId", kGym}, {"coachId", "c0"}, {"joinedAt", "2026-06-11x"}});
    ReportFilters players = lastMonth();
    // Filtering on coach c0 picks just the two player documents added above.
    players.coach = QStringLiteral("c0");
    const QList<QVariantMap> people = await(summaryRows(QString::fromLatin1(kGym), players, staff, kNow));
    ASSERT_EQ(people.size(), 2);
    std::map<QString, QString> dates;
    for (const QVariantMap& row : people)
        dates[row.value("playerName").toString()] = torvel::PdfServiceGym::cellText(row, "date");
    EXPECT_EQ(dates[QStringLiteral("Dated")], QStringLiteral("2026-06-10"));
    // The garbled player has no name, so it appears under the fallback name the test looks up. Its
    // unreadable date is printed as "-".
    EXPECT_EQ(dates[QStringLiteral("لاعب")], QStringLiteral("-"));
}

TEST_F(ReportsTest, ScreenPagesKeepTheirSearchFiltersWhileTheDropDownsChange) {
    seedCoach("north1", "North");
    seedCoach("south1", "South");
    // South's 12 players are the newest (1 to 12 hours ago). North's 45 start at 20 hours ago.
    const QStringList south = seedPlayers("s", "south1", 12, 1);
    const QStringList north = seedPlayers("n", "north1", 45, 20);

    auto* screen = new ReportsScreen(QString::fromLatin1(kGym));
    m_navigator->push(screen);
    ASSERT_TRUE(waitFor([&] { return screen->initialDataLoaded(); }));
    EXPECT_TRUE(find<QLabel>(screen, "noResultsText")->isVisible()) << "opening the tab runs no report";
    auto* branch = find<QComboBox>(screen, "branchFilter");
    auto* status = find<QComboBox>(screen, "statusFilter");
    // The combo has three entries. The test uses index 1 for North and index 2 for South.
    ASSERT_EQ(branch->count(), 3);
    branch->setCurrentIndex(1);
    emit branch->activated(1);  // North
    screen->search();
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    // The first page must be a prefix of the North list. Its length is whatever one page holds.
    EXPECT_EQ(screen->resultIds(), north.mid(0, screen->resultIds().size()));
    ASSERT_FALSE(screen->resultIds().isEmpty());

    // The drop-downs change, but the search keeps its own filters for every further page.
    branch->setCurrentIndex(2);
    emit branch->activated(2);  // South
    status->setCurrentIndex(2);
    emit status->activated(2);  // expired
    auto* bar = find<QScrollArea>(screen, "resultsList")->verticalScrollBar();
    // Each time loading stops, the bar is pushed to its maximum, which asks for the next page.
    // This repeats until nothing is left.
    ASSERT_TRUE(waitFor([&] {
        if (!screen->isLoading())
            bar->setValue(bar->maximum());
        return !screen->hasMore() && !screen->isLoading();
    }));
    const QStringList shown = screen->resultIds();
    // Although South and expired are now chosen, the pages that follow still belong to the North
    // search.
    EXPECT_EQ(shown, north);
    // The set's size equals the list's size only if no id is shown twice.
    EXPECT_EQ(std::set<QString>(shown.begin(), shown.end()).size(), static_cast<std::size_t>(shown.size()));

    // The next search takes the new choices.
    screen->search();
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && !screen->hasMore(); }));
    QStringList frozenSouth;
    for (int i = 2; i < south.size(); i += 3)
        frozenSouth << south[i];
    // Only the frozen South players: the new search used both changed drop-downs.
    EXPECT_EQ(screen->resultIds(), frozenSouth);
}

TEST_F(ReportsTest, TheSummaryOfTheShownSearchIsSavedAndOpened) {
    seedCoach("north1", "North");
    seedPlayers("n", "north1", 6, 2);
    QTemporaryDir documents;
    // The temporary folder stands in for the documents folder, so the PDF is written where the
    // test can find it.
    platform::plugins::PlatformFolders::setDocumentsFolder(documents.path());
    QList<QUrl> opened;
    // The stub records each URL instead of opening it, and reports success.
    platform::plugins::UrlLauncher::setOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    auto* screen = new ReportsScreen(QString::fromLatin1(kGym));
    m_navigator->push(screen);
    ASSERT_TRUE(waitFor([&] { return screen->initialDataLoaded(); }));

    // A branch without coaches: no rows, no file.
    auto* branch = find<QComboBox>(screen, "branchFilter");
    branch->setCurrentIndex(2);
    emit branch->activated(2);  // South
    // The PDF is requested for the current drop-downs without a search first. South has no
    // coaches, so there is nothing to print.
    QTest::mouseClick(find<QPushButton>(screen, "pdfButton"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !screen->isMakingPdf(); }));
    // The no-data message is shown and no file is opened.
    EXPECT_EQ(messageText(), QStringLiteral("لا توجد بيانات للفترة المحددة"));
    EXPECT_TRUE(opened.isEmpty());

    branch->setCurrentIndex(1);
    emit branch->activated(1);  // North
    screen->search();
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    QTest::mouseClick(find<QPushButton>(screen, "pdfButton"), Qt::LeftButton);
    // While the PDF is being made, the overlay shows and the button is disabled, which blocks a
    // second request.
    EXPECT_TRUE(find<QWidget>(screen, "pdfOverlay")->isVisible());
    EXPECT_FALSE(find<QPushButton>(screen, "pdfButton")->isEnabled());
    // The timeout is raised to 30 seconds because making the PDF takes longer than the default
    // wait.
    ASSERT_TRUE(waitFor([&] { return !screen->isMakingPdf(); }, 30000));
    const QString path = documents.filePath(QString::fromLatin1(torvel::PdfServiceGym::kFileName));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file must begin with the PDF header bytes.
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toLocalFile(), path);
    EXPECT_TRUE(latestMessage().endsWith(path));
    EXPECT_TRUE(find<QPushButton>(screen, "pdfButton")->isEnabled());
    // Both hooks are reset so later tests get their default behavior.
    platform::plugins::UrlLauncher::setOpener({});
    platform::plugins::PlatformFolders::setDocumentsFolder(QString());
}

}  // namespace
