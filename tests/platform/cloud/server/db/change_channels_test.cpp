// Which desktops a commit wakes on the shared server: those who may read what changed (the owner and, of
// his gym, the coach and the player a document belongs to, everyone of the gym for what all of them read, and
// the super administrator for every change), not the whole network. Each desktop listens as the program
// does, signed in through the accounts layer, on the channels the server names for it; a commit is followed
// by one that wakes everyone, so that a desktop that heard the second without the first was not woken.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "platform/cloud/store/document_store.h"
#include "tests/platform/cloud/accounts/shared_project.h"
#include "tests/support/direct_database/postgres_backend.h"
#include "tests/support/direct_database/shared_accounts.h"
#include "tests/support/document_fields.h"

namespace platform::cloud {
namespace {

const QString kPassword = QStringLiteral("gym-pass-1");

using testsupport::fields;

// A signed-in desktop: its store and its listening connection.
struct Desktop {
    std::unique_ptr<SharedAccounts> accounts;
    SharedSession session;
    std::unique_ptr<DocumentStore> store;
    std::unique_ptr<PgConnection> listener;
    std::string uid;
};

// The change numbers a listener heard, failing on an announcement that tells more than a number.
std::int64_t announcedChange(const PgNotification& notification) {
    static const std::regex onlyNumber(R"(^\{"rev" : ([0-9]+)\}$)");
    std::smatch match;
    EXPECT_TRUE(std::regex_match(notification.payload, match, onlyNumber)) << notification.payload;
    return match.empty() ? -1 : std::stoll(match[1].str());
}

class ChangeChannelsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        const std::vector<std::tuple<std::string, QString, std::string>> people = {
            {"super", "super", ""},       {"ownerA", "owner", "gymA"},   {"coachA", "coach", "gymA"},
            {"coach2A", "coach", "gymA"}, {"playerA", "player", "gymA"}, {"player2A", "player", "gymA"},
            {"ownerB", "owner", "gymB"},  {"coachB", "coach", "gymB"},   {"playerB", "player", "gymB"},
            {"ownerC", "owner", "gymC"},
        };
        for (const auto& [name, kind, gym] : people) {
            m_project.seed(emailOf(name), kPassword, kind, QString::fromStdString(gym));
            if (kind != "player")
                signIn(name);
        }
        // The gym form, each owner's coaches' records, and each coach's players as the screens write them;
        // a player signs in once his coach has made his document.
        const std::vector<std::tuple<std::string, std::string, std::string>> players = {
            {"gymA", "coachA", "playerA"}, {"gymA", "coach2A", "player2A"}, {"gymB", "coachB", "playerB"}};
        for (const std::string gym : {"gymA", "gymB"}) {
            const std::string owner = "owner" + gym.substr(3);
            ASSERT_EQ(
                commit("super", {Write::set("tenants/" + gym, fields({{"email", emailOf(owner).toStdString()},
                                                                      {"brandName", gym},
                                                                      {"maxWorkouts", 5},
                                                                      {"usedWorkouts", 0},
                                                                      {"hasWorkouts", true}}))}),
                "ok");
        }
        for (const auto& [gym, coach, player] : players) {
            ASSERT_EQ(
                commit("owner" + gym.substr(3),
                       {Write::set("users/" + uid(coach), fields({{"role", "coach"},
                                                                  {"tenantId", gym},
                                                                  {"email", emailOf(coach).toStdString()},
                                                                  {"canManageWorkouts", true}}))}),
                "ok");
            const std::string path = "players/" + playerId(player);
            ASSERT_EQ(commit(coach, {Write::set(path, fields({{"email", emailOf(player).toStdString()},
                                                              {"tenantId", gym},
                                                              {"coachId", uid(coach)},
                                                              {"isActive", true}})),
                                     Write::set(path + "/measurements/m1", fields({{"weight", 80}}))}),
                      "ok");
            signIn(player);
        }
    }

    static QString emailOf(const std::string& name) {
        return QString::fromStdString(name).toLower() + "@gyms.example";
    }
    // The id of `player`'s document: "pA" for playerA.
    static std::string playerId(const std::string& player) { return "p" + player.substr(6); }

    // Signs `name` in (again), as the program does, and listens as the program's store does.
    void signIn(const std::string& name) {
        Desktop& desktop = m_desktops[name];
        const QString email = emailOf(name);
        desktop.accounts = std::make_unique<SharedAccounts>(m_project.server(),
                                                            m_folder.filePath(QString::fromStdString(name)));
        desktop.uid = desktop.accounts->signIn(email, kPassword).toStdString();
        auto session = desktop.accounts->session();
        ASSERT_TRUE(session.has_value());
        desktop.session = *session;
        auto opened =
            DocumentStore::open(PostgresBackend::factory(session->parameters, {.role = session->setRole}));
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        desktop.store = std::move(opened).value();
        desktop.listener = connectDocumentStore(desktop.session.parameters, desktop.session.setRole);
        listenForChanges(*desktop.listener);
    }

