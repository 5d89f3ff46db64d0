/*
 * Tests TenantModel's document conversion. toMap must write every key with its value kind, fromMap
 * must read them back, and an old document holding only businessName must take every default.
 * brandName must win over businessName, a cleared logo or colour must be written as null, and
 * toEditMap must leave out the creation time, quotas and counters. fullTenant sets each field,
 * mostly to values other than the defaults, so that a field left unread would break the round
 * trip.
 */
#include "app/models/tenant_model.h"
#include "app/models/record_error.h"
#include "tests/app/models/model_test_support.h"

#include <gtest/gtest.h>

namespace torvel::models::test {
namespace {

TenantModel fullTenant() {
    TenantModel tenant;
    tenant.id = QStringLiteral("t1");
    tenant.ownerName = QStringLiteral("سامر");
    // The mixed-case email must be written unchanged.
    tenant.email = QStringLiteral("Owner@Gym.example");
    tenant.phone = QStringLiteral("07701234567");
    tenant.brandName = QStringLiteral("Iron Club");
    tenant.type = QStringLiteral("trainer");
    tenant.branches = {QStringLiteral("Karrada"), QStringLiteral("Mansour")};
    tenant.createdAt = local(2024, 2, 3, 4, 5, 6, 78);
    tenant.isActive = false;
    // Flags and quotas here mostly differ from their defaults (true and 100), and the supplement
    // counter equals its quota.
    tenant.canSendMessages = false;
    tenant.hasWorkouts = true;
    tenant.hasDiets = false;
    tenant.hasSupplements = true;
    tenant.maxWorkouts = 250;
    tenant.usedWorkouts = 12;
    tenant.maxDiets = 0;
    tenant.usedDiets = 3;
    tenant.maxSupplements = 7;
    tenant.usedSupplements = 7;
    tenant.logoUrl = QStringLiteral("https://files.example/gym_logos/1_logo.png");
    // Colours are stored as hex text; a numeric colour is refused elsewhere in these tests.
    tenant.primaryColor = QStringLiteral("0xff2196f3");
    tenant.cardColor = QStringLiteral("0xffffffff");
    tenant.backgroundColor = QStringLiteral("0xfff5f5f5");
    tenant.textColor = QStringLiteral("0xff000000");
    tenant.subTextColor = QStringLiteral("0x8a000000");
    tenant.allowedCrmBranches = {QStringLiteral("All")};
    return tenant;
}

TEST(TenantModel, WritesEveryKeyWithItsKind) {
    // Twenty-five keys; the id is not among them and is passed to fromMap on its own.
    const EncodableMap expected{
        {"ownerName", "سامر"},
        {"email", "Owner@Gym.example"},
        {"phone", "07701234567"},
        {"brandName", "Iron Club"},
        {"type", "trainer"},
        {"branches", texts({"Karrada", "Mansour"})},
        {"createdAt", "2024-02-03T04:05:06.078"},
        {"isActive", false},
        {"canSendMessages", false},
        {"hasWorkouts", true},
        {"hasDiets", false},
        {"hasSupplements", true},
        {"maxWorkouts", std::int64_t{250}},
        {"usedWorkouts", std::int64_t{12}},
        {"maxDiets", std::int64_t{0}},
        {"usedDiets", std::int64_t{3}},
        {"maxSupplements", std::int64_t{7}},
        {"usedSupplements", std::int64_t{7}},
        {"logoUrl", "https://files.example/gym_logos/1_logo.png"},
        {"primaryColor", "0xff2196f3"},
        {"cardColor", "0xffffffff"},
        {"backgroundColor", "0xfff5f5f5"},
        {"textColor", "0xff000000"},
        {"subTextColor", "0x8a000000"},
        {"allowedCrmBranches", texts({"All"})},
    };
    EXPECT_EQ(fullTenant().toMap(), expected);
}

TEST(TenantModel, ReadsBackWhatItWrites) {
    const TenantModel tenant = fullTenant();
    EXPECT_EQ(TenantModel::fromMap(tenant.toMap(), tenant.id), tenant);
}

TEST(TenantModel, OldDocumentWithOnlyBusinessNameTakesEveryDefault) {
    // Besides the required createdAt, the only value is an old businessName, which is read into
    // brandName.
    const TenantModel tenant = TenantModel::fromMap(
        {{"businessName", "X"}, {"createdAt", "2023-01-01T00:00:00.000"}}, QStringLiteral("old"));
    TenantModel expected;
    expected.id = QStringLiteral("old");
    expected.brandName = QStringLiteral("X");
    expected.createdAt = local(2023, 1, 1);
    EXPECT_EQ(tenant, expected);
    // The defaults are type "gym", every flag true, each quota 100, each counter 0, and no logo or
    // colours.
    EXPECT_EQ(tenant.type, QStringLiteral("gym"));
    EXPECT_TRUE(tenant.isActive && tenant.canSendMessages && tenant.hasWorkouts && tenant.hasDiets &&
                tenant.hasSupplements);
    EXPECT_EQ(tenant.maxWorkouts, 100);
    EXPECT_EQ(tenant.maxDiets, 100);
    EXPECT_EQ(tenant.maxSupplements, 100);
    EXPECT_EQ(tenant.usedWorkouts + tenant.usedDiets + tenant.usedSupplements, 0);
    EXPECT_FALSE(tenant.logoUrl || tenant.primaryColor || tenant.cardColor || tenant.backgroundColor ||
                 tenant.textColor || tenant.subTextColor);
}

struct BrandCase {
    const char* name;
    // std::nullopt stands for a key the document lacks, which differs from a present key holding
    // null.
    std::optional<EncodableValue> brandName;
    std::optional<EncodableValue> businessName;
    const char* expected;
};

class TenantBrandName : public ::testing::TestWithParam<BrandCase> {};

// createdAt is always present because fromMap throws without it.
TEST_P(TenantBrandName, PrefersBrandNameOverTheOlderKey) {
    EncodableMap map{{"createdAt", "2023-01-01T00:00:00.000"}};
    map = with(map, "brandName", GetParam().brandName);
    map = with(map, "businessName", GetParam().businessName);
    EXPECT_EQ(TenantModel::fromMap(map, {}).brandName, QString::fromUtf8(GetParam().expected));
}

// An empty brandName still wins over the old key; only a null or absent brandName falls back to
// businessName, and with neither key the name is empty.
INSTANTIATE_TEST_SUITE_P(
    Documents, TenantBrandName,
    ::testing::Values(BrandCase{"Both", EncodableValue("New"), EncodableValue("Old"), "New"},
                      BrandCase{"EmptyBrandNameWins", EncodableValue(""), EncodableValue("Old"), ""},
                      BrandCase{"NullBrandName", EncodableValue(), EncodableValue("Old"), "Old"},
                      BrandCase{"OnlyOld", std::nullopt, EncodableValue("Old"), "Old"},
                      BrandCase{"Neither", std::nullopt, std::nullopt, ""}),
    [](const auto& info) { return info.param.name; });

TEST(TenantModel, WithoutLogoWritesNullSoAnUpdateClearsTheStoredAddress) {
    TenantModel tenant = fullTenant();
    tenant.logoUrl.reset();
    tenant.subTextColor.reset();
    const EncodableMap map = tenant.toMap();
    // The count check guarantees the key is written at all, so the next line tests a present null
    // rather than a missing key.
    ASSERT_EQ(map.count(EncodableValue("logoUrl")), 1u);
    EXPECT_TRUE(map.at(EncodableValue("logoUrl")).isNull());
    EXPECT_TRUE(map.at(EncodableValue("subTextColor")).isNull());
    // Reading the nulls back must leave logoUrl and subTextColor unset, matching the reset record.
    EXPECT_EQ(TenantModel::fromMap(map, tenant.id), tenant);
}

TEST(TenantModel, AnEditLeavesCreationTimeQuotasAndCountersAlone) {
    const TenantModel tenant = fullTenant();
    EncodableMap expected = tenant.toMap();
    // The edit map is expected to equal toMap minus these seven keys; asserting on each erase also
    // proves toMap wrote every one of them.
    for (const char* keptKey : {"createdAt", "maxWorkouts", "usedWorkouts", "maxDiets", "usedDiets",
                                "maxSupplements", "usedSupplements"})
        ASSERT_EQ(expected.erase(EncodableValue(keptKey)), 1u) << keptKey;
    EXPECT_EQ(tenant.toEditMap(), expected);
}

TEST(TenantModel, RequiresItsCreationTime) {
    // A present null createdAt is refused just like a missing one.
    EXPECT_THROW(TenantModel::fromMap({{"brandName", "X"}}, {}), RecordError);
    EXPECT_THROW(TenantModel::fromMap({{"brandName", "X"}, {"createdAt", EncodableValue()}}, {}),
                 RecordError);
}

}  // namespace
}  // namespace torvel::models::test
