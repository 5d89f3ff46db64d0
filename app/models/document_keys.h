#pragma once
// Names of the store's collections and of the keys their documents hold, with the values readers assume
// when a key is missing. Screens that read single keys directly use these, so that every reader of a
// document agrees with the records on names and defaults.

namespace torvel::models {

namespace collections {
inline constexpr char kTenants[] = "tenants";
inline constexpr char kUsers[] = "users";
inline constexpr char kPlayers[] = "players";
inline constexpr char kMeasurements[] = "measurements";         // under a player
inline constexpr char kProgressReports[] = "progress_reports";  // under a player
inline constexpr char kPrograms[] = "programs";
inline constexpr char kDailyWorkouts[] = "daily_workouts";  // under a program
inline constexpr char kExercises[] = "exercises";
inline constexpr char kDiets[] = "diets";
inline constexpr char kSupplements[] = "supplements";
inline constexpr char kHelpRequests[] = "help_requests";
inline constexpr char kAds[] = "ads";
}  // namespace collections

// A gym or independent trainer.
namespace tenant_keys {
inline constexpr char kOwnerName[] = "ownerName";
inline constexpr char kEmail[] = "email";
inline constexpr char kPhone[] = "phone";
inline constexpr char kBrandName[] = "brandName";
inline constexpr char kBusinessName[] = "businessName";  // older name of brandName, read when it is missing
inline constexpr char kType[] = "type";
inline constexpr char kBranches[] = "branches";
inline constexpr char kCreatedAt[] = "createdAt";
inline constexpr char kIsActive[] = "isActive";
inline constexpr char kCanSendMessages[] = "canSendMessages";
inline constexpr char kHasWorkouts[] = "hasWorkouts";
inline constexpr char kHasDiets[] = "hasDiets";
inline constexpr char kHasSupplements[] = "hasSupplements";
inline constexpr char kMaxWorkouts[] = "maxWorkouts";
inline constexpr char kUsedWorkouts[] = "usedWorkouts";
inline constexpr char kMaxDiets[] = "maxDiets";
inline constexpr char kUsedDiets[] = "usedDiets";
inline constexpr char kMaxSupplements[] = "maxSupplements";
inline constexpr char kUsedSupplements[] = "usedSupplements";
inline constexpr char kLogoUrl[] = "logoUrl";
inline constexpr char kPrimaryColor[] = "primaryColor";
inline constexpr char kCardColor[] = "cardColor";
inline constexpr char kBackgroundColor[] = "backgroundColor";
inline constexpr char kTextColor[] = "textColor";
inline constexpr char kSubTextColor[] = "subTextColor";
inline constexpr char kAllowedCrmBranches[] = "allowedCrmBranches";
}  // namespace tenant_keys

// A coach's staff record; the document id is the coach's sign-in id.
namespace user_keys {
inline constexpr char kName[] = "name";
inline constexpr char kEmail[] = "email";
inline constexpr char kPhone[] = "phone";
inline constexpr char kRole[] = "role";
inline constexpr char kTenantId[] = "tenantId";
inline constexpr char kBranch[] = "branch";
inline constexpr char kCreatedAt[] = "createdAt";
inline constexpr char kIsActive[] = "isActive";
inline constexpr char kCanManageWorkouts[] = "canManageWorkouts";
inline constexpr char kCanManageDiets[] = "canManageDiets";
inline constexpr char kCanManageSupplements[] = "canManageSupplements";
inline constexpr char kFcmToken[] = "fcm_token";
inline constexpr char kIsAcceptingHelpRequests[] = "isAcceptingHelpRequests";
inline constexpr char kProfileUrl[] = "profileUrl";
}  // namespace user_keys

namespace player_keys {
inline constexpr char kName[] = "name";
inline constexpr char kEmail[] = "email";
inline constexpr char kPhone[] = "phone";
inline constexpr char kAge[] = "age";
inline constexpr char kWeight[] = "weight";
inline constexpr char kHeight[] = "height";
inline constexpr char kGoal[] = "goal";
inline constexpr char kNotes[] = "notes";
inline constexpr char kProfileUrl[] = "profileUrl";
inline constexpr char kProgressImages[] = "progressImages";
inline constexpr char kCoachId[] = "coachId";
inline constexpr char kTenantId[] = "tenantId";
inline constexpr char kJoinedAt[] = "joinedAt";
inline constexpr char kCreatedAt[] = "createdAt";  // older name of joinedAt, read by the reports only
inline constexpr char kIsActive[] = "isActive";
inline constexpr char kTargetCalories[] = "targetCalories";
inline constexpr char kTargetGoalLabel[] = "targetGoalLabel";
inline constexpr char kLastCalorieUpdate[] = "lastCalorieUpdate";
inline constexpr char kFcmToken[] = "fcm_token";
inline constexpr char kLastActive[] = "last_active";
inline constexpr char kPlatform[] = "platform";
}  // namespace player_keys

namespace progress_report_keys {
inline constexpr char kImageUrl[] = "imageUrl";
}  // namespace progress_report_keys

namespace program_keys {
inline constexpr char kTenantId[] = "tenantId";
inline constexpr char kCoachId[] = "coachId";
inline constexpr char kPlayerId[] = "playerId";
inline constexpr char kTitle[] = "title";
inline constexpr char kStartDate[] = "startDate";
inline constexpr char kDuration[] = "duration";
inline constexpr char kTrainingDays[] = "trainingDays";
inline constexpr char kRestDays[] = "restDays";
inline constexpr char kIsActive[] = "isActive";
}  // namespace program_keys

namespace daily_workout_keys {
inline constexpr char kTitle[] = "title";
inline constexpr char kDayIndex[] = "dayIndex";
inline constexpr char kExercises[] = "exercises";
inline constexpr char kCompletionTimes[] = "completionTimes";
}  // namespace daily_workout_keys

// One entry of a training day's `exercises` array.
namespace workout_exercise_keys {
inline constexpr char kExerciseName[] = "exerciseName";
inline constexpr char kExerciseId[] = "exerciseId";
inline constexpr char kRepsPerSet[] = "repsPerSet";
inline constexpr char kNotes[] = "notes";
inline constexpr char kType[] = "type";
inline constexpr char kSuperSetId[] = "superSetId";
}  // namespace workout_exercise_keys

namespace exercise_keys {
inline constexpr char kTenantId[] = "tenantId";
inline constexpr char kCoachId[] = "coachId";
inline constexpr char kName[] = "name";
inline constexpr char kVideoUrl[] = "videoUrl";
inline constexpr char kCreatedAt[] = "createdAt";
}  // namespace exercise_keys

namespace diet_keys {
inline constexpr char kTenantId[] = "tenantId";
inline constexpr char kCoachId[] = "coachId";
inline constexpr char kPlayerId[] = "playerId";
inline constexpr char kStartDate[] = "startDate";
inline constexpr char kDuration[] = "duration";
inline constexpr char kMeals[] = "meals";
inline constexpr char kBreakfast[] = "breakfast";
inline constexpr char kLunch[] = "lunch";
inline constexpr char kDinner[] = "dinner";
inline constexpr char kSnacks[] = "snacks";
inline constexpr char kNotes[] = "notes";
inline constexpr char kUpdatedAt[] = "updatedAt";
}  // namespace diet_keys

namespace supplement_keys {
inline constexpr char kPlayerId[] = "playerId";
inline constexpr char kCoachId[] = "coachId";
inline constexpr char kTenantId[] = "tenantId";
inline constexpr char kItems[] = "items";
inline constexpr char kNotes[] = "notes";
inline constexpr char kStartDate[] = "startDate";
inline constexpr char kDuration[] = "duration";
inline constexpr char kUpdatedAt[] = "updatedAt";
}  // namespace supplement_keys

// One line of a supplement plan's `items` array.
namespace supplement_item_keys {
inline constexpr char kName[] = "name";
inline constexpr char kDose[] = "dose";
inline constexpr char kTiming[] = "timing";
}  // namespace supplement_item_keys

namespace ad_keys {
inline constexpr char kTitle[] = "title";
inline constexpr char kImageUrl[] = "imageUrl";
inline constexpr char kTargetUrl[] = "targetUrl";
inline constexpr char kTargetTenantId[] = "targetTenantId";
inline constexpr char kTargetBranch[] = "targetBranch";
inline constexpr char kMinAge[] = "minAge";
inline constexpr char kMaxAge[] = "maxAge";
inline constexpr char kMinWeight[] = "minWeight";
inline constexpr char kMaxWeight[] = "maxWeight";
inline constexpr char kTargetGoal[] = "targetGoal";
inline constexpr char kIsActive[] = "isActive";
inline constexpr char kStartDate[] = "startDate";
inline constexpr char kEndDate[] = "endDate";
inline constexpr char kCreatedAt[] = "createdAt";
inline constexpr char kPriority[] = "priority";
inline constexpr char kClicks[] = "clicks";
inline constexpr char kNotificationClicks[] = "notificationClicks";
inline constexpr char kSendNotification[] = "sendNotification";
inline constexpr char kNotificationTimes[] = "notificationTimes";
inline constexpr char kNotificationSent[] = "notificationSent";
inline constexpr char kNotificationBody[] = "notificationBody";
}  // namespace ad_keys

// Values assumed for missing keys. Missing flags count as true unless a record says otherwise.
namespace defaults {
inline constexpr bool kFlag = true;
inline constexpr long long kQuota = 100;
inline constexpr long long kCounter = 0;
inline constexpr long long kPlanDurationDays =
    30;  // diets, supplement plans, and programs where "current" is tested
inline constexpr long long kProgramDurationDays = 0;  // what the program record itself reads
inline constexpr char kTenantType[] = "gym";
inline constexpr char kExerciseType[] = "Normal";
inline constexpr long long kAdPriority = 1;
inline constexpr long long kAdVisibleDays = 7;  // a missing end date lies this far after the reading
inline constexpr long long kProgramTrainingDays = 3;
inline constexpr long long kProgramRestDays = 1;
}  // namespace defaults

// Fixed values some keys hold.
namespace values {
inline constexpr char kCoachRole[] = "coach";
inline constexpr char kGymType[] = "gym";
inline constexpr char kTrainerType[] = "trainer";
inline constexpr char kAllBranches[] =
    "All";  // the single entry of allowedCrmBranches that stands for every branch
inline constexpr char kNavigationTargetPrefix[] = "nav:";
}  // namespace values

}  // namespace torvel::models
