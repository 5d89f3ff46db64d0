/*
 * Tests the helpers behind the administrator's platform statistics: whether a plan document is
 * current at a given moment, whether a document counts as active, and how lists of tenant and plan
 * documents are counted into StatFigure pairs. Every time is measured from the fixed kNow, so
 * results never depend on the clock. Snapshots are built by hand, marked as existing, with only
 * the fields each case needs.
 */
#include "app/screens/admin/platform_stats_view.h"

#include <gtest/gtest.h>

#include "app/models/iso_date.h"

namespace {

using cloud::EncodableMap;
using cloud::EncodableValue;
using torvel::StatFigure;

// The single local moment every plan case is judged against.
const QDateTime kNow = QDateTime(QDate(2024, 6, 30), QTime(12, 0));

// Gives ISO text for a point whole days before kNow, shifted later by extraMilliseconds; negative
// days land after kNow. For example, isoBefore(30, 1) is one millisecond short of 30 days back.
std::string isoBefore(qint64 days, qint64 extraMilliseconds = 0) {
    return torvel::models::toIsoText(kNow.addMSecs(-days * 86400000LL + extraMilliseconds)).toStdString();
}

struct ValidityCase {
    const char* name;
    EncodableMap plan;
    bool current;
};

class PlanValidity : public ::testing::TestWithParam<ValidityCase> {};

// By these cases, a plan runs from its start for the given days and is already over exactly when
// that span ends. Whole numbers and digit text are used as given. Missing, null, fractional-text,
// real-number or word durations all count as 30 days, so 45.0 started 31 days ago has run out.
// Zero days ends at once, a future start is current, and a missing, null or unparsable start is
// never current.
TEST_P(PlanValidity, JudgesTheStartPlusDurationInWholeDays) {
    EXPECT_EQ(torvel::isCurrentPlan(GetParam().plan, kNow), GetParam().current);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, PlanValidity,
    ::testing::Values(
        ValidityCase{"NoDurationEndsAfterExactly30Days", {{"startDate", isoBefore(30)}}, false},
        ValidityCase{"NoDurationStillRunsAMomentBefore", {{"startDate", isoBefore(30, 1)}}, true},
        ValidityCase{"DurationAsNumber", {{"startDate", isoBefore(44)}, {"duration", 45}}, true},
        ValidityCase{"DurationAsDigitText", {{"startDate", isoBefore(44)}, {"duration", "45"}}, true},
        ValidityCase{"DigitTextRunsOut", {{"startDate", isoBefore(45)}, {"duration", "45"}}, false},
        ValidityCase{"FractionTextCountsAs30", {{"startDate", isoBefore(31)}, {"duration", "45.5"}}, false},
        ValidityCase{"RealNumberCountsAs30", {{"startDate", isoBefore(31)}, {"duration", 45.0}}, false},
        ValidityCase{"RealNumberWithin30", {{"startDate", isoBefore(29)}, {"duration", 2.5}}, true},
        ValidityCase{
            "NullDurationCountsAs30", {{"startDate", isoBefore(29)}, {"duration", EncodableValue()}}, true},
        ValidityCase{"WordsCountAs30", {{"startDate", isoBefore(29)}, {"duration", "a month"}}, true},
        ValidityCase{"ZeroDaysIsOverAtOnce", {{"startDate", isoBefore(0)}, {"duration", 0}}, false},
        ValidityCase{"StartsInTheFuture", {{"startDate", isoBefore(-3)}, {"duration", 1}}, true},
        ValidityCase{"NoStartDate", {{"duration", 30}}, false},
        ValidityCase{"NullStartDate", {{"startDate", EncodableValue()}}, false},
        ValidityCase{"StartDateThatIsNoDate", {{"startDate", "next monday"}}, false},
        ValidityCase{
            "StartDateWithZone",
            {{"startDate", kNow.addDays(-2).toUTC().toString(Qt::ISODate).toStdString()}, {"duration", 3}},
            true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ActiveCase {
    const char* name;
    EncodableMap data;
    bool green;
};

class ActiveFlag : public ::testing::TestWithParam<ActiveCase> {};

// Only an explicit false isActive makes a document inactive.
TEST_P(ActiveFlag, CountsMissingAsActive) {
    EXPECT_EQ(torvel::isActiveDocument(GetParam().data), GetParam().green);
}

INSTANTIATE_TEST_SUITE_P(Flags, ActiveFlag,
                         ::testing::Values(ActiveCase{"Missing", {}, true},
                                           ActiveCase{"True", {{"isActive", true}}, true},
                                           ActiveCase{"False", {{"isActive", false}}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds an existing snapshot carrying only the given fields.
cloud::DocumentSnapshot document(EncodableMap data) {
    cloud::DocumentSnapshot snapshot;
    snapshot.exists = true;
    snapshot.data = std::move(data);
    return snapshot;
}

// The first StatFigure field counts the active side and the second the inactive side. Two gyms are
// active (flag missing, then true) and one is not, giving {2, 1}. Branches join their gym's side:
// two from the active gym and three from the inactive one give {2, 3}. A gym with no branches list
// adds none.
TEST(TenantFigures, PutBranchesOnTheSideOfTheirGym) {
    const cloud::EncodableList two{EncodableValue("North"), EncodableValue("South")};
    const cloud::EncodableList three{EncodableValue("A"), EncodableValue("B"), EncodableValue("C")};
    const auto figures = torvel::countTenants({document({{"branches", two}}),
                                               document({{"isActive", false}, {"branches", three}}),
                                               document({{"isActive", true}})});
    EXPECT_EQ(figures.gyms, (StatFigure{2, 1}));
    EXPECT_EQ(figures.branches, (StatFigure{2, 3}));
}

// A start one day back is still within the default 30 days, while a missing start and a start 40
// days back are not, giving {1, 2}. total() sums both sides to 3.
TEST(StatFigures, CountPlansAtOneMoment) {
    const auto figure = torvel::countByValidity(
        {document({{"startDate", isoBefore(1)}}), document({}), document({{"startDate", isoBefore(40)}})},
        kNow);
    EXPECT_EQ(figure, (StatFigure{1, 2}));
    EXPECT_EQ(figure.total(), 3);
}

}  // namespace
