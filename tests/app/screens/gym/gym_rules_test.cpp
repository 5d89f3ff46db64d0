/*
 * Tests the pure gym rules without a backend or screen: each test builds maps or document
 * snapshots by hand and checks what the rule returns. They cover reading the isActive flag, active
 * and inactive counts, splitting ids into groups, plan end dates and their counts, quota views,
 * grid columns by width, which members have only ended plans, placeholder filling and the image
 * size limit. Table-driven suites feed the edge values of stored numbers and texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/screens/gym/gym_rules.h"

namespace {

using cloud::EncodableMap;
using cloud::EncodableValue;
using namespace torvel::gym;

// Wraps a map in a snapshot marked as existing, with the path derived from the id, so rules that
// take snapshots see a stored document.
cloud::DocumentSnapshot document(EncodableMap data, const std::string& id = "d") {
    cloud::DocumentSnapshot snapshot;
    snapshot.id = id;
    snapshot.path = "x/" + id;
    snapshot.exists = true;
    snapshot.data = std::move(data);
    return snapshot;
}

struct FlagCase {
    const char* what;
    EncodableMap map;
    bool active;
};

class ActiveFlag : public ::testing::TestWithParam<FlagCase> {};

// Only a stored boolean false freezes; a missing key, null or the text "no" all read as active.
TEST_P(ActiveFlag, OnlyAStoredFalseFreezes) {
    EXPECT_EQ(isActiveDocument(GetParam().map), GetParam().active) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Table, ActiveFlag,
                         ::testing::Values(FlagCase{"missing", {}, true},
                                           FlagCase{"true", {{"isActive", true}}, true},
                                           FlagCase{"false", {{"isActive", false}}, false},
                                           FlagCase{"null", {{"isActive", EncodableValue()}}, true},
                                           FlagCase{"text", {{"isActive", "no"}}, true}));

// Two people without a flag and one with true make 3 active, one false makes 1 inactive; totals of
// 4 with 1 inactive must give the same split, and 0 and 0 give none.
TEST(Counting, PeopleAndStoreTotalsAgree) {
    const std::vector<cloud::DocumentSnapshot> people{document({}), document({{"isActive", true}}),
                                                      document({{"isActive", false}}), document({})};
    EXPECT_EQ(countPeople(people), (ActiveCounts{3, 1}));
    EXPECT_EQ(countsFromTotals(4, 1), (ActiveCounts{3, 1}));
    EXPECT_EQ(countsFromTotals(0, 0), (ActiveCounts{0, 0}));
}

struct ChunkCase {
    int ids;
    std::vector<int> sizes;
};

class Chunks : public ::testing::TestWithParam<ChunkCase> {};

// Ids go in groups of at most ten, in order, and joining the groups gives back the ids exactly; no
// ids give no groups.
TEST_P(Chunks, CoverEveryIdInGroupsOfTen) {
    QStringList ids;
    for (int i = 0; i < GetParam().ids; ++i)
        ids << QString::number(i);
    const auto chunks = chunksOf(ids);
    std::vector<int> sizes;
    QStringList joined;
    for (const auto& chunk : chunks) {
        sizes.push_back(static_cast<int>(chunk.size()));
        joined << chunk;
    }
    EXPECT_EQ(sizes, GetParam().sizes);
    EXPECT_EQ(joined, ids);
}

INSTANTIATE_TEST_SUITE_P(Table, Chunks,
                         ::testing::Values(ChunkCase{0, {}}, ChunkCase{9, {9}}, ChunkCase{10, {10}},
                                           ChunkCase{11, {10, 1}}, ChunkCase{25, {10, 10, 5}}));

TEST(Groups, PushGroupsOfTwenty) {
    QList<int> targets;
    for (int i = 0; i < 45; ++i)
        targets << i;
    // 45 targets in groups of twenty give 20, 20 and 5, and the last group starts at 40, so the
    // order is kept.
    const auto groups = groupsOf(targets, 20);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].size(), 20);
    EXPECT_EQ(groups[1].size(), 20);
    EXPECT_EQ(groups[2].size(), 5);
    EXPECT_EQ(groups[2].front(), 40);
}

// Of five plans, two count as current and one as ended; the plan without a start and the one with
// an unreadable start have no end and count as neither.
TEST(Plans, EndsAndCounts) {
    const QDateTime now(QDate(2025, 3, 31), QTime(12, 0));
    const auto exactlyThirty = document({{"startDate", "2025-03-01T12:00:00.000"}});
    const auto dayYounger = document({{"startDate", "2025-03-02T12:00:00.000"}});
    const auto noStart = document({{"duration", std::int64_t{30}}});
    const auto unreadable = document({{"startDate", "soon"}});
    // A duration stored as the text "5" is read as five days.
    const auto textDuration = document({{"startDate", "2025-03-30T00:00:00.000"}, {"duration", "5"}});
    EXPECT_EQ(countPlans({exactlyThirty, dayYounger, noStart, unreadable, textDuration}, now),
              (ActiveCounts{2, 1}));
    EXPECT_FALSE(planEnd(noStart.data));
    EXPECT_FALSE(planEnd(unreadable.data));
}

TEST(Quota, RemainingAndFill) {
    // Used beyond the maximum clamps remaining at 0 and fill at 1.0.
    const auto full = quotaView(120, 100);
    EXPECT_EQ(full.remaining, 0);
    EXPECT_DOUBLE_EQ(full.fill, 1.0);
    // A zero maximum is exhausted with fill 0, with no division by zero.
    const auto none = quotaView(0, 0);
    EXPECT_TRUE(none.exhausted());
    EXPECT_DOUBLE_EQ(none.fill, 0.0);
    const auto some = quotaView(12, 100);
    EXPECT_EQ(some.remaining, 88);
    EXPECT_FALSE(some.exhausted());
}

// The home and branch grids agree at 1000 and 500 wide but differ at 700 (4 and 3 columns), so
// their width steps are not the same.
TEST(Grid, ColumnsFollowTheWidth) {
    EXPECT_EQ(homeGridColumns(1000), 4);
    EXPECT_EQ(branchGridColumns(1000), 4);
    EXPECT_EQ(homeGridColumns(700), 4);
    EXPECT_EQ(branchGridColumns(700), 3);
    EXPECT_EQ(homeGridColumns(500), 2);
    EXPECT_EQ(branchGridColumns(500), 2);
}

TEST(Targeting, ExpiredMembersSkipUnreadablePlans) {
    const QDateTime now(QDate(2025, 6, 1), QTime(0, 0));
    // Player a has a plan ending in June still running, so a is not listed though plan 1 ended; b
    // has two ended plans yet appears once; e's three days ended long ago; c, d and f are not
    // listed.
    const std::vector<cloud::DocumentSnapshot> plans{
        document(
            {{"startDate", "2025-01-01T00:00:00.000"}, {"duration", std::int64_t{30}}, {"playerId", "a"}},
            "1"),
        document(
            {{"startDate", "2025-05-20T00:00:00.000"}, {"duration", std::int64_t{30}}, {"playerId", "a"}},
            "2"),
        document(
            {{"startDate", "2025-01-01T00:00:00.000"}, {"duration", std::int64_t{30}}, {"playerId", "b"}},
            "3"),
        document(
            {{"startDate", "2025-02-01T00:00:00.000"}, {"duration", std::int64_t{30}}, {"playerId", "b"}},
            "4"),
        document({{"startDate", "not a date"}, {"duration", std::int64_t{30}}, {"playerId", "c"}}, "5"),
        document({{"startDate", "2025-01-01T00:00:00.000"}, {"duration", "x"}, {"playerId", "d"}}, "6"),
        document({{"startDate", "2025-01-01T00:00:00.000"}, {"duration", std::int64_t{3}}, {"playerId", "e"}},
                 "7"),
        document({{"startDate", "2025-01-01T00:00:00.000"}, {"playerId", "f"}}, "8"),
    };
    EXPECT_EQ(expiredMemberIds(plans, now), (QStringList{QStringLiteral("b"), QStringLiteral("e")}));
}

TEST(Messaging, PlaceholdersAreFilledInOrder) {
    // Each placeholder takes one argument: [#] and the first bracketed name take the player, [*]
    // and the next two the coach, [@] and the last the gym; surrounding spaces are kept.
    EXPECT_EQ(
        personalise(QStringLiteral(" [#] / [*] / [@] / [اسم اللاعب] [اسم المدرب] [اسم الكابتن] [اسم الجيم] "),
                    QStringLiteral("Ali"), QStringLiteral("Sami"), QStringLiteral("Gym")),
        QStringLiteral(" Ali / Sami / Gym / Ali Sami Sami Gym "));
    // The size limit is inclusive: 1048576 bytes pass and one byte more fails.
    EXPECT_TRUE(imageSizeAccepted(1048576));
    EXPECT_FALSE(imageSizeAccepted(1048577));
}

}  // namespace

namespace {

// Stored durations that are no whole count of days in range: the plan's end cannot be told, so it counts
// neither as current nor as ended and lists nobody; a whole count, as a real or as text, is read.
struct DurationCase {
    const char* name;
    EncodableValue duration;
    // Expected length in days; empty when the plan's end cannot be read.
    std::optional<qint64> days;
};

class StoredDurations : public ::testing::TestWithParam<DurationCase> {};

// The plan starts on 2026-01-01 at 10:00 and is judged five days later; with no end it must be in
// no count and list nobody, otherwise its end is start plus days × 86400 seconds and it counts
// once, whether current or ended (3 days ends on 01-04, 30 days on 01-31).
TEST_P(StoredDurations, AreReadOnlyAsWholeCountsInRange) {
    const DurationCase& c = GetParam();
    const QDateTime start(QDate(2026, 1, 1), QTime(10, 0));
    const EncodableMap plan{
        {"startDate", "2026-01-01T10:00:00.000"}, {"duration", c.duration}, {"playerId", "p"}};
    const auto end = planEnd(plan);
    ASSERT_EQ(end.has_value(), c.days.has_value());
    const QDateTime now = start.addDays(5);
    const ActiveCounts counts = countPlans({document(plan)}, now);
    const QStringList expired = expiredMemberIds({document(plan)}, now);
    if (!c.days) {
        EXPECT_EQ(counts, ActiveCounts{});
        EXPECT_TRUE(expired.isEmpty());
        return;
    }
    EXPECT_EQ(*end, start.addSecs(*c.days * 86400));
    EXPECT_EQ(counts.total(), 1);
}

// Non-finite, fractional and huge values are refused, including the largest int64 and a huge text,
// since that many days times 86400 seconds does not fit in 64 bits; 30.0 and the text " 30 " with
// its spaces are read as 30.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredDurations,
    ::testing::Values(
        DurationCase{"NaN", EncodableValue(std::nan("")), std::nullopt},
        DurationCase{"PlusInfinity", EncodableValue(std::numeric_limits<double>::infinity()), std::nullopt},
        DurationCase{"MinusInfinity", EncodableValue(-std::numeric_limits<double>::infinity()), std::nullopt},
        DurationCase{"Huge", EncodableValue(1e300), std::nullopt},
        DurationCase{"TwoToThe63", EncodableValue(9223372036854775808.0), std::nullopt},
        DurationCase{"LargestWhole", EncodableValue(std::numeric_limits<std::int64_t>::max()), std::nullopt},
        DurationCase{"HugeText", EncodableValue("9000000000000000000"), std::nullopt},
        DurationCase{"Fraction", EncodableValue(2.5), std::nullopt},
        DurationCase{"WholeReal", EncodableValue(30.0), 30},
        DurationCase{"Whole", EncodableValue(std::int64_t{3}), 3},
        DurationCase{"Text", EncodableValue(" 30 "), 30}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
