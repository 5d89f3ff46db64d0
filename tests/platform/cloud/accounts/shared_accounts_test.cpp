// What only the shared server's accounts do: who may make whom, device credentials in place of the
// password, no clear password on the server, and the settings that name the server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/cloud/server/db/server_settings.h"
#include "tests/platform/cloud/accounts/account_backends.h"
#include "tests/platform/cloud/accounts/shared_project.h"
#include "tests/support/direct_database/shared_accounts.h"

namespace {

using namespace platform::cloud;
using accounttest::codeOf;
using accounttest::SharedProject;

// Every seeded account shares this password; the credential-file and server-log tests check that
// it never appears in either place.
const QString kPassword = QStringLiteral("staff-pass-1");

// The code a statement fails with, mapped as the accounts map the server's failures.
std::string statementCode(PgConnection& connection, const std::string& sql,
                          const std::vector<PgParam>& params) {
    try {
        connection.exec(sql, params);
    } catch (const PgError& error) {
        return authErrorFrom(error).code();
    }
    return "no error";
}

// Each test gets a fresh project database and temporary folder. SetUp seeds a super administrator
// with no gym, plus an owner, a coach and a player of gym1, all using kPassword.
class SharedAccountsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_project.seed("super@torvel.example", kPassword, "super");
        m_project.seed("owner@gym1.example", kPassword, "owner", "gym1");
        m_project.seed("coach@gym1.example", kPassword, "coach", "gym1");
        m_project.seed("player@gym1.example", kPassword, "player", "gym1");
    }

    // Each call builds a new SharedAccounts on credential-free server parameters. Its data folder
    // is a named subfolder standing for one machine, so calls with the same folder share one kept
    // sign-in file.
    std::unique_ptr<SharedAccounts> signedIn(const QString& email, const QString& folder = "machine") {
        auto accounts = std::make_unique<SharedAccounts>(m_project.server(), m_folder.filePath(folder));
        accounts->signIn(email, kPassword);
        return accounts;
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a function
    // that returns a value. If the file is missing, the test fails and an empty object comes back.
    QJsonObject keptSignIn(const QString& folder = "machine") {
        QFile file(m_folder.filePath(folder + "/shared_sign_in.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "the sign-in is kept in the data folder";
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    SharedProject m_project;
    QTemporaryDir m_folder;
};

// In each row the creator names a tenant or leaves it empty. An owner or coach naming none gets an
// account in their own gym, as the gym1 rows show. A super administrator naming none gets an owner
// with no gym.
TEST_F(SharedAccountsTest, EachStaffKindMakesTheNextKindOfItsOwnGym) {
    struct Case {
        const char* creator;
        const char* email;
        const char* tenant;  // as the creator names it; empty names none
        const char* kind;
        const char* gym;
    } made[] = {
        {"super@torvel.example", "owner2@gym2.example", "gym2", "owner", "gym2"},
        {"super@torvel.example", "owner3@gym3.example", "", "owner", ""},
        {"owner@gym1.example", "coach2@gym1.example", "", "coach", "gym1"},
        {"owner@gym1.example", "coach3@gym1.example", "gym1", "coach", "gym1"},
        {"coach@gym1.example", "player2@gym1.example", "", "player", "gym1"},
    };
    for (const auto& c : made) {
        auto accounts = signedIn(c.creator);
        accounts->createAccount(c.email, "new-pass-1", "SecondaryApp", c.tenant);
        auto account = accounts->currentAccount("SecondaryApp");
        ASSERT_TRUE(account) << c.email;
        EXPECT_EQ(account->kind, c.kind) << c.email;
        EXPECT_EQ(account->tenantId, c.gym) << c.email;
        EXPECT_EQ(accounts->currentAccount()->user.email, c.creator) << "the creator stays signed in";
    }

    // Each row would reach outside the creator's own gym or come from a player. Each must fail
    // with permission-denied and leave the SecondaryApp instance signed out.
    struct Refused {
        const char* creator;
        const char* tenant;
    } refused[] = {
        {"owner@gym1.example", "gym2"},  // a coach of another gym
        {"coach@gym1.example", "gym2"},  // a player of another gym
        {"player@gym1.example", ""},     // players make no accounts
    };
    for (const auto& r : refused) {
        auto accounts = signedIn(r.creator);
        EXPECT_EQ(codeOf([&] {
                      accounts->createAccount("new@gym2.example", "new-pass-1", "SecondaryApp", r.tenant);
                  }),
                  "permission-denied")
            << r.creator << " for " << r.tenant;
        EXPECT_FALSE(accounts->currentUser("SecondaryApp"));
    }
}

// The gym form makes the owner's account before the gym: the owner makes coaches once he has one.
TEST_F(SharedAccountsTest, AnOwnerMadeBeforeHisGymMakesCoachesOnceTiedToIt) {
    // The admin and the owner use different machine folders, so their kept sign-ins do not
    // overwrite each other.
    auto admin = signedIn("super@torvel.example", "admin-machine");
    const QString ownerUid = admin->createUser("owner9@gym9.example", "owner-pass-9", "SecondaryApp");
    admin->deleteInstance("SecondaryApp");

    auto owner = std::make_unique<SharedAccounts>(m_project.server(), m_folder.filePath("owner-machine"));
    owner->signIn("owner9@gym9.example", "owner-pass-9");
    EXPECT_EQ(codeOf([&] { owner->createUser("coach9@gym9.example", "coach-pass-9", "CoachApp"); }),
              "permission-denied")
        << "an owner of no gym makes no coach";
    EXPECT_EQ(codeOf([&] { owner->setOwnerTenant(ownerUid, "gym9"); }), "permission-denied")
        << "only the super administrator ties owners to gyms";

    // Once the administrator ties the owner to gym9, the owner's existing session reports gym9
    // without signing in again. The coach the owner then makes inherits gym9.
    admin->setOwnerTenant(ownerUid, "gym9");
    EXPECT_EQ(owner->currentAccount()->tenantId, "gym9");
    owner->createUser("coach9@gym9.example", "coach-pass-9", "CoachApp");
    EXPECT_EQ(owner->currentAccount("CoachApp")->tenantId, "gym9");
}

// The test talks SQL directly under the coach's own login role, bypassing the client library's
// checks. Only the server's checks stand between it and each forged call.
TEST_F(SharedAccountsTest, TheServerRefusesWhatTheClientCouldForge) {
    // A client of its own asks the server directly, as anyone on the network could.
    auto asCoach =
        PgConnection::connect(m_project.as(m_project.roleOf("coach@gym1.example"), kPassword.toStdString()));
    const std::string email = "forged@gym1.example";
    const std::string role = m_project.roleOf(email.c_str());
    const std::string verifier = asCoach->scramVerifier("forged-pass", role);
    // The parameters are e-mail, role, verifier, kind and tenant. Each case changes one of them
    // from an otherwise plausible player creation.
    const std::string create = "SELECT public.create_account($1, $2, $3, $4, $5)";
    struct Case {
        const char* what;
        std::vector<PgParam> params;
        const char* code;
    } cases[] = {
        {"a coach making a coach", {email, role, verifier, "coach", std::nullopt}, "permission-denied"},
        {"a coach making a super administrator",
         {email, role, verifier, "super", std::nullopt},
         "permission-denied"},
        {"no kind at all", {email, role, verifier, std::nullopt, std::nullopt}, "permission-denied"},
        {"a clear password instead of a verifier",
         {email, role, "forged-pass", "player", std::nullopt},
         "invalid-argument"},
        {"a role name of another e-mail",
         {email, m_project.roleOf("other@gym1.example"), verifier, "player", std::nullopt},
         "invalid-argument"},
        {"a role name of its own choosing",
         {email, "postgres", verifier, "player", std::nullopt},
         "invalid-argument"},
        {"an e-mail of another account",
         {"Player@Gym1.example", m_project.roleOf("player@gym1.example"), verifier, "player", std::nullopt},
         "email-already-in-use"},
    };
    // The last case differs from the seeded e-mail only in letter case, so the server must match
    // e-mails case-insensitively to report email-already-in-use.
    for (const auto& c : cases)
        EXPECT_EQ(statementCode(*asCoach, create, c.params), c.code) << c.what;

    // Direct table reads, super-account creation and owner tying are all refused to a coach, even
    // with a made-up uid "x".
    EXPECT_EQ(statementCode(*asCoach, "SELECT * FROM public.app_users", {}), "permission-denied");
    EXPECT_EQ(
        statementCode(*asCoach, "SELECT public.create_super_account($1, $2, $3)", {email, role, verifier}),
        "permission-denied");
    EXPECT_EQ(statementCode(*asCoach, "SELECT public.set_owner_tenant($1, $2)", {"x", "gym1"}),
              "permission-denied");
    // Logging in as the forged role fails, which shows that none of the refused calls above left a
    // role behind.
    EXPECT_EQ(testsupport::connectOutcome(m_project.as(role, "forged-pass")), "unauthenticated")
        << "nothing was made";
}

TEST_F(SharedAccountsTest, StayingSignedInKeepsADeviceCredentialThatSignOutRevokes) {
    auto accounts = signedIn("coach@gym1.example");
    const QJsonObject kept = keptSignIn();
    const QString path = m_folder.filePath("machine/shared_sign_in.json");
    struct stat info {};
    ASSERT_EQ(::stat(path.toUtf8().constData(), &info), 0);
    // The kept sign-in file must be readable and writable by its owner alone (0600).
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(kPassword.toUtf8())) << "the password is never kept";

    const auto session = accounts->session();
    ASSERT_TRUE(session);
    // The session signs in as a device role and then switches to the account's own login role. The
    // test repeats that here with the kept device role and secret.
    EXPECT_EQ(session->setRole, m_project.roleOf("coach@gym1.example"));
    const std::string device = kept.value("deviceRole").toString().toStdString();
    const std::string secret = kept.value("secret").toString().toStdString();
    auto asDevice = PgConnection::connect(m_project.as(device, secret));
    asDevice->exec("SET ROLE " + asDevice->quoteIdentifier(session->setRole));
    EXPECT_EQ(asDevice->exec("SELECT email FROM public.my_account()").text(0, 0), "coach@gym1.example");
    // A device credential can read the account but cannot delete it or change its password; both
    // need a fresh password sign-in.
    EXPECT_EQ(statementCode(*asDevice, "SELECT public.delete_my_account()", {}), "requires-recent-login")
        << "a device credential is no recent login";
    EXPECT_EQ(statementCode(*asDevice, "SELECT public.change_my_password($1)",
                            {asDevice->scramVerifier("taken-over", session->setRole)}),
              "requires-recent-login");
    asDevice.reset();

    // Signing out revokes the device credential and removes the file. The account's own password
    // keeps working.
    accounts->signOut();
    EXPECT_EQ(testsupport::connectOutcome(m_project.as(device, secret)), "unauthenticated");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(testsupport::connectOutcome(
                  m_project.as(m_project.roleOf("coach@gym1.example"), kPassword.toStdString())),
              "connected")
        << "the account itself is untouched";
}

// Machines that never signed out leave their credentials behind; the newest ones keep working.
TEST_F(SharedAccountsTest, TheOldestDeviceCredentialsMakeRoomForNewOnes) {
    auto admin = PgConnection::connect(m_project.superuser());
    // Reads the device limit from the server, so the test follows whatever the server enforces.
    const int limit = std::stoi(std::string(admin->exec("SELECT public.account_device_limit()").text(0, 0)));
    std::vector<QJsonObject> kept;
    // Signs in on limit+1 machines. For example, with a limit of 5 there are six sign-ins,
    // machine0 through machine5. Only the oldest, machine0, should lose its credential.
    for (int machine = 0; machine <= limit; ++machine) {
        const QString folder = QStringLiteral("machine%1").arg(machine);
        signedIn("player@gym1.example", folder);
        kept.push_back(keptSignIn(folder));
    }
    auto loginCode = [&](const QJsonObject& signIn) {
        return testsupport::connectOutcome(m_project.as(signIn.value("deviceRole").toString().toStdString(),
                                                        signIn.value("secret").toString().toStdString()));
    };
    // The first credential is refused, while the second and the last still connect.
    EXPECT_EQ(loginCode(kept.front()), "unauthenticated");
    EXPECT_EQ(loginCode(kept[1]), "connected");
    EXPECT_EQ(loginCode(kept.back()), "connected");
}

TEST_F(SharedAccountsTest, ASignInKeptForAnotherServerIsNotUsed) {
    signedIn("coach@gym1.example");
    // Changes only dbname, so the kept sign-in belongs to a different server as far as
    // SharedAccounts can tell. It must report neither a user nor a session.
    auto elsewhere = withPgParameter(m_project.server(), "dbname", "another_project");
    SharedAccounts accounts(elsewhere, m_folder.filePath("machine"));
    EXPECT_FALSE(accounts.currentUser());
    EXPECT_FALSE(accounts.session());
}

// The program keeps working from what it knew while the server is out of reach: the same server name, but
// an address where nothing listens.
TEST_F(SharedAccountsTest, WhileTheServerIsOutOfReachTheUserStaysSignedIn) {
    // The temporary SharedAccounts is destroyed at the end of this statement, but its kept sign-in
    // file stays in the folder.
    const QString uid = signedIn("coach@gym1.example")->currentUser()->uid;
    // The host name is kept but hostaddr points where nothing listens, so the kept sign-in still
    // matches while every connection fails.
    const auto unreachable = withPgParameter(m_project.server(), "hostaddr", "127.0.0.2");
    SharedAccounts offline(unreachable, m_folder.filePath("machine"));
    auto user = offline.currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, uid);
    EXPECT_EQ(user->email, "coach@gym1.example");
    // Each of the six attempts must report network-request-failed, never a code that would mean
    // the server refused it.
    for (int attempt = 0; attempt < 6; ++attempt) {
        EXPECT_EQ(codeOf([&] { offline.signIn("player@gym1.example", kPassword); }), "network-request-failed")
            << "attempts that never reached the server do not count as failures";
    }
    // Back on the reachable server, the same kept sign-in still gives the same uid.
    SharedAccounts back(m_project.server(), m_folder.filePath("machine"));
    EXPECT_EQ(back.currentUser()->uid, uid);
}

TEST_F(SharedAccountsTest, AnAccountTheOperatorDisabledIsRefused) {
    auto accounts = signedIn("coach@gym1.example");
    auto admin = PgConnection::connect(m_project.superuser());
    // Disables the account through the superuser, outside SharedAccounts. The already signed-in
    // client must then see the flag on its current user.
    admin->exec("UPDATE public.app_users SET disabled = true WHERE email_key = 'coach@gym1.example'");
    auto user = accounts->currentUser();
    ASSERT_TRUE(user);
    EXPECT_TRUE(user->disabled);
    // Signing in again on another instance and creating a user are both refused once the account
    // is disabled.
    EXPECT_EQ(codeOf([&] { accounts->signIn("coach@gym1.example", kPassword, "Again"); }), "user-disabled");
    EXPECT_EQ(codeOf([&] { accounts->createUser("new@gym1.example", "new-pass-1", "PlayerAuthApp"); }),
              "user-disabled");
}

// The server's log shows every statement of the project's sessions with its parameters: verifiers may
// appear there, passwords never.
TEST_F(SharedAccountsTest, NoClearPasswordReachesTheServersLog) {
    auto admin = PgConnection::connect(m_project.superuser());
    // The setting applies to sessions opened afterwards, which includes every connection the test
    // makes below.
    admin->exec("ALTER DATABASE " + admin->quoteIdentifier(m_project.database()) +
                " SET log_statement = 'all'");
    // Distinctive passwords, so a match in the log can only come from these values.
    const QString first = QStringLiteral("Unmistakable-Pass-41");
    const QString second = QStringLiteral("Unmistakable-Pass-42");

    auto coach = signedIn("coach@gym1.example");
    // Creating, changing the password and deleting are exercised one after another, each of them
    // handling a password.
    coach->createUser("logged@gym1.example", first, "PlayerAuthApp");
    const QString uid = coach->currentUser("PlayerAuthApp")->uid;
    coach->changeOwnPassword("PlayerAuthApp", uid, first, second);
    coach->deleteOwnAccount("PlayerAuthApp", uid, second);

    // The test server's data folder is read from the data-path file under TORVEL_PG_TEST_DIR.
    std::ifstream where(std::string(std::getenv("TORVEL_PG_TEST_DIR")) + "/data-path");
    std::string dataPath;
    std::getline(where, dataPath);
    std::ifstream log(dataPath + "/server.log");
    std::stringstream text;
    text << log.rdbuf();
    const std::string written = text.str();
    // These two checks show that statements and their parameters were logged, so the absence
    // checks that follow cannot pass on an empty log.
    ASSERT_NE(written.find("public.create_account"), std::string::npos) << "statements were logged";
    ASSERT_NE(written.find("SCRAM-SHA-256$"), std::string::npos) << "with their parameters";
    EXPECT_EQ(written.find(first.toStdString()), std::string::npos);
    EXPECT_EQ(written.find(second.toStdString()), std::string::npos);
    EXPECT_EQ(written.find(kPassword.toStdString()), std::string::npos);
}

TEST(ServerSettingsTest, SettingsNameTheServerWithVerifiedTlsByDefault) {
    // Loads settings with no files, so only the built-in defaults apply, then overrides the given
    // keys and returns a copy.
    auto settingsWith = [](std::initializer_list<std::pair<const char*, const char*>> values) {
        QString error;
        auto settings = platform::InstallationSettings::load(QString(), QString(), &error);
        for (const auto& [key, value] : values)
            settings->setValue(key, value);
        return *settings;
    };
    // With only a host given, the port, database and TLS mode come from the defaults, and TLS
    // verifies the server's certificate and name.
    const auto parameters = serverParameters(settingsWith({{"backend.host", "db.gyms.example"}}));
    EXPECT_EQ(parameters, (PgParameters{{"host", "db.gyms.example"},
                                        {"port", "5432"},
                                        {"dbname", "torvel"},
                                        {"sslmode", "verify-full"}}));
    // Each setting maps to one connection parameter; backend.caFile becomes sslrootcert.
    const auto written = serverParameters(settingsWith({{"backend.host", "10.0.0.5"},
                                                        {"backend.port", "6432"},
                                                        {"backend.database", "gyms"},
                                                        {"backend.sslMode", "require"},
                                                        {"backend.caFile", "/etc/torvel/ca.crt"}}));
    EXPECT_EQ(written, (PgParameters{{"host", "10.0.0.5"},
                                     {"port", "6432"},
                                     {"dbname", "gyms"},
                                     {"sslmode", "require"},
                                     {"sslrootcert", "/etc/torvel/ca.crt"}}));

    // Every row must make serverParameters throw: an empty host, a non-numeric port, a port above
    // 65535, an unknown TLS mode, and a database name with capitals and a hyphen.
    struct Case {
        const char* key;
        const char* value;
    } wrong[] = {{"backend.host", ""},
                 {"backend.port", "postgres"},
                 {"backend.port", "70000"},
                 {"backend.sslMode", "strict"},
                 {"backend.database", "Gyms-DB"}};
    for (const auto& w : wrong) {
        // Every case starts from a valid host, so the one wrong key alone causes the throw.
        auto settings = settingsWith({{"backend.host", "db.gyms.example"}});
        settings.setValue(w.key, w.value);
        EXPECT_THROW(serverParameters(settings), PgError) << w.key << " = " << w.value;
    }
}

}  // namespace