    std::string uid(const std::string& name) { return m_desktops.at(name).uid; }

    std::string commit(const std::string& who, const std::vector<Write>& writes) {
        auto result = m_desktops.at(who).store->commit(writes);
        return result.ok() ? "ok" : result.error().code;
    }

    std::int64_t latestChange() {
        auto latest = PgConnection::connect(m_project.superuser())->exec("SELECT doc_latest_change()");
        return std::stoll(std::string(latest.text(0, 0)));
    }

    // The desktops that heard what `change` committed; every desktop hears a later change of no gym, which
    // ends its waiting.
    std::set<std::string> wokenBy(const std::function<void()>& change) {
        const std::int64_t before = latestChange();
        change();
        const std::int64_t after = latestChange();
        EXPECT_GT(after, before) << "the change committed nothing";
        EXPECT_EQ(commit("super", {Write::set("ads/tick" + std::to_string(after), fields({{"title", "t"}}))}),
                  "ok");
        std::set<std::string> woken;
        for (auto& [name, desktop] : m_desktops) {
            bool ended = false;
            for (int wait = 0; wait < 100 && !ended; ++wait) {
                for (const auto& notification :
                     desktop.listener->waitForNotifications(std::chrono::milliseconds(50))) {
                    const std::int64_t change = announcedChange(notification);
                    if (change > before && change <= after)
                        woken.insert(name);
                    ended = ended || change > after;
                }
            }
            EXPECT_TRUE(ended) << name << " never heard a change of no gym";
        }
        return woken;
    }

    accounttest::SharedProject m_project;
    QTemporaryDir m_folder;
    std::map<std::string, Desktop> m_desktops;
};

const std::set<std::string> kEveryone = {"super",    "ownerA", "coachA", "coach2A", "playerA",
                                         "player2A", "ownerB", "coachB", "playerB", "ownerC"};
const std::set<std::string> kGymA = {"super", "ownerA", "coachA", "coach2A", "playerA", "player2A"};
const std::set<std::string> kGymB = {"super", "ownerB", "coachB", "playerB"};
// A document of coachA's player pA.
const std::set<std::string> kPlayerA = {"super", "ownerA", "coachA", "playerA"};

TEST_F(ChangeChannelsTest, ACommitWakesTheDesktopsThatMayReadIt) {
    struct Case {
        const char* what;
        const char* who;
        std::vector<Write> writes;
        std::set<std::string> woken;
    };
    const std::vector<Case> cases = {
        {"a coach's new player",
         "coachA",
         {Write::set("players/new", fields({{"tenantId", "gymA"}, {"coachId", uid("coachA")}}))},
         {"super", "ownerA", "coachA"}},
        {"a measurement under a player",
         "coachB",
         {Write::set("players/pB/measurements/m2", fields({{"weight", 81}}))},
         kGymB},
        {"the coach deleting that player",
         "coachA",
         {Write::remove("players/new")},
         {"super", "ownerA", "coachA"}},
        {"a coach's new program, counted on the gym's quota",
         "coachA",
         {Write::verify("tenants/gymA", fields({{"usedWorkouts", 0}})),
          Write::set("programs/prA",
                     fields({{"tenantId", "gymA"}, {"coachId", uid("coachA")}, {"playerId", "pA"}})),
          Write::set("programs/prA/daily_workouts/d1", fields({{"title", "day 1"}, {"dayIndex", 0}})),
          Write::update("tenants/gymA",
                        fields({{"usedWorkouts", field_value::increment(EncodableValue(1))}}))},
         kGymA},
        {"the coach's edit of that program",
         "coachA",
         {Write::update("programs/prA", fields({{"title", "legs"}}))},
         kPlayerA},
        {"the player ticking an exercise of its day",
         "playerA",
         {Write::update("programs/prA/daily_workouts/d1", fields({{"completionTimes.e0_0", 1}}))},
         kPlayerA},
        {"the player's help request",
         "playerA",
         {Write::set("help_requests/hA", fields({{"gymId", "gymA"},
                                                 {"coachId", uid("coachA")},
                                                 {"playerId", "pA"},
                                                 {"status", "pending"}}))},
         kPlayerA},
        {"a coach's exercise",
         "coachA",
         {Write::set("exercises/eA", fields({{"tenantId", "gymA"}, {"coachId", uid("coachA")}}))},
         kGymA},
        {"the gym's document",
         "ownerA",
         {Write::update("tenants/gymA", fields({{"brandName", "A+"}}))},
         kGymA},
        {"a coach's record",
         "ownerA",
         {Write::update("users/" + uid("coach2A"), fields({{"canManageDiets", true}}))},
         kGymA},
        {"a player given to another coach",
         "ownerA",
         {Write::update("players/p2A", fields({{"coachId", uid("coachA")}}))},
         {"super", "ownerA", "coachA", "coach2A", "player2A"}},
        {"an advertisement for all gyms",
         "super",
         {Write::set("ads/all", fields({{"title", "all"}}))},
         kEveryone},
        {"an advertisement for one gym",
         "super",
         {Write::set("ads/one", fields({{"title", "one"}, {"targetTenantId", "gymB"}}))},
         kGymB},
        {"that advertisement aimed at all gyms",
         "super",
         {Write::update("ads/one", fields({{"targetTenantId", ""}}))},
         kEveryone},
        {"and aimed at one gym again",
         "super",
         {Write::update("ads/one", fields({{"targetTenantId", "gymA"}}))},
         kEveryone},
        {"a player moved to another gym, his measurements with him",
         "super",
         {Write::update("players/pA", fields({{"tenantId", "gymB"}, {"coachId", uid("coachB")}}))},
         {"super", "ownerA", "coachA", "playerA", "ownerB", "coachB"}},
    };
    for (const auto& c : cases) {
        const auto woken = wokenBy([&] { ASSERT_EQ(commit(c.who, c.writes), "ok") << c.what; });
        EXPECT_EQ(woken, c.woken) << c.what;
    }
}

