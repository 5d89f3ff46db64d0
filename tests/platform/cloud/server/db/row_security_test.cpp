// Who may do what on the network, with each role signed in through the network's server as the screens sign
// in and writing through the clients the screens use: two gyms, each with its owner, two coaches and a
// player, and the super administrator. Every operation a role's screens perform goes through; what crosses a
// gym, a coach or a role's rights is refused, and no announcement tells another gym's documents. What is
// about the database's own plans and announcements runs as the server runs a caller's statements.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "platform/cloud/files/storage_error.h"
#include "platform/cloud/push/push_error.h"
#include "platform/cloud/push/push_relay.h"
#include "platform/cloud/remote/remote_accounts.h"
#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/remote/remote_file_store.h"
#include "platform/cloud/remote/remote_push_queue.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/server/connection_pool.h"
#include "platform/cloud/server/db/pg_documents.h"
#include "platform/cloud/server/db/pg_query.h"
#include "platform/cloud/store/document_store.h"
#include "tests/support/document_fields.h"
#include "tests/support/eventually.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/torvel_server_process.h"

namespace platform::cloud {
namespace {

// Every account in the test uses this one password: the constructor hands it to the server process
// for the administrator, make() gives it to each new user and signIn() signs in with it.
const QString kPassword = QStringLiteral("gym-pass-1");
// The administrator's sign-in name. The server process is started with it, and SetUp signs in as
// it under the member name "super".
constexpr char kAdmin[] = "super@torvel.example";

using testsupport::eventually;
using testsupport::fields;

// What an operation came to: "ok", "seen N" for a read of N documents, or the store's error code.
std::string outcomeOf(const StoreStatus& status) {
    // A status without an error gives "ok". Any other status gives its error's code, which is the
    // kind of string the cases compare with, such as "permission-denied".
    return status.ok() ? "ok" : status.error().code;
}

// One signed-in program: its accounts and the server's clients it speaks through.
struct Member {
    // Shared by everything made for this member: its accounts, its store's backend factory, the
    // push queues in push() and the file stores in FilesStayWithTheirGym. All of them speak to the
    // same server address.
    std::shared_ptr<ServerChannel> channel;
    // Keeps its local account data in a folder named after the member, under the fixture's
    // temporary folder.
    std::unique_ptr<RemoteAccounts> accounts;
    // The session token read once after sign-in. An empty token means the sign-in gave none, which
    // signIn() reports as a failure.
    std::string token;
    std::unique_ptr<DocumentStore> store;
    // The account id returned by sign-in. It names the member's users/<uid> record and fills the
    // coachId fields that tie players, programs and help requests to a coach.
    std::string uid;
    std::string email;
    std::string kind;  // "super", "owner", "coach" or "player"
    // The part of the member's name from "gym" on, such as "gymA" for "coach2gymA". It is empty
    // for "super", whose name holds no "gym".
    std::string gym;

    // The lambda captures a copy of the token at the moment of the call, so every client built
    // from it keeps sending that token.
    std::function<std::string()> session() const {
        return [token = token] { return token; };
    }
    // A fresh backend on the member's channel and session, separate from the one inside `store`.
    // The listener test uses it to read change lists directly.
    std::unique_ptr<RemoteDocumentBackend> backend() const {
        return std::make_unique<RemoteDocumentBackend>(channel, session());
    }

    // A refused read and an absent document stay distinct. A refusal gives the error code, while a
    // successful read of nothing gives "missing".
    std::string get(const std::string& path) {
        auto document = store->getDocument(path);
        if (!document.ok())
            return document.error().code;
        return document->exists ? "ok" : "missing";
    }

    // Counts only what the query returned. Because of that, a query whose every match is hidden
    // from the caller comes back as "seen 0", not as an error.
    std::string query(const Query& query) {
        auto documents = store->runQuery(query);
        if (!documents.ok())
            return documents.error().code;
        return "seen " + std::to_string(documents->size());
    }

    // The writes go to the server as one batch, so the result is "ok" or a single error code for
    // the whole batch.
    std::string commit(const std::vector<Write>& writes) {
        auto result = store->commit(writes);
        return result.ok() ? "ok" : result.error().code;
    }

    // A message of the kind this member's screens send (a campaign, a message to the gym's members, a
    // request for help; a coach's screens send none, so his is a message to the members).
    std::string push(const QStringList& tokens) {
        std::string body;
        // The administrator's body is a campaign aimed at an advertisement, with an empty image
        // and target address.
        if (kind == "super") {
            body = R"({"message":{"notification":{"title":"for all","body":"b","image":""},)"
                   R"("data":{"type":"ad_notification","click_action":"OPEN","ad_id":"all","target_url":""},)"
                   R"("android":{"priority":"HIGH","notification":{"channel_id":"high_importance_channel",)"
                   R"("image":""}}}})";
        } else if (kind == "player") {
            // A player's body is a help request.
            body =
                R"({"message":{"notification":{"title":"Help","body":"b"},)"
                R"("data":{"click_action":"OPEN","type":"help_request","player_name":"","exercise":"squat"},)"
                R"("android":{"priority":"HIGH","notification":{"channel_id":"high_importance_channel",)"
                R"("sound":"default","default_sound":true,"visibility":"public",)"
                R"("icon":"@mipmap/launcher_icon"}}}})";
        } else {
            // Owners and coaches title their message with the gym's brandName, read here as the
            // member sees the gym document. If the read fails, or the field is absent or not a
            // string, the title is left empty.
            auto tenant = store->getDocument("tenants/" + gym);
            const EncodableValue* brand = tenant.ok() ? tenant->field("brandName") : nullptr;
            const std::string* name = brand ? brand->getIf<std::string>() : nullptr;
            body =
                R"({"message":{"notification":{"title":")" + (name ? *name : std::string()) +
                R"(","body":"b"},"data":{"type":"admin_message","click_action":"OPEN"},)"
                R"("android":{"priority":"HIGH","notification":{"channel_id":"high_importance_channel"}}}})";
        }
        // The body goes out as raw bytes, exactly as written above, together with the device
        // tokens it addresses.
        const SendOperation operation{tokens, QByteArray::fromStdString(body)};
        // A queue is built for each call, on the member's channel and with the member's session
        // token, so the server judges the request as this member's.
        remote::RemotePushQueue queue(channel, session());
        // A refusal from the server arrives as a PushError. Its code becomes this member's
        // outcome, just as a store error's code does in get() and commit().
        try {
            queue.enqueue(operation);
        } catch (const PushError& error) {
            return error.code();
        }
        return "ok";
    }
};

// Fixture for the row-security tests: it signs in each role as its screens do, and it can also run
// statements on the database as the server runs a caller's statements.
class RowSecurityTest : public ::testing::Test {
  public:  // the table's operations reach the members
    // m_project is declared before m_server, so it exists by the time the server process is built
    // from it. m_pool, declared after m_server, takes its role from that server. Reordering these
    // fields would break both dependencies.
    RowSecurityTest() : m_server(m_project, kAdmin, kPassword.toStdString()) {}

