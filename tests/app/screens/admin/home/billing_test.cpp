/*
 * Exercises the admin billing calculator. The tests seed plans and coaches into the embedded
 * backend through AdminFixture::setDocuments, then check the figures: the period text from
 * torvel::billingPeriod, the counts from torvel::countBill for a gym, a branch or a coach, and the
 * coach lists from torvel::fetchCoaches. Plain-object tests cover CoachListState, which drops
 * stale answers, and parsePrice. The screen tests drive AdminReportsScreen with a PickerScript
 * answering the date picker, following gym choice, coach loading, date range, price and
 * calculation through to the invoice text and the gym list's popup geometry.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

#include "app/screens/admin/billing_calculator_view.h"
#include "app/utils/kit/icon_text_button.h"
#include "app/utils/shown_text.h"
#include "platform/toolkit/pickers.h"
#include "tests/app/screens/admin/home/admin_fixture.h"
#include "tests/support/wait_for.h"

namespace {

using cloud::EncodableMap;
using torvel::BillCounts;
using torvel::BillingScope;

// March 2024 is the period nearly every count here bills, given as its first and last whole days.
const QDate kFirstDay(2024, 3, 1);
const QDate kLastDay(2024, 3, 31);

// A plan of every kind with the given owner and start date.
std::vector<std::pair<std::string, EncodableMap>> plansOf(const std::string& id, const std::string& tenantId,
                                                          const std::string& coachId,
                                                          const std::string& start) {
    // The same owner and start date are used under the same id in programs, diets and supplements,
    // so one call seeds one plan of each kind and each of the three BillCounts figures can move by
    // exactly one.
    const EncodableMap data{{"tenantId", tenantId}, {"coachId", coachId}, {"startDate", start}};
    return {{"programs/" + id, data}, {"diets/" + id, data}, {"supplements/" + id, data}};
}

// One start date and whether the March period should count it; name becomes the test's name
// suffix.
struct EdgeCase {
    const char* name;
    const char* startDate;
    bool counted;
};

class BillingPeriodEdges : public AdminFixture, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(BillingPeriodEdges, CountsFromTheFirstDayThroughTheWholeLastDay) {
    setDocuments(plansOf("plan", "gymA", "coach1", GetParam().startDate));
    // A plan of each kind is seeded, so either every figure is 1 or every figure is 0.
    const std::int64_t expected = GetParam().counted ? 1 : 0;
    const BillCounts counts =
        await(torvel::countBill(BillingScope{QStringLiteral("gymA"), std::nullopt, {}, std::nullopt},
                                torvel::billingPeriod(kFirstDay, kLastDay)));
    EXPECT_EQ(counts, (BillCounts{expected, expected, expected}));
}

// A start is counted from the first day's midnight up to, but not including, the midnight after
// the last day. 2024 is a leap year, so 2024-02-29T23:59:59.999 is the last moment before March
// and is left out. 2024-04-01T00:00:00.000 is the excluded end.
INSTANTIATE_TEST_SUITE_P(
    Edges, BillingPeriodEdges,
    ::testing::Values(EdgeCase{"LastMomentOfTheDayBefore", "2024-02-29T23:59:59.999", false},
                      EdgeCase{"FirstDayAtMidnight", "2024-03-01T00:00:00.000", true},
                      EdgeCase{"MiddleOfThePeriod", "2024-03-15T12:30:00.000", true},
                      EdgeCase{"LastDayAtMidnight", "2024-03-31T00:00:00.000", true},
                      EdgeCase{"LastDayAt2359", "2024-03-31T23:59:00.000", true},
                      EdgeCase{"LastMomentOfTheLastDay", "2024-03-31T23:59:59.999", true},
                      EdgeCase{"NextDayAtMidnight", "2024-04-01T00:00:00.000", false},
                      EdgeCase{"NextDayLater", "2024-04-01T08:00:00.000", false}),
    [](const auto& info) { return std::string(info.param.name); });

// until is the midnight after the last day, so a one-day period on 2024-12-31 rolls into the next
// year and the whole of that day is included.
TEST(BillingPeriodText, EndsAtTheMidnightAfterTheLastDay) {
    const auto period = torvel::billingPeriod(QDate(2024, 12, 31), QDate(2024, 12, 31));
    EXPECT_EQ(period.from, QStringLiteral("2024-12-31T00:00:00.000"));
    EXPECT_EQ(period.until, QStringLiteral("2025-01-01T00:00:00.000"));
}

// An unset branch or coachId leaves that narrowing off. The WholeGym case's {4, 2, 12} matches
// gymA's four programs, two diets and twelve supplements, which fixes the figure order as
// programs, diets, supplements.
struct ScopeCase {
    const char* name;
    std::optional<const char*> branch;
    std::optional<const char*> coachId;
    BillCounts expected;
};

class BillingScopes : public AdminFixture, public ::testing::WithParamInterface<ScopeCase> {
  protected:
    // Gym A: north coaches n1 and n2, south coach s1, and twelve coaches of the big branch; gym B: coach x1.
    void seed() {
        // All users and plans are gathered first and written in one setDocuments call at the end
        // of seed().
        std::vector<std::pair<std::string, EncodableMap>> documents;
        const auto coach = [&](const std::string& id, const std::string& tenant, const std::string& branch) {
            documents.push_back(
                {"users/" + id, {{"tenantId", tenant}, {"role", "coach"}, {"branch", branch}, {"name", id}}});
        };
        const auto plan = [&](const std::string& collection, const std::string& id, const std::string& tenant,
                              const std::string& coachId) {
            documents.push_back(
                {collection + "/" + id,
                 {{"tenantId", tenant}, {"coachId", coachId}, {"startDate", "2024-03-10T09:00:00.000"}}});
        };
        coach("n1", "gymA", "North");
        coach("n2", "gymA", "North");
        coach("s1", "gymA", "South");
        coach("x1", "gymB", "North");
        // An owner in North who plans diet d2. The whole gym counts d2, but the North branch
        // counts no diets, because branch scopes use only the ids that fetchCoaches returns, and
        // that list holds coaches only.
        documents.push_back({"users/o1", {{"tenantId", "gymA"}, {"role", "owner"}, {"branch", "North"}}});
        plan("programs", "p1", "gymA", "n1");
        plan("programs", "p2", "gymA", "n1");
        plan("programs", "p3", "gymA", "n2");
        plan("programs", "p4", "gymA", "s1");
        // gymB's program p5 and supplement u1 are never counted: every scope here is for gymA.
        plan("programs", "p5", "gymB", "x1");
        plan("diets", "d1", "gymA", "s1");
        plan("diets", "d2", "gymA", "o1");
        plan("supplements", "u1", "gymB", "x1");
        // Twelve coaches share branch Big, each with one supplement. The
        // BranchOfMoreThanTenCoaches case expects all 12 counted, so a branch with more than ten
        // coach ids still loses none.
        for (int i = 0; i < 12; ++i) {
            const std::string id = "big" + std::to_string(i);
            coach(id, "gymA", "Big");
            plan("supplements", "u" + id, "gymA", id);
        }
        setDocuments(documents);
    }
};

TEST_P(BillingScopes, CountOnlyThePlansOfTheChosenCoaches) {
    seed();
    const auto& param = GetParam();
    BillingScope scope{QStringLiteral("gymA"), std::nullopt, {}, std::nullopt};
    // A branch scope needs its coach ids. They are looked up with fetchCoaches before counting.
    // East has no coaches, so its list stays empty and every figure is 0.
    if (param.branch) {
        scope.branch = QString::fromLatin1(*param.branch);
        for (const auto& coach : await(torvel::fetchCoaches(scope.tenantId, scope.branch)))
            scope.branchCoachIds << coach.id;
    }
    // A coach narrows the scope further. North with n2 leaves only p3, giving {1, 0, 0}.
    if (param.coachId)
        scope.coachId = QString::fromLatin1(*param.coachId);
    EXPECT_EQ(await(torvel::countBill(scope, torvel::billingPeriod(kFirstDay, kLastDay))), param.expected);
}

// Traced from seed(): North is n1's p1 and p2 plus n2's p3, giving {3, 0, 0}. South is s1's p4 and
// d1, giving {1, 1, 0}. OneCoach n1 is p1 and p2, giving {2, 0, 0}.
INSTANTIATE_TEST_SUITE_P(Scopes, BillingScopes,
                         ::testing::Values(ScopeCase{"WholeGym", std::nullopt, std::nullopt, {4, 2, 12}},
                                           ScopeCase{"NorthBranch", "North", std::nullopt, {3, 0, 0}},
                                           ScopeCase{"SouthBranch", "South", std::nullopt, {1, 1, 0}},
                                           ScopeCase{"BranchWithoutCoaches", "East", std::nullopt, {0, 0, 0}},
                                           ScopeCase{
                                               "BranchOfMoreThanTenCoaches", "Big", std::nullopt, {0, 0, 12}},
                                           ScopeCase{"OneCoach", std::nullopt, "n1", {2, 0, 0}},
                                           ScopeCase{"OneCoachInsideABranch", "North", "n2", {1, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

using BillingCoachList = AdminFixture;

TEST_F(BillingCoachList, ListsTheCoachesOfTheGymOrBranch) {
    // Only a and b are coaches of gymA: c is a player and d belongs to gymB. The North filter then
    // keeps only a.
    setDocuments({{"users/a", {{"tenantId", "gymA"}, {"role", "coach"}, {"branch", "North"}}},
                  {"users/b", {{"tenantId", "gymA"}, {"role", "coach"}, {"branch", "South"}}},
                  {"users/c", {{"tenantId", "gymA"}, {"role", "player"}, {"branch", "North"}}},
                  {"users/d", {{"tenantId", "gymB"}, {"role", "coach"}, {"branch", "North"}}}});
    // Ids are sorted before comparing, so the order fetchCoaches answers in does not matter.
    const auto ids = [&](std::optional<QString> branch) {
        QStringList found;
        for (const auto& coach : await(torvel::fetchCoaches(QStringLiteral("gymA"), branch)))
            found << coach.id;
        found.sort();
        return found;
    };
    EXPECT_EQ(ids(std::nullopt), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(ids(QStringLiteral("North")), QStringList{QStringLiteral("a")});
}

struct AnswerCase {
    const char* name;
    // Tickets are counted from 1 by request(), so after three requests the latest ticket is 3.
    std::vector<int> answerOrder;  // which request's answer arrives, in arrival order
};

class CoachListAnswers : public ::testing::TestWithParam<AnswerCase> {};

// Three requests go out before any answer comes back. Whatever order the answers arrive in,
// deliver accepts only ticket 3, and the list ends with that answer's single coach.
TEST_P(CoachListAnswers, OnlyTheLatestRequestLands) {
    torvel::CoachListState state;
    const int requests = 3;
    for (int i = 0; i < requests; ++i)
        state.request();
    for (int ticket : GetParam().answerOrder) {
        // Each answer carries one coach whose id is its ticket number, so the coach left in the
        // list shows which answer won.
        const bool landed = state.deliver(ticket, {{QString::number(ticket), QString()}});
        EXPECT_EQ(landed, ticket == requests) << ticket;
    }
    ASSERT_EQ(state.coaches().size(), 1u);
    EXPECT_EQ(state.coaches().front().id, QString::number(requests));
}

INSTANTIATE_TEST_SUITE_P(Orders, CoachListAnswers,
                         ::testing::Values(AnswerCase{"InOrder", {1, 2, 3}},
                                           AnswerCase{"StaleLast", {3, 1, 2}},
                                           AnswerCase{"StaleBetween", {2, 3, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PriceCase {
    const char* name;
    const char* text;
    double value;
};

class BillingPrices : public ::testing::TestWithParam<PriceCase> {};

TEST_P(BillingPrices, ReadsTypedPrices) {
    EXPECT_DOUBLE_EQ(torvel::parsePrice(QString::fromUtf8(GetParam().text)), GetParam().value);
}

// Commas are group separators and are dropped, and a dot marks decimals. Empty or non-numeric text
// such as "free" reads as 0.
INSTANTIATE_TEST_SUITE_P(Prices, BillingPrices,
                         ::testing::Values(PriceCase{"Grouped", "1,500", 1500.0}, PriceCase{"Empty", "", 0.0},
                                           PriceCase{"Words", "free", 0.0}, PriceCase{"Decimal", "2.5", 2.5},
                                           PriceCase{"GroupedDecimal", "1,250.75", 1250.75}),
                         [](const auto& info) { return std::string(info.param.name); });

using BillingScreen = AdminFixture;

TEST_F(BillingScreen, BillsTheChosenGymOverTheChosenDays) {
    // gymA is named Alpha and has a North branch. gymB makes the gym box hold two entries.
    setDocuments(
        {{"tenants/gymA", {{"brandName", "Alpha"}, {"branches", cloud::EncodableList{"North"}}}},
         {"tenants/gymB", {{"brandName", "Beta"}}},
         {"users/n1", {{"tenantId", "gymA"}, {"role", "coach"}, {"branch", "North"}, {"name", "Nour"}}}});
    // Each of the three plans is written with its own setDocuments call. The "inside" plans start
    // at 23:59 on the last day and are billed. The "after" plans start at the excluded April
    // midnight. Together they give {1, 1, 1}.
    for (const auto& document : plansOf("inside", "gymA", "n1", "2024-03-31T23:59:00.000"))
        setDocuments({document});
    for (const auto& document : plansOf("after", "gymA", "n1", "2024-04-01T00:00:00.000"))
        setDocuments({document});
    // The screen is parented to the navigator but not pushed. It is sized and shown directly.
    auto* view = new torvel::AdminReportsScreen(m_navigator.get());
    view->resize(800, 600);
    view->show();
    auto* gyms = view->findChild<QComboBox*>(QStringLiteral("tenantBox"));
    ASSERT_TRUE(testsupport::waitFor([&] { return gyms->count() == 2; }));
    ASSERT_EQ(gyms->itemText(0), QStringLiteral("Alpha"));
    // The spy is attached before activated is emitted, so a coachesLoaded that fires at once is
    // not missed.
    QSignalSpy coaches(view, &torvel::AdminReportsScreen::coachesLoaded);
    // Emitted directly because QComboBox sends activated only for user picks; setCurrentIndex
    // would not send it.
    emit gyms->activated(0);
    ASSERT_TRUE(coaches.wait(testsupport::patienceMs()));
    // Answers the next date-range request with March and records each request the screen makes.
    platform::toolkit::PickerScript picker;
    picker.answerDateRange(platform::toolkit::DateRange{kFirstDay, kLastDay});
    auto* range = view->findChild<torvel::kit::IconTextButton*>(QStringLiteral("rangeButton"));
    ASSERT_NE(range, nullptr);
    EXPECT_FALSE(range->icon().isNull()) << "the calendar before the dates";
    EXPECT_FALSE(range->trailingIcon().isNull()) << "the edit pencil after them";
    range->click();
    ASSERT_TRUE(testsupport::waitFor([&] { return range->text().contains(QStringLiteral("2024-03-01")); }));
    // The picker offers the days from 2023 to a day after now, starting at the default period.
    ASSERT_EQ(picker.dateRangeRequests().size(), 1);
    EXPECT_EQ(picker.dateRangeRequests()[0].firstDay, QDate(2023, 1, 1));
    EXPECT_EQ(picker.dateRangeRequests()[0].initial.start, QDate(2026, 1, 1));
    // "1,500" is read as 1500 by parsePrice, which the invoice check below expects as
    // formatAmount(1500).
    view->findChild<QLineEdit*>(QStringLiteral("programPriceField"))->setText(QStringLiteral("1,500"));
    QSignalSpy billed(view, &torvel::AdminReportsScreen::billCalculated);
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("calculateButton")), Qt::LeftButton);
    ASSERT_TRUE(billed.wait(testsupport::patienceMs()));
    EXPECT_TRUE(view->billShown());
    EXPECT_EQ(view->counts(), (BillCounts{1, 1, 1}));
    const QString invoice = view->invoiceText();
    EXPECT_TRUE(invoice.contains(QStringLiteral("Alpha"))) << invoice.toStdString();
    EXPECT_TRUE(invoice.contains(QStringLiteral("2024-03-01 -> 2024-03-31"))) << invoice.toStdString();
    // What is pasted holds only what shows: no direction mark, embedding or isolate anywhere.
    for (const QChar c : invoice) {
        const char16_t u = c.unicode();
        EXPECT_FALSE(u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
                     (u >= 0x2066 && u <= 0x2069))
            << "U+" << QString::number(u, 16).toStdString() << " in " << invoice.toStdString();
    }
    EXPECT_TRUE(invoice.contains(torvel::formatAmount(1500))) << invoice.toStdString();
    // The second request must arrive before the check. The short wait lets any late change land,
    // yet the bill stays shown.
    picker.answerDateRange(std::nullopt);  // a cancelled picker changes nothing
    range->click();
    ASSERT_TRUE(testsupport::waitFor([&] { return picker.dateRangeRequests().size() == 2; }));
    QTest::qWait(50);
    EXPECT_TRUE(view->billShown());
    // A range ending on March 30 differs from the billed one, so the shown bill is dropped.
    picker.answerDateRange(platform::toolkit::DateRange{kFirstDay, kLastDay.addDays(-1)});
    range->click();
    ASSERT_TRUE(testsupport::waitFor([&] { return !view->billShown(); }));
}

struct GymListCase {
    // A navigator size, how many gyms to seed, and whether the last gym rather than the first is
    // chosen before opening.
    const char* name;
    QSize window;
    int gyms;
    bool lastChosen;
};

class BillingGymList : public AdminFixture, public ::testing::WithParamInterface<GymListCase> {};

// The gym list opens inside the window with no entry cut: every entry when they fit, otherwise as many
// whole entries as the window holds, the chosen one among them.
TEST_P(BillingGymList, OpensTallEnoughForItsEntriesUpToTheWindow) {
    std::vector<std::pair<std::string, EncodableMap>> documents;
    for (int i = 0; i < GetParam().gyms; ++i)
        documents.push_back({"tenants/gym" + std::to_string(i), {{"brandName", "Gym " + std::to_string(i)}}});
    setDocuments(documents);
    // The navigator is sized before the screen is pushed, so the popup is bounded by that window.
    m_navigator->resize(GetParam().window);
    auto* view = new torvel::AdminReportsScreen();
    m_navigator->push(view);
    auto* gyms = view->findChild<QComboBox*>(QStringLiteral("tenantBox"));
    ASSERT_TRUE(testsupport::waitFor([&] { return gyms->count() == GetParam().gyms && gyms->isVisible(); }));
    // Choosing the last of 40 or 60 gyms makes the list scroll to keep the chosen entry in sight.
    const int chosen = GetParam().lastChosen ? gyms->count() - 1 : 0;
    gyms->setCurrentIndex(chosen);
    gyms->showPopup();
    // The popup's top-level container, whose geometry is in global coordinates.
    QWidget* list = gyms->view()->window();
    ASSERT_TRUE(testsupport::waitFor([&] { return list->isVisible(); }));
    // Lets the popup settle its final geometry before it is measured.
    QCoreApplication::processEvents();

    // The navigator is mapped to global coordinates so it can be compared with the popup's
    // top-level geometry.
    const QRect window(m_navigator->mapToGlobal(QPoint(0, 0)), m_navigator->size());
    const QRect opened = list->geometry();
    EXPECT_TRUE(window.contains(opened)) << opened.y() << "+" << opened.height() << " in " << window.height();
    const QRect shown = gyms->view()->viewport()->rect();
    int whole = 0;
    for (int row = 0; row < gyms->count(); ++row) {
        const QRect entry = gyms->view()->visualRect(gyms->model()->index(row, 0));
        // An entry is cut when it is neither wholly inside nor wholly outside the viewport; each
        // row must be one or the other.
        const bool inside = entry.top() >= shown.top() && entry.bottom() <= shown.bottom();
        const bool outside = entry.bottom() < shown.top() || entry.top() > shown.bottom();
        EXPECT_TRUE(inside || outside) << "entry " << row << " is cut";
        whole += inside ? 1 : 0;
        if (row == chosen)
            EXPECT_TRUE(inside) << "the chosen entry is out of sight";
    }
    // With one entry's height to spare, every entry must be shown whole. Otherwise the popup must
    // be at least the window's height minus one entry. If an entry were 30 px in a 600 px window,
    // 6 gyms (180 < 570) are all shown, while 40 gyms (1200 ≥ 570) need a popup at least 570 px
    // tall.
    const int entryHeight = gyms->view()->sizeHintForRow(0);
    if (GetParam().gyms * entryHeight < window.height() - entryHeight)
        EXPECT_EQ(whole, GetParam().gyms);
    else
        EXPECT_GE(opened.height(), window.height() - entryHeight);
    // Closes the popup so it does not outlive the test's screen.
    gyms->hidePopup();
}

INSTANTIATE_TEST_SUITE_P(Windows, BillingGymList,
                         ::testing::Values(GymListCase{"FewGymsSmallWindow", QSize(800, 600), 6, false},
                                           GymListCase{"TwelveGymsSmallWindow", QSize(800, 600), 12, true},
                                           GymListCase{"ManyGymsSmallWindow", QSize(800, 600), 40, false},
                                           GymListCase{"ManyGymsSmallWindowLastChosen", QSize(800, 600), 40,
                                                       true},
                                           GymListCase{"TwelveGymsLargeWindow", QSize(1600, 1000), 12, false},
                                           GymListCase{"ManyGymsLargeWindow", QSize(1600, 1000), 60, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
