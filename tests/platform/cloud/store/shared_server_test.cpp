// What only the shared server's store has to show: announcements of changes that carry the change number
// and nothing else, listeners that hear other connections' commits at once (and after losing their
// connection), and the screens' access paths served by the typed columns' indexes.

#include <nlohmann/json.hpp>

#include <set>

#include "tests/platform/cloud/store/store_fixture.h"

namespace platform::cloud::testing {
namespace {

using Type = DocumentChange::Type;

class SharedServer : public StoreTest {
  protected:
    PgParameters user() const { return SharedProject::instance().user; }
    PgParameters superuser() const { return SharedProject::instance().project.superuser(); }

    // Another program on another machine, in all but name: a store of its own over its own connections.
    std::unique_ptr<DocumentStore> otherStore(
        DocumentStore::BackendFactory factory = sharedBackendFactory()) {
        auto opened = DocumentStore::open(factory);
        EXPECT_TRUE(opened.ok()) << opened.error().message;
        return opened.ok() ? std::move(opened).value() : nullptr;
    }
};

TEST_F(SharedServer, AnnouncementsCarryOnlyTheChangeNumber) {
    auto listener = PgConnection::connect(user());
    listener->exec("LISTEN docs");
    ASSERT_TRUE(m_store->set("players/p1", doc({{"email", "secret@gym.test"}, {"notes", "private"}})).ok());
    ASSERT_TRUE(m_store->update("players/p1", doc({{"notes", "still private"}})).ok());
    ASSERT_TRUE(m_store->remove("players/p1").ok());

    std::vector<PgNotification> heard;
    for (int wait = 0; wait < 50 && heard.size() < 3; ++wait) {
        for (auto& notification : listener->waitForNotifications(std::chrono::milliseconds(100)))
            heard.push_back(std::move(notification));
    }
    ASSERT_EQ(heard.size(), 3u);
    std::int64_t previous = 0;
    for (const auto& notification : heard) {
        SCOPED_TRACE(notification.payload);
        EXPECT_EQ(notification.channel, "docs");
        EXPECT_EQ(notification.payload.find("private"), std::string::npos);
        EXPECT_EQ(notification.payload.find("secret"), std::string::npos);
        auto payload = nlohmann::json::parse(notification.payload);
        std::set<std::string> keys;
        for (const auto& [key, value] : payload.items())
            keys.insert(key);
        EXPECT_EQ(keys, (std::set<std::string>{"rev"})) << "listeners of other gyms hear these too";
        ASSERT_TRUE(payload["rev"].is_number_integer());
        EXPECT_GT(payload["rev"].get<std::int64_t>(), previous) << "change numbers grow with each change";
        previous = payload["rev"].get<std::int64_t>();
    }
}

TEST_F(SharedServer, ListenerHearsAnotherConnectionsCommitWithoutPolling) {
    DocumentStoreOptions options;
    options.pollInterval = std::chrono::hours(1);
    reopen(options);
    Inbox<QuerySnapshot> inbox;
    auto registration =
        m_store->listenQuery(Query::collection("players").where("tenantId", FilterOp::Equal, "g1"),
                             [&](const QuerySnapshot& s) { inbox.push(s); });
    ASSERT_TRUE(registration.ok());
    auto first = inbox.next();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->documents.empty());

    auto other = otherStore();
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->set("players/p9", doc({{"tenantId", "g2"}})).ok());
    ASSERT_TRUE(other->set("players/p2", doc({{"tenantId", "g1"}})).ok());
    auto next = inbox.next();
    ASSERT_TRUE(next) << "the listener never heard of the other store's commit";
    EXPECT_EQ(changesOf(*next), (std::vector<Change>{{Type::Added, "p2", -1, 0}}));
    EXPECT_EQ(inbox.pending(), 0u);
}

TEST_F(SharedServer, ListenerCatchesUpAfterItsConnectionsDrop) {
    // The store under test names its connections, so that the server can cut exactly those.
    const std::string name = "listener-under-test";
    DocumentStoreOptions options;
    options.pollInterval = std::chrono::hours(1);
    m_store.reset();
    auto opened = DocumentStore::open(
        [&]() -> StoreResult<std::unique_ptr<DocumentBackend>> {
            auto backend = PostgresBackend::open(withPgParameter(user(), "application_name", name));
            if (!backend)
                return backend.error();
            return std::unique_ptr<DocumentBackend>(std::move(backend).value());
        },
        options);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    m_store = std::move(opened).value();
    Inbox<DocumentListenSnapshot> inbox;
    auto registration =
        m_store->listenDocument("players/p1", [&](const DocumentListenSnapshot& s) { inbox.push(s); });
    ASSERT_TRUE(registration.ok());
    ASSERT_TRUE(inbox.next());

    auto admin = PgConnection::connect(superuser());
    auto cut = admin->exec(
        "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = $1", {name});
    ASSERT_GE(std::stoi(std::string(cut.text(0, 0))), 2) << "the store's own and its listeners' connections";
    auto other = otherStore();
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->set("players/p1", number(1)).ok());

    auto heard = inbox.next();
    ASSERT_TRUE(heard) << "the change made while the listener was cut off never arrived";
    EXPECT_TRUE(heard->document.exists);
    EXPECT_TRUE(heard->document.data == number(1));
    // The store's own connection comes back too.
    EXPECT_TRUE(m_store->set("players/p3", number(3)).ok());
}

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
            auto plan = m_store->explainQueryPlan(path.query);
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