    void SetUp() override {
        // Each member's account folder is made inside this temporary folder.
        ASSERT_TRUE(m_folder.isValid());
        // The administrator must be signed in first, because make() looks up the creator by name
        // with at(), which throws for any name that is not yet signed in.
        signIn("super", QString::fromLatin1(kAdmin));
        // The administrator's gym form makes each owner's account, then the gym's document naming him;
        // each owner makes his coaches, and a coach his player, on the temporary second instance the
        // screens use.
        for (const std::string gym : {"gymA", "gymB"}) {
            const QString suffix = QString::fromStdString(gym).toLower();
            make("super", "owner" + gym, "owner@" + suffix + ".example", "SecondaryApp");
            // The gym document names its owner by e-mail, so it can only be written once the
            // owner's account exists.
            ASSERT_EQ(at("super").commit({gymDocument(gym)}), "ok");
            // The order matters: each creator must already be a member, so the owner comes before
            // his coaches, and the first coach before the player he makes.
            make("owner" + gym, "coach" + gym, "coach@" + suffix + ".example", "CoachApp");
            make("owner" + gym, "coach2" + gym, "coach2@" + suffix + ".example", "CoachApp");
            make("coach" + gym, "player" + gym, "player@" + suffix + ".example", "PlayerAuthApp");
        }
    }

    // m_members[name] creates the entry, or reuses it if the name is already there. Signing in the
    // same name twice replaces that member's channel, accounts, token and store.
    Member& signIn(const std::string& name, const QString& email) {
        Member& member = m_members[name];
        member.channel = std::make_shared<ServerChannel>(m_server.address());
        member.accounts =
            std::make_unique<RemoteAccounts>(member.channel, m_folder.filePath(QString::fromStdString(name)));
        // The account id is kept as a string for building document paths and field values.
        member.uid = member.accounts->signIn(email, kPassword).toStdString();
        member.email = email.toStdString();
        // "coach2gymA": a coach of gymA.
        for (const std::string kind : {"super", "owner", "coach", "player"}) {
            // The kind is chosen by prefix. "coach2gymA" starts with "coach", so it is a coach. No
            // name starts with more than one of the four kinds.
            if (name.starts_with(kind)) {
                member.kind = kind;
                // The gym is taken from the first "gym" onward. In "coach2gymA", find gives 6, so
                // the gym is "gymA". "super" contains no "gym", so substr(size) gives "".
                member.gym =
                    name.substr(name.find("gym") == std::string::npos ? name.size() : name.find("gym"));
            }
        }
        // An account without a session becomes an empty token, which the next check reports.
        member.token = member.accounts->sessionToken().value_or(std::string());
        EXPECT_FALSE(member.token.empty()) << name;
        // The store opens its backend through this factory. The factory wraps
        // RemoteDocumentBackend::factory, passes on its error unchanged, and otherwise upcasts the
        // backend to the DocumentBackend the store expects.
        auto opened = DocumentStore::open(
            [backend = RemoteDocumentBackend::factory(
                 member.channel, member.session())]() -> StoreResult<std::unique_ptr<DocumentBackend>> {
                auto opened = backend();
                if (!opened)
                    return opened.error();
                return std::unique_ptr<DocumentBackend>(std::move(opened).value());
            });
        // These checks use EXPECT and not ASSERT, because gtest's fatal assertions can only appear
        // in functions that return void, and this one returns Member&.
        EXPECT_TRUE(opened.ok()) << opened.error().message;
        member.store = std::move(opened).value();
        return member;
    }

    void make(const std::string& creator, const std::string& name, const QString& email,
              const QString& instance) {
        Member& maker = m_members.at(creator);
        // The user is created on the named instance of the creator's accounts, so the creator's
        // own session is left as it is.
        maker.accounts->createUser(email, kPassword, instance);
        // The temporary instance is then dropped, as the screens drop it after making a user.
        maker.accounts->deleteInstance(instance);
        // The new user then signs in as a member of its own, on its own channel.
        signIn(name, email);
    }

    // The account `name` signed in as, as the server acts for it.
    server::Caller callerOf(const std::string& name) {
        // The account is read from the server's user table through a superuser connection, so row
        // security does not hide the row.
        auto account = PgConnection::connect(m_project.superuser())
                           ->exec(
                               "SELECT role_name, uid, kind, coalesce(tenant_id, ''), email FROM "
                               "public.app_users WHERE uid = $1",
                               {uid(name)});
        // Exactly one row is expected for each signed-in member.
        EXPECT_EQ(account.rows(), 1) << name;
        // The five columns go into Caller in the order they were selected: role name, uid, kind,
        // gym (empty when null, through coalesce) and e-mail.
        return server::Caller{std::string(account.text(0, 0)), std::string(account.text(0, 1)),
                              std::string(account.text(0, 2)), std::string(account.text(0, 3)),
                              std::string(account.text(0, 4))};
    }
    // Runs `work` on the database as the server runs `name`'s calls: in a transaction acting for him.
    template <typename Work>
    auto asCaller(const std::string& name, Work&& work) {
        // The work gets the pool's connection inside a transaction set up for that caller, so the
        // row rules apply to it as they apply to the caller's own calls.
        return m_pool.asUser(callerOf(name), std::forward<Work>(work));
    }

    // Throws for an unknown name, just as at() does.
    std::string uid(const std::string& name) { return m_members.at(name).uid; }

    // The documents of each gym as its people's screens make them.
    void seedGyms() {
        // The advertisement starts with 0 clicks for the click cases, and the settings document is
        // there for the cases that are refused reading it.
        ASSERT_EQ(at("super").commit({Write::set("ads/all", fields({{"title", "for all"}, {"clicks", 0}})),
                                      Write::set("settings/mail", fields({{"apiKey", "k-123"}}))}),
                  "ok");
        for (const std::string gym : {"gymA", "gymB"}) {
            // The gym document is written again. This resets its counters to those in
            // gymDocument() (0 used out of 2) before the gym's first program is counted.
            ASSERT_EQ(at("super").commit({gymDocument(gym)}), "ok");
            // Each owner writes both coaches' records, each coach with workouts allowed and diets
            // not.
            for (const std::string coach : {"coach" + gym, "coach2" + gym}) {
                ASSERT_EQ(
                    at("owner" + gym)
                        .commit({Write::set("users/" + uid(coach), fields({{"role", "coach"},
                                                                           {"tenantId", gym},
                                                                           {"email", at(coach).email},
                                                                           {"canManageWorkouts", true},
                                                                           {"canManageDiets", false}}))}),
                    "ok");
            }
            // The coach's device token. The player's help push addresses it by this exact string.
            ASSERT_EQ(at("coach" + gym)
                          .commit({Write::update("users/" + uid("coach" + gym),
                                                 fields({{"fcm_token", "token-coach-" + gym}}))}),
                      "ok");
            // The player's document ties the player's e-mail to the gym and to the first coach,
            // and marks the player active.
            ASSERT_EQ(at("coach" + gym)
                          .commit({Write::set("players/p" + gym, fields({{"email", at("player" + gym).email},
                                                                         {"tenantId", gym},
                                                                         {"coachId", uid("coach" + gym)},
                                                                         {"isActive", true}}))}),
                      "ok");
            // The first program of each gym, counted on the quota: 0 becomes 1 of 2.
            ASSERT_EQ(newProgram("coach" + gym, gym, "pr" + gym), "ok");
            // One exercise per gym. A coach's library query expects it, and the listener test
            // deletes gymA's.
            ASSERT_EQ(at("coach" + gym)
                          .commit({Write::set("exercises/e" + gym,
                                              fields({{"tenantId", gym}, {"coachId", uid("coach" + gym)}}))}),
                      "ok");
            // The player's device token, which the push cases address by this exact string.
            ASSERT_EQ(at("player" + gym)
                          .commit({Write::update("players/p" + gym,
                                                 fields({{"fcm_token", "token-player-" + gym}}))}),
                      "ok");
            // A pending help request addressed to the gym's first coach. The second coach is later
            // refused reading it.
            ASSERT_EQ(
                at("player" + gym)
                    .commit({Write::set("help_requests/h" + gym, fields({{"gymId", gym},
                                                                         {"coachId", uid("coach" + gym)},
                                                                         {"playerId", "p" + gym},
                                                                         {"status", "pending"}}))}),
                "ok");
        }
    }

