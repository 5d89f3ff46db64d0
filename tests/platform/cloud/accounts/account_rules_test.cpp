// Who may do what with accounts on the shared server, decided by the server: each user of two gyms tries
// every account operation, the screens' way (SharedAccounts) and as a client of his own that sends the
// server whatever it likes; failed sign-ins are slowed whoever makes them; and nothing tells, without
// signing in, whether an e-mail address has an account.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <array>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "platform/cloud/server/db/pg_connection.h"
#include "tests/platform/cloud/accounts/account_backends.h"
#include "tests/platform/cloud/accounts/shared_project.h"
#include "tests/support/direct_database/shared_accounts.h"

namespace {

using namespace platform::cloud;
using accounttest::codeOf;
using accounttest::SharedProject;

const QString kPassword = QStringLiteral("staff-pass-1");
const QString kVictim = QStringLiteral("victim@gyma.example");

// The callers of the table, one column each.
enum Column { Super, OwnerA, CoachA, PlayerA, OwnerB, CoachB, kColumns };

struct Seeded {
    const char* email;
    const char* kind;
    const char* gym;
    const char* otherGym;
} const kCallers[kColumns] = {
    {"super@torvel.example", "super", "", "gymb"},   {"owner@gyma.example", "owner", "gyma", "gymb"},
    {"coach@gyma.example", "coach", "gyma", "gymb"}, {"player@gyma.example", "player", "gyma", "gymb"},
    {"owner@gymb.example", "owner", "gymb", "gyma"}, {"coach@gymb.example", "coach", "gymb", "gyma"},
};

struct Caller {
    const Seeded* seeded = nullptr;
    QString uid;
    std::unique_ptr<SharedAccounts> accounts;  // signed in on the default instance, as the program is
    std::unique_ptr<PgConnection> direct;      // a client of its own, logged in with the password
    int made = 0;

