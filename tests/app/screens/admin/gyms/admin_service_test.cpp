/*
 * Exercises AdminService against the fixture's auth and cloud store. The tests cover three jobs:
 * writing a new gym record, creating an owner account, and editing a stored gym. Owner accounts
 * are made on a secondary auth instance named kSecondaryApp, so the administrator stays signed in
 * on the main one. createAuthUser makes the account, then keepCreatedAccount or
 * discardCreatedAccount ends it, and holdsCreatedAccount reports the state in between. An edit
 * must write the form's fields, leave the stored quota maxima and counters alone, and set the
 * gym's coach permissions from its switches, all or nothing.
 */
#include "app/screens/admin/admin_service.h"
#include "tests/app/screens/admin/gyms/admin_gyms_fixture.h"

using torvel::AdminService;
using torvel::AdminServiceError;
using torvel::models::TenantModel;

namespace {

class AdminServiceTest : public AdminGymsFixture {
  protected:
    // Builds the gym as the form would hand it over, with workouts and supplements off and diets
    // on, so each coach permission can be told apart in the edit tests.
    static TenantModel editedGym() {
        TenantModel gym;
        gym.ownerName = QStringLiteral("New Owner");
        gym.email = QStringLiteral("owner@gym.test");
        gym.phone = QStringLiteral("0771");
        gym.brandName = QStringLiteral("Steel House");
        gym.branches = {QStringLiteral("North"), QStringLiteral("South")};
        gym.createdAt = QDateTime(QDate(2024, 1, 2), QTime(10, 0));
        gym.hasWorkouts = false;
        gym.hasDiets = true;
        gym.hasSupplements = false;
        // Maxima and counters a careless edit would write over the stored ones.
        gym.maxWorkouts = 100;
        gym.usedWorkouts = 0;
        gym.maxDiets = 100;
        gym.usedDiets = 0;
        return gym;
    }