    // The gym's document as the administrator's gym form writes it, naming its owner.
    Write gymDocument(const std::string& gym) {
        // With a maximum of 2 and 1 already used by seedGyms, exactly one more program fits. That
        // is why "second program within the quota" passes and "past the quota's maximum" is
        // refused.
        return Write::set("tenants/" + gym, fields({{"email", at("owner" + gym).email},
                                                    {"brandName", gym},
                                                    {"maxWorkouts", 2},
                                                    {"usedWorkouts", 0},
                                                    {"hasWorkouts", true}}));
    }

    // A program and its first day, counted on the gym's quota in the same batch, as the program screen saves.
    std::string newProgram(const std::string& who, const std::string& gym, const std::string& id,
                           std::int64_t by = 1) {
        // Throws if `who` is not a member.
        Member& coach = at(who);
        // The gym is read as the coach sees it, so a coach who cannot read the gym gets that
        // refusal back rather than a commit.
        auto tenant = coach.store->getDocument("tenants/" + gym);
        if (!tenant.ok())
            return tenant.error().code;
        // The current counter. The batch below carries it back to the server in its verify write.
        const auto used = tenant->data.find(EncodableValue("usedWorkouts"));
        // The four writes go in one batch, as the screen saves them: the verify write with the
        // counter just read, the program, its first day, and the counter raised by `by`. With by =
        // 2, the refusal shows the count must move by one.
        return coach.commit(
            {Write::verify("tenants/" + gym, fields({{"usedWorkouts", used->second}})),
             Write::set("programs/" + id,
                        fields({{"tenantId", gym}, {"coachId", coach.uid}, {"playerId", "p" + gym}})),
             Write::set("programs/" + id + "/daily_workouts/d1",
                        fields({{"title", "day 1"}, {"dayIndex", 0}})),
             Write::update("tenants/" + gym,
                           fields({{"usedWorkouts", field_value::increment(EncodableValue(by))}}))});
    }

    // The database's plan for `query` read for `name`, as the server's documents calls read it.
    StoreResult<std::vector<std::string>> explain(const std::string& name, const Query& query) {
        // The query is prepared here, as the server prepares it. A query that cannot be prepared
        // returns its error and no plan.
        auto prepared = prepareQuery(query);
        if (!prepared.ok())
            return prepared.error();
        // The caller is read once and used both to open the transaction and to tell whether the
        // reader is a gym member.
        const server::Caller caller = callerOf(name);
        // The plan is taken inside the caller's transaction, so the row rules that apply to that
        // role are part of the plan that is read.
        return m_pool.asUser(caller, [&](PgConnection& connection) {
            // Every caller except the administrator is read as a gym member.
            return PgDocuments(connection, {.readerIsGymMember = caller.kind != "super"})
                .explainQuery(*prepared);
        });
    }

    // Throws std::out_of_range for a name that never signed in.
    Member& at(const std::string& name) { return m_members.at(name); }

    // The scratch project must outlive the server process and the pool built from it, which is why
    // it is declared first.
    testsupport::ScratchProject m_project;
    testsupport::TorvelServerProcess m_server;
    // Acts for callers with the server's own database role. Only the test's direct database checks
    // use it.
    server::ConnectionPool m_pool{m_server.serverRole()};
    // Holds each member's account folder.
    QTemporaryDir m_folder;
    // std::map does not move its elements when new ones are added, so the Member& returned by
    // signIn() stays valid while more members sign in.
    std::map<std::string, Member> m_members;
};

using Operation = std::function<std::string(RowSecurityTest&)>;

// One row of the rights table: a description printed on failure, the operation to run, and the
// outcome the operation must give.
struct Case {
    const char* what;
    Operation run;
    // Compared as a string with "ok", "seen N" or an error code.
    const char* expected;
};

// A collection query with one equality filter. The value is always passed as a string.
Query where(const char* collection, const char* field, const std::string& value) {
    return Query::collection(collection).where(field, FilterOp::Equal, EncodableValue(value));
}