    QString freshEmail() { return QStringLiteral("made%1.%2").arg(++made).arg(seeded->email); }
};

const char* const kOk = "no error";

std::string parameterOf(const PgParameters& parameters, const std::string& key) {
    for (const auto& [k, v] : parameters) {
        if (k == key)
            return v;
    }
    return {};
}
const char* const kDenied = "permission-denied";
const char* const kMismatch = "user-mismatch";

class AccountRulesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        for (int column = 0; column < kColumns; ++column) {
            const Seeded& seeded = kCallers[column];
            Caller& caller = m_callers[column];
            caller.seeded = &seeded;
            caller.uid = m_project.seed(seeded.email, kPassword, seeded.kind, seeded.gym);
            caller.accounts = std::make_unique<SharedAccounts>(m_project.server(),
                                                               m_folder.filePath(QString::number(column)));
            caller.accounts->signIn(seeded.email, kPassword);
            caller.direct =
                PgConnection::connect(m_project.as(m_project.roleOf(seeded.email), kPassword.toStdString()));
        }
        m_victimUid = m_project.seed(kVictim, kPassword, "player", "gyma");
    }

    // What the server answers a statement of a client of its own, as the accounts name it.
    static std::string directly(Caller& caller, const std::string& sql, const std::vector<PgParam>& params) {
        return codeOf([&] {
            try {
                caller.direct->exec(sql, params);
            } catch (const PgError& error) {
                throw authErrorFrom(error);
            }
        });
    }

    // create_account called directly, for an account of `kind` in `gym` (none when empty).
    std::string createDirectly(Caller& caller, const char* kind, const QString& gym) {
        const QString email = caller.freshEmail();
        const std::string role = m_project.roleOf(email);
        return directly(caller, "SELECT public.create_account($1, $2, $3, $4, $5)",
                        {email.toStdString(), role, caller.direct->scramVerifier("new-pass-1", role),
                         std::string(kind), gym.isEmpty() ? PgParam() : PgParam(gym.toStdString())});
    }

    std::string victimRole() const { return m_project.roleOf(kVictim); }

    SharedProject m_project;
    QTemporaryDir m_folder;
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
             return directly(c, "UPDATE public.app_users SET kind = 'super' WHERE role_name = session_user",
                             {});
         },
         {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"takes the role that owns the accounts",
         [&](Caller& c) {
             return directly(
                 c, "SET ROLE " + c.direct->quoteIdentifier(m_project.database() + "_account_admin"), {});
         },
         {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"grants himself the role that owns the accounts",
         [&](Caller& c) {
             return directly(c,
                             "GRANT " + c.direct->quoteIdentifier(m_project.database() + "_account_admin") +
                                 " TO SESSION_USER",
                             {});
         },
         {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"lends his role to another user",
         [&](Caller& c) {
             return directly(c,
                             "GRANT " + c.direct->quoteIdentifier(m_project.roleOf(c.seeded->email)) +
                                 " TO " + c.direct->quoteIdentifier(victimRole()),
                             {});
         },
         {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"gives himself the right to make roles",
         [&](Caller& c) { return directly(c, "ALTER ROLE SESSION_USER CREATEROLE", {}); },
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
             return directly(
                 c,
                 "ALTER ROLE " + c.direct->quoteIdentifier(victimRole()) + " PASSWORD " +
                     c.direct->quoteLiteral(c.direct->scramVerifier("taken-over-1", victimRole())),
                 {});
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
         [&](Caller& c) { return directly(c, "DROP ROLE " + c.direct->quoteIdentifier(victimRole()), {}); },
         {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied}},
        {"stops another user's logins",
         [&](Caller& c) {
             return directly(c, "ALTER ROLE " + c.direct->quoteIdentifier(victimRole()) + " NOLOGIN", {});
         },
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
        {"deletes his own account",
         [&](Caller& c) {
             return codeOf(
                 [&] { c.accounts->deleteOwnAccount(AccountService::kDefaultInstance, c.uid, kPassword); });
         },
         {kDenied, kOk, kOk, kOk, kOk, kOk}},
    };

    for (const Row& row : rows) {
        for (int column = 0; column < kColumns; ++column) {
            Caller& caller = m_callers[column];
            EXPECT_EQ(row.run(caller), row.expected[column]) << caller.seeded->email << " " << row.what;
            // A refused statement leaves the direct session usable for the next row.
            caller.direct->exec("RESET ROLE");
        }
    }

    // The victim still signs in with his own password.
    SharedAccounts victim(m_project.server(), m_folder.filePath("victim"));
    EXPECT_EQ(victim.signIn(kVictim, kPassword), m_victimUid);
    EXPECT_EQ(victim.currentAccount()->tenantId, "gyma");
}

// The documents decide which gym a staff account acts for. The gym form makes the owner's account without a
// gym and then the gym's document with his address; the owner's form makes the coach's account and then his
// staff record; freezing a coach or moving him out of the gym (his record deleted) takes his rights away.
// A staff account its gym still lists is not its user's to delete; one it no longer lists deletes itself.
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
         kDenied,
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
        {"a coach whose staff record names another gym",
         "coach5@gyma.example",
         "coach",
         "gyma",
         {{"users/$uid", R"({"role": "coach", "tenantId": "gymb", "isActive": true})"}},
         kDenied,
         "",
         kDenied},
    };
    SharedProject project;
    QTemporaryDir folder;
    auto admin = PgConnection::connect(project.superuser());
    for (const Case& c : cases) {
        const QString uid = project.seed(c.email, kPassword, c.kind, c.gym);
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
        SharedAccounts accounts(project.server(), folder.filePath(c.email));
        accounts.signIn(c.email, kPassword);
        EXPECT_EQ(codeOf([&] {
                      accounts.createUser(QStringLiteral("made.%1").arg(c.email), "new-pass-1",
                                          "SecondaryApp");
                  }),
                  c.code)
            << c.what;
        if (std::string(c.code) == kOk)
            EXPECT_EQ(accounts.currentAccount("SecondaryApp")->tenantId, c.madeGym) << c.what;
        EXPECT_EQ(
            codeOf([&] { accounts.deleteOwnAccount(AccountService::kDefaultInstance, uid, kPassword); }),
            c.deletion)
            << c.what << " deleting his own account";
    }
}

// The server's answer to a refused login, with the role it names and the server's address left out.
std::string refusal(const PgParameters& parameters, const std::string& role) {
    try {
        PgConnection::connect(parameters);
    } catch (const PgError& error) {
        std::string message = error.code() + ": " + error.message();
        if (const auto fatal = message.find("FATAL"); fatal != std::string::npos)
            message.erase(0, fatal);
        for (auto at = message.find(role); at != std::string::npos; at = message.find(role))
            message.replace(at, role.size(), "<role>");
        return message;
    }
    return "connected";
}

class SignInRulesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_project.seed("coach@gyma.example", kPassword, "coach", "gyma");
    }

    SharedProject m_project;
    QTemporaryDir m_folder;
};