    // Returns an empty string when no user is signed in on the main instance, so a comparison with
    // kSuperAdmin fails instead of reading an empty result.
    QString currentUserEmail() {
        auto user = await(cloud::Auth::instance().fetchCurrentUser());
        return user ? user->email : QString();
    }
};

// Round-trips the record: fromMap of the stored document must equal the input with only its id
// filled in, so a field that createTenant drops or alters breaks the equality.
TEST_F(AdminServiceTest, CreatedGymHoldsTheWholeRecord) {
    AdminService service;
    TenantModel gym = editedGym();
    // Moves one maximum away from the value editedGym shares with the other maxima, so the written
    // record is checked against this input.
    gym.maxWorkouts = 12;
    const QString id = await(service.createTenant(gym));
    const auto stored = gymDocument(id);
    ASSERT_TRUE(stored.exists);
    EXPECT_EQ(TenantModel::fromMap(stored.data, id), [&] {
        TenantModel expected = gym;
        expected.id = id;
        return expected;
    }());
}

// The service holds the account only between creation and keep; afterwards the main instance still
// reports the administrator and the secondary one is signed out.
TEST_F(AdminServiceTest, OwnerAccountIsCreatedWithoutSigningTheAdministratorOut) {
    AdminService service;
    await(service.createAuthUser(QStringLiteral("owner@gym.test"), QStringLiteral("secret9")));
    EXPECT_TRUE(service.holdsCreatedAccount());
    await(service.keepCreatedAccount());
    EXPECT_FALSE(service.holdsCreatedAccount());
    EXPECT_EQ(currentUserEmail(), kSuperAdmin);
    EXPECT_FALSE(await(cloud::Auth::instance(AdminService::kSecondaryApp).fetchCurrentUser()).has_value());
    // The kept account must sign in with the password it was created with.
    EXPECT_TRUE(canSignIn(QStringLiteral("owner@gym.test"), QStringLiteral("secret9")));
}

TEST_F(AdminServiceTest, ExistingEmailFailsWithTheServiceCodeAndReleasesTheInstance) {
    addAccount(QStringLiteral("taken@gym.test"));
    // Signs the administrator in on the main instance before the attempt, so the last check shows
    // the failed creation left that session alone.
    await(cloud::Auth::instance().signIn(kSuperAdmin, kPassword));
    AdminService service;
    try {
        await(service.createAuthUser(QStringLiteral("taken@gym.test"), QStringLiteral("secret9")));
        FAIL() << "an existing e-mail was accepted";
    } catch (const std::exception& error) {
        // The auth backend's code must survive into the text adminErrorText builds from the
        // exception.
        EXPECT_TRUE(torvel::adminErrorText(error).contains(QStringLiteral("email-already-in-use")));
    }
    // A failed creation leaves no held account and the secondary instance signed out, so the next
    // attempt starts clean.
    EXPECT_FALSE(service.holdsCreatedAccount());
    EXPECT_FALSE(await(cloud::Auth::instance(AdminService::kSecondaryApp).fetchCurrentUser()).has_value());
    EXPECT_EQ(currentUserEmail(), kSuperAdmin);
}

// Discarding deletes the account from the backend, not only from the service, so the same e-mail
// can be created again with another password and kept.
TEST_F(AdminServiceTest, DiscardedAccountIsGoneAndTheEmailCanBeUsedAgain) {
    AdminService service;
    await(service.createAuthUser(QStringLiteral("retry@gym.test"), QStringLiteral("secret9")));
    await(service.discardCreatedAccount());
    EXPECT_FALSE(canSignIn(QStringLiteral("retry@gym.test"), QStringLiteral("secret9")));
    EXPECT_EQ(currentUserEmail(), kSuperAdmin);
    await(service.createAuthUser(QStringLiteral("retry@gym.test"), QStringLiteral("secret8")));
    await(service.keepCreatedAccount());
    EXPECT_TRUE(canSignIn(QStringLiteral("retry@gym.test"), QStringLiteral("secret8")));
}

TEST_F(AdminServiceTest, EditSetsCoachPermissionsAndKeepsQuotas) {
    const QString id = addGym(QStringLiteral("owner@gym.test"));
    const QString other = addGym(QStringLiteral("other@gym.test"));
    // Three coaches and one assistant in this gym and two coaches in another gym; only the three
    // coaches here may change.
    addCoaches(id, 3);
    addCoaches(id, 1, "assistant");
    addCoaches(other, 2);
    AdminService service;
    await(service.updateTenant(id, editedGym()));

    const TenantModel stored = TenantModel::fromMap(gymDocument(id).data, id);
    EXPECT_EQ(stored.brandName, QStringLiteral("Steel House"));
    EXPECT_EQ(stored.branches, (QStringList{QStringLiteral("North"), QStringLiteral("South")}));
    EXPECT_FALSE(stored.hasWorkouts);
    // addGym seeds these maxima and counters, and editedGym carries 100 and 0 for several of them,
    // so an edit that copied the form's quotas would fail here.
    EXPECT_EQ(std::tuple(stored.maxWorkouts, stored.usedWorkouts, stored.maxDiets, stored.usedDiets,
                         stored.maxSupplements, stored.usedSupplements),
              std::tuple(7, 3, 8, 4, 9, 5));

    int coaches = 0;
    for (const auto& user : usersOf(id)) {
        // Only the coach role follows the switches: coaches read false, true, false for workouts,
        // diets and supplements, while the assistant keeps true for all three.
        const bool isCoach = user.get("role") == text("coach");
        coaches += isCoach ? 1 : 0;
        EXPECT_EQ(user.get("canManageWorkouts"), cloud::EncodableValue(!isCoach)) << user.id;
        EXPECT_EQ(user.get("canManageDiets"), cloud::EncodableValue(true)) << user.id;
        EXPECT_EQ(user.get("canManageSupplements"), cloud::EncodableValue(!isCoach)) << user.id;
    }
    // The count of three proves the loop saw every coach added to this gym.
    EXPECT_EQ(coaches, 3);
    // Coaches of the other gym keep the permissions they had.
    for (const auto& user : usersOf(other))
        EXPECT_EQ(user.get("canManageWorkouts"), cloud::EncodableValue(true));
}

// A coach count, and whether an edit of a gym with that many coaches is expected to go through.
struct BatchLimitCase {
    const char* name;
    int coaches;
    bool accepted;
};

class AdminServiceBatchLimitTest : public AdminServiceTest,
                                   public ::testing::WithParamInterface<BatchLimitCase> {};

// Both outcomes are checked in full: an accepted edit renames the gym and turns workouts off for
// every coach, while a refused one leaves the addGym name "Iron House" and every coach unchanged.
TEST_P(AdminServiceBatchLimitTest, EditFitsOneBatchOrWritesNothing) {
    const QString id = addGym(QStringLiteral("owner@gym.test"));
    addCoaches(id, GetParam().coaches);
    AdminService service;
    bool accepted = true;
    try {
        await(service.updateTenant(id, editedGym()));
    } catch (const AdminServiceError& error) {
        accepted = false;
        // A refusal must carry a non-empty message.
        EXPECT_FALSE(QString::fromUtf8(error.what()).isEmpty());
    }
    EXPECT_EQ(accepted, GetParam().accepted);
    const TenantModel stored = TenantModel::fromMap(gymDocument(id).data, id);
    EXPECT_EQ(stored.brandName, accepted ? QStringLiteral("Steel House") : QStringLiteral("Iron House"));
    int changed = 0;
    for (const auto& user : usersOf(id))
        changed += user.get("canManageWorkouts") == cloud::EncodableValue(false) ? 1 : 0;
    EXPECT_EQ(changed, accepted ? GetParam().coaches : 0);
}

// The boundary lies between 499 coaches, accepted, and 500, refused; zero coaches shows that a gym
// without coaches still saves.
INSTANTIATE_TEST_SUITE_P(Coaches, AdminServiceBatchLimitTest,
                         ::testing::Values(BatchLimitCase{"none", 0, true},
                                           BatchLimitCase{"fillsTheBatch", 499, true},
                                           BatchLimitCase{"oneTooMany", 500, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Removing the gym document first leaves no stored quotas to keep; the edit must throw
// AdminServiceError and leave the remaining coaches' workout permission at true.
TEST_F(AdminServiceTest, EditOfADeletedGymFailsAndChangesNoCoach) {
    const QString id = addGym(QStringLiteral("owner@gym.test"));
    addCoaches(id, 2);
    await(cloud::Store::instance().collection("tenants").doc(id.toStdString()).remove());
    AdminService service;
    EXPECT_THROW(await(service.updateTenant(id, editedGym())), AdminServiceError);
    for (const auto& user : usersOf(id))
        EXPECT_EQ(user.get("canManageWorkouts"), cloud::EncodableValue(true));
}

}  // namespace