TEST_F(RowSecurityTest, EachRoleDoesWhatItsScreensDoAndNothingAcrossItsRights) {
    // All cases below run against the documents written here.
    seedGyms();
    // The cases get the fixture through this reference. Each lambda names its own parameter `t`
    // and reaches members through it.
    auto& t = *this;
    // The cases run in this order on shared documents, and later ones rely on earlier ones. The
    // owner hands the player back before the coach's cases run, the administrator writes the
    // player's record before the player reads it, and the measurement is added before it is
    // deleted.
    const std::vector<Case> cases = {
        // The administrator: everything.
        {"super reads a gym's player", [](auto& t) { return t.at("super").get("players/pgymA"); }, "ok"},
        {"super reads the settings", [](auto& t) { return t.at("super").get("settings/mail"); }, "ok"},
        {"super raises a quota",
         [](auto& t) {
             // This raises gymB's maximum from 2 to 3. The later coach's increment of two on gymB
             // (1 + 2 = 3) therefore stays within the maximum, so its refusal comes from the size
             // of the step and not from the maximum.
             return t.at("super").commit({Write::update("tenants/gymB", fields({{"maxWorkouts", 3}}))});
         },
         "ok"},
        // The owner: his gym.
        {"owner reads his gym's players by gym",
         [](auto& t) { return t.at("ownergymA").query(where("players", "tenantId", "gymA")); }, "seen 1"},
        {"owner reads his gym's programs",
         [](auto& t) { return t.at("ownergymA").query(where("programs", "tenantId", "gymA")); }, "seen 1"},
        {"owner reads his gym's help requests",
         [](auto& t) { return t.at("ownergymA").get("help_requests/hgymA"); }, "ok"},
        {"owner renames his gym",
         [](auto& t) {
             // The new brand name becomes the title of the owner's push further down.
             return t.at("ownergymA").commit({Write::update("tenants/gymA", fields({{"brandName", "A+"}}))});
         },
         "ok"},
        {"owner moves a player to his other coach",
         [](auto& t) {
             // The move is within the owner's gym, from the first coach to the second.
             return t.at("ownergymA")
                 .commit({Write::update("players/pgymA", fields({{"coachId", t.uid("coach2gymA")}}))});
         },
         "ok"},
        {"owner gives the player back",
         [](auto& t) {
             // The player goes back to the first coach, so the coach cases that follow still find
             // him as that coach's player.
             return t.at("ownergymA")
                 .commit({Write::update("players/pgymA", fields({{"coachId", t.uid("coachgymA")}}))});
         },
         "ok"},
        {"owner reads another gym's players",
         [](auto& t) { return t.at("ownergymA").query(where("players", "tenantId", "gymB")); }, "seen 0"},
        {"owner reads another gym's player", [](auto& t) { return t.at("ownergymA").get("players/pgymB"); },
         "permission-denied"},
        {"owner raises his own quota",
         [](auto& t) {
             // The maximum belongs to the administrator. The final check confirms it is still 2.
             return t.at("ownergymA").commit({Write::update("tenants/gymA", fields({{"maxWorkouts", 99}}))});
         },
         "permission-denied"},
        {"owner switches on diets",
         [](auto& t) {
             // The gym's feature switches are not the owner's to change, even on his own gym.
             return t.at("ownergymA").commit({Write::update("tenants/gymA", fields({{"hasDiets", true}}))});
         },
         "permission-denied"},
        {"owner writes another gym's quota",
         [](auto& t) {
             // Refused even though the value written is the counter's current value for gymB.
             return t.at("ownergymA").commit({Write::update("tenants/gymB", fields({{"usedWorkouts", 0}}))});
         },
         "permission-denied"},
        {"owner deletes another gym's program",
         [](auto& t) { return t.at("ownergymA").commit({Write::remove("programs/prgymB")}); },
         "permission-denied"},
        {"owner makes himself administrator by a record",
         [](auto& t) {
             // An owner cannot rewrite his own record to a higher role.
             return t.at("ownergymA")
                 .commit({Write::set("users/" + t.uid("ownergymA"),
                                     fields({{"role", "admin"}, {"tenantId", "gymA"}}))});
         },
         "permission-denied"},
        {"owner deletes his gym",
         [](auto& t) { return t.at("ownergymA").commit({Write::remove("tenants/gymA")}); },
         "permission-denied"},
        {"owner reads the settings", [](auto& t) { return t.at("ownergymA").get("settings/mail"); },
         "permission-denied"},
        // The coach: his players and what is under them, his gym read-only.
        {"coach reads his players by coach",
         [](auto& t) { return t.at("coachgymA").query(where("players", "coachId", t.uid("coachgymA"))); },
         "seen 1"},
        {"coach reads his player's program days",
         [](auto& t) { return t.at("coachgymA").query(Query::collection("programs/prgymA/daily_workouts")); },
         "seen 1"},
        {"coach reads his gym's exercise library",
         [](auto& t) { return t.at("coachgymA").query(where("exercises", "tenantId", "gymA")); }, "seen 1"},
        {"coach adds a measurement of his player",
         [](auto& t) {
             // The measurement is stored under the player, and the coach deletes it again near the
             // end of the table.
             return t.at("coachgymA")
                 .commit({Write::set("players/pgymA/measurements/m1", fields({{"weight", 80}}))});
         },
         "ok"},
        {"coach answers his help request",
         [](auto& t) {
             // The coach answers the request, and the player deletes it later.
             return t.at("coachgymA")
                 .commit({Write::update("help_requests/hgymA", fields({{"status", "answered"}}))});
         },
         "ok"},
        {"coach saves a second program within the quota",
         [](auto& t) { return t.newProgram("coachgymA", "gymA", "pr2gymA"); }, "ok"},
        {"coach saves a program past the quota's maximum",
         [](auto& t) { return t.newProgram("coachgymA", "gymA", "pr3gymA"); }, "permission-denied"},
        {"coach raises the counter by two",
         [](auto& t) { return t.newProgram("coachgymB", "gymB", "pr2gymB", 2); }, "permission-denied"},
        {"coach raises the counter without a plan",
         [](auto& t) {
             // An increment of the counter alone, with no program beside it in the batch, is
             // refused.
             return t.at("coachgymB")
                 .commit({Write::update(
                     "tenants/gymB", fields({{"usedWorkouts", field_value::increment(EncodableValue(1))}}))});
         },
         "permission-denied"},
        {"coach saves a program without counting it",
         [](auto& t) {
             // A new program whose batch leaves the gym's counter untouched is refused.
             return t.at("coachgymB")
                 .commit({Write::set("programs/uncounted", fields({{"tenantId", "gymB"},
                                                                   {"coachId", t.uid("coachgymB")},
                                                                   {"playerId", "pgymB"}}))});
         },
         "permission-denied"},
        {"coach edits his saved program without counting it again",
         [](auto& t) {
             // An existing program can be changed without touching the counter, since only new
             // programs count.
             return t.at("coachgymB")
                 .commit({Write::update("programs/prgymB", fields({{"title", "week 2"}}))});
         },
         "ok"},
        {"coach lowers the counter",
         [](auto& t) {
             // Setting the counter directly is refused, even downward.
             return t.at("coachgymB").commit({Write::update("tenants/gymB", fields({{"usedWorkouts", 0}}))});
         },
         "permission-denied"},
        {"coach reads another gym's players",
         [](auto& t) { return t.at("coachgymB").query(where("players", "tenantId", "gymA")); }, "seen 0"},
        {"coach reads another gym's player", [](auto& t) { return t.at("coachgymB").get("players/pgymA"); },
         "permission-denied"},
        {"coach reads another gym's program",
         [](auto& t) { return t.at("coachgymB").get("programs/prgymA"); }, "permission-denied"},
        {"coach reads another gym's program days",
         [](auto& t) { return t.at("coachgymB").query(Query::collection("programs/prgymA/daily_workouts")); },
         "seen 0"},
        {"coach writes another gym's quota",
         [](auto& t) {
             // Refused for a gym that is not the coach's own. The final check confirms gymA's
             // maximum is still 2.
             return t.at("coachgymB").commit({Write::update("tenants/gymA", fields({{"maxWorkouts", 100}}))});
         },
         "permission-denied"},
        {"coach deletes another gym's program",
         [](auto& t) { return t.at("coachgymB").commit({Write::remove("programs/prgymA")}); },
         "permission-denied"},
        {"coach reads another coach's help requests",
         [](auto& t) { return t.at("coach2gymA").get("help_requests/hgymA"); }, "permission-denied"},
        {"coach queries another coach's help requests",
         [](auto& t) {
             // Querying the same request gives "seen 0" where the direct read is refused: hidden
             // rows drop out of a query's result.
             return t.at("coach2gymA").query(where("help_requests", "coachId", t.uid("coachgymA")));
         },
         "seen 0"},
        {"coach reads another coach's players",
         [](auto& t) { return t.at("coach2gymA").query(where("players", "tenantId", "gymA")); }, "seen 0"},
        {"coach makes himself owner by his record",
         [](auto& t) {
             // A coach cannot rewrite his own record to a higher role.
             return t.at("coachgymA")
                 .commit({Write::update("users/" + t.uid("coachgymA"), fields({{"role", "owner"}}))});
         },
         "permission-denied"},
        {"coach makes himself owner of another gym",
         [](auto& t) {
             // The gym document names its owner by e-mail, so writing it with the coach's address
             // would make him that gym's owner.
             return t.at("coachgymA")
                 .commit({Write::set("tenants/gymB", fields({{"email", t.at("coachgymA").email}}))});
         },
         "permission-denied"},
        {"coach makes himself owner of a new gym",
         [](auto& t) {
             // Refused even for a gym that does not exist yet.
             return t.at("coachgymA")
                 .commit({Write::set("tenants/gymC", fields({{"email", t.at("coachgymA").email}}))});
         },
         "permission-denied"},
        {"coach grants himself rights",
         [](auto& t) {
             // A coach cannot grant himself rights on his own record.
             return t.at("coachgymA")
                 .commit({Write::update("users/" + t.uid("coachgymA"), fields({{"canManageDiets", true}}))});
         },
         "permission-denied"},
        {"coach moves himself to another gym",
         [](auto& t) {
             // A coach cannot move his own record to another gym.
             return t.at("coachgymA")
                 .commit({Write::update("users/" + t.uid("coachgymA"), fields({{"tenantId", "gymB"}}))});
         },
         "permission-denied"},
        {"coach gives his player to another gym's coach",
         [](auto& t) {
             // Refused even with both fields changed together, coach and gym, in one update.
             return t.at("coachgymA")
                 .commit({Write::update("players/pgymA",
                                        fields({{"coachId", t.uid("coachgymB")}, {"tenantId", "gymB"}}))});
         },
         "permission-denied"},
        {"coach deletes his own record",
         [](auto& t) { return t.at("coachgymA").commit({Write::remove("users/" + t.uid("coachgymA"))}); },
         "permission-denied"},
        {"coach reads the settings", [](auto& t) { return t.at("coachgymA").get("settings/mail"); },
         "permission-denied"},
        // The player: his own documents.
        {"player finds his document by e-mail",
         [](auto& t) {
             // The player finds his own document by his e-mail.
             return t.at("playergymA").query(where("players", "email", t.at("playergymA").email));
         },
         "seen 1"},
        {"player reads his programs",
         [](auto& t) { return t.at("playergymA").query(where("programs", "playerId", "pgymA")); }, "seen 2"},
        {"player reads his gym", [](auto& t) { return t.at("playergymA").get("tenants/gymA"); }, "ok"},
        {"super keeps a record of the player",
         [](auto& t) {
             // This record is written by the administrator before the player reads it in the next
             // case.
             return t.at("super").commit({Write::set("users/" + t.uid("playergymA"),
                                                     fields({{"role", "player"}, {"tenantId", "gymA"}}))});
         },
         "ok"},
        {"player reads his own record, as the start-up does",
         [](auto& t) { return t.at("playergymA").get("users/" + t.uid("playergymA")); }, "ok"},
        {"another player reads it",
         [](auto& t) { return t.at("playergymB").get("users/" + t.uid("playergymA")); }, "permission-denied"},
        {"player reads his coach's record",
         [](auto& t) { return t.at("playergymA").get("users/" + t.uid("coachgymA")); }, "ok"},
        {"player changes his weight",
         [](auto& t) {
             // A field the player may change on his own document.
             return t.at("playergymA").commit({Write::update("players/pgymA", fields({{"weight", 77.5}}))});
         },
         "ok"},
        {"player ticks an exercise",
         [](auto& t) {
             // The dotted name addresses one entry inside the completionTimes map of the day's
             // document.
             return t.at("playergymA")
                 .commit({Write::update("programs/prgymA/daily_workouts/d1",
                                        fields({{"completionTimes.e0_0", 1}}))});
         },
         "ok"},
        {"player clicks an advertisement",
         [](auto& t) {
             // A click may raise the counter by exactly one.
             return t.at("playergymA")
                 .commit({Write::update("ads/all",
                                        fields({{"clicks", field_value::increment(EncodableValue(1))}}))});
         },
         "ok"},
        {"player clicks an advertisement twice over",
         [](auto& t) {
             // An increment of two is refused, so one click counts once.
             return t.at("playergymA")
                 .commit({Write::update("ads/all",
                                        fields({{"clicks", field_value::increment(EncodableValue(2))}}))});
         },
         "permission-denied"},
        {"player changes his coach",
         [](auto& t) {
             // A player cannot change his own coach.
             return t.at("playergymA")
                 .commit({Write::update("players/pgymA", fields({{"coachId", t.uid("coach2gymA")}}))});
         },
         "permission-denied"},
        {"player moves to another gym",
         [](auto& t) {
             // A player cannot move his own document to another gym.
             return t.at("playergymA")
                 .commit({Write::update("players/pgymA", fields({{"tenantId", "gymB"}}))});
         },
         "permission-denied"},
        {"player wakes himself",
         [](auto& t) {
             // A player cannot change his own active flag, even to false.
             return t.at("playergymA")
                 .commit({Write::update("players/pgymA", fields({{"isActive", false}}))});
         },
         "permission-denied"},
        {"player rewrites his program",
         [](auto& t) {
             // A player can read his program but not edit it.
             return t.at("playergymA")
                 .commit({Write::update("programs/prgymA", fields({{"title", "mine"}}))});
         },
         "permission-denied"},
        {"player makes himself a coach by a record",
         [](auto& t) {
             // A player cannot make himself a coach by writing his own record.
             return t.at("playergymA")
                 .commit({Write::set("users/" + t.uid("playergymA"),
                                     fields({{"role", "coach"}, {"tenantId", "gymA"}}))});
         },
         "permission-denied"},
        {"player reads another gym's players",
         [](auto& t) { return t.at("playergymA").query(where("players", "tenantId", "gymB")); }, "seen 0"},
        {"player reads another player's plans",
         [](auto& t) { return t.at("playergymA").query(where("programs", "playerId", "pgymB")); }, "seen 0"},
        {"player asks another gym's coach for help",
         [](auto& t) {
             // The help request names a gym and coach that are not the player's.
             return t.at("playergymA")
                 .commit({Write::set(
                     "help_requests/x",
                     fields({{"gymId", "gymB"}, {"coachId", t.uid("coachgymB")}, {"playerId", "pgymA"}}))});
         },
         "permission-denied"},
        {"player reads the settings", [](auto& t) { return t.at("playergymA").get("settings/mail"); },
         "permission-denied"},
        // Push requests: what each role's screens send.
        {"super sends a campaign",
         [](auto& t) {
             // Only the administrator may address players of both gyms in one message.
             return t.at("super").push({"token-player-gymA", "token-player-gymB"});
         },
         "ok"},
        {"owner messages his members", [](auto& t) { return t.at("ownergymA").push({"token-player-gymA"}); },
         "ok"},
        {"owner messages another gym's members",
         [](auto& t) {
             // Refused as a whole, because one of the two tokens belongs to another gym, even
             // though the other is the owner's own.
             return t.at("ownergymA").push({"token-player-gymA", "token-player-gymB"});
         },
         "permission-denied"},
        {"player asks his coach for help",
         [](auto& t) { return t.at("playergymA").push({"token-coach-gymA"}); }, "ok"},
        {"player pushes to another player",
         [](auto& t) { return t.at("playergymA").push({"token-player-gymB"}); }, "permission-denied"},
        {"coach pushes to his player", [](auto& t) { return t.at("coachgymA").push({"token-player-gymA"}); },
         "permission-denied"},
        // Deleting: the coach his player's data, the player his own.
        {"coach deletes his player's measurement",
         [](auto& t) { return t.at("coachgymA").commit({Write::remove("players/pgymA/measurements/m1")}); },
         "ok"},
        {"player deletes his help request",
         [](auto& t) { return t.at("playergymA").commit({Write::remove("help_requests/hgymA")}); }, "ok"},
        {"player deletes his gym",
         [](auto& t) { return t.at("playergymA").commit({Write::remove("tenants/gymA")}); },
         "permission-denied"},
    };
    // Every case runs even after a failure, and the description names which one failed.
    for (const auto& c : cases)
        EXPECT_EQ(c.run(t), c.expected) << c.what;

    // What the refused writes would have changed is as it was.
    EXPECT_EQ(at("super").get("programs/prgymA"), "ok");
    // Neither the owner's nor the other gym's coach's delete removed gymB's program.
    EXPECT_EQ(at("super").get("programs/prgymB"), "ok");
    // The program past the quota was never stored.
    EXPECT_EQ(at("super").get("programs/pr3gymA"), "missing");
    // The gym is read by the administrator, whom nothing here hides from.
    auto gymA = at("super").store->getDocument("tenants/gymA");
    ASSERT_TRUE(gymA.ok());
    // 1 from seedGyms plus 1 from the second program within the quota gives 2. None of the refused
    // increments or settings left a trace.
    EXPECT_EQ(gymA->data.at(EncodableValue("usedWorkouts")), EncodableValue(2));
    // Both the owner's 99 and the other coach's 100 were refused, so the maximum is still 2.
    EXPECT_EQ(gymA->data.at(EncodableValue("maxWorkouts")), EncodableValue(2));
}

