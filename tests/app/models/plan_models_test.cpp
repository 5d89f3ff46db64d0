/*
 * Tests that program, diet and supplement plan records convert between EncodableMap documents and
 * their model structs. They check which keys each record reads, the defaults it takes when a key
 * is missing or null, how a start date is parsed from text or a Timestamp, and that a supplement
 * plan reads back exactly what it writes. Every reading call gets &fixedNow as its clock, so a
 * missing date can be compared exactly against readingTime(). Two parameterised suites cover the
 * diet's accepted start-date forms and the duration default each record takes when the key is
 * absent.
 */
#include "app/models/diet_model.h"
#include "app/models/program_model.h"
#include "app/models/record_error.h"
#include "app/models/supplement_model.h"
#include "platform/toolkit/clock.h"
#include "tests/app/models/model_test_support.h"

#include <gtest/gtest.h>

namespace torvel::models::test {
namespace {

// ---- Programs ----

TEST(ProgramModel, ReadsItsFieldsAndChecksTheKeysItDoesNotKeep) {
    // The expected ProgramModel has only id, title, start and duration, but the document also
    // carries ids, a flag and day counts in their correct kinds, so reading them must neither
    // throw nor change the result.
    const EncodableMap map{
        {"title", "Mass phase"},
        {"startDate", "2024-04-01T08:00:00.000"},
        {"duration", std::int64_t{45}},
        {"playerId", "p1"},
        {"coachId", "c1"},
        {"tenantId", "t1"},
        {"isActive", true},
        {"trainingDays", std::int64_t{4}},
        {"restDays", std::int64_t{3}},
    };
    // The id comes from the second argument, not from the map, and the zone-less start text is
    // read as local time, giving 08:00 local.
    EXPECT_EQ(ProgramModel::fromMap(map, QStringLiteral("prog"), &fixedNow),
              (ProgramModel{QStringLiteral("prog"), QStringLiteral("Mass phase"), local(2024, 4, 1, 8), 45}));
}

TEST(ProgramModel, MissingKeysGiveEmptyTitleTheReadingMomentAndZeroDays) {
    // An empty document gives an empty title, the reading moment as start and a duration of 0.
    EXPECT_EQ(ProgramModel::fromMap({}, QStringLiteral("prog"), &fixedNow),
              (ProgramModel{QStringLiteral("prog"), QString(), readingTime(), 0}));
}

TEST(ProgramModel, WithoutANowFunctionReadsTheToolkitClock) {
    // No now function is passed, so the start is expected to equal the time set on this
    // ManualClock while it is in scope; the clock must outlive the call below.
    platform::toolkit::ManualClock clock(local(2031, 7, 8, 9, 10));
    // The id argument is left empty here because only the start date is under test.
    EXPECT_EQ(ProgramModel::fromMap({}, {}).startDate, local(2031, 7, 8, 9, 10));
}

// ---- Diet plans ----

TEST(DietModel, ReadsAFullPlan) {
    const QDateTime start = local(2024, 4, 2, 7, 30);
    // The start date is stored as a Timestamp built from the same milliseconds as start, and
    // updatedAt holds a WriteSentinel, which fromMap must tolerate although the record keeps no
    // such field.
    const EncodableMap map{
        {"meals", texts({"oats", "rice"})},
        {"breakfast", "eggs"},
        {"lunch", "chicken"},
        {"dinner", "fish"},
        {"snacks", "nuts"},
        {"notes", "water"},
        {"startDate", Timestamp::fromMilliseconds(start.toMSecsSinceEpoch())},
        {"duration", std::int64_t{14}},
        {"playerId", "p1"},
        {"coachId", "c1"},
        {"tenantId", "t1"},
        {"updatedAt", platform::engine::WriteSentinel{}},
    };
    // Field order is meals, breakfast, lunch, dinner, snacks, notes, start, duration; the player,
    // coach and tenant ids in the document have no place in the expected record.
    const DietModel expected{{QStringLiteral("oats"), QStringLiteral("rice")},
                             QStringLiteral("eggs"),
                             QStringLiteral("chicken"),
                             QStringLiteral("fish"),
                             QStringLiteral("nuts"),
                             QStringLiteral("water"),
                             start,
                             14};
    EXPECT_EQ(DietModel::fromMap(map, &fixedNow), expected);
}

TEST(DietModel, MissingKeysGiveEmptyTextsTheReadingMomentAndThirtyDays) {
    // A null meals value is treated like a missing key and yields an empty list rather than a
    // failure.
    const DietModel diet = DietModel::fromMap({{"meals", EncodableValue()}}, &fixedNow);
    // A diet with no duration defaults to 30 days, unlike a program's 0.
    EXPECT_EQ(diet, (DietModel{{}, {}, {}, {}, {}, {}, readingTime(), 30}));
}

// One stored startDate value, the moment it should read as, and a name for the generated test.
struct DietStartCase {
    const char* name;
    EncodableValue stored;
    QDateTime expected;
};

class DietStartDate : public ::testing::TestWithParam<DietStartCase> {};

TEST_P(DietStartDate, IsTheStoredMomentOrTheReadingMoment) {
    // Only startDate is present, so every other field takes its default and cannot affect the
    // result.
    const DietModel diet = DietModel::fromMap({{"startDate", GetParam().stored}}, &fixedNow);
    EXPECT_EQ(diet.startDate, GetParam().expected);
    // Whatever form was stored, including UTC text, the result is converted to local time.
    EXPECT_EQ(diet.startDate.timeSpec(), Qt::LocalTime);
}

// The Timestamp case holds 1712000000 s and 123,456,789 ns, which is expected to read as
// 1712000000123 ms, so the sub-millisecond part is dropped. Text with a Z suffix is taken as UTC
// and shifted to local time. Unparseable text, empty text, an integer and null all fall back to
// the reading moment instead of throwing.
INSTANTIATE_TEST_SUITE_P(
    Values, DietStartDate,
    ::testing::Values(DietStartCase{"StoreTimestamp", Timestamp{1712000000, 123'456'789},
                                    QDateTime::fromMSecsSinceEpoch(1712000000123, Qt::LocalTime)},
                      DietStartCase{"IsoText", "2024-04-02T07:30:00.000", local(2024, 4, 2, 7, 30)},
                      DietStartCase{"UtcText", "2024-04-02T07:30:00.000Z",
                                    QDateTime(QDate(2024, 4, 2), QTime(7, 30), Qt::UTC).toLocalTime()},
                      DietStartCase{"TextThatIsNoDate", "next monday", readingTime()},
                      DietStartCase{"EmptyText", "", readingTime()},
                      DietStartCase{"Number", std::int64_t{20240402}, readingTime()},
                      DietStartCase{"Null", EncodableValue(), readingTime()}),
    [](const auto& info) { return info.param.name; });

// ---- Supplement plans ----

SupplementModel fullPlan() {
    // Built with every field set; the second item has an empty timing, the start is at midnight
    // and the save time carries 789 ms.
    return SupplementModel{
        QStringLiteral("p1"),
        QStringLiteral("c1"),
        QStringLiteral("t1"),
        {SupplementItem{QStringLiteral("Creatine"), QStringLiteral("5 g"), QStringLiteral("after")},
         SupplementItem{QStringLiteral("Whey"), QStringLiteral("30 g"), QString()}},
        QStringLiteral("with water"),
        local(2024, 4, 3),
        60,
        local(2024, 4, 3, 12, 34, 56, 789)};
}

TEST(SupplementModel, WritesItsKeysWithTheirKinds) {
    // Dates are written as zone-less ISO text with milliseconds, the duration as an int64, and
    // items as a list of maps in which an empty timing becomes an empty string rather than null.
    const EncodableMap expected{
        {"playerId", "p1"},
        {"coachId", "c1"},
        {"tenantId", "t1"},
        {"items", EncodableList{EncodableMap{{"name", "Creatine"}, {"dose", "5 g"}, {"timing", "after"}},
                                EncodableMap{{"name", "Whey"}, {"dose", "30 g"}, {"timing", ""}}}},
        {"notes", "with water"},
        {"startDate", "2024-04-03T00:00:00.000"},
        {"duration", std::int64_t{60}},
        {"updatedAt", "2024-04-03T12:34:56.789"},
    };
    EXPECT_EQ(fullPlan().toMap(), expected);
}

TEST(SupplementModel, ReadsBackWhatItWritesWithItemsInOrder) {
    // Reading the written map must reproduce the record, including the order of its two items.
    EXPECT_EQ(SupplementModel::fromMap(fullPlan().toMap(), &fixedNow), fullPlan());
}

TEST(SupplementModel, MissingKeysGiveEmptyValuesTheReadingMomentAndThirtyDays) {
    // updatedAt is the one key the supplement plan cannot do without, so it is the only one
    // supplied.
    const SupplementModel plan =
        SupplementModel::fromMap({{"updatedAt", "2024-04-03T12:00:00.000"}}, &fixedNow);
    // Missing ids, notes and items read as empty, the start as the reading moment and the duration
    // as 30 days.
    EXPECT_EQ(plan, (SupplementModel{{}, {}, {}, {}, {}, readingTime(), 30, local(2024, 4, 3, 12)}));
}

TEST(SupplementModel, RequiresItsSavingMomentAsIsoText) {
    // A missing updatedAt throws, and so does a Timestamp, although the diet accepts a Timestamp
    // for its start; only ISO text passes.
    EXPECT_THROW(SupplementModel::fromMap({}, &fixedNow), RecordError);
    EXPECT_THROW(SupplementModel::fromMap({{"updatedAt", Timestamp{1712000000, 0}}}, &fixedNow), RecordError);
}

TEST(SupplementItem, MissingKeysAreEmptyAndItemToMapMatchesToMap) {
    // A null timing counts as missing and reads as an empty string, as does the absent name.
    EXPECT_EQ(SupplementItem::fromMap({{"dose", "1 tab"}, {"timing", EncodableValue()}}),
              (SupplementItem{QString(), QStringLiteral("1 tab"), QString()}));
    const SupplementItem item{QStringLiteral("Zinc"), QStringLiteral("1 tab"), QStringLiteral("night")};
    // The free function itemToMap and the member toMap must give the same map, and either one must
    // read back to the item.
    EXPECT_EQ(itemToMap(item), item.toMap());
    EXPECT_EQ(SupplementItem::fromMap(itemToMap(item)), item);
}

// The three plan records disagree on a missing duration on purpose: a program reads 0 days.
struct DurationCase {
    const char* name;
    // Converts a whole document with one record type and returns only its duration.
    std::function<qint64(const EncodableMap&)> read;
    // The duration that record type takes when the key is absent or null.
    qint64 missing;
};

class MissingDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(MissingDuration, TakesTheRecordsOwnDefault) {
    // updatedAt is included because the supplement plan throws without it; the other two record
    // types ignore the key.
    const EncodableMap base{{"updatedAt", "2024-04-03T12:00:00.000"}};
    EXPECT_EQ(GetParam().read(base), GetParam().missing);
    // A present null duration must behave like an absent one, and a present integer such as 9 must
    // override the default.
    EXPECT_EQ(GetParam().read(with(base, "duration", EncodableValue())), GetParam().missing);
    EXPECT_EQ(GetParam().read(with(base, "duration", std::int64_t{9})), 9);
}

// The program reader gets an empty id because only its duration is compared.
INSTANTIATE_TEST_SUITE_P(
    Records, MissingDuration,
    ::testing::Values(
        DurationCase{"Program",
                     [](const EncodableMap& m) { return ProgramModel::fromMap(m, {}, &fixedNow).duration; },
                     0},
        DurationCase{"Diet", [](const EncodableMap& m) { return DietModel::fromMap(m, &fixedNow).duration; },
                     30},
        DurationCase{"Supplement",
                     [](const EncodableMap& m) { return SupplementModel::fromMap(m, &fixedNow).duration; },
                     30}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace torvel::models::test
