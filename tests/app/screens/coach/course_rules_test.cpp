// Which of a player's programs is the current course, and how much of it is ticked off.

#include "app/screens/coach/player_profile_screen.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <algorithm>

#include "app/models/iso_date.h"
#include "app/screens/coach/coach_routes.h"
#include "app/screens/coach/current_course.h"
#include "app/screens/coach/player_deletion.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/plugins/platform_folders/platform_folders.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "tests/app/screens/coach/player_fixture.h"
#include "tests/app/screens/coach/player_test_data.h"

namespace {

using cloud::EncodableList;
using cloud::EncodableMap;
using cloud::EncodableValue;
using Documents = std::vector<std::pair<std::string, EncodableMap>>;
namespace coach = torvel::coach;
using namespace player_test_data;

// ---------------------------------------------------------------------------------------------------------
// Which program is the current course.

struct ChoiceCase {
    const char* name;
    qint64 startOffsetMs;  // start relative to now
    EncodableMap extra;
    bool current;
};

class CurrentCourseChoice : public ::testing::TestWithParam<ChoiceCase> {};

// Each case gets one program whose start sits startOffsetMs from kNow and expects a current course
// exactly when `current` is set; with a 30-day duration, a start 31 days back ends one day ago and
// still counts, while 32 days back ends 48 hours ago and does not.
TEST_P(CurrentCourseChoice, FollowsTheFortyEightHourMargins) {
    EncodableMap data = GetParam().extra;
    // A startDate given in `extra` wins over the offset, so "withoutStart" keeps its empty value
    // and "startNotADate" keeps its text instead of a real date.
    if (!data.contains(EncodableValue("startDate")))
        data[EncodableValue("startDate")] = iso(kNow.addMSecs(GetParam().startOffsetMs));
    // The choice is made from a one-program list, so has_value alone says whether that program is
    // current.
    const auto choice = coach::chooseCurrentCourse({snapshot("p1", data)}, kNow);
    EXPECT_EQ(choice.has_value(), GetParam().current);
}

// Millisecond units, to match addMSecs on kNow.
constexpr qint64 kHour = 3600LL * 1000;
constexpr qint64 kDay = 24 * kHour;

// The lambda names each instance after its case, so a failure reads as, for example,
// Margins/CurrentCourseChoice.startsIn47Hours.
INSTANTIATE_TEST_SUITE_P(
    Margins, CurrentCourseChoice,
    ::testing::Values(ChoiceCase{"startsTomorrow", kDay, {}, true},
                      ChoiceCase{"endedYesterday", -31 * kDay, {{"duration", std::int64_t{30}}}, true},
                      ChoiceCase{
                          "endedExactly48HoursAgo", -32 * kDay, {{"duration", std::int64_t{30}}}, false},
                      ChoiceCase{"startsIn48Hours", 2 * kDay, {}, false},
                      ChoiceCase{"startsIn47Hours", 47 * kHour, {}, true},
                      ChoiceCase{"noDurationRuns30Days", -31 * kDay, {}, true},
                      ChoiceCase{"durationAsTextCounts", -11 * kDay, {{"duration", "10"}}, true},
                      ChoiceCase{"withoutStart", 0, {{"startDate", EncodableValue()}}, false},
                      ChoiceCase{"startNotADate", 0, {{"startDate", "next monday"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Both programs have started without a duration, so both fall in the window; the one starting 2
// days ago beats the one starting 10 days ago.
TEST(CurrentCourse, TheLaterOfTwoOverlappingProgramsWins) {
    const std::vector<cloud::DocumentSnapshot> programs{
        snapshot("late", {{"startDate", iso(kNow.addDays(-2))}, {"title", "Late"}}),
        snapshot("early", {{"startDate", iso(kNow.addDays(-10))}, {"title", "Early"}})};
    const auto choice = coach::chooseCurrentCourse(programs, kNow);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->program.id, "late");
    // storedTitle is checked as well as the id, so the chosen course carries the winning program's
    // own title.
    EXPECT_EQ(choice->storedTitle, QStringLiteral("Late"));
}

// ---------------------------------------------------------------------------------------------------------
// How much of the course is ticked off.

struct ProgressCase {
    // Case name, the program's fields, its day documents and the done, expected and percent
    // figures expected back.
    const char* name;
    EncodableMap program;
    std::vector<EncodableMap> days;
    int done;
    int expected;
    int percent;
};

class CourseProgressRule : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(CourseProgressRule, CountsTicksAgainstTheWholeCourse) {
    EncodableMap program = GetParam().program;
    // The start is forced to kNow so that every case yields a current course and only the progress
    // figures are under test.
    program[EncodableValue("startDate")] = iso(kNow);
    const auto choice = coach::chooseCurrentCourse({snapshot("p", program)}, kNow);
    // Guards the dereference of the choice below.
    ASSERT_TRUE(choice);
    std::vector<cloud::DocumentSnapshot> days;
    for (const auto& data : GetParam().days)
        days.push_back(snapshot("d" + std::to_string(days.size()), data));
    const auto progress = coach::courseProgress(days, *choice);
    EXPECT_EQ(progress.done, GetParam().done);
    EXPECT_EQ(progress.expected, GetParam().expected);
    EXPECT_EQ(progress.percent, GetParam().percent);
}

// Worked figures: "twelveOfNinety" expects 12 ticks of 90, shown as 13 percent;
// "dayBeyondTrainingDaysOnlyAddsTicks" expects 3 of 4, 75 percent;
// "moreTicksThanExpectedCapsAtFull" has 4 ticks against 1 expected and still shows 100, not 400;
// "noDaysExpectsOne" keeps the expected count at 1 with no data, so the percent is 0 rather than a
// division by zero.
INSTANTIATE_TEST_SUITE_P(
    Figures, CourseProgressRule,
    ::testing::Values(
        ProgressCase{"twelveOfNinety",
                     {{"duration", std::int64_t{30}},
                      {"trainingDays", std::int64_t{3}},
                      {"restDays", std::int64_t{1}}},
                     {day(1, 4, 4), day(2, 4, 4), day(3, 4, 4)},
                     12,
                     90,
                     13},
        ProgressCase{"noDaysExpectsOne", {}, {}, 0, 1, 0},
        ProgressCase{
            "dayBeyondTrainingDaysOnlyAddsTicks",
            {{"duration", std::int64_t{4}}, {"trainingDays", std::int64_t{1}}, {"restDays", std::int64_t{1}}},
            {day(1, 2, 0), day(2, 3, 3)},
            3,
            4,
            75},
        ProgressCase{
            "moreTicksThanExpectedCapsAtFull",
            {{"duration", std::int64_t{1}}, {"trainingDays", std::int64_t{3}}, {"restDays", std::int64_t{1}}},
            {day(1, 4, 4)},
            4,
            1,
            100},
        ProgressCase{
            "zeroCycleLengthUsesTheDuration",
            {{"duration", std::int64_t{5}}, {"trainingDays", std::int64_t{0}}, {"restDays", std::int64_t{0}}},
            {day(0, 2, 1)},
            1,
            10,
            10}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