// A right stored as null reads as a missing one, on, as the coach's dashboard reads it (a null value and a
// missing key read alike there); only false turns it off. The gym's switch and the coach's own flag alike.
TEST_F(RowSecurityTest, ARightStoredAsNullCountsAsOnAsTheScreensReadIt) {
    // The coach's record and the gym's document are then rewritten by each case below.
    seedGyms();
    // An empty optional leaves the key out. A default EncodableValue, as the case names show,
    // stores a null.
    const std::optional<EncodableValue> missing;
    struct RightCase {
        const char* what;
        std::optional<EncodableValue> gymSwitch;  // hasSupplements
        std::optional<EncodableValue> ownFlag;    // canManageSupplements
        const char* expected;
    };
    // Only a stored false refuses, and either a false switch or a false flag is enough.
    const RightCase cases[] = {
        {"both missing", missing, missing, "ok"},
        {"gym's switch null", EncodableValue(), missing, "ok"},
        {"own flag null", missing, EncodableValue(), "ok"},
        {"both null", EncodableValue(), EncodableValue(), "ok"},
        {"gym's switch false", EncodableValue(false), EncodableValue(), "permission-denied"},
        {"own flag false", EncodableValue(), EncodableValue(false), "permission-denied"},
        {"both true", EncodableValue(true), EncodableValue(true), "ok"},
    };
    // Gives each case its own supplement id, s1 to s7, so no case sees a document left by another.
    int n = 0;
    for (const RightCase& c : cases) {
        // The gym document is rebuilt from nothing each round, so a key set for one case does not
        // carry over to the next.
        auto gym = fields({{"email", at("ownergymA").email}, {"brandName", "gymA"}, {"hasWorkouts", true}});
        // A null EncodableValue still counts as present here and is stored as a null.
        if (c.gymSwitch)
            gym[EncodableValue("hasSupplements")] = *c.gymSwitch;
        // The coach's record is rebuilt the same way, with only the flag this case chooses.
        auto coach = fields({{"role", "coach"}, {"tenantId", "gymA"}, {"email", at("coachgymA").email}});
        if (c.ownFlag)
            coach[EncodableValue("canManageSupplements")] = *c.ownFlag;
        // Both documents are written by the administrator in one batch, so the case starts from
        // exactly the chosen pair.
        ASSERT_EQ(at("super").commit(
                      {Write::set("tenants/gymA", gym), Write::set("users/" + uid("coachgymA"), coach)}),
                  "ok")
            << c.what;
        // ++n gives "supplements/s1" for the first case.
        const std::string id = "supplements/s" + std::to_string(++n);
        // As the supplement editor saves: the plan and its count on the gym's quota in one batch.
        EXPECT_EQ(
            at("coachgymA")
                .commit({Write::set(id, fields({{"tenantId", "gymA"},
                                                {"coachId", uid("coachgymA")},
                                                {"playerId", "pgymA"}})),
                         Write::update(
                             "tenants/gymA",
                             fields({{"usedSupplements", field_value::increment(EncodableValue(1))}}))}),
            c.expected)
            << c.what;
        // A refused batch stores nothing, so its plan must be missing afterwards.
        EXPECT_EQ(at("super").get(id), std::string(c.expected) == "ok" ? "ok" : "missing") << c.what;
    }
}

