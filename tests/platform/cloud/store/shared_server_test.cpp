// What only the shared server's store has to show: paths too long for its indexes refused, and the screens'
// access paths served by the typed columns' indexes, as the server reads them for a user.

#include "tests/platform/cloud/store/store_fixture.h"

namespace platform::cloud::testing {
namespace {

class SharedServer : public StoreTest {
  protected:
    PgParameters superuser() const { return SharedProject::instance().project.superuser(); }
};

// Paths the server's indexes and announcements cannot hold are refused before anything is written.
TEST_F(SharedServer, OverlongPathsAreRefusedAsInvalid) {
    const std::string longest = "players/" + std::string(1024 - 8, 'x');
    EXPECT_TRUE(m_store->set(longest, number(1)).ok());
    auto refused =
        m_store->commit({Write::set("players/p1", number(1)), Write::set(longest + "y", number(1))});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, "invalid-argument");
    EXPECT_FALSE(m_store->getDocument("players/p1")->exists);
}

// The screens' access paths, on collections of realistic size: each statement a query runs reads an index.
struct PathCase {
    const char* name;
    Query query;
};

// One data set for all the cases: writing it takes most of the time.
class AccessPathPlans : public SharedServer {
  protected:
    void SetUp() override {
        SharedServer::SetUp();
        std::vector<Write> writes;
        auto flush = [&] {
            ASSERT_TRUE(m_store->commit(writes).ok());
            writes.clear();
        };
        auto iso = [](int day) {
            return "2026-0" + std::to_string(1 + day % 9) + "-1" + std::to_string(day % 10) + "T08:00:00.000";
        };
        for (int i = 0; i < 3000; ++i) {
            std::string n = std::to_string(i);
            writes.push_back(Write::set("players/p" + n, doc({{"email", "p" + n + "@gym.test"},
                                                              {"tenantId", "g" + std::to_string(i % 60)},
                                                              {"coachId", "c" + std::to_string(i % 300)},
                                                              {"joinedAt", iso(i)},
                                                              {"isActive", i % 7 != 0},
                                                              {"goal", i % 3 ? "fitness" : "bulking"}})));
            if (i % 3 == 0) {
                writes.push_back(
                    Write::set("supplements/s" + n, doc({{"playerId", "p" + std::to_string(i % 500)},
                                                         {"startDate", iso(i)},
                                                         {"updatedAt", iso(i + 1)}})));
            }
            if (i % 10 == 0) {
                writes.push_back(Write::set("users/u" + n, doc({{"role", "coach"},
                                                                {"tenantId", "g" + std::to_string(i % 60)},
                                                                {"branch", "b" + std::to_string(i % 4)},
                                                                {"email", "u" + n + "@gym.test"}})));
                writes.push_back(Write::set("tenants/g" + n, doc({{"email", "o" + n + "@gym.test"},
                                                                  {"brandName", "Gym " + n},
                                                                  {"createdAt", iso(i)}})));
                writes.push_back(
                    Write::set("ads/a" + n, doc({{"priority", i % 5},
                                                 {"createdAt", iso(i)},
                                                 {"isActive", i % 20 == 0},
                                                 {"targetTenantId", "g" + std::to_string(i % 60)}})));
            }
            if (writes.size() >= 450)
                flush();
        }
        flush();
        PgConnection::connect(superuser())->exec("ANALYZE docs");
    }
};

const Query kTenants = Query::collection("tenants");
const Query kUsers = Query::collection("users");
const Query kSharedPlayers = Query::collection("players");
const Query kSupplements = Query::collection("supplements");
const Query kAds = Query::collection("ads");

const PathCase kPathCases[] = {
    {"TenantByEmail", kTenants.where("email", FilterOp::Equal, "o40@gym.test").limit(1)},
    {"TenantsNewestFirst", kTenants.orderBy("createdAt", Direction::Descending).limit(20)},
    {"TenantsByName", kTenants.orderBy("brandName").limit(20)},
    {"CoachesOfAGym",
     kUsers.where("tenantId", FilterOp::Equal, "g10").where("role", FilterOp::Equal, "coach")},
    {"CoachesOfABranch", kUsers.where("tenantId", FilterOp::Equal, "g10")
                             .where("branch", FilterOp::Equal, "b2")
                             .where("role", FilterOp::Equal, "coach")},
    {"EveryCoach", kUsers.where("role", FilterOp::Equal, "coach").limit(50)},
    {"PlayerByEmail", kSharedPlayers.where("email", FilterOp::Equal, "p77@gym.test").limit(1)},
    {"PlayersOfAGymPage", kSharedPlayers.where("tenantId", FilterOp::Equal, "g3")
                              .orderBy("joinedAt", Direction::Descending)
                              .startAfter(EncodableList{"2026-05-13T08:00:00.000", "p2000"})
                              .limit(20)},
    {"PlayersOfACoach",
     kSharedPlayers.where("coachId", FilterOp::Equal, "c12").orderBy("joinedAt", Direction::Descending)},
    {"PlayersOfGymAndCoaches", kSharedPlayers.where("tenantId", FilterOp::Equal, "g3")
                                   .where("coachId", FilterOp::In, EncodableList{"c3", "c63"})},
    {"PlayersJoinedBetween", kSharedPlayers.where("tenantId", FilterOp::Equal, "g3")
                                 .where("joinedAt", FilterOp::GreaterOrEqual, "2026-02-01")
                                 .where("joinedAt", FilterOp::LessOrEqual, "2026-06-30")
                                 .where("coachId", FilterOp::In, EncodableList{"c3", "c63"})},
    {"ActivePlayersOfAGym",
     kSharedPlayers.where("tenantId", FilterOp::Equal, "g3").where("isActive", FilterOp::Equal, true)},
    {"PlayersByGoal",
     kSharedPlayers.where("tenantId", FilterOp::Equal, "g3").where("goal", FilterOp::Equal, "bulking")},
    {"SupplementPlansPage", kSupplements.where("playerId", FilterOp::Equal, "p30")
                                .orderBy("startDate", Direction::Descending)
                                .limit(10)},
    {"LastSupplementPlan", kSupplements.where("playerId", FilterOp::Equal, "p30")
                               .orderBy("updatedAt", Direction::Descending)
                               .limit(1)},
    {"ActiveAds", kAds.where("isActive", FilterOp::Equal, true)},
    {"AdsOfAGym", kAds.where("targetTenantId", FilterOp::Equal, "g20")},
    {"AdsByPriorityPage", kAds.orderBy("priority", Direction::Descending).limit(20)},
};

TEST_F(AccessPathPlans, EachReadsAnIndex) {
    for (const auto& path : kPathCases) {
        SCOPED_TRACE(path.name);
        [&] {
            auto plan = SharedProject::instance().explain(path.query);
            ASSERT_TRUE(plan.ok()) << plan.error().message;
            std::string text;
            for (const auto& line : *plan)
                text += line + "\n";
            EXPECT_EQ(text.find("Seq Scan"), std::string::npos) << text;
            EXPECT_NE(text.find("Index"), std::string::npos) << text;
            // And the answer is still the store's.
            auto all = m_store->runQuery(Query::collection(path.query.source()));
            ASSERT_TRUE(all.ok());
            auto prepared = prepareQuery(path.query);
            ASSERT_TRUE(prepared.ok());
            auto actual = m_store->runQuery(path.query);
            ASSERT_TRUE(actual.ok()) << actual.error().message;
            EXPECT_EQ(idsOf(*actual), idsOf(evaluateQuery(*prepared, *all)));
        }();
    }
}

}  // namespace
}  // namespace platform::cloud::testing
