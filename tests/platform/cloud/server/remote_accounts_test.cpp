// The desktop's accounts through the network's server (RemoteAccounts), beside what the accounts
// conformance cases already run on every backend: who may make whom, what a desktop keeps to stay signed
// in, and a server out of reach. Accounts are made as the screens make them, from the super administrator
// the operator's `server init` made.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "platform/cloud/remote/remote_accounts.h"
#include "tests/platform/cloud/server/server_client.h"
#include "tests/support/eventually.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/torvel_server_process.h"

namespace {

using namespace platform::cloud;
using servertest::ServerClient;

// The super administrator the server process is started with; every account made in the fixture
// signs in with kRemotePassword.
const QString kRemoteAdmin = QStringLiteral("super@torvel.example");
const QString kRemotePassword = QStringLiteral("pass-word-1");

// Runs `action` and returns the code of the AuthError it throws, or "no error" when it returns
// normally, so refusals compare as plain strings such as "permission-denied". Any other exception
// passes through and fails the test.
std::string codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const AuthError& error) {
        return error.code();
    }
    return "no error";
}

class RemoteAccountsTest : public ::testing::Test {
  protected:
    // m_project is declared before m_server and so is built first, which the server process needs.
    // The gym chain is made in order (administrator, owner, coach, player), because each account
    // can only be made by a signed-in account of the kind above it. Each uses its own data folder
    // so that their kept sign-ins do not overwrite one another.
    RemoteAccountsTest() : m_server(m_project, kRemoteAdmin.toStdString(), kRemotePassword.toStdString()) {
        // One gym: its owner, a coach and a player, each made by the one before.
        auto admin = signedIn(kRemoteAdmin, "admin-machine");
        admin->createAccount("owner@gym1.example", kRemotePassword, "SecondaryApp", "gym1");
        auto owner = signedIn("owner@gym1.example", "owner-machine");
        owner->createUser("coach@gym1.example", kRemotePassword, "SecondaryApp");
        auto coach = signedIn("coach@gym1.example", "coach-machine");
        coach->createUser("player@gym1.example", kRemotePassword, "SecondaryApp");
    }

    // The program on the machine whose data folder is `folder`, with `email` signed in.
    std::unique_ptr<RemoteAccounts> signedIn(const QString& email, const QString& folder = "machine") {
        auto accounts = open(folder);
        accounts->signIn(email, kRemotePassword);
        return accounts;
    }
    // Each RemoteAccounts gets its own channel to the server. Its kept sign-in lives under
    // m_folder, so a second `open` of the same folder picks up whoever signed in there last.
    std::unique_ptr<RemoteAccounts> open(const QString& folder) {
        return std::make_unique<RemoteAccounts>(std::make_shared<ServerChannel>(m_server.address()),
                                                m_folder.filePath(folder));
    }

    testsupport::ScratchProject m_project;
    testsupport::TorvelServerProcess m_server;
    QTemporaryDir m_folder;
};