// Row security must leave the screens' busiest lists on their indexes: a coach's players by coach and an
// owner's players by gym, newest first, among a few thousand players of forty gyms.
TEST_F(RowSecurityTest, TheRolesListsKeepTheirIndexes) {
    // The seeded players of both gyms are also in the players collection. Each has no joinedAt, so
    // the ordered queries below leave them out.
    seedGyms();
    // A superuser connection writes around the row rules and the server's checks.
    auto admin = PgConnection::connect(m_project.superuser());
    // 4000 players written straight into the table. Every 40th (100 players) is in gymA, and every
    // 400th (10 players) has coachgymA as coach. That is where the expected 100 and 10 come from,
    // and not 101 and 11 with the seeded player.
    admin->exec(
        "INSERT INTO docs (path, parent, collection_id, id, data, create_time, update_time) "
        "SELECT 'players/x' || i, 'players', 'players', 'x' || i, jsonb_build_object("
        "  'tenantId', CASE WHEN i % 40 = 0 THEN 'gymA' ELSE 'g' || i % 40 END,"
        "  'coachId', CASE WHEN i % 400 = 0 THEN $1 ELSE 'c' || i % 400 END,"
        "  'joinedAt', '2026-01-01T08:00:' || lpad((i % 60)::text, 2, '0'), 'email', 'x' || i || "
        "'@gym.example'),"
        "  now(), now() FROM generate_series(1, 4000) i",
        {uid("coachgymA")});
    // Fresh statistics on the 4000 rows, so the planner weighs the indexes against the table as it
    // now is.
    admin->exec("ANALYZE docs");

    struct ListCase {
        const char* who;
        Query query;
        // The start of the query's own filter as the plan prints it when an index serves it.
        const char* indexCondition;  // the query's own condition, served by an index
        std::size_t expected;        // players holding a joining date
    };
    const std::vector<ListCase> cases = {
        {"coachgymA",
         Query::collection("players")
             .where("coachId", FilterOp::Equal, uid("coachgymA"))
             .orderBy("joinedAt", Direction::Descending),
         "Index Cond: ((parent = 'players'::text) AND (f_coach_id = ", 10},
        {"ownergymA",
         Query::collection("players")
             .where("tenantId", FilterOp::Equal, "gymA")
             .orderBy("joinedAt", Direction::Descending),
         "Index Cond: ((parent = 'players'::text) AND (f_tenant_id = ", 100},
    };
    // Each list is checked as its own role, with that role's row rules in the plan.
    for (const auto& c : cases) {
        // Gives the plan's text lines, or the error from preparing the query.
        auto plan = explain(c.who, c.query);
        ASSERT_TRUE(plan.ok()) << plan.error().message;
        std::string text;
        // The lines are joined into one string so that one search covers the whole plan.
        for (const auto& line : *plan)
            text += line + "\n";
        // The filter the screen asked for must be served by an index, not checked row by row after
        // the row rules.
        EXPECT_NE(text.find(c.indexCondition), std::string::npos) << c.who << "\n" << text;
        // No step may read the whole table.
        EXPECT_EQ(text.find("Seq Scan"), std::string::npos) << c.who << "\n" << text;
        // The same query through the member's own store must give the counts traced in the insert
        // above.
        EXPECT_EQ(at(c.who).query(c.query), "seen " + std::to_string(c.expected)) << c.who;
    }
}

