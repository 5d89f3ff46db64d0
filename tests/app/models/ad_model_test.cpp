/*
 * Checks how AdModel::fromMap turns a stored advertisement document into a model. The cases cover
 * a fully populated document, an empty one that falls back to defaults, an open-ended one whose
 * end date follows the reading moment, and a table of numeric fields that may arrive as integers
 * or reals. Each call passes the document id separately, along with a function giving "now", so
 * dates taken from the reading moment come from fixedNow or a lambda rather than the real clock.
 */
#include "app/models/ad_model.h"
#include "app/models/record_error.h"
#include "tests/app/models/model_test_support.h"

#include <gtest/gtest.h>

namespace torvel::models::test {
namespace {

TEST(AdModel, ReadsAFullAdvertisement) {
    // Numbers are stored as the kind a document would hold them: std::int64_t for counts and ages,
    // and double for the weights.
    const EncodableMap map{
        {"title", "Summer offer"},
        {"imageUrl", "https://files.example/ads/1_a.png"},
        {"targetUrl", "nav:diet"},
        {"targetTenantId", "t1"},
        {"targetBranch", "Karrada"},
        {"minAge", std::int64_t{18}},
        {"maxAge", std::int64_t{40}},
        {"minWeight", 60.5},
        {"maxWeight", 120.0},
        {"targetGoal", "لياقة (Fitness)"},
        {"isActive", false},
        {"startDate", "2024-06-01T00:00:00.000"},
        {"endDate", "2024-06-30T23:59:00.000"},
        {"createdAt", "2024-05-20T10:00:00.000"},
        {"priority", std::int64_t{5}},
        {"clicks", std::int64_t{12}},
        {"notificationClicks", std::int64_t{3}},
        {"sendNotification", true},
        {"notificationTimes", texts({"9:00", "18:30"})},
        {"notificationSent", true},
        {"notificationBody", "Come today"},
    };
    // The id is not in the map; fromMap takes it as its second argument, so the expected model
    // copies it from there.
    AdModel expected;
    expected.id = QStringLiteral("ad1");
    expected.title = QStringLiteral("Summer offer");
    expected.imageUrl = QStringLiteral("https://files.example/ads/1_a.png");
    expected.targetUrl = QStringLiteral("nav:diet");
    expected.isActive = false;
    expected.createdAt = local(2024, 5, 20, 10);
    expected.startDate = local(2024, 6, 1);
    expected.endDate = local(2024, 6, 30, 23, 59);
    expected.targetTenantId = QStringLiteral("t1");
    expected.targetBranch = QStringLiteral("Karrada");
    expected.minAge = 18;
    expected.maxAge = 40;
    expected.minWeight = 60.5;
    expected.maxWeight = 120.0;
    expected.targetGoal = QStringLiteral("لياقة (Fitness)");
    expected.priority = 5;
    expected.clicks = 12;
    expected.notificationClicks = 3;
    expected.sendNotification = true;
    expected.notificationTimes = {QStringLiteral("9:00"), QStringLiteral("18:30")};
    expected.notificationBody = QStringLiteral("Come today");
    EXPECT_EQ(AdModel::fromMap(map, QStringLiteral("ad1"), &fixedNow), expected);
}

TEST(AdModel, MissingKeysTakeTheirDefaults) {
    AdModel expected;
    expected.id = QStringLiteral("ad2");
    // With an empty document, createdAt and startDate take the reading moment and endDate is seven
    // days after it, so 2024-05-01 09:30:15.250 gives an end of 2024-05-08 09:30:15.250.
    expected.createdAt = readingTime();
    expected.startDate = readingTime();
    expected.endDate = readingTime().addDays(7);
    const AdModel ad = AdModel::fromMap({}, QStringLiteral("ad2"), &fixedNow);
    EXPECT_EQ(ad, expected);
    EXPECT_TRUE(ad.isActive);
    EXPECT_FALSE(ad.sendNotification);
    EXPECT_EQ(ad.priority, 1);
    // The optional target and notification texts stay unset when their keys are missing; they do
    // not become empty strings.
    EXPECT_FALSE(ad.targetTenantId || ad.targetBranch || ad.targetGoal || ad.notificationBody);
}

// The stored createdAt in 2020 plays no part. The end is one week after whatever moment the
// reading function returns, so 2024-01-01 12:00 gives 2024-01-08 12:00 and 2024-03-01 12:00 gives
// 2024-03-08 12:00.
TEST(AdModel, AnAdvertisementWithoutEndStaysVisibleAWeekFromEveryReading) {
    const EncodableMap map{{"title", "Open end"}, {"createdAt", "2020-01-01T00:00:00.000"}};
    const QDateTime first = local(2024, 1, 1, 12);
    const QDateTime later = local(2024, 3, 1, 12);
    EXPECT_EQ(AdModel::fromMap(map, {}, [&] { return first; }).endDate, local(2024, 1, 8, 12));
    EXPECT_EQ(AdModel::fromMap(map, {}, [&] { return later; }).endDate, local(2024, 3, 8, 12));
}

// Pairs one stored value for one numeric key with the number the model should hold once that field
// is read back as a double.
struct NumberCase {
    const char* name;
    const char* key;
    EncodableValue stored;
    double expected;
};

class AdNumbers : public ::testing::TestWithParam<NumberCase> {};

// Any key not matched above reads notificationClicks, so a case naming another field needs its own
// branch here.
double numberOf(const AdModel& ad, const std::string& key) {
    if (key == "minAge")
        return double(ad.minAge);
    if (key == "maxAge")
        return double(ad.maxAge);
    if (key == "minWeight")
        return ad.minWeight;
    if (key == "maxWeight")
        return ad.maxWeight;
    if (key == "priority")
        return double(ad.priority);
    if (key == "clicks")
        return double(ad.clicks);
    return double(ad.notificationClicks);
}

TEST_P(AdNumbers, AcceptEitherKindOfNumber) {
    const AdModel ad = AdModel::fromMap({{GetParam().key, GetParam().stored}}, {}, &fixedNow);
    EXPECT_EQ(numberOf(ad, GetParam().key), GetParam().expected);
}

// Real values in integer fields are cut toward zero, so 17.9 gives 17 and 2.99 gives 2. Integers
// in weight fields widen to doubles, and a null priority falls back to 1.
INSTANTIATE_TEST_SUITE_P(
    Documents, AdNumbers,
    ::testing::Values(NumberCase{"MinAgeReal", "minAge", 17.9, 17},
                      NumberCase{"MaxAgeInteger", "maxAge", std::int64_t{65}, 65},
                      NumberCase{"MinWeightInteger", "minWeight", std::int64_t{60}, 60.0},
                      NumberCase{"MaxWeightReal", "maxWeight", 99.5, 99.5},
                      NumberCase{"PriorityReal", "priority", 2.99, 2},
                      NumberCase{"PriorityNull", "priority", EncodableValue(), 1},
                      NumberCase{"ClicksReal", "clicks", 3.0, 3},
                      NumberCase{"NotificationClicksInteger", "notificationClicks", std::int64_t{8}, 8}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace torvel::models::test