TEST_F(RemoteAccountsTest, EachStaffKindMakesTheNextKindOfItsOwnGym) {
    struct Case {
        QString creator;
        const char* email;
        const char* tenant;  // as the creator names it; empty names none
        const char* kind;
        const char* gym;
    } made[] = {
        {kRemoteAdmin, "owner2@gym2.example", "gym2", "owner", "gym2"},
        {kRemoteAdmin, "owner3@gym3.example", "", "owner", ""},
        {"owner@gym1.example", "coach2@gym1.example", "", "coach", "gym1"},
        {"owner@gym1.example", "coach3@gym1.example", "gym1", "coach", "gym1"},
        {"coach@gym1.example", "player2@gym1.example", "", "player", "gym1"},
    };
    // createAccount signs the new account into the "SecondaryApp" instance and leaves the creator
    // in the default one. An empty tenant from the administrator makes an owner of no gym
    // (tenantId ""). A coach or player takes the creator's gym whether or not the tenant is named.
    for (const auto& c : made) {
        auto accounts = signedIn(c.creator);
        accounts->createAccount(c.email, "new-pass-1", "SecondaryApp", c.tenant);
        auto account = accounts->currentAccount("SecondaryApp");
        ASSERT_TRUE(account) << c.email;
        EXPECT_EQ(account->kind, c.kind) << c.email;
        EXPECT_EQ(account->tenantId, c.gym) << c.email;
        EXPECT_EQ(accounts->currentAccount()->user.email, c.creator) << "the creator stays signed in";
    }

    struct Refused {
        const char* creator;
        const char* tenant;
    } refused[] = {
        {"owner@gym1.example", "gym2"},  // a coach of another gym
        {"coach@gym1.example", "gym2"},  // a player of another gym
        {"player@gym1.example", ""},     // players make no accounts
    };
    // The owner and the coach of gym1 naming gym2, and any player, are refused, and the refusal
    // leaves "SecondaryApp" with no one signed in.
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
TEST_F(RemoteAccountsTest, AnOwnerMadeBeforeHisGymMakesCoachesOnceTiedToIt) {
    auto admin = signedIn(kRemoteAdmin, "admin-machine");
    // createUser returns the new account's uid, which setOwnerTenant needs. Deleting the instance
    // the owner was signed in to leaves the administrator alone on this machine.
    const QString ownerUid = admin->createUser("owner9@gym9.example", "owner-pass-9", "SecondaryApp");
    admin->deleteInstance("SecondaryApp");

    auto owner = open("owner-machine");
    owner->signIn("owner9@gym9.example", "owner-pass-9");
    EXPECT_EQ(codeOf([&] { owner->createUser("coach9@gym9.example", "coach-pass-9", "CoachApp"); }),
              "permission-denied")
        << "an owner of no gym makes no coach";
    EXPECT_EQ(codeOf([&] { owner->setOwnerTenant(ownerUid, "gym9"); }), "permission-denied")
        << "only the super administrator ties owners to gyms";

    // The owner's next currentAccount already shows gym9, with no new sign-in.
    admin->setOwnerTenant(ownerUid, "gym9");
    EXPECT_EQ(owner->currentAccount()->tenantId, "gym9");
    owner->createUser("coach9@gym9.example", "coach-pass-9", "CoachApp");
    EXPECT_EQ(owner->currentAccount("CoachApp")->tenantId, "gym9");
}

TEST_F(RemoteAccountsTest, StayingSignedInKeepsOnlyASessionTokenThatSignOutEnds) {
    auto accounts = signedIn("coach@gym1.example");
    accounts->signIn("player@gym1.example", kRemotePassword, "SecondaryApp");
    // The default instance's sign-in is kept in this file of the "machine" folder. The file must
    // be owner-only (mode 0600), hold no password, hold nothing of the secondary instance, and
    // carry under "token" the same token sessionToken() returns.
    const QString path = m_folder.filePath("machine/server_sign_in.json");
    struct stat info {};
    ASSERT_EQ(::stat(path.toUtf8().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "readable by its owner only";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray kept = file.readAll();
    EXPECT_FALSE(kept.contains(kRemotePassword.toUtf8())) << "the password is never kept";
    EXPECT_FALSE(kept.contains("player@gym1.example")) << "a secondary instance is kept in memory only";
    const std::string token = QJsonDocument::fromJson(kept).object().value("token").toString().toStdString();
    EXPECT_EQ(accounts->sessionToken(), token);

    // The token is checked straight against the server, before and after signOut, to show that
    // signing out ends the session on the server and does not just delete the file.
    ServerClient client(m_server.address());
    EXPECT_EQ(ServerClient::codeOf(client.currentAccount(token)), "ok");
    accounts->signOut();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(ServerClient::codeOf(client.currentAccount(token)), "unauthenticated") << "the session ended";
    EXPECT_TRUE(accounts->currentUser("SecondaryApp")) << "other instances stay signed in";
}

TEST_F(RemoteAccountsTest, AnAccountTheOperatorDisabledIsRefused) {
    auto accounts = signedIn("coach@gym1.example");
    // The account is disabled directly in the database, behind the server's back, as the operator
    // would do it.
    auto admin = PgConnection::connect(m_project.superuser());
    admin->exec("UPDATE public.app_users SET disabled = true WHERE email_key = 'coach@gym1.example'");
    auto user = accounts->currentUser();
    ASSERT_TRUE(user) << "still signed in, as on the other backends";
    EXPECT_TRUE(user->disabled);
    // A new sign-in into another instance is refused at once. Calls on the live session may need
    // several seconds, hence `eventually`.
    EXPECT_EQ(codeOf([&] { accounts->signIn("coach@gym1.example", kRemotePassword, "Again"); }), "user-disabled");
    // The server remembers a session for a few seconds: a call made at once may still be answered as before.
    EXPECT_TRUE(testsupport::eventually(
        [&] {
            return codeOf([&] { accounts->createUser("new@gym1.example", "new-pass-1", "PlayerAuthApp"); }) ==
                   "user-disabled";
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(codeOf([&] {
                  accounts->changeOwnPassword(AccountService::kDefaultInstance, user->uid, kRemotePassword,
                                              "new-pass-2");
              }),
              "user-disabled");
}

TEST_F(RemoteAccountsTest, WhileTheServerIsOutOfReachTheUserStaysSignedIn) {
    const QString uid = signedIn("coach@gym1.example")->currentUser()->uid;
    // terminate returns the process's exit status, and 0 is a clean stop.
    ASSERT_EQ(m_server.terminate(), 0);

    // A fresh instance on the same folder finds the user from the kept file alone, with no server
    // to ask.
    auto offline = open("machine");
    auto user = offline->currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, uid);
    EXPECT_EQ(user->email, "coach@gym1.example");
    // Six tries, all failing on the network: none is counted against the account, so once the
    // server is back the sign-in still succeeds.
    for (int attempt = 0; attempt < 6; ++attempt) {
        EXPECT_EQ(codeOf([&] { offline->signIn("player@gym1.example", kRemotePassword, "SecondaryApp"); }),
                  "network-request-failed")
            << "attempts that never reached the server do not count as failures";
    }

    // After the restart a fresh instance still finds the same user, and signing in works again.
    m_server.start();
    auto back = open("machine");
    EXPECT_EQ(back->currentUser()->uid, uid);
    EXPECT_EQ(codeOf([&] { back->signIn("player@gym1.example", kRemotePassword, "SecondaryApp"); }), "no error");
}

}  // namespace
