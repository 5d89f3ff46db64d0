// Every record refuses a present value of the wrong kind, and an unreadable date where it parses strictly,
// instead of falling back to a default.

#include "app/models/ad_model.h"
#include "app/models/diet_model.h"
#include "app/models/player_model.h"
#include "app/models/program_model.h"
#include "app/models/record_error.h"
#include "app/models/supplement_model.h"
#include "app/models/tenant_model.h"
#include "app/models/workout_exercise.h"
#include "tests/app/models/model_test_support.h"

#include <gtest/gtest.h>

namespace torvel::models::test {
namespace {

// One value for each record reader that convert can call.
enum class Record { Tenant, Player, Program, Diet, Supplement, Item, Ad, Exercise };

// The smallest document each record reads without failing.
EncodableMap validDocument(Record record) {
    // Only tenant, player and supplement plan need a saved date; the other five record types read
    // an empty document without failing.
    switch (record) {
        case Record::Tenant:
            return {{"createdAt", "2024-01-01T00:00:00.000"}};
        case Record::Player:
            return {{"joinedAt", "2024-01-01T00:00:00.000"}};
        case Record::Supplement:
            return {{"updatedAt", "2024-01-01T00:00:00.000"}};
        default:
            return {};
    }
}

// The result is discarded because only whether the conversion throws matters. Readers that fill in
// a missing date get fixedNow, so the real clock is never consulted.
void convert(Record record, const EncodableMap& map) {
    switch (record) {
        case Record::Tenant:
            TenantModel::fromMap(map, {});
            break;
        case Record::Player:
            PlayerModel::fromMap(map, {});
            break;
        case Record::Program:
            ProgramModel::fromMap(map, {}, &fixedNow);
            break;
        case Record::Diet:
            DietModel::fromMap(map, &fixedNow);
            break;
        case Record::Supplement:
            SupplementModel::fromMap(map, &fixedNow);
            break;
        case Record::Item:
            SupplementItem::fromMap(map);
            break;
        case Record::Ad:
            AdModel::fromMap(map, {}, &fixedNow);
            break;
        case Record::Exercise:
            WorkoutExercise::fromMap(map);
            break;
    }
}

// A record type, the key to overwrite in its valid document and the value of the wrong kind to put
// there.
struct WrongValue {
    const char* name;
    Record record;
    const char* key;
    EncodableValue value;
};

class WrongValues : public ::testing::TestWithParam<WrongValue> {};

TEST_P(WrongValues, FailTheConversion) {
    const WrongValue& c = GetParam();
    const EncodableMap valid = validDocument(c.record);
    // Asserting first proves the base document converts, so any throw below comes from the one
    // replaced key.
    ASSERT_NO_THROW(convert(c.record, valid));
    EXPECT_THROW(convert(c.record, with(valid, c.key, c.value)), RecordError);
}

// The real is whole, so a rejection shows the kind is checked, not just whether the value has a
// fraction.
const EncodableValue kReal(3.0);
const EncodableValue kInt(std::int64_t{3});
const EncodableValue kText("3");
const EncodableValue kFlag(true);
// A Timestamp, which readers that keep their dates as ISO text must refuse.
const EncodableValue kStamp(Timestamp{1712000000, 0});
// ISO-shaped text for a day that does not exist, so only a strict date parse can refuse it.
const EncodableValue kNoDate("2024-02-30T00:00:00.000");

// A single bad element makes a whole list fail, as in the meals, CRM branches, items and reps
// cases. An empty text start date fails for a supplement plan, and unparseable text fails for a
// program, although the diet falls back to the reading moment for both. A NaN minimum age fails
// where a real is otherwise a number, and a whole real group id still fails.
INSTANTIATE_TEST_SUITE_P(
    Documents, WrongValues,
    ::testing::Values(
        WrongValue{"TenantCreatedAtNoDate", Record::Tenant, "createdAt", kNoDate},
        WrongValue{"TenantCreatedAtTimestamp", Record::Tenant, "createdAt", kStamp},
        WrongValue{"TenantEmailNumber", Record::Tenant, "email", kInt},
        WrongValue{"TenantBusinessNameNumber", Record::Tenant, "businessName", kInt},
        WrongValue{"TenantTypeFlag", Record::Tenant, "type", kFlag},
        WrongValue{"TenantBranchesText", Record::Tenant, "branches", kText},
        WrongValue{"TenantCrmBranchesOfNumbers", Record::Tenant, "allowedCrmBranches", EncodableList{kInt}},
        WrongValue{"TenantFlagText", Record::Tenant, "hasDiets", EncodableValue("true")},
        WrongValue{"TenantQuotaReal", Record::Tenant, "maxWorkouts", kReal},
        WrongValue{"TenantCounterReal", Record::Tenant, "usedSupplements", kReal},
        WrongValue{"TenantCounterText", Record::Tenant, "usedDiets", kText},
        WrongValue{"TenantColourNumber", Record::Tenant, "primaryColor",
                   EncodableValue(std::int64_t{0xff2196f3})},
        WrongValue{"TenantLogoFlag", Record::Tenant, "logoUrl", kFlag},
        WrongValue{"PlayerJoinedAtNoDate", Record::Player, "joinedAt", EncodableValue("01/04/2024")},
        WrongValue{"PlayerJoinedAtTimestamp", Record::Player, "joinedAt", kStamp},
        WrongValue{"PlayerNameNumber", Record::Player, "name", kInt},
        WrongValue{"PlayerAgeText", Record::Player, "age", EncodableValue("27")},
        WrongValue{"PlayerWeightText", Record::Player, "weight", kText},
        WrongValue{"PlayerHeightFlag", Record::Player, "height", kFlag},
        WrongValue{"PlayerActiveNumber", Record::Player, "isActive", EncodableValue(std::int64_t{1})},
        WrongValue{"PlayerImagesOfMaps", Record::Player, "progressImages", EncodableList{EncodableMap{}}},
        WrongValue{"PlayerPhotoNumber", Record::Player, "profileUrl", kInt},
        WrongValue{"ProgramStartNoDate", Record::Program, "startDate", EncodableValue("soon")},
        WrongValue{"ProgramStartTimestamp", Record::Program, "startDate", kStamp},
        WrongValue{"ProgramDurationReal", Record::Program, "duration", EncodableValue(30.0)},
        WrongValue{"ProgramTitleNumber", Record::Program, "title", kInt},
        WrongValue{"ProgramPlayerIdNumber", Record::Program, "playerId", kInt},
        WrongValue{"ProgramCoachIdFlag", Record::Program, "coachId", kFlag},
        WrongValue{"ProgramTenantIdNumber", Record::Program, "tenantId", kInt},
        WrongValue{"ProgramActiveText", Record::Program, "isActive", kText},
        WrongValue{"ProgramTrainingDaysReal", Record::Program, "trainingDays", kReal},
        WrongValue{"ProgramRestDaysText", Record::Program, "restDays", kText},
        WrongValue{"DietMealsText", Record::Diet, "meals", EncodableValue("oats")},
        WrongValue{"DietMealNumber", Record::Diet, "meals", EncodableList{"oats", kInt}},
        WrongValue{"DietNotesNumber", Record::Diet, "notes", kInt},
        WrongValue{"DietBreakfastList", Record::Diet, "breakfast", EncodableList{}},
        WrongValue{"DietDurationReal", Record::Diet, "duration", kReal},
        WrongValue{"DietPlayerIdNumber", Record::Diet, "playerId", kInt},
        WrongValue{"DietTenantIdFlag", Record::Diet, "tenantId", kFlag},
        WrongValue{"SupplementUpdatedAtNoDate", Record::Supplement, "updatedAt", kNoDate},
        WrongValue{"SupplementUpdatedAtTimestamp", Record::Supplement, "updatedAt", kStamp},
        WrongValue{"SupplementStartTimestamp", Record::Supplement, "startDate", kStamp},
        WrongValue{"SupplementStartNoDate", Record::Supplement, "startDate", EncodableValue("")},
        WrongValue{"SupplementDurationReal", Record::Supplement, "duration", kReal},
        WrongValue{"SupplementItemsMap", Record::Supplement, "items", EncodableMap{}},
        WrongValue{"SupplementItemText", Record::Supplement, "items", EncodableList{EncodableMap{}, kText}},
        WrongValue{"SupplementItemNameNumber", Record::Supplement, "items",
                   EncodableList{EncodableMap{{"name", std::int64_t{1}}}}},
        WrongValue{"SupplementNotesNumber", Record::Supplement, "notes", kInt},
        WrongValue{"SupplementCoachIdFlag", Record::Supplement, "coachId", kFlag},
        WrongValue{"ItemDoseNumber", Record::Item, "dose", kReal},
        WrongValue{"ItemTimingFlag", Record::Item, "timing", kFlag},
        WrongValue{"AdEndNoDate", Record::Ad, "endDate", kNoDate},
        WrongValue{"AdStartTimestamp", Record::Ad, "startDate", kStamp},
        WrongValue{"AdCreatedAtText", Record::Ad, "createdAt", EncodableValue("yesterday")},
        WrongValue{"AdTitleNumber", Record::Ad, "title", kInt},
        WrongValue{"AdActiveText", Record::Ad, "isActive", kText},
        WrongValue{"AdMinAgeText", Record::Ad, "minAge", kText},
        WrongValue{"AdMinAgeNaN", Record::Ad, "minAge", EncodableValue(std::nan(""))},
        WrongValue{"AdMaxWeightText", Record::Ad, "maxWeight", kText},
        WrongValue{"AdPriorityFlag", Record::Ad, "priority", kFlag},
        WrongValue{"AdTargetGoalNumber", Record::Ad, "targetGoal", kInt},
        WrongValue{"AdTimesOfNumbers", Record::Ad, "notificationTimes", EncodableList{kInt}},
        WrongValue{"AdSendNotificationText", Record::Ad, "sendNotification", kText},
        WrongValue{"AdNotificationSentNumber", Record::Ad, "notificationSent", kInt},
        WrongValue{"ExerciseNameNumber", Record::Exercise, "exerciseName", kInt},
        WrongValue{"ExerciseRepsOfNumbers", Record::Exercise, "repsPerSet", EncodableList{"10", kInt}},
        WrongValue{"ExerciseTypeFlag", Record::Exercise, "type", kFlag},
        WrongValue{"ExerciseGroupReal", Record::Exercise, "superSetId", kReal},
        WrongValue{"ExerciseGroupText", Record::Exercise, "superSetId", kText}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace torvel::models::test
