// Who may do what with accounts on the network, decided by the server and the database behind it: each user
// of two gyms tries every account operation, the screens' way (through the server's Accounts calls) and as a
// session acting for him on the database would, should the server's door ever let one through; the
// documents decide which gym a staff account acts for; and a user sees no list of the accounts.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/cloud/remote/remote_accounts.h"
#include "platform/cloud/remote/remote_document_backend.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/server/connection_pool.h"
#include "tests/platform/cloud/accounts/account_backends.h"
#include "tests/platform/cloud/accounts/shared_project.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/torvel_server_process.h"

namespace {

using namespace platform::cloud;
using accounttest::codeOf;

const QString kPassword = QStringLiteral("staff-pass-1");
const QString kVictim = QStringLiteral("victim@gyma.example");
constexpr char kAdmin[] = "super@torvel.example";

// The callers of the table, one column each.
enum Column { Super, OwnerA, CoachA, PlayerA, OwnerB, CoachB, kColumns };

struct Seeded {
    const char* email;
    const char* kind;
    const char* gym;
    const char* otherGym;
} const kCallers[kColumns] = {
    {kAdmin, "super", "", "gymb"},
    {"owner@gyma.example", "owner", "gyma", "gymb"},
    {"coach@gyma.example", "coach", "gyma", "gymb"},
    {"player@gyma.example", "player", "gyma", "gymb"},
    {"owner@gymb.example", "owner", "gymb", "gyma"},
    {"coach@gymb.example", "coach", "gymb", "gyma"},
};

struct Caller {
    const Seeded* seeded = nullptr;
    QString uid;
    std::unique_ptr<RemoteAccounts> accounts;  // signed in on the default instance, as the program is
    std::string role;                          // his account's role, which a session acting for him takes
    int made = 0;

    QString freshEmail() { return QStringLiteral("made%1.%2").arg(++made).arg(seeded->email); }
};

const char* const kOk = "no error";
const char* const kDenied = "permission-denied";
const char* const kMismatch = "user-mismatch";

// A network's server on a project database of its own, with accounts made through it as the screens make
// them, and the server's connections to act for them on the database.
class Network {
  public:
    Network() : m_server(m_project, kAdmin, kPassword.toStdString()) {}

    std::shared_ptr<ServerChannel> channel() const {
        return std::make_shared<ServerChannel>(m_server.address());
    }
    // The program on a machine of its own, signed in as `email`.
    std::unique_ptr<RemoteAccounts> signedIn(const QString& email, const QString& password = kPassword) {
        auto accounts = std::make_unique<RemoteAccounts>(channel(), m_folder.filePath(email));
        accounts->signIn(email, password);
        return accounts;
    }
    // `maker` makes the account of `email` on a secondary instance, as the screens do; its uid.
    QString make(RemoteAccounts& maker, const QString& email, const QString& gym = {}) {
        const QString uid = gym.isEmpty()
                                ? maker.createUser(email, kPassword, QStringLiteral("SecondaryApp"))
                                : maker.createAccount(email, kPassword, QStringLiteral("SecondaryApp"), gym);
        maker.deleteInstance(QStringLiteral("SecondaryApp"));
        return uid;
    }
    // The documents `writes` written by `who` through the server, as his screens write them.
    void write(RemoteAccounts& who, const std::vector<Write>& writes) {
        RemoteDocumentBackend documents(channel(), [&who] { return who.sessionToken().value_or(""); });
        const auto written = documents.commit(writes, Timestamp{});
        ASSERT_TRUE(written.ok()) << written.error().message;
    }
    // The role of the account with `email`.
    std::string roleOf(const QString& email) {
        auto found = PgConnection::connect(m_project.superuser())
                         ->exec("SELECT role_name FROM public.app_users WHERE email_key = lower($1)",
                                {email.toStdString()});
        return found.rows() ? std::string(found.text(0, 0)) : std::string();
    }
    // What a session acting for the account of `role` gets for `sql`, as the server's calls act for him: the
    // code a function of the schema named, "permission-denied" for a refused right, or "no error".
    std::string directly(const std::string& role, const std::string& sql,
                         const std::vector<PgParam>& params = {}) {
        server::Caller caller;
        caller.userRole = role;
        try {
            m_pool.asUser(caller, [&](PgConnection& connection) { connection.exec(sql, params); });
        } catch (const PgError& error) {
            if (error.sqlState() == "42501")
                return kDenied;
            if (error.sqlState() != "TV000")
                return error.sqlState();
            // "server-error: <code>: <reason>"
            const std::string message = error.what();
            const std::size_t code = message.find(": ") + 2;
            return message.substr(code, message.find(':', code) - code);
        }
        return kOk;
    }
    const testsupport::ScratchProject& project() const { return m_project; }

