/*
 * Tests the coach screens' pure rules with no backend. They cover colour texts, start-up data read
 * from the coach and gym records, when a session ends, the age window for help-request alerts,
 * player and plan counts, muscle keys and labels, player search and the avatar initial. Most
 * groups are parameterised, each case named for the rule it pins down, with records built in
 * memory by document(). Cases sit on both sides of each boundary, such as an age of 119999 against
 * 120000 milliseconds, or a plan ending exactly now against one ending a millisecond later.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/models/muscle_key.h"
#include "app/models/record_error.h"
#include "app/screens/coach/coach_rules.h"

using namespace torvel;
using cloud::EncodableMap;
using cloud::EncodableValue;

namespace {

// Builds an existing snapshot at c/<id> holding the given data; the id only matters where several
// snapshots go into one count.
cloud::DocumentSnapshot document(EncodableMap data, const std::string& id = "d") {
    cloud::DocumentSnapshot snapshot;
    snapshot.id = id;
    snapshot.path = "c/" + id;
    snapshot.exists = true;
    snapshot.data = std::move(data);
    return snapshot;
}

// ---- colours
// -----------------------------------------------------------------------------------------------

struct ColorCase {
    const char* name;
    std::optional<QString> text;
    // The colour expected as 32-bit ARGB, with alpha in the top byte.
    QRgb expected;
};

class ColorTexts : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorTexts, ReadTheIntegersFourBytesAsArgbOrFallBack) {
    // A fallback that no case parses to, so falling back can be told apart from parsing.
    const QColor fallback = QColor::fromRgba(0xFF123456u);
    EXPECT_EQ(coach::hexToColor(GetParam().text, fallback).rgba(), GetParam().expected);
}

// Both 0x and 0X prefixes and plain decimal are read: "4278190335" is 0xFF0000FF written in
// decimal, and a value wider than 32 bits keeps only its low 32. Colour names, the # form, a bare
// prefix, an empty text and a missing one all give the fallback.
INSTANTIATE_TEST_SUITE_P(
    Texts, ColorTexts,
    ::testing::Values(ColorCase{"StoredForm", QStringLiteral("0xff2196f3"), 0xFF2196F3u},
                      ColorCase{"CapitalPrefix", QStringLiteral("0XFF00FF00"), 0xFF00FF00u},
                      ColorCase{"HalfTransparent", QStringLiteral("0x80ff0000"), 0x80FF0000u},
                      ColorCase{"Decimal", QStringLiteral("4278190335"), 0xFF0000FFu},
                      ColorCase{"WiderThan32BitsKeepsTheLowBits", QStringLiteral("0x1ff000000"), 0xFF000000u},
                      ColorCase{"Missing", std::nullopt, 0xFF123456u},
                      ColorCase{"Empty", QString(), 0xFF123456u},
                      ColorCase{"AColoursName", QStringLiteral("red"), 0xFF123456u},
                      ColorCase{"HashForm", QStringLiteral("#ff0000"), 0xFF123456u},
                      ColorCase{"PrefixOnly", QStringLiteral("0x"), 0xFF123456u}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- start-up data ---------------------------------------------------------------------------------------

struct RightsCase {
    const char* name;
    // gym holds the has... switches and staff the coach's canManage... flags.
    EncodableMap gym;
    EncodableMap staff;
    bool workouts;
    bool diets;
    bool supplements;
};

class Rights : public ::testing::TestWithParam<RightsCase> {};

// A right holds only when the gym's switch and the coach's flag are both on, missing or null
// counting as on; in GymWithoutDiets, hasDiets false wins over canManageDiets true.
TEST_P(Rights, AreTheGymsSwitchAndTheCoachsFlagEachOnWhenMissing) {
    const auto& c = GetParam();
    const coach::StartUpData data = coach::readStartUp(c.staff, QStringLiteral("gymA"), c.gym);
    EXPECT_EQ(data.canManageWorkouts, c.workouts);
    EXPECT_EQ(data.canManageDiets, c.diets);
    EXPECT_EQ(data.canManageSupplements, c.supplements);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rights,
    ::testing::Values(
        RightsCase{"AllMissing", {}, {}, true, true, true},
        RightsCase{"GymWithoutDiets", {{"hasDiets", false}}, {{"canManageDiets", true}}, true, false, true},
        RightsCase{"CoachWithoutWorkouts",
                   {{"hasWorkouts", true}},
                   {{"canManageWorkouts", false}},
                   false,
                   true,
                   true},
        RightsCase{
            "BothOff", {{"hasSupplements", false}}, {{"canManageSupplements", false}}, true, true, false},
        // A stored null reads as a missing key, on, as the server reads it; false next to a null is off.
        RightsCase{"NullsAreOn",
                   {{"hasWorkouts", EncodableValue()}, {"hasSupplements", EncodableValue()}},
                   {{"canManageDiets", EncodableValue()}, {"canManageSupplements", EncodableValue()}},
                   true,
                   true,
                   true},
        RightsCase{"FalseBesideNullIsOff",
                   {{"hasSupplements", false}},
                   {{"canManageSupplements", EncodableValue()}},
                   true,
                   true,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartUpData, TakesNamesLogoAndColoursAndKeepsDefaultsForWhatIsMissing) {
    const EncodableMap staff{{"name", "Karim"}, {"tenantId", "gymA"}};
    const EncodableMap gym{
        {"brandName", "Iron"}, {"logoUrl", "https://x.example/logo.png"}, {"cardColor", "0xff4caf50"}};
    const coach::StartUpData data = coach::readStartUp(staff, QStringLiteral("gymA"), gym);
    // The defaults have every right off and no tenant, unlike a read record, where missing rights
    // come out on.
    const coach::StartUpData defaults = coach::StartUpData::defaults();
    EXPECT_EQ(data.tenantId, QStringLiteral("gymA"));
    EXPECT_EQ(data.coachName, QStringLiteral("Karim"));
    EXPECT_EQ(data.brandName, QStringLiteral("Iron"));
    EXPECT_EQ(data.logoUrl, QStringLiteral("https://x.example/logo.png"));
    EXPECT_EQ(data.card.rgba(), 0xFF4CAF50u);
    EXPECT_EQ(data.primary, defaults.primary);
    EXPECT_EQ(data.background, defaults.background);
    EXPECT_EQ(defaults.coachName, QStringLiteral("الكابتن"));
    EXPECT_EQ(defaults.brandName, QStringLiteral("لوحة التحكم"));
    EXPECT_FALSE(defaults.tenantId.has_value());
    EXPECT_FALSE(defaults.canManageWorkouts || defaults.canManageDiets || defaults.canManageSupplements);
}

struct WrongKindCase {
    const char* name;
    EncodableMap staff;
    EncodableMap gym;
};

class WrongKinds : public ::testing::TestWithParam<WrongKindCase> {};

// A single mistyped field throws RecordError instead of falling back; LastColourWrong shows that a
// valid colour earlier in the record does not rescue the read.
TEST_P(WrongKinds, AnyWronglyTypedValueFailsTheWholeRead) {
    EXPECT_THROW(coach::readStartUp(GetParam().staff, QStringLiteral("gymA"), GetParam().gym),
                 models::RecordError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrongKinds,
    ::testing::Values(WrongKindCase{"ColourAsNumber", {}, {{"primaryColor", std::int64_t{5}}}},
                      WrongKindCase{
                          "LastColourWrong", {}, {{"primaryColor", "0xff000000"}, {"subTextColor", true}}},
                      WrongKindCase{"SwitchAsText", {}, {{"hasDiets", "yes"}}},
                      WrongKindCase{"NameAsNumber", {{"name", std::int64_t{7}}}, {}},
                      WrongKindCase{"FlagAsNumber", {{"canManageWorkouts", std::int64_t{1}}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartUpData, ATenantIdThatIsNoTextFails) {
    // A missing key gives an empty string; only a value that is not text throws.
    EXPECT_THROW(coach::tenantIdOf({{"tenantId", std::int64_t{3}}}), models::RecordError);
    EXPECT_EQ(coach::tenantIdOf({}), QString());
}

// ---- account guard ---------------------------------------------------------------------------------------

TEST(AccountGuard, SignsOutOnlyForAMissingRecordOrIsActiveExactlyFalse) {
    // A default snapshot does not exist, so it ends the session; the text "false" does not, since
    // only a stored false counts.
    cloud::DocumentSnapshot missing;
    EXPECT_TRUE(coach::endsSession(missing));
    EXPECT_TRUE(coach::endsSession(document({{"isActive", false}})));
    EXPECT_FALSE(coach::endsSession(document({})));
    EXPECT_FALSE(coach::endsSession(document({{"isActive", true}})));
    EXPECT_FALSE(coach::endsSession(document({{"isActive", "false"}})));
}

// ---- help-request age window -----------------------------------------------------------------------------

struct AgeCase {
    const char* name;
    qint64 ageMilliseconds;
    bool alerts;
};

class AlertWindow : public ::testing::TestWithParam<AgeCase> {};

TEST_P(AlertWindow, AlertsWhileLessThanTwoWholeMinutesOld) {
    // A fixed now keeps the ages exact; the stamp is now minus the age, so a negative age puts it
    // in the future.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    const auto stamp =
        cloud::Timestamp::fromMilliseconds(now.toMSecsSinceEpoch() - GetParam().ageMilliseconds);
    EXPECT_EQ(coach::alertsAt(now, stamp), GetParam().alerts);
}

// The window is strict: 119999 ms old still alerts and 120000 does not; a stamp five minutes ahead
// of the clock also alerts.
INSTANTIATE_TEST_SUITE_P(
    Ages, AlertWindow,
    ::testing::Values(AgeCase{"Fresh", 0, true}, AgeCase{"ThirtySeconds", 30'000, true},
                      AgeCase{"NinetySeconds", 90'000, true}, AgeCase{"OneHundredNineteen", 119'000, true},
                      AgeCase{"JustUnderTwoMinutes", 119'999, true}, AgeCase{"TwoMinutes", 120'000, false},
                      AgeCase{"OneHour", 3'600'000, false}, AgeCase{"AheadOfTheClock", -300'000, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- counts ----------------------------------------------------------------------------------------------

TEST(Counts, PlayersAreActiveOnlyWhenIsActiveIsExactlyTrue) {
    const std::vector<cloud::DocumentSnapshot> players{document({{"isActive", true}}),
                                                       document({{"isActive", false}}), document({}),
                                                       document({{"isActive", "true"}})};
    // Here the counts are total, active and the rest: four players, one with isActive exactly
    // true, and three others, including the text "true" and a missing key.
    EXPECT_EQ(coach::countPlayers(players), (coach::SplitCount{4, 1, 3}));
}

struct PlanCase {
    const char* name;
    EncodableMap plan;
    qint64 valid;
    qint64 expired;
};

class PlanCounts : public ::testing::TestWithParam<PlanCase> {};

// Now is 2024-03-31 12:00 local time.
TEST_P(PlanCounts, SortPlansByTheirEnd) {
    // A plan ends at its start plus its duration in days, thirty by default; an end equal to now
    // counts as expired, and a plan whose end cannot be worked out is counted in the total only.
    const QDateTime now(QDate(2024, 3, 31), QTime(12, 0));
    const std::vector<cloud::DocumentSnapshot> plans{document(GetParam().plan)};
    EXPECT_EQ(coach::countPlans(plans, now), (coach::SplitCount{1, GetParam().valid, GetParam().expired}));
}

// 2024-03-30T12:00 plus one day ends exactly now and is expired, while one millisecond later is
// valid. 2024-03-01T12:00 plus the default thirty days ends now again. A duration of 2.5 is cut to
// 2, so 2024-03-29T12:00 also ends now. NaN, the infinities and durations too large for any date
// leave the end unreadable.
INSTANTIATE_TEST_SUITE_P(
    Plans, PlanCounts,
    ::testing::Values(
        PlanCase{"EndsExactlyNow",
                 {{"startDate", "2024-03-30T12:00:00.000"}, {"duration", std::int64_t{1}}},
                 0,
                 1},
        PlanCase{"EndsAMillisecondLater",
                 {{"startDate", "2024-03-30T12:00:00.001"}, {"duration", std::int64_t{1}}},
                 1,
                 0},
        PlanCase{"WithoutDurationRunsThirtyDays", {{"startDate", "2024-03-02T12:00:00.001"}}, 1, 0},
        PlanCase{"WithoutDurationExpiredAfterThirtyDays", {{"startDate", "2024-03-01T12:00:00.000"}}, 0, 1},
        PlanCase{"NotBegunYetIsValid",
                 {{"startDate", "2024-05-01T00:00:00.000"}, {"duration", std::int64_t{7}}},
                 1,
                 0},
        PlanCase{"WithoutStartDate", {{"duration", std::int64_t{7}}}, 0, 0},
        PlanCase{"UnreadableStartDate", {{"startDate", "next monday"}, {"duration", std::int64_t{7}}}, 0, 0},
        PlanCase{"StartDateOfAnotherKind", {{"startDate", std::int64_t{20240301}}}, 0, 0},
        // Stored reals: cut to whole days when they are a count, otherwise the end cannot be read.
        PlanCase{"RealDurationIsCutToWholeDays",
                 {{"startDate", "2024-03-29T12:00:00.000"}, {"duration", 2.5}},
                 0,
                 1},
        PlanCase{"RealDurationBelowItsWholeDaysIsValid",
                 {{"startDate", "2024-03-29T12:00:00.001"}, {"duration", 2.5}},
                 1,
                 0},
        PlanCase{"NaNDuration", {{"startDate", "2024-03-29T12:00:00.000"}, {"duration", std::nan("")}}, 0, 0},
        PlanCase{
            "EndlessDuration",
            {{"startDate", "2024-03-29T12:00:00.000"}, {"duration", std::numeric_limits<double>::infinity()}},
            0,
            0},
        PlanCase{"NegativeEndlessDuration",
                 {{"startDate", "2024-03-29T12:00:00.000"},
                  {"duration", -std::numeric_limits<double>::infinity()}},
                 0,
                 0},
        PlanCase{
            "DurationBeyondAnyDate", {{"startDate", "2024-03-29T12:00:00.000"}, {"duration", 1e300}}, 0, 0},
        PlanCase{"DurationOfTwoToTheSixtyThree",
                 {{"startDate", "2024-03-29T12:00:00.000"}, {"duration", 9223372036854775808.0}},
                 0,
                 0},
        PlanCase{"HugeWholeDuration",
                 {{"startDate", "2024-03-29T12:00:00.000"},
                  {"duration", std::numeric_limits<std::int64_t>::max()}},
                 0,
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Plans handed out together share their start text; each still ends by its own days, and an unreadable
// start stays unreadable however often it comes.
TEST(Counts, PlansSharingAStartEndByTheirOwnDays) {
    const QDateTime now(QDate(2024, 3, 31), QTime(12, 0));
    const char* start = "2024-03-30T12:00:00.000";
    const std::vector<cloud::DocumentSnapshot> plans{
        document({{"startDate", start}, {"duration", std::int64_t{1}}}, "a"),
        document({{"startDate", start}, {"duration", std::int64_t{2}}}, "b"),
        document({{"startDate", start}}, "c"),
        document({{"startDate", start}, {"duration", std::int64_t{0}}}, "d"),
        document({{"startDate", start}, {"duration", std::nan("")}}, "e"),
        document({{"startDate", "soon"}, {"duration", std::int64_t{2}}}, "f"),
        document({{"startDate", "soon"}}, "g"),
        document({{"startDate", start}, {"duration", std::int64_t{-1}}}, "h")};
    // With now at 2024-03-31T12:00: a ends exactly now and d (0 days) and h (-1) before it, 3
    // expired; b ends a day later and c after thirty days, 2 valid; e has NaN and f and g an
    // unreadable start, so they count only toward the 8 in all.
    EXPECT_EQ(coach::countPlans(plans, now), (coach::SplitCount{8, 2, 3}));
}

// ---- library ---------------------------------------------------------------------------------------------

struct MuscleCase {
    const char* name;
    EncodableMap exercise;
    const char* key;
};

class MuscleKeys : public ::testing::TestWithParam<MuscleCase> {};

TEST_P(MuscleKeys, AreTrimmedLowerCaseTextsWithOtherForNone) {
    // The key is the trimmed, lower-cased text of targetMuscle; missing, null or blank give
    // "other", and a number gives its digits.
    EXPECT_EQ(models::muscleKeyOf(GetParam().exercise), QString::fromUtf8(GetParam().key));
}

INSTANTIATE_TEST_SUITE_P(Keys, MuscleKeys,
                         ::testing::Values(MuscleCase{"Plain", {{"targetMuscle", "chest"}}, "chest"},
                                           MuscleCase{
                                               "SpacesAndCapitals", {{"targetMuscle", "  Chest "}}, "chest"},
                                           MuscleCase{"Missing", {}, "other"},
                                           MuscleCase{"Null", {{"targetMuscle", EncodableValue()}}, "other"},
                                           MuscleCase{"Blank", {{"targetMuscle", "   "}}, "other"},
                                           MuscleCase{"Number", {{"targetMuscle", std::int64_t{3}}}, "3"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Library, CountsByKeyInTheOrderKeysFirstAppear) {
    const std::vector<cloud::DocumentSnapshot> exercises{
        document({{"targetMuscle", "Legs"}}), document({{"targetMuscle", " chest"}}), document({}),
        document({{"targetMuscle", "legs"}}), document({{"targetMuscle", "CHEST"}})};
    // Keys keep the order they first appear (Legs, then chest, then other for the missing one),
    // and differing case and spaces count as one key.
    const QList<QPair<QString, int>> expected{
        {QStringLiteral("legs"), 2}, {QStringLiteral("chest"), 2}, {QStringLiteral("other"), 1}};
    EXPECT_EQ(coach::muscleTable(exercises), expected);
}

TEST(Library, LabelsAreFixedArabicAndUnknownKeysStayAsGiven) {
    // Labels trim and lower-case their input before the lookup, so " Legs " matches; a key with no
    // label comes back unchanged.
    EXPECT_EQ(models::muscleLabel(QStringLiteral(" Legs ")), QStringLiteral("أرجل"));
    EXPECT_EQ(models::muscleLabel(QStringLiteral("lats")), QStringLiteral("عضلات الظهر (Lat)"));
    EXPECT_EQ(models::muscleLabel(QStringLiteral("other")), QStringLiteral("أخرى"));
    EXPECT_EQ(models::muscleLabel(QStringLiteral("Neck2")), QStringLiteral("Neck2"));
}

// ---- search ----------------------------------------------------------------------------------------------

struct SearchCase {
    const char* name;
    QString query;
    bool found;
};

class Search : public ::testing::TestWithParam<SearchCase> {};

TEST_P(Search, FindsTheQueryInNameOrPhone) {
    // The query is matched as given against name and phone, so lower-casing is the caller's job;
    // "d a" matches across the space in "ahmed ali", and "ali " fails because the name ends there.
    const EncodableMap player{{"name", "ahmed ali"}, {"phone", "07701234567"}};
    EXPECT_EQ(coach::matchesSearch(player, GetParam().query), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Queries, Search,
                         ::testing::Values(SearchCase{"Empty", QString(), true},
                                           SearchCase{"CapitalsLowerCasedByTheCaller",
                                                      QStringLiteral("ahmed"), true},
                                           SearchCase{"DigitsAnywhere", QStringLiteral("1234"), true},
                                           SearchCase{"InnerSpace", QStringLiteral("d a"), true},
                                           SearchCase{"TrailingSpace", QStringLiteral("ali "), false},
                                           SearchCase{"NoMatch", QStringLiteral("omar"), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Search, APlayerWithoutNameOrPhoneIsFoundOnlyByTheEmptyQuery) {
    // The empty query matches every player, even one with neither field.
    EXPECT_TRUE(coach::matchesSearch({}, QString()));
    EXPECT_FALSE(coach::matchesSearch({}, QStringLiteral("a")));
}

TEST(Avatar, TheInitialIsTheFirstCharacterInCapitalsAndNothingForAnEmptyName) {
    // The first character is upper-cased; an Arabic letter has no case and stays as it is, and an
    // empty name gives an empty initial.
    EXPECT_EQ(coach::initialOf(QStringLiteral("ahmed")), QStringLiteral("A"));
    EXPECT_EQ(coach::initialOf(QStringLiteral("علي")), QStringLiteral("ع"));
    EXPECT_EQ(coach::initialOf(QString()), QString());
}

}  // namespace