// The network-wide players directory pages through every player newest first. Each page's statements must
// read the page and the rare players whose join date is not a text, never every player again: of 20,000
// players a quarter have no join date yet and twenty have a number for one; a page of 25 reads a few dozen.
TEST_F(RowSecurityTest, ThePlayersDirectoryReadsItsPageNotEveryPlayer) {
    // The seeded players are part of the 20,000 below and hold no join date.
    seedGyms();
    // A superuser connection writes around the row rules.
    auto admin = PgConnection::connect(m_project.superuser());
    // Of 20,000 players, i % 4 = 1 gives 5,000 with no join date, and every 1000th gives 20 with a
    // number (i % 1000 = 0 is never i % 4 = 1). The rest have a text. Every 40th, 500 in all, is
    // in gymA.
    admin->exec(
        "INSERT INTO docs (path, parent, collection_id, id, data, create_time, update_time) "
        "SELECT 'players/x' || i, 'players', 'players', 'x' || i, jsonb_build_object("
        "  'tenantId', CASE WHEN i % 40 = 0 THEN 'gymA' ELSE 'g' || i % 40 END, 'coachId', 'c' || i % 400)"
        "  || CASE WHEN i % 4 = 1 THEN '{}'::jsonb"
        "          WHEN i % 1000 = 0 THEN jsonb_build_object('joinedAt', i)"
        "          ELSE jsonb_build_object('joinedAt', '2026-01-01T' || lpad((i % 3600)::text, 4, '0'))"
        "     END,"
        "  now(), now() FROM generate_series(1, 20000) i");
    // Most of a network's documents are not players and hold no join date, which makes the planner, taking
    // the two for unrelated, expect few players with one.
    admin->exec(
        "INSERT INTO docs (path, parent, collection_id, id, data, create_time, update_time) "
        "SELECT 'exercises/y' || i, 'exercises', 'exercises', 'y' || i, jsonb_build_object("
        "  'tenantId', 'g' || i % 40, 'coachId', 'c' || i % 400, 'name', 'exercise ' || i),"
        "  now(), now() FROM generate_series(1, 80000) i");
    // Statistics are gathered after both inserts, so the planner sees the 80,000 exercises beside
    // the players.
    admin->exec("ANALYZE docs");

    // The directory's first page: 25 players, newest join date first.
    const Query directory = Query::collection("players").orderBy("joinedAt", Direction::Descending).limit(25);
    // The administrator's own page, whose last document starts the second page below.
    auto firstPage = at("super").store->runQuery(directory);
    ASSERT_TRUE(firstPage.ok()) << firstPage.error().message;
    // There are far more than 25 players with a join date, so the page is full.
    ASSERT_EQ(firstPage->size(), 25u);
    struct PageCase {
        const char* who;
        Query query;
        std::int64_t mostRowsRead;  // by any step of the plan
    };
    // The first page, the page after it, the oldest-first page and one owner's page by gym. Each
    // page must read no more than its limit of rows.
    const std::vector<PageCase> cases = {
        {"super", directory, 100},
        {"super", directory.startAfter(firstPage->back()), 100},
        {"super", Query::collection("players").orderBy("joinedAt", Direction::Ascending).limit(25), 100},
        // At most his own gym's 500 players, whatever the size of the network.
        {"ownergymA",
         Query::collection("players")
             .where("tenantId", FilterOp::Equal, "gymA")
             .orderBy("joinedAt", Direction::Descending)
             .limit(25),
         500},
    };
    for (const auto& c : cases) {
        // The query is prepared and planned here as the server plans it, so its statements can be
        // explained one by one.
        auto prepared = prepareQuery(c.query);
        ASSERT_TRUE(prepared.ok()) << prepared.error().message;
        // The plan's read statements are the ones the server runs for this query.
        const PgQueryPlan plan = planPgQuery(*prepared);
        // Exactly two statements per page: the page itself, and the players whose join date is not
        // a text.
        ASSERT_EQ(plan.reads.size(), 2u) << c.who << ": the page and the join dates of other types";
        for (const auto& statement : plan.reads) {
            // EXPLAIN ANALYZE runs each statement for real, as the caller and under the caller's
            // row rules, and reports the rows each step actually produced.
            auto result = asCaller(c.who, [&](PgConnection& connection) {
                return connection.exec("EXPLAIN (ANALYZE, COSTS OFF) " + statement.sql, statement.params);
            });
            std::string text;
            // The total over all steps of rows read and then discarded by a filter.
            std::int64_t removed = 0;
            std::int64_t widest = 0;  // the most rows any step of the plan produced
            for (int row = 0; row < result.rows(); ++row) {
                const std::string line(result.text(row, 0));
                text += line + "\n";
                const std::string filtered = "Rows Removed by Filter: ";
                // For a line ending "Rows Removed by Filter: 12", this adds 12.
                if (auto found = line.find(filtered); found != std::string::npos)
                    removed += std::stoll(line.substr(found + filtered.size()));
                // With COSTS OFF, the only " rows=" on a line is the actual count. stoll stops at
                // the space after the digits, so "rows=25 loops=1" gives 25.
                if (auto found = line.find(" rows="); found != std::string::npos)
                    widest = std::max<std::int64_t>(widest, std::stoll(line.substr(found + 6)));
            }
            // No step may read the whole table.
            EXPECT_EQ(text.find("Seq Scan"), std::string::npos) << c.who << "\n" << text;
            // Fewer than 100 rows thrown away by filters across the whole plan.
            EXPECT_LT(removed, 100) << c.who << "\n" << text;
            // Not every player read and sorted for each page.
            EXPECT_LE(widest, c.mostRowsRead) << c.who << "\n" << text;
        }
        // The same page through the member's own store must still hold 25 players.
        auto page = at(c.who).store->runQuery(c.query);
        ASSERT_TRUE(page.ok()) << c.who << ": " << page.error().message;
        // The owner's gym alone has 500 players with a join date, enough to fill a page.
        EXPECT_EQ(page->size(), 25u) << c.who;
    }
    // Newest first, numbers before texts: the players with a number for a join date come last.
    auto last = at("super").store->runQuery(
        Query::collection("players").orderBy("joinedAt", Direction::Descending).limitToLast(4));
    // The read must succeed.
    ASSERT_TRUE(last.ok()) << last.error().message;
    // Only the ids are compared, in the order returned.
    std::vector<std::string> ids;
    for (const auto& document : *last)
        ids.push_back(document.id);
    // The 20 numeric join dates sort last in descending order, 20000 down to 1000, so the final
    // four are 4000, 3000, 2000 and 1000. Players with no join date do not appear.
    EXPECT_EQ(ids, (std::vector<std::string>{"x4000", "x3000", "x2000", "x1000"}));
}