// A client that skips the program's back-off and guesses in parallel is slowed by the server: every failed
// login waits the server's delay before its answer, for an address with an account or without; the right
// password still gets in, so nobody is locked out by someone else's guesses.
TEST_F(SignInRulesTest, FailedLoginsAreSlowedOnTheServerWhoeverMakesThem) {
    auto admin = PgConnection::connect(m_project.superuser());
    const qint64 delayMs =
        std::stoll(std::string(admin->exec("SELECT public.account_sign_in_delay()").text(0, 0)));
    ASSERT_GT(delayMs, 0) << "the server slows failed logins (auth_delay)";

    struct Target {
        const char* what;
        std::string role;
    } const targets[] = {
        {"an account", m_project.roleOf("coach@gyma.example")},
        {"an address without an account", m_project.roleOf("nobody@gyma.example")},
    };
    constexpr int kParallel = 8;
    for (const Target& target : targets) {
        std::vector<std::future<std::pair<std::string, qint64>>> attempts;
        for (int guess = 0; guess < kParallel; ++guess) {
            attempts.push_back(std::async(std::launch::async, [&, guess] {
                QElapsedTimer timer;
                timer.start();
                std::string code;
                try {
                    PgConnection::connect(m_project.as(target.role, "guess-" + std::to_string(guess)));
                    code = "connected";
                } catch (const PgError& error) {
                    code = error.code() + " " + error.message();
                }
                return std::pair(code, timer.elapsed());
            }));
        }
        for (auto& attempt : attempts) {
            const auto [code, elapsedMs] = attempt.get();
            EXPECT_EQ(code.substr(0, code.find(' ')), "unauthenticated") << target.what << ": " << code;
            EXPECT_GE(elapsedMs, delayMs)
                << target.what << ": a failed login is answered only after the delay";
        }
    }
    EXPECT_EQ(testsupport::connectOutcome(m_project.as(targets[0].role, kPassword.toStdString())),
              "connected");
}

// Without signing in there is only the login, and it answers alike whether the address has an account or
// not: an unknown address, a wrong password, a deleted account and a revoked device credential get the same
// answer from the server, and the program shows the same failure for each.
TEST_F(SignInRulesTest, ALoginTellsNothingAboutWhetherAnAddressHasAnAccount) {
    const QString deleted = QStringLiteral("deleted@gyma.example");
    {
        SharedAccounts coach(m_project.server(), m_folder.filePath("coach"));
        coach.signIn("coach@gyma.example", kPassword);
        const QString uid = coach.createUser(deleted, kPassword, "PlayerAuthApp");
        coach.deleteOwnAccount("PlayerAuthApp", uid, kPassword);
    }
    const std::string unknownRole = m_project.roleOf("nobody@gyma.example");
    const std::string expected = refusal(m_project.as(unknownRole, "guess-1"), unknownRole);
    ASSERT_NE(expected.find("password authentication failed"), std::string::npos) << expected;

    struct Case {
        const char* what;
        QString email;
        QString password;
    } const cases[] = {
        {"an address without an account", "nobody@gyma.example", "guess-1"},
        {"a wrong password", "coach@gyma.example", "guess-1"},
        {"a deleted account with its last password", deleted, kPassword},
    };
    for (const Case& c : cases) {
        const std::string role = m_project.roleOf(c.email);
        EXPECT_EQ(refusal(m_project.as(role, c.password.toStdString()), role), expected) << c.what;
        SharedAccounts program(m_project.server(), m_folder.filePath("program"));
        EXPECT_EQ(codeOf([&] { program.signIn(c.email, c.password); }), "invalid-credential") << c.what;
    }

    SharedAccounts staying(m_project.server(), m_folder.filePath("staying"));
    staying.signIn("coach@gyma.example", kPassword);
    const auto session = staying.session();
    ASSERT_TRUE(session);
    const std::string device = parameterOf(session->parameters, "user");
    const std::string secret = parameterOf(session->parameters, "password");
    staying.signOut();
    EXPECT_EQ(refusal(m_project.as(device, secret), device), expected) << "a revoked device credential";
}

// Signed in, a user sees no list of the project's roles, each named after an e-mail address, nor who is
// connected.
TEST_F(SignInRulesTest, ASignedInUserCannotListTheAccounts) {
    auto coach =
        PgConnection::connect(m_project.as(m_project.roleOf("coach@gyma.example"), kPassword.toStdString()));
    const char* const listings[] = {
        "SELECT rolname FROM pg_catalog.pg_roles",
        "SELECT usename FROM pg_catalog.pg_user",
        "SELECT roleid FROM pg_catalog.pg_auth_members",
        "SELECT usename FROM pg_catalog.pg_stat_activity",
    };
    for (const char* listing : listings) {
        EXPECT_EQ(codeOf([&] {
                      try {
                          coach->exec(listing);
                      } catch (const PgError& error) {
                          throw authErrorFrom(error);
                      }
                  }),
                  "permission-denied")
            << listing;
    }
}

}  // namespace
