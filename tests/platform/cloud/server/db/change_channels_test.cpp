// Which desktops a commit wakes: those who may read what changed (the owner and, of his gym, the coach and
// the player a document belongs to, everyone of the gym for what all of them read, and the super
// administrator for every change), not the whole network. The accounts are made and the commits made through
// the network's server, as the screens make them; each desktop's ear is what the server listens on for its
// stream: the channels the database names acting for its account, heard on a connection of the server's own.
// A commit is followed by one that wakes everyone, so that a desktop that heard the second without the first
// was not woken.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "platform/cloud/remote/remote_accounts.h"
#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/server/connection_pool.h"
#include "tests/platform/cloud/server/in_process_server.h"
#include "tests/support/document_fields.h"
#include "tests/support/eventually.h"

namespace platform::cloud {
namespace {

using servertest::InProcessServer;
using testsupport::eventually;
using testsupport::fields;

// A signed-in desktop: its store on the server and what the server listens on for it.
struct Desktop {
    std::string token;
    std::unique_ptr<RemoteDocumentBackend> store;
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
        for (const std::string name : {"super", "ownerA", "coachA", "coach2A", "ownerB", "coachB", "ownerC"})
            signIn(name);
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

    // "coach2A" is coach2@gyma.example, of gym "gymA"; "super" the network's administrator.
    static QString emailOf(const std::string& name) {
        if (name == "super")
            return QString::fromLatin1(InProcessServer::kAdmin);
        return QString::fromStdString(name.substr(0, name.size() - 1)) + "@gym" +
               QString::fromStdString(name.substr(name.size() - 1)).toLower() + ".example";
    }
    static QString gymOf(const std::string& name) {
        return name == "super" ? QString() : "gym" + QString::fromStdString(name.substr(name.size() - 1));
    }
    static QString kindOf(const std::string& name) {
        for (const char* kind : {"owner", "coach", "player"}) {
            if (name.starts_with(kind))
                return QString::fromLatin1(kind);
        }
        return QStringLiteral("super");
    }
    // The id of `player`'s document: "pA" for playerA.
    static std::string playerId(const std::string& player) { return "p" + player.substr(6); }

    // Signs `name` in through the server (making his account first, as the screens do) and listens for him.
    void signIn(const std::string& name) {
        Desktop& desktop = m_desktops[name];
        const QString email = emailOf(name);
        desktop.token = m_server.signedIn(email, kindOf(name), gymOf(name));
        desktop.uid = m_server.uidOf(email);
        desktop.store = std::make_unique<RemoteDocumentBackend>(m_server.channel(),
                                                                [token = desktop.token] { return token; });
        listen(name);
    }

    // What the server does as `name`'s stream opens: asks the database, acting for his account, which
    // channels announce what he may read, and listens on them on a connection of its own.
    void listen(const std::string& name) {
        auto account = PgConnection::connect(m_server.project().superuser())
                           ->exec("SELECT role_name FROM public.app_users WHERE email = $1",
                                  {emailOf(name).toLower().toStdString()});
        ASSERT_EQ(account.rows(), 1) << name;
        server::Caller caller;
        caller.userRole = std::string(account.text(0, 0));
        const auto channels = m_pool.asUser(caller, [](PgConnection& connection) {
            auto names = connection.exec("SELECT c FROM public.doc_change_channels() c");
            std::vector<std::string> found;
            for (int row = 0; row < names.rows(); ++row)
                found.emplace_back(names.text(row, 0));
            return found;
        });
        ASSERT_FALSE(channels.empty()) << name;
        auto listener = m_pool.connectListener();
        for (const auto& channel : channels)
            listener->exec("LISTEN " + listener->quoteIdentifier(channel));
        m_desktops[name].listener = std::move(listener);
    }

    std::string uid(const std::string& name) { return m_desktops.at(name).uid; }

    std::string commit(const std::string& who, const std::vector<Write>& writes) {
        auto result = m_desktops.at(who).store->commit(writes, Timestamp{});
        return result.ok() ? "ok" : result.error().code;
    }

    std::int64_t latestChange() {
        auto latest =
            PgConnection::connect(m_server.project().superuser())->exec("SELECT doc_latest_change()");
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
            eventually([&] {
                for (const auto& notification : desktop.listener->takeNotifications()) {
                    const std::int64_t change = announcedChange(notification);
                    if (change > before && change <= after)
                        woken.insert(name);
                    ended = ended || change > after;
                }
                return ended;
            });
            EXPECT_TRUE(ended) << name << " never heard a change of no gym";
        }
        return woken;
    }

    QTemporaryDir m_folder;
    InProcessServer m_server;
    server::ConnectionPool m_pool{m_server.serverLogin()};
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

// The database names an account's channels when asked: the server asks again as a stream opens, so that a
// stream opened after an owner moved hears his new gym, and no longer his old one.
TEST_F(ChangeChannelsTest, AnOwnerMovedToAnotherGymHearsItOnceHisStreamOpensAgain) {
    RemoteAccounts administrator(std::make_shared<ServerChannel>(m_server.address()),
                                 m_folder.filePath(QStringLiteral("administrator")));
    administrator.signIn(emailOf("super"), QString::fromLatin1(InProcessServer::kPassword));
    administrator.setOwnerTenant(QString::fromStdString(uid("ownerA")), "gymC");
    const auto gymCChange = [&] {
        ASSERT_EQ(commit("super", {Write::set("tenants/gymC", fields({{"brandName", "C"}}))}), "ok");
    };
    listen("ownerA");
    EXPECT_EQ(wokenBy(gymCChange), (std::set<std::string>{"super", "ownerA", "ownerC"}));
    EXPECT_FALSE(
        wokenBy([&] {
            ASSERT_EQ(commit("coachA", {Write::update("players/pA", fields({{"isActive", false}}))}), "ok");
        }).count("ownerA"));
}

// The desktop's own watch, on its Live stream, wakes it for a change of its gym.
TEST_F(ChangeChannelsTest, TheStoreIsWokenForItsGymsChanges) {
    std::atomic<int> wakes{0};
    auto watch = m_desktops.at("coachA").store->watchChanges([&] { ++wakes; });
    ASSERT_TRUE(eventually([&] { return wakes >= 1; }))
        << "a new watch wakes its owner for what it may have missed";
    const int before = wakes;
    ASSERT_EQ(commit("ownerA", {Write::update("players/pA", fields({{"isActive", false}}))}), "ok");
    EXPECT_TRUE(eventually([&] { return wakes > before; }));
}

}  // namespace
}  // namespace platform::cloud
