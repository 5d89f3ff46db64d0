/*
 * Tests WorkoutExercise's conversion. toMap must always write six keys, with superSetId as an
 * int64 when a group is set and as null when it is not. fromMap must read every written map back
 * to the same entry, and an empty or all-null document must give no sets, type "Normal" and no
 * group.
 */
#include "app/models/workout_exercise.h"
#include "app/models/record_error.h"
#include "tests/app/models/model_test_support.h"

#include <gtest/gtest.h>

namespace torvel::models::test {
namespace {

class WorkoutExerciseRoundTrip : public ::testing::TestWithParam<WorkoutExercise> {};

TEST_P(WorkoutExerciseRoundTrip, WritesSixKeysAndReadsThemBack) {
    const EncodableMap map = GetParam().toMap();
    // Six keys are written even without a group, because superSetId is kept as a null.
    EXPECT_EQ(map.size(), 6u);
    const EncodableValue& group = map.at(EncodableValue("superSetId"));
    if (GetParam().superSetId)
        EXPECT_EQ(group, EncodableValue(std::int64_t{*GetParam().superSetId}));
    else
        EXPECT_TRUE(group.isNull());
    EXPECT_EQ(WorkoutExercise::fromMap(map), GetParam());
}

// The first entry leaves superSetId at its empty default. The second uses a 13-digit group id that
// needs 64 bits, and the third uses group 0, which must still be written as 0 rather than null.
INSTANTIATE_TEST_SUITE_P(
    Entries, WorkoutExerciseRoundTrip,
    ::testing::Values(
        WorkoutExercise{QStringLiteral("Squat"),
                        QStringLiteral("ex1"),
                        {QStringLiteral("12"), QStringLiteral("10"), QStringLiteral("8-6")},
                        QStringLiteral("slow"),
                        QStringLiteral("pyramid")},
        WorkoutExercise{QStringLiteral("Bench"),
                        QStringLiteral("ex2"),
                        {QStringLiteral("10")},
                        {},
                        QStringLiteral("super_set"),
                        1717171717171},
        WorkoutExercise{
            QStringLiteral("Plank"), QStringLiteral("ex3"), {}, {}, QStringLiteral("circuit"), 0}));

TEST(WorkoutExercise, WritesTheExactMap) {
    // Fields are name, id, sets, notes, type and group, in that order.
    const WorkoutExercise exercise{QStringLiteral("Row"),      QStringLiteral("ex9"),
                                   {QStringLiteral("15")},     QStringLiteral("pause"),
                                   QStringLiteral("drop_set"), 42};
    const EncodableMap expected{{"exerciseName", "Row"},       {"exerciseId", "ex9"},
                                {"repsPerSet", texts({"15"})}, {"notes", "pause"},
                                {"type", "drop_set"},          {"superSetId", std::int64_t{42}}};
    EXPECT_EQ(exercise.toMap(), expected);
}

TEST(WorkoutExercise, AnEmptyEntryHasNoSetsTypeNormalAndNoGroup) {
    const WorkoutExercise exercise = WorkoutExercise::fromMap({});
    // With no stored type the entry reads as "Normal", not as an empty string.
    EXPECT_EQ(exercise, (WorkoutExercise{{}, {}, {}, {}, QStringLiteral("Normal"), std::nullopt}));
    // Present nulls for type and superSetId must give the same entry as an empty document.
    EXPECT_EQ(WorkoutExercise::fromMap({{"type", EncodableValue()}, {"superSetId", EncodableValue()}}),
              exercise);
}

}  // namespace
}  // namespace torvel::models::test