// Whoever may read a document before or after a change hears of it: each desktop is asked, through its own
// store, whether it may read each document the change concerns.
TEST_F(ChangeChannelsTest, EveryoneWhoMayReadAChangeHearsIt) {
    const std::vector<std::pair<std::string, std::vector<Write>>> documents = {
        {"coachA",
         {Write::verify("tenants/gymA", fields({{"usedWorkouts", 0}})),
          Write::set("programs/prA",
                     fields({{"tenantId", "gymA"}, {"coachId", uid("coachA")}, {"playerId", "pA"}})),
          Write::set("programs/prA/daily_workouts/d1", fields({{"title", "day 1"}, {"dayIndex", 0}})),
          Write::update("tenants/gymA",
                        fields({{"usedWorkouts", field_value::increment(EncodableValue(1))}})),
          Write::set("exercises/eA", fields({{"tenantId", "gymA"}, {"coachId", uid("coachA")}}))}},
        {"ownerA", {Write::set("exercises/eGym", fields({{"tenantId", "gymA"}}))}},
        {"playerA",
         {Write::set("help_requests/hA", fields({{"gymId", "gymA"},
                                                 {"coachId", uid("coachA")},
                                                 {"playerId", "pA"},
                                                 {"status", "pending"}}))}},
        {"super",
         {Write::set("ads/one", fields({{"title", "one"}, {"targetTenantId", "gymA"}})),
          Write::set("ads/all", fields({{"title", "all"}})),
          Write::set("settings/mail", fields({{"from", "x"}})),
          Write::set("tenants/gymA/notes/n1", fields({{"text", "note"}}))}},
    };
    for (const auto& [who, writes] : documents)
        ASSERT_EQ(commit(who, writes), "ok") << who;

    struct Case {
        std::string what;
        std::string who;
        std::vector<Write> writes;
        std::vector<std::string> concerns;  // the documents whose readers must hear it
    };
    std::vector<Case> cases;
    for (const std::string& path : std::vector<std::string>{
             "tenants/gymA", "tenants/gymA/notes/n1", "users/" + uid("coachA"), "players/pA",
             "players/pA/measurements/m1", "programs/prA", "programs/prA/daily_workouts/d1", "exercises/eA",
             "exercises/eGym", "help_requests/hA", "ads/one", "ads/all", "settings/mail"}) {
        cases.push_back(
            {"a change of " + path, "super", {Write::update(path, fields({{"note", path}}))}, {path}});
    }
    const auto p2A = std::vector<std::string>{"players/p2A", "players/p2A/measurements/m1"};
    cases.push_back({"a player given to another coach",
                     "ownerA",
                     {Write::update("players/p2A", fields({{"coachId", uid("coachA")}}))},
                     p2A});
    cases.push_back({"and given back",
                     "ownerA",
                     {Write::update("players/p2A", fields({{"coachId", uid("coach2A")}}))},
                     p2A});
    cases.push_back(
        {"a player moved to another gym",
         "super",
         {Write::update("players/p2A", fields({{"tenantId", "gymB"}, {"coachId", uid("coachB")}}))},
         p2A});
    cases.push_back({"an advertisement aimed at another gym",
                     "super",
                     {Write::update("ads/one", fields({{"targetTenantId", "gymB"}}))},
                     {"ads/one"}});
    cases.push_back({"a coach's record moved to another gym",
                     "super",
                     {Write::update("users/" + uid("coachA"), fields({{"tenantId", "gymB"}}))},
                     {"users/" + uid("coachA")}});
    cases.push_back({"a measurement deleted",
                     "coachB",
                     {Write::remove("players/pB/measurements/m1")},
                     {"players/pB/measurements/m1"}});
    cases.push_back({"a program's day deleted",
                     "coachA",
                     {Write::remove("programs/prA/daily_workouts/d1")},
                     {"programs/prA/daily_workouts/d1"}});
    cases.push_back(
        {"a help request deleted", "playerA", {Write::remove("help_requests/hA")}, {"help_requests/hA"}});

    const auto readers = [&](const std::vector<std::string>& paths) {
        std::set<std::string> found;
        for (auto& [name, desktop] : m_desktops) {
            for (const auto& path : paths) {
                auto document = desktop.store->getDocument(path);
                if (document.ok() && document->exists)
                    found.insert(name);
            }
        }
        return found;
    };
    for (const auto& c : cases) {
        std::set<std::string> mayRead = readers(c.concerns);
        const auto woken = wokenBy([&] { ASSERT_EQ(commit(c.who, c.writes), "ok") << c.what; });
        mayRead.merge(readers(c.concerns));
        EXPECT_TRUE(mayRead.count("super")) << c.what;
        std::set<std::string> unwoken;
        std::set_difference(mayRead.begin(), mayRead.end(), woken.begin(), woken.end(),
                            std::inserter(unwoken, unwoken.end()));
        EXPECT_EQ(unwoken, std::set<std::string>{}) << c.what << ": may read it and heard nothing";
    }
}

