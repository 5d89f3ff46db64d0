// Saving an edited gym leaves its stored creation time exactly as it was written, whatever its form.

#include "app/models/tenant_model.h"
#include "app/screens/admin/admin_service.h"
#include "tests/app/screens/gym/gym_fixture.h"

namespace {

// The parameter is the createdAt text stored in the gym before the edit.
class GymEdit : public GymFixture, public ::testing::WithParamInterface<const char*> {};

// The gym is read back into a TenantModel, renamed and saved through AdminService; afterwards
// createdAt must still be a string identical to what was seeded, the new name must be stored, and
// maxWorkouts 7 must survive the round trip.
TEST_P(GymEdit, KeepsTheStoredCreationText) {
    const std::string stored = GetParam();
    seedGym({{"createdAt", stored}, {"maxWorkouts", std::int64_t{7}}});
    const std::string path = std::string("tenants/") + kGym;
    torvel::models::TenantModel tenant =
        torvel::models::TenantModel::fromMap(await(cloud::Store::instance().doc(path).get()).data, kGym);
    tenant.brandName = QStringLiteral("Iron Two");
    torvel::AdminService service;
    await(service.updateTenant(QString::fromLatin1(kGym), tenant));
    const cloud::DocumentSnapshot saved = await(cloud::Store::instance().doc(path).get());
    EXPECT_EQ(saved.get("brandName").as<std::string>(), "Iron Two");
    ASSERT_TRUE(saved.get("createdAt").is<std::string>());
    EXPECT_EQ(saved.get("createdAt").as<std::string>(), stored);
    EXPECT_EQ(saved.get("maxWorkouts").as<std::int64_t>(), 7);
}

// Microseconds, a bare date, a Z suffix, and milliseconds (the form the fixture seeds by default).
INSTANTIATE_TEST_SUITE_P(Texts, GymEdit,
                         ::testing::Values("2024-01-01T10:00:00.123456", "2024-01-02", "2024-01-01T10:00:00Z",
                                           "2024-01-01T10:00:00.000"));

}  // namespace