// What the database announces on its channels tells no document: the server hears it for every desktop.
TEST_F(RowSecurityTest, NoListenerLearnsOfAnotherGymsDocuments) {
    // The listening starts after the seeding, so only the two commits below are heard.
    seedGyms();
    // Listens on the server's own role, which hears announcements meant for every desktop.
    auto watcher = m_pool.connectListener();
    watcher->exec("LISTEN docs");
    // Direct backends, so the change lists come straight from the server without the store in
    // between.
    auto coachB = at("coachgymB").backend();
    auto coachA = at("coachgymA").backend();
    // Coach B's latest change number is the starting point for both readers below.
    auto before = coachB->latestChange();
    ASSERT_TRUE(before.ok());

    // A new player of gymA. Both its path and its e-mail must stay out of every announcement.
    ASSERT_EQ(at("coachgymA")
                  .commit({Write::set("players/secret-player", fields({{"email", "hidden@gyma.example"},
                                                                       {"tenantId", "gymA"},
                                                                       {"coachId", uid("coachgymA")}}))}),
              "ok");
    // A deletion must also be announced without naming what was deleted.
    ASSERT_EQ(at("coachgymA").commit({Write::remove("exercises/egymA")}), "ok");

    // Collected across polls, because notifications can arrive over more than one poll.
    std::vector<PgNotification> heard;
    // Polls until both commits have been heard, or until eventually() gives up.
    EXPECT_TRUE(eventually([&] {
        for (auto& notification : watcher->takeNotifications())
            heard.push_back(std::move(notification));
        return heard.size() >= 2;
    }));
    // Exactly one announcement for each of the two commits.
    ASSERT_EQ(heard.size(), 2u) << "a change is announced to every listener";
    // No payload may name the document, its collection or the deleted exercise.
    for (const auto& notification : heard) {
        EXPECT_EQ(notification.payload.find("secret-player"), std::string::npos) << notification.payload;
        EXPECT_EQ(notification.payload.find("players"), std::string::npos) << notification.payload;
        EXPECT_EQ(notification.payload.find("egymA"), std::string::npos) << notification.payload;
    }

    // One reader's backend and the paths its change list must hold after `before`.
    struct Reader {
        const char* who;
        RemoteDocumentBackend* backend;
        std::set<std::string> expected;
    };
    // The other gym's coach must see nothing. The gym's own coach sees both the new player and the
    // deleted exercise.
    const std::vector<Reader> readers = {
        {"the other gym's coach", coachB.get(), {}},
        {"the gym's coach", coachA.get(), {"players/secret-player", "exercises/egymA"}},
    };
    for (const auto& reader : readers) {
        // The same starting number for both readers, so they differ only in what their rights let
        // them see.
        auto changes = reader.backend->changesSince(*before);
        ASSERT_TRUE(changes.ok()) << reader.who;
        // Compared as a set, so order and repeats in the list do not matter.
        std::set<std::string> paths(changes->paths.begin(), changes->paths.end());
        EXPECT_EQ(paths, reader.expected) << reader.who;
    }
}

// Checks who may read, write and delete a gym's stored files, each role going through its own file
// client.
TEST_F(RowSecurityTest, FilesStayWithTheirGym) {
    // The file caches live in their own temporary folder, apart from the account folders.
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    seedGyms();
    // Each member gets a file store on its own channel and session, with a cache folder named
    // after it.
    auto filesOf = [&](const std::string& who) {
        return remote::RemoteFileStore(at(who).channel, at(who).session(),
                                       cache.filePath(QString::fromStdString(who)));
    };
    auto coachFiles = filesOf("coachgymA");
    auto ownerFilesA = filesOf("ownergymA");
    auto ownerFilesB = filesOf("ownergymB");
    auto playerFiles = filesOf("playergymA");
    // The coach's upload that the cases read, overwrite and delete. It is outside the cases, so a
    // failure here throws and stops the test.
    coachFiles.putBytes("players_progress/pgymA_1.jpg", "progress", "image/jpeg");

    // Turns a call into "ok", or into the StorageError's code. Any other exception is not caught
    // and ends the test.
    auto codeOf = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const StorageError& error) {
            return error.code();
        }
        return "ok";
    };
    struct FileCase {
        const char* what;
        std::function<void()> call;
        std::string expected;
    };
    // Each case is judged by the code its call gives.
    const std::vector<FileCase> cases = {
        {"the owner reads his coach's upload", [&] { ownerFilesA.getBytes("players_progress/pgymA_1.jpg"); },
         "ok"},
        {"the player reads his progress picture",
         [&] { playerFiles.getBytes("players_progress/pgymA_1.jpg"); }, "ok"},
        {"the player stores his photo",
         [&] { playerFiles.putBytes("players_profiles/pgymA.jpg", "me", "image/jpeg"); }, "ok"},
        {"the player stores something else",
         [&] { playerFiles.putBytes("exercises/x.mp4", "video", "video/mp4"); }, "unauthorized"},
        {"another gym's owner overwrites the upload",
         [&] { ownerFilesB.putBytes("players_progress/pgymA_1.jpg", "vandal", "image/jpeg"); },
         "unauthorized"},
        {"another gym's owner deletes the upload",
         [&] { ownerFilesB.remove("players_progress/pgymA_1.jpg"); }, "object-not-found"},
    };
    // Every case runs, and the description names the one that failed.
    for (const auto& c : cases)
        EXPECT_EQ(codeOf(c.call), c.expected) << c.what;
    // The other gym's overwrite and delete both left the coach's upload exactly as it was stored.
    EXPECT_EQ(ownerFilesA.getBytes("players_progress/pgymA_1.jpg"), QByteArray("progress"));
}

}  // namespace
}  // namespace platform::cloud