TEST_F(ChangeChannelsTest, AnOwnerMovedToAnotherGymHearsItOnceSignedInAgain) {
    m_desktops.at("super").accounts->setOwnerTenant(QString::fromStdString(uid("ownerA")), "gymC");
    const auto gymCChange = [&] {
        ASSERT_EQ(commit("super", {Write::set("tenants/gymC", fields({{"brandName", "C"}}))}), "ok");
    };
    signIn("ownerA");
    EXPECT_EQ(wokenBy(gymCChange), (std::set<std::string>{"super", "ownerA", "ownerC"}));
    EXPECT_FALSE(
        wokenBy([&] {
            ASSERT_EQ(commit("coachA", {Write::update("players/pA", fields({{"isActive", false}}))}), "ok");
        }).count("ownerA"));
}

TEST_F(ChangeChannelsTest, TheStoreIsWokenThroughItsGymsChannel) {
    std::atomic<int> wakes{0};
    PostgresBackendOptions options;
    options.role = m_desktops.at("coachA").session.setRole;
    auto backend = PostgresBackend::open(m_desktops.at("coachA").session.parameters, options);
    ASSERT_TRUE(backend.ok());
    auto watch = (*backend)->watchChanges([&] { ++wakes; });
    for (int wait = 0; wait < 100 && wakes == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(wakes, 1) << "a new watch wakes its owner once, for what it may have missed";
    EXPECT_TRUE((*backend)->mayHaveChanged());
    EXPECT_FALSE((*backend)->mayHaveChanged());

    ASSERT_EQ(commit("ownerA", {Write::update("players/pA", fields({{"isActive", false}}))}), "ok");
    for (int wait = 0; wait < 100 && wakes == 1; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(wakes, 2);
    bool heard = false;
    for (int wait = 0; wait < 100 && !heard; ++wait) {
        heard = (*backend)->mayHaveChanged();
        if (!heard)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(heard) << "the store's own connection listens as well";
}

// A server whose schema predates the channels of each gym announces every change on one channel.
TEST(ChangeChannelsOnAnOlderServer, TheProgramListensToEveryChange) {
    accounttest::SharedProject project;
    project.seed("coach@gyms.example", kPassword, "coach", "gymA");
    auto admin = PgConnection::connect(project.superuser());
    admin->exec("DROP FUNCTION doc_change_channels()");
    admin->exec(
        "CREATE OR REPLACE FUNCTION doc_announce_scope(rev bigint, root text, parent text, gym text, "
        "coach text, player text) RETURNS void LANGUAGE sql AS $$ "
        "SELECT pg_notify('docs', json_build_object('rev', rev)::text) $$");
    auto listener =
        connectDocumentStore(project.as(project.roleOf("coach@gyms.example"), kPassword.toStdString()), {});
    EXPECT_EQ(listenForChanges(*listener), std::vector<std::string>{"docs"});
    admin->exec(
        "INSERT INTO docs(path, parent, collection_id, id, data, create_time, update_time) "
        "VALUES ('ads/a', 'ads', 'ads', 'a', '{}', now(), now())");
    std::vector<PgNotification> heard;
    for (int wait = 0; wait < 100 && heard.empty(); ++wait)
        heard = listener->waitForNotifications(std::chrono::milliseconds(50));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].channel, "docs");
}

}  // namespace
}  // namespace platform::cloud
