/*
 * Checks the pure rules behind the player screens, one table of cases at a time: tenant brand
 * colours, tab positions under the gym's switches, which links are followed, which advertisements
 * an audience keeps and in what order, how stored ages are read, course and day progress, how long
 * a tick counts, plan windows, profile figures, exercise grouping and direction-aware text. Most
 * suites are parameterised, and each instantiation names its tests after the row's name field so a
 * failure points at the row. Maps are built from key/value pairs by small helpers, and only the
 * link test swaps global state: the launcher's opener, which it puts back before asserting.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "tests/support/url_launcher_channel.h"

#include <QTimeZone>
#include <QUrl>
#include <cmath>
#include <limits>

#include "app/screens/player/player_history_page.h"
#include "app/screens/player/player_rules.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"

using namespace torvel::player;
using platform::engine::EncodableList;
using platform::engine::Timestamp;

namespace {

// Builds a one-entry tenant map whose key and value are both stored as std::string values.
EncodableMap tenantWith(const char* key, const char* value) {
    return EncodableMap{{EncodableValue(std::string(key)), EncodableValue(std::string(value))}};
}

// One row of the colour table: a label for the test name, the stored text or none, and the colour
// brandColor must return.
struct ColorCase {
    const char* name;
    const char* stored;  // nullptr: absent
    QColor expected;
};

class BrandColors : public ::testing::TestWithParam<ColorCase> {};

// Absent, empty, unparsable and six-digit texts all fall back to the given colour; only the
// eight-digit form whose first byte is ff yields its own colour. The six-digit case shows the
// first two digits are read as alpha, so 0x4caf50 has alpha 00 and is treated as transparent.
TEST_P(BrandColors, UnreadableOrTransparentFallsBack) {
    const QColor fallback(33, 150, 243);
    // An absent key is modelled by an empty map, not by a key with an empty value.
    const EncodableMap tenant =
        GetParam().stored ? tenantWith("primaryColor", GetParam().stored) : EncodableMap{};
    EXPECT_EQ(brandColor(tenant, "primaryColor", fallback), GetParam().expected);
}

// The trailing lambda names each instantiated test after the row, so a failing case reads as
// Absent, Garbage and so on.
INSTANTIATE_TEST_SUITE_P(Texts, BrandColors,
                         ::testing::Values(ColorCase{"Absent", nullptr, QColor(33, 150, 243)},
                                           ColorCase{"Empty", "", QColor(33, 150, 243)},
                                           ColorCase{"SixDigitsReadTransparent", "0x4caf50",
                                                     QColor(33, 150, 243)},
                                           ColorCase{"Garbage", "0xzz", QColor(33, 150, 243)},
                                           ColorCase{"Opaque", "0xff4caf50", QColor(0x4c, 0xaf, 0x50)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Home is always at 0; each shown tab among workout, diet and supplements takes the next position
// in that order, and profile follows the last shown one. For example, with only diet on, diet is 1
// and profile 2; with all three off, profile is 1.
TEST(TabPositions, FollowTheGymsSwitches) {
    struct Row {
        TabSwitches switches;
        int workout, diet, supplements, profile;  // -1: hidden
    };
    // All eight combinations of the three switches are listed.
    const Row rows[] = {{{true, true, true}, 1, 2, 3, 4},     {{false, true, true}, -1, 1, 2, 3},
                        {{true, false, true}, 1, -1, 2, 3},   {{true, true, false}, 1, 2, -1, 3},
                        {{false, false, true}, -1, -1, 1, 2}, {{false, true, false}, -1, 1, -1, 2},
                        {{true, false, false}, 1, -1, -1, 2}, {{false, false, false}, -1, -1, -1, 1}};
    for (const auto& row : rows) {
        // An empty optional, meaning the tab is hidden, becomes -1 so it compares with the table's
        // marker.
        auto at = [&](Tab tab) { return tabPosition(tab, row.switches).value_or(-1); };
        EXPECT_EQ(at(Tab::Home), 0);
        EXPECT_EQ(at(Tab::Workout), row.workout);
        EXPECT_EQ(at(Tab::Diet), row.diet);
        EXPECT_EQ(at(Tab::Supplements), row.supplements);
        EXPECT_EQ(at(Tab::Profile), row.profile);
    }
}

struct LinkCase {
    const char* target;
    LinkKind kind;
};

class Links : public ::testing::TestWithParam<LinkCase> {};

// Only http and https addresses with a host count as web links, and the scheme's letter case does
// not matter; any nav: target is navigation whether or not it names a tab; every other scheme, a
// bare host with no scheme, a scheme with no host and the empty string are refused.
TEST_P(Links, OnlyWebAndNavigationTargetsAreFollowed) {
    EXPECT_EQ(classifyLink(QString::fromUtf8(GetParam().target)), GetParam().kind) << GetParam().target;
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, Links,
    ::testing::Values(
        LinkCase{"https://gym.example/offer", LinkKind::Web}, LinkCase{"http://gym.example", LinkKind::Web},
        LinkCase{"HTTPS://gym.example", LinkKind::Web}, LinkCase{"nav:diet", LinkKind::Navigation},
        LinkCase{"nav:elsewhere", LinkKind::Navigation}, LinkCase{"file:///etc/passwd", LinkKind::Refused},
        LinkCase{"javascript:alert(1)", LinkKind::Refused},
        LinkCase{"ms-settings:privacy", LinkKind::Refused}, LinkCase{"smb://host/share", LinkKind::Refused},
        LinkCase{"tel:+9647700000000", LinkKind::Refused}, LinkCase{"mailto:a@b.c", LinkKind::Refused},
        LinkCase{"gym.example/offer", LinkKind::Refused}, LinkCase{"https://", LinkKind::Refused},
        LinkCase{"", LinkKind::Refused}));

// followLink returns true only when it acted. A refused scheme, a nav: target naming no tab, and a
// nav: target whose tab is switched off all return false. With workout off, supplements lands at
// position 2 (home 0, diet 1), the only selection recorded.
TEST(FollowLink, RefusedSchemesNeverReachTheDesktopAndNavTargetsPickTheirTab) {
    // Declared first so it outlives every followLink call below.
    torvel::testing::UrlLauncherChannel launcher;
    QList<QUrl> opened;
    // Replaces the desktop opener with one that records each address and reports success, so
    // nothing is opened outside the test.
    platform::plugins::UrlLauncher::setOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    QList<int> selected;
    auto select = [&](int position) { selected << position; };
    const TabSwitches noWorkout{false, true, true};
    EXPECT_FALSE(followLink(QStringLiteral("file:///etc/passwd"), noWorkout, select, "test: "));
    EXPECT_FALSE(followLink(QStringLiteral("javascript:alert(1)"), noWorkout, select, "test: "));
    EXPECT_FALSE(followLink(QStringLiteral("nav:elsewhere"), noWorkout, select, "test: "));
    EXPECT_FALSE(followLink(QStringLiteral("nav:workout"), noWorkout, select, "test: "));
    EXPECT_TRUE(followLink(QStringLiteral("nav:supplements"), noWorkout, select, "test: "));
    EXPECT_TRUE(followLink(QStringLiteral("https://gym.example/x"), noWorkout, select, "test: "));
    // The address travels over the launcher's channel and is opened on a later turn.
    QTest::qWaitFor([&] { return !opened.isEmpty(); }, 5000);
    // A short extra wait after the first address arrives gives any unexpected second opening time
    // to show up before the count is checked.
    QTest::qWait(50);
    // Cleared before the assertions because a failing ASSERT returns at once and would leave
    // installed an opener that captures this test's locals by reference.
    platform::plugins::UrlLauncher::setOpener({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), QUrl(QStringLiteral("https://gym.example/x")));
    EXPECT_EQ(selected, QList<int>{2});
}

// Builds an EncodableMap from key/value pairs; a repeated key keeps its last value. It is used for
// ads, players, exercise entries and days alike.
EncodableMap adDoc(std::initializer_list<std::pair<const char*, EncodableValue>> fields) {
    EncodableMap map;
    for (const auto& [key, value] : fields)
        map[EncodableValue(std::string(key))] = value;
    return map;
}

struct AdCase {
    const char* name;
    EncodableMap ad;
    QDateTime now;
    bool shown;
};

// Midnight at the start of the ad's last day, equal to the stored kEnd below; the end-date cases
// are offsets from it.
const QDateTime kLastDayStart(QDate(2026, 3, 10), QTime(0, 0));

class AdWindow : public ::testing::TestWithParam<AdCase> {};

// The same player meets a single ad in every case: tenant gym1, branch north, age 25, weight 70.5,
// goal loss. keptAds returns either that ad or nothing.
TEST_P(AdWindow, KeepsTheAdsThatTargetThePlayer) {
    const EncodableMap player = adDoc({{"tenantId", std::string("gym1")},
                                       {"age", std::int64_t(25)},
                                       {"weight", 70.5},
                                       {"goal", std::string("loss")}});
    const auto audience = AdAudience::of(player, QStringLiteral("north"));
    const auto kept = keptAds({{QStringLiteral("a1"), GetParam().ad}}, audience, GetParam().now);
    EXPECT_EQ(kept.size(), GetParam().shown ? 1 : 0);
}

// Although the stored end is midnight of the last day, the rows below show the ad stays through
// that whole day, up to one second before the following midnight, and is dropped at that midnight.
const std::string kEnd = "2026-03-10T00:00:00.000";
const QDateTime kNoon(QDate(2026, 3, 5), QTime(12, 0));

// Further rules shown by the rows: a start date in the future does not hide the ad; an empty
// target tenant matches no player, while an empty target branch matches every branch; age and
// weight bounds are inclusive; an integer maxWeight of 70 still excludes a weight of 70.5; goals
// compare with letter case; an end date that cannot be read hides the ad.
INSTANTIATE_TEST_SUITE_P(
    Ads, AdWindow,
    ::testing::Values(
        AdCase{"LastDayMorning", adDoc({{"endDate", kEnd}}), kLastDayStart.addSecs(60), true},
        AdCase{"LastDayLastSecond", adDoc({{"endDate", kEnd}}), kLastDayStart.addSecs(24 * 3600 - 1), true},
        AdCase{"FollowingMidnight", adDoc({{"endDate", kEnd}}), kLastDayStart.addDays(1), false},
        AdCase{"DayBeforeEnd", adDoc({{"endDate", kEnd}}), kLastDayStart.addSecs(-1), true},
        AdCase{"NoEndDate", adDoc({}), kNoon, true},
        AdCase{"StartInTheFuture", adDoc({{"startDate", std::string("2026-03-12T00:00:00.000")}}), kNoon,
               true},
        AdCase{"OtherGym", adDoc({{"targetTenantId", std::string("gym2")}}), kNoon, false},
        AdCase{"SameGym", adDoc({{"targetTenantId", std::string("gym1")}}), kNoon, true},
        AdCase{"EmptyGymIsAValue", adDoc({{"targetTenantId", std::string("")}}), kNoon, false},
        AdCase{"EmptyBranchIsEveryBranch", adDoc({{"targetBranch", std::string("")}}), kNoon, true},
        AdCase{"OtherBranch", adDoc({{"targetBranch", std::string("south")}}), kNoon, false},
        AdCase{"MinAgeEqual", adDoc({{"minAge", std::int64_t(25)}}), kNoon, true},
        AdCase{"MinAgeAbove", adDoc({{"minAge", std::int64_t(26)}}), kNoon, false},
        AdCase{"MaxAgeEqual", adDoc({{"maxAge", std::int64_t(25)}}), kNoon, true},
        AdCase{"MaxAgeBelow", adDoc({{"maxAge", std::int64_t(24)}}), kNoon, false},
        AdCase{"MinWeightAbove", adDoc({{"minWeight", 70.6}}), kNoon, false},
        AdCase{"MaxWeightEqual", adDoc({{"maxWeight", 70.5}}), kNoon, true},
        AdCase{"MaxWeightBelow", adDoc({{"maxWeight", std::int64_t(70)}}), kNoon, false},
        AdCase{"GoalCaseDiffers", adDoc({{"targetGoal", std::string("Loss")}}), kNoon, false},
        AdCase{"UnreadableEndDate", adDoc({{"endDate", std::string("soon")}}), kNoon, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A player map with no fields reads as age 0, so a minAge of 18 excludes the player and a maxAge
// of 30 admits them. Kept ads come out by descending priority, and the ad without a priority sorts
// after the one with priority 1.
TEST(AdOrder, HigherPriorityFirstAndPlayersWithoutAgeFailMinimums) {
    const auto audience = AdAudience::of(EncodableMap{}, QString());
    EXPECT_EQ(audience.age, 0);
    const auto kept = keptAds({{QStringLiteral("p5"), adDoc({{"priority", std::int64_t(5)}})},
                               {QStringLiteral("p1"), adDoc({{"priority", std::int64_t(1)}})},
                               {QStringLiteral("p3"), adDoc({{"priority", std::int64_t(3)}})},
                               {QStringLiteral("minAge"), adDoc({{"minAge", std::int64_t(18)}})},
                               {QStringLiteral("maxAge"), adDoc({{"maxAge", std::int64_t(30)}})}},
                              audience, kNoon);
    QStringList ids;
    for (const auto& ad : kept)
        ids << ad.id;
    EXPECT_EQ(ids, (QStringList{"p5", "p3", "p1", "maxAge"}));
}

struct StoredAge {
    const char* name;
    EncodableValue stored;
    qint64 age;
};

class StoredAges : public ::testing::TestWithParam<StoredAge> {};

// Whatever another program stored as the age, the audience reads a whole age in range, or none (0).
TEST_P(StoredAges, ReadAsAWholeAgeOrNone) {
    // The age is stored under the same key a real player document uses, with whatever encodable
    // type the row gives.
    const auto audience = AdAudience::of(adDoc({{"age", GetParam().stored}}), QString());
    EXPECT_EQ(audience.age, GetParam().age);
    // An advertisement for adults shows exactly when the read age reaches its minimum.
    EXPECT_EQ(adTargets(torvel::models::AdModel::fromMap(adDoc({{"minAge", std::int64_t(18)}}), "ad",
                                                         [] { return kNoon; }),
                        audience, kNoon),
              GetParam().age >= 18);
}

// Non-finite doubles, doubles beyond the 64-bit integer range and text all read as 0. Finite
// fractions are cut towards zero, so 2.5 gives 2 and 30.9 gives 30, and only the latter passes the
// minimum of 18.
INSTANTIATE_TEST_SUITE_P(
    Numbers, StoredAges,
    ::testing::Values(StoredAge{"NotANumber", EncodableValue(std::nan("")), 0},
                      StoredAge{"PlusInfinity", EncodableValue(std::numeric_limits<double>::infinity()), 0},
                      StoredAge{"MinusInfinity", EncodableValue(-std::numeric_limits<double>::infinity()), 0},
                      StoredAge{"Huge", EncodableValue(1e300), 0},
                      StoredAge{"TwoToTheSixtyThree", EncodableValue(9223372036854775808.0), 0},
                      StoredAge{"Fraction", EncodableValue(2.5), 2},
                      StoredAge{"AdultFraction", EncodableValue(30.9), 30},
                      StoredAge{"Whole", EncodableValue(std::int64_t(40)), 40},
                      StoredAge{"Text", EncodableValue(std::string("40")), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds a program day with `entries` exercises and ticks on the first `ticked`. Each exercise id
// is ex followed by the day index and the entry's position, and each tick key joins that id and
// the position with an underscore: day 1, entry 2 gives id ex12 and key ex12_2. Every tick is
// stamped at epoch second 1.
EncodableMap day(std::int64_t index, int entries, int ticked) {
    EncodableList list;
    EncodableMap ticks;
    for (int i = 0; i < entries; ++i) {
        const std::string id = "ex" + std::to_string(index) + std::to_string(i);
        list.push_back(adDoc({{"exerciseId", id}}));
        if (i < ticked)
            ticks[EncodableValue(id + "_" + std::to_string(i))] = Timestamp{1, 0};
    }
    return adDoc({{"dayIndex", index}, {"exercises", list}, {"completionTimes", ticks}});
}

// Course figures count every stored tick however old: day 1's five ticks from epoch second 1 still
// give done 5. With 3 training and 1 rest day over 30 days, expected is 112 and percent is 4,
// since 5 of 112 is about 4.46 and the percent rounds down. Zero, negative-sum and zero-duration
// rows still yield a positive expected count with the percent capped at 100, and progress never
// passes 1.
TEST(CourseFigures, FollowTheCyclesAndSurviveZeroDays) {
    struct Row {
        const char* name;
        qint64 training, rest, duration;
        int done, expected, percent;
    };
    // Three days of five entries, only the first fully ticked, so done is 5 in every row.
    const QList<EncodableMap> days{day(1, 5, 5), day(2, 5, 0), day(3, 5, 0)};
    const Row rows[] = {{"ThreePlusOne", 3, 1, 30, 5, 112, 4},
                        {"ZeroDays", 0, 0, 30, 5, 1, 100},
                        {"NegativeSum", 1, -1, 30, 5, 5, 100},
                        {"ZeroDuration", 3, 1, 0, 5, 1, 100}};
    for (const auto& row : rows) {
        const auto figures = courseFigures(days, row.training, row.rest, row.duration);
        EXPECT_EQ(figures.done, row.done) << row.name;
        EXPECT_EQ(figures.expected, row.expected) << row.name;
        EXPECT_EQ(figures.percent, row.percent) << row.name;
        EXPECT_LE(figures.progress, 1.0) << row.name;
    }
    // Zero training days with rest days: no entry counts per cycle, expected becomes 1.
    EXPECT_EQ(courseFigures(days, 0, 1, 30).expected, 1);
    // With no days at all, the percent is 0 even when both cycle lengths are zero.
    EXPECT_EQ(courseFigures({}, 0, 0, 30).percent, 0);
}

// A tick counts while it is less than 300 minutes old: 299 minutes counts, exactly 300 does not,
// and a tick dated in the future counts. dayFigures applies the same rule per entry: a and b were
// ticked recently, c's tick is 301 minutes old, and the second a has no a_3 key, so 2 of 4 entries
// are done and progress is 0.5.
TEST(Ticks, CountForFiveHours) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    auto ago = [&](qint64 minutes) { return Timestamp{now.toSecsSinceEpoch() - minutes * 60, 0}; };
    EXPECT_TRUE(tickCounts(ago(299), now));
    EXPECT_FALSE(tickCounts(ago(300), now));
    EXPECT_TRUE(tickCounts(ago(-10), now));

    EncodableList entries{
        adDoc({{"exerciseId", std::string("a")}}), adDoc({{"exerciseId", std::string("b")}}),
        adDoc({{"exerciseId", std::string("c")}}), adDoc({{"exerciseId", std::string("a")}})};
    // Each key joins the exercise id to its position in the list, so a_0 ticks only the first a
    // and not the one at position 3.
    EncodableMap ticks{{EncodableValue(std::string("a_0")), ago(10)},
                       {EncodableValue(std::string("b_1")), ago(20)},
                       {EncodableValue(std::string("c_2")), ago(301)}};
    const auto figures = dayFigures(adDoc({{"exercises", entries}, {"completionTimes", ticks}}), now);
    EXPECT_EQ(figures.count, 4);
    EXPECT_EQ(figures.done, 2);
    EXPECT_FALSE(figures.completed);
    EXPECT_EQ(int(figures.progress * 100), 50);
}

// For a 30-day plan, the current window opens 47 hours before the start (48 hours is too early)
// and still holds one day after the end. Finished is false at exactly 30 days and true at 31, so
// day 31 is both current and finished, and by day 32 the plan is no longer current.
TEST(Plans, CurrentAndFinishedWindowsOverlapByTwoDays) {
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    EXPECT_FALSE(planIsCurrent(start, 30, start.addSecs(-48 * 3600)));
    EXPECT_TRUE(planIsCurrent(start, 30, start.addSecs(-47 * 3600)));
    EXPECT_TRUE(planIsCurrent(start, 30, start.addDays(31)));
    EXPECT_TRUE(planIsFinished(start, 30, start.addDays(31)));
    EXPECT_FALSE(planIsCurrent(start, 30, start.addDays(32)));
    EXPECT_FALSE(planIsFinished(start, 30, start.addDays(30)));
}

TEST(Plans, WindowsCountHoursAcrossAClockChange) {
    // Ten days from noon before the spring clock change are 240 hours, not ten calendar days (239 hours).
    const QTimeZone berlin("Europe/Berlin");
    // Stops the test if the time zone database lacks the zone, rather than comparing against a
    // start placed in the wrong zone.
    ASSERT_TRUE(berlin.isValid());
    const QDateTime start(QDate(2026, 3, 20), QTime(12, 0), berlin);
    const QDateTime end = start.addSecs(240 * 3600);
    const QDateTime halfHour = end.addSecs(-30 * 60);
    // Half an hour before the 240-hour mark the plan is not yet finished, although a calendar-day
    // count ending at 239 hours would already call it finished.
    EXPECT_FALSE(planIsFinished(start, 10, halfHour));
    EXPECT_TRUE(planIsFinished(start, 10, end.addMSecs(1)));
    // The tail after the end is counted in hours too: 47.5 hours past the end is still current, 48
    // hours is not.
    EXPECT_TRUE(planIsCurrent(start, 10, halfHour.addSecs(48 * 3600)));
    EXPECT_FALSE(planIsCurrent(start, 10, end.addSecs(48 * 3600)));
    // Stored durations far beyond any date neither overflow nor wrap around.
    EXPECT_TRUE(planIsCurrent(start, std::numeric_limits<qint64>::max(), start.addDays(4000)));
    EXPECT_FALSE(planIsFinished(start, std::numeric_limits<qint64>::max(), start.addDays(4000)));
    // Even the lowest possible duration does not make the plan current at its own start.
    EXPECT_FALSE(planIsCurrent(start, std::numeric_limits<qint64>::min(), start));
}

// readFigure accepts only numbers within the figure's range: weight must be above 0 and 999 is too
// high; a height of 18 is too small; age must be whole and 200 is too high. Empty, non-numeric and
// nan text are refused.
TEST(ProfileFigures, AreRangeChecked) {
    struct Row {
        Figure figure;
        const char* typed;
        bool accepted;
    };
    const Row rows[] = {
        {Figure::Weight, "70.5", true}, {Figure::Weight, "0", false},   {Figure::Weight, "-4", false},
        {Figure::Weight, "999", false}, {Figure::Weight, "abc", false}, {Figure::Weight, "nan", false},
        {Figure::Height, "180", true},  {Figure::Height, "18", false},  {Figure::Age, "30", true},
        {Figure::Age, "30.5", false},   {Figure::Age, "200", false},    {Figure::Age, "", false}};
    for (const auto& row : rows)
        EXPECT_EQ(readFigure(row.figure, QString::fromUtf8(row.typed)).has_value(), row.accepted)
            << row.typed;
}

}  // namespace

namespace {

// groupExercises returns lists of positions and joins only adjacent entries that share a group id.
// The 7 at position 3 starts a new group because an entry without an id separates it, and entries
// without an id each stand alone. showsTypeChip hides the plain type in any letter case, its
// spaced alternative and the Arabic text given, and shows anything else. setTypeColor gives
// drop_set the same colour as an unknown type, while the spaced, capitalised name gets a colour of
// its own.
TEST(Groups, FollowConsecutiveGroupIds) {
    using torvel::models::WorkoutExercise;
    auto ex = [](std::optional<qint64> id) {
        // Only the set type and the group id vary between entries; every other field is left
        // empty.
        return WorkoutExercise({}, {}, {}, {}, QStringLiteral("Normal"), id);
    };
    EXPECT_EQ(groupExercises({ex(7), ex(7), ex(std::nullopt), ex(7)}), (QList<QList<int>>{{0, 1}, {2}, {3}}));
    EXPECT_EQ(groupExercises({ex(std::nullopt), ex(std::nullopt)}), (QList<QList<int>>{{0}, {1}}));
    EXPECT_EQ(groupExercises({ex(1), ex(2), ex(2)}), (QList<QList<int>>{{0}, {1, 2}}));
    EXPECT_TRUE(groupExercises({}).isEmpty());
    for (const char* plain : {"Normal", "NORMAL", "Straight Set"})
        EXPECT_FALSE(showsTypeChip(QString::fromUtf8(plain))) << plain;
    EXPECT_FALSE(showsTypeChip(QStringLiteral("عادي")));
    EXPECT_TRUE(showsTypeChip(QStringLiteral("drop_set")));
    EXPECT_EQ(setTypeColor(QStringLiteral("drop_set")), setTypeColor(QStringLiteral("anything")));
    EXPECT_NE(setTypeColor(QStringLiteral("Drop Set")), setTypeColor(QStringLiteral("drop_set")));
}

TEST(HistoryDates, FollowTheReadingDirection) {
    const QDateTime start(QDate(2026, 1, 30), QTime(10, 0));
    // Exact days of 86,400 seconds; left to right the arrow points right, right to left it points left, and
    // an isolate keeps the start at the reading start whatever the page around it.
    EXPECT_EQ(historyDates(start, 30), QStringLiteral("\u20662026/01/30 \u27A1 2026/03/01\u2069"));
    // With zero days the end equals the start; right-to-left reading uses a right-to-left isolate
    // and the left-pointing arrow.
    EXPECT_EQ(historyDates(start, 0, Qt::RightToLeft),
              QStringLiteral("\u20672026/01/30 \u2B05 2026/01/30\u2069"));
}

TEST(PageDirection, NamesStartAtThePagesReadingStart) {
    // A Latin name on an Arabic page reads from the right like the page; the mark carries no glyph.
    const QString onArabic = inPageDirection(QStringLiteral("Whey Protein"), Qt::RightToLeft);
    // The result is a single direction mark followed by the unchanged name.
    EXPECT_TRUE(onArabic.isRightToLeft());
    EXPECT_EQ(onArabic.mid(1), QStringLiteral("Whey Protein"));
    // The reverse also holds: Arabic text placed on a left-to-right page comes out reading from
    // the left.
    EXPECT_FALSE(inPageDirection(QStringLiteral("كرياتين"), Qt::LeftToRight).isRightToLeft());
}

}  // namespace