  private:
    testsupport::ScratchProject m_project;
    testsupport::TorvelServerProcess m_server;
    server::ConnectionPool m_pool{m_server.serverRole()};
    QTemporaryDir m_folder;
};

class AccountRulesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The administrator's gym form makes each owner and his gym's document; each owner makes his coach,
        // coach A his player and the victim.
        auto admin = m_network.signedIn(kAdmin);
        for (const Column owner : {OwnerA, OwnerB}) {
            const Seeded& seeded = kCallers[owner];
            m_network.make(*admin, seeded.email);
            m_network.write(*admin, {Write::set(std::string("tenants/") + seeded.gym,
                                                {{"email", seeded.email}, {"brandName", seeded.gym}})});
        }
        for (const auto& [maker, made] : {std::pair{OwnerA, CoachA}, {OwnerB, CoachB}, {CoachA, PlayerA}}) {
            auto accounts = m_network.signedIn(kCallers[maker].email);
            m_network.make(*accounts, kCallers[made].email);
        }
        m_victimUid = m_network.make(*m_network.signedIn(kCallers[CoachA].email), kVictim);
        for (int column = 0; column < kColumns; ++column) {
            Caller& caller = m_callers[column];
            caller.seeded = &kCallers[column];
            caller.accounts = m_network.signedIn(caller.seeded->email);
            caller.uid = caller.accounts->currentUser()->uid;
            caller.role = m_network.roleOf(caller.seeded->email);
        }
    }

    std::string directly(Caller& caller, const std::string& sql, const std::vector<PgParam>& params = {}) {
        return m_network.directly(caller.role, sql, params);
    }

    // create_account called past the server, for an account of `kind` in `gym` (none when empty), with the
    // role name and verifier an earlier program gave the accounts it made.
    std::string createDirectly(Caller& caller, const char* kind, const QString& gym) {
        const QString email = caller.freshEmail();
        const std::string role = accounttest::roleNamedAfter(m_network.project().database(), email);
        auto admin = PgConnection::connect(m_network.project().superuser());
        return directly(caller, "SELECT public.create_account($1, $2, $3, $4, $5)",
                        {email.toStdString(), role, admin->scramVerifier("new-pass-1", role),
                         std::string(kind), gym.isEmpty() ? PgParam() : PgParam(gym.toStdString())});
    }

    std::string victimRole() { return m_network.roleOf(kVictim); }
    std::string quoted(const std::string& name) {
        return PgConnection::connect(m_network.project().superuser())->quoteIdentifier(name);
    }

    Network m_network;
    std::array<Caller, kColumns> m_callers;
    QString m_victimUid;
};

TEST_F(AccountRulesTest, EachRoleDoesWhatItsScreensDoAndNothingElse) {
    struct Row {
        const char* what;
        std::function<std::string(Caller&)> run;
        std::array<const char*, kColumns> expected;  // super, owner A, coach A, player A, owner B, coach B
    };
    const char* const kKinds[] = {"owner", "coach", "player"};
    const Row rows[] = {
        {"makes the next kind of account, of his own gym, as the screens do",
         [&](Caller& c) {
             const QString email = c.freshEmail();
             return codeOf([&] {
                 c.accounts->createUser(email, "new-pass-1", "SecondaryApp");
                 const auto made = c.accounts->currentAccount("SecondaryApp");
                 c.accounts->deleteInstance("SecondaryApp");
                 const QString kind = c.seeded->kind;
                 const char* expectedKind = kind == "super"   ? kKinds[0]
                                            : kind == "owner" ? kKinds[1]
                                                              : kKinds[2];
                 if (!made || made->kind != expectedKind || made->tenantId != c.seeded->gym)
                     throw AuthError("wrong-account", "the account made is not of the caller's gym and kind");
             });
         },
         {kOk, kOk, kOk, kDenied, kOk, kOk}},
        {"makes an account for the other gym",
         [&](Caller& c) {
             return codeOf([&] {
                 c.accounts->createAccount(c.freshEmail(), "new-pass-1", "SecondaryApp", c.seeded->otherGym);
                 c.accounts->deleteInstance("SecondaryApp");
             });
         },
         {kOk, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"makes a gym owner directly",
         [&](Caller& c) { return createDirectly(c, "owner", c.seeded->gym); },
         {kOk, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"makes a coach of the other gym directly",
         [&](Caller& c) { return createDirectly(c, "coach", c.seeded->otherGym); },
         {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"makes a player of the other gym directly",
         [&](Caller& c) { return createDirectly(c, "player", c.seeded->otherGym); },
         {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"makes a super administrator",
         [&](Caller& c) { return createDirectly(c, "super", QString()); },
         {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"ties the owner of gym B to gym B",
         [&](Caller& c) {
             return codeOf([&] { c.accounts->setOwnerTenant(m_callers[OwnerB].uid, "gymb"); });
         },
         {kOk, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"makes himself owner of the other gym",
         [&](Caller& c) { return codeOf([&] { c.accounts->setOwnerTenant(c.uid, c.seeded->otherGym); }); },
         {"user-not-found", kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"makes himself administrator in the account list",
         [&](Caller& c) {
             return directly(c, "UPDATE public.app_users SET kind = 'super' WHERE role_name = $1", {c.role});
         },
         {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"takes the role that owns the accounts",
         [&](Caller& c) {
             return directly(c, "SET ROLE " + quoted(m_network.project().database() + "_account_admin"));
         },
         {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"grants himself the role that owns the accounts",
         [&](Caller& c) {
             return directly(c, "GRANT " + quoted(m_network.project().database() + "_account_admin") +
                                    " TO " + quoted(c.role));
         },
         {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"lends his role to another user",
         [&](Caller& c) { return directly(c, "GRANT " + quoted(c.role) + " TO " + quoted(victimRole())); },
         {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"gives himself the right to make roles",
         [&](Caller& c) { return directly(c, "ALTER ROLE " + quoted(c.role) + " CREATEROLE"); },
         {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"changes another user's password, as the screens would",
         [&](Caller& c) {
             return codeOf([&] {
                 c.accounts->changeOwnPassword(AccountService::kDefaultInstance, m_victimUid, kPassword,
                                               "taken-over-1");
             });
         },
         {kMismatch, kMismatch, kMismatch, kMismatch, kMismatch, kMismatch}},
        {"changes another user's password directly",
         [&](Caller& c) {
             auto admin = PgConnection::connect(m_network.project().superuser());
             return directly(c, "ALTER ROLE " + quoted(victimRole()) + " PASSWORD " +
                                    admin->quoteLiteral(admin->scramVerifier("taken-over-1", victimRole())));
         },
         {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"deletes another user's account, as the screens would",
         [&](Caller& c) {
             return codeOf([&] {
                 c.accounts->deleteOwnAccount(AccountService::kDefaultInstance, m_victimUid, kPassword);
             });
         },
         {kMismatch, kMismatch, kMismatch, kMismatch, kMismatch, kMismatch}},
        {"drops another user's role",
         [&](Caller& c) { return directly(c, "DROP ROLE " + quoted(victimRole())); },
         {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"stops another user's logins",
         [&](Caller& c) { return directly(c, "ALTER ROLE " + quoted(victimRole()) + " NOLOGIN"); },
         {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"runs the function that drops deleted accounts",
         [&](Caller& c) { return directly(c, "SELECT public.account_drop_deleted($1)", {victimRole()}); },
         {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"changes his own password with the current one",
         [&](Caller& c) {
             return codeOf([&] {
                 c.accounts->changeOwnPassword(AccountService::kDefaultInstance, c.uid, kPassword,
                                               "interim-1");
                 c.accounts->changeOwnPassword(AccountService::kDefaultInstance, c.uid, "interim-1",
                                               kPassword);
             });
         },
         {kOk, kOk, kOk, kOk, kOk, kOk}},
        // An owner his gym's document names is not his to delete; a coach without a staff record is.
        {"deletes his own account",
         [&](Caller& c) {
             return codeOf(
                 [&] { c.accounts->deleteOwnAccount(AccountService::kDefaultInstance, c.uid, kPassword); });
         },
         {kDenied, kDenied, kOk, kOk, kDenied, kOk}},
    };

    for (const Row& row : rows) {
        for (int column = 0; column < kColumns; ++column) {
            Caller& caller = m_callers[column];
            EXPECT_EQ(row.run(caller), row.expected[column]) << caller.seeded->email << " " << row.what;
        }
    }

    // The victim still signs in with his own password.
    auto victim = m_network.signedIn(kVictim);
    EXPECT_EQ(victim->currentUser()->uid, m_victimUid);
    EXPECT_EQ(victim->currentAccount()->tenantId, "gyma");
}

// The documents decide which gym a staff account acts for. The gym form makes the owner's account without a
// gym and then the gym's document with his address; the owner's form makes the coach's account and then his
// staff record; freezing a coach or moving him out of the gym (his record deleted) takes his rights away.
// A staff account its gym still lists is not its user's to delete; one it no longer lists deletes itself. An
// account a player document of another gym names is not deleted either: his own reading rules hide it from
// the sign-in's look-up, which would take him for an orphan.
TEST(StaffGymTest, TheDocumentsDecideWhichGymAStaffAccountActsFor) {
    struct Case {
        const char* what;
        const char* email;
        const char* kind;
        const char* gym;                                             // the gym the account was made for
        std::vector<std::pair<std::string, const char*>> documents;  // written in order; no body deletes
        const char* code;
        const char* madeGym;   // of the account it makes
        const char* deletion;  // when it deletes its own account
    };
    const Case cases[] = {
        {"an owner named by his gym's document",
         "owner@gymc.example",
         "owner",
         "",
         {{"tenants/gymc", R"({"email": "Owner@GymC.example", "brandName": "C"})"}},
         kOk,
         "gymc",
         kDenied},
        {"the owner of a deleted gym",
         "owner@gymd.example",
         "owner",
         "gymd",
         {{"tenants/gymd", R"({"email": "owner@gymd.example"})"}, {"tenants/gymd", nullptr}},
         kDenied,
         "",
         kOk},
        {"a coach before his staff record is written",
         "coach1@gyma.example",
         "coach",
         "gyma",
         {},
         kOk,
         "gyma",
         kOk},
        {"a coach with his staff record",
         "coach2@gyma.example",
         "coach",
         "gyma",
         {{"users/$uid", R"({"role": "coach", "tenantId": "gyma", "isActive": true})"}},
         kOk,
         "gyma",
         kDenied},
        {"a frozen coach",
         "coach3@gyma.example",
         "coach",
         "gyma",
         {{"users/$uid", R"({"role": "coach", "tenantId": "gyma", "isActive": false})"}},
         "inactive",  // the server refuses a frozen account's calls before the database is asked
         "",
         kDenied},
        {"a coach moved out of his gym",
         "coach4@gyma.example",
         "coach",
         "gyma",
         {{"users/$uid", R"({"role": "coach", "tenantId": "gyma", "isActive": true})"},
          {"users/$uid", nullptr}},
         kDenied,
         "",
         kOk},
        {"a coach whose address a player document of another gym carries",
         "coach6@gyma.example",
         "coach",
         "gyma",
         {{"players/elsewhere6", R"({"email": "coach6@gyma.example", "tenantId": "gymb"})"}},
         kOk,
         "gyma",
         kDenied},
        {"a coach whose staff record names another gym",
         "coach5@gyma.example",
         "coach",
         "gyma",
         {{"users/$uid", R"({"role": "coach", "tenantId": "gymb", "isActive": true})"}},
         kDenied,
         "",
         kDenied},
    };
    Network network;
    auto admin = PgConnection::connect(network.project().superuser());
    // The gym form makes gym A's owner and its document; he makes its coaches.
    auto administrator = network.signedIn(kAdmin);
    network.make(*administrator, "owner@gyma.example");
    network.write(*administrator, {Write::set("tenants/gyma", {{"email", "owner@gyma.example"}})});
    auto ownerA = network.signedIn("owner@gyma.example");
    for (const Case& c : cases) {
        const QString uid = std::string(c.kind) == "coach" ? network.make(*ownerA, c.email)
                                                           : network.make(*administrator, c.email, c.gym);
        for (const auto& [pattern, body] : c.documents) {
            std::string path = pattern;
            if (const auto at = path.find("$uid"); at != std::string::npos)
                path.replace(at, 4, uid.toStdString());
            const std::string collection = path.substr(0, path.find('/'));
            const std::string id = path.substr(path.find('/') + 1);
            if (body) {
                admin->exec(
                    "INSERT INTO public.docs (path, parent, collection_id, id, data, create_time, "
                    "update_time) VALUES ($1, $2, $2, $3, $4::jsonb, now(), now())",
                    {path, collection, id, std::string(body)});
            } else {
                admin->exec("DELETE FROM public.docs WHERE path = $1", {path});
            }
        }
        auto accounts = network.signedIn(c.email);
        EXPECT_EQ(codeOf([&] {
                      accounts->createUser(QStringLiteral("made.%1").arg(c.email), "new-pass-1",
                                           "SecondaryApp");
                  }),
                  c.code)
            << c.what;
        if (std::string(c.code) == kOk)
            EXPECT_EQ(accounts->currentAccount("SecondaryApp")->tenantId, c.madeGym) << c.what;
        EXPECT_EQ(
            codeOf([&] { accounts->deleteOwnAccount(AccountService::kDefaultInstance, uid, kPassword); }),
            c.deletion)
            << c.what << " deleting his own account";
    }
}

// A session acting for a signed-in user sees no list of the project's roles, nor who is connected.
TEST(SignInRulesTest, ASignedInUserCannotListTheAccounts) {
    Network network;
    auto administrator = network.signedIn(kAdmin);
    network.make(*administrator, "owner@gyma.example");
    const std::string owner = network.roleOf("owner@gyma.example");
    ASSERT_FALSE(owner.empty());
    const char* const listings[] = {
        "SELECT rolname FROM pg_catalog.pg_roles",
        "SELECT usename FROM pg_catalog.pg_user",
        "SELECT roleid FROM pg_catalog.pg_auth_members",
        "SELECT usename FROM pg_catalog.pg_stat_activity",
    };
    for (const char* listing : listings) {
        EXPECT_EQ(network.directly(owner, listing), kDenied) << listing;
    }
}

}  // namespace
