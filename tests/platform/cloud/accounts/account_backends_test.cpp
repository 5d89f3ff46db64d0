// What the authentication plug-in relies on, run on every accounts backend: the embedded one and the
// network's server. Each case starts from a creator (a coach) that makes the accounts it
// needs on a secondary instance, as the app does.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "platform/cloud/accounts/accounts.h"
#include "tests/platform/cloud/accounts/account_backends.h"

namespace {

using namespace platform::cloud;
using accounttest::AccountBackend;
using accounttest::codeOf;

// The mixed case is deliberate. Sign-in must match addresses whatever their case and must still
// report this exact spelling.
const QString kCoachEmail = QStringLiteral("Coach@Gym.example");
const QString kCoachPassword = QStringLiteral("coach-pass-1");
const QString kPlayerEmail = QStringLiteral("Player@Gym.example");
const QString kPlayerPassword = QStringLiteral("player-pass-1");
const QString kPlayerApp = QStringLiteral("PlayerAuthApp");

// The parameter is a backend maker. The instantiation at the end runs every test once per backend.
class AccountBackendTest : public ::testing::TestWithParam<AccountBackend::Maker> {
  protected:
    // Each test gets a fresh backend where only gym1's coach exists, plus a service opened on
    // m_folder.
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_backend = GetParam()();
        m_backend->seed(kCoachEmail, kCoachPassword, QStringLiteral("coach"), QStringLiteral("gym1"));
        m_accounts = m_backend->open(m_folder.path());
    }

    // The same program started again on the same data folder.
    void restart() {
        // The old object is destroyed before the new one opens the same folder, so the two never
        // hold it at once, as with a real restart.
        m_accounts.reset();
        m_accounts = m_backend->open(m_folder.path());
    }

    // The coach signed in on the default instance makes the player's account on the secondary instance,
    // which the app deletes afterwards.
    QString makePlayer() {
        // This leaves the coach signed in on the default instance. Callers rely on that, for
        // example to remake the address later.
        m_accounts->signIn(kCoachEmail, kCoachPassword);
        const QString uid = m_accounts->createUser(kPlayerEmail, kPlayerPassword, kPlayerApp);
        m_accounts->deleteInstance(kPlayerApp);
        return uid;
    }

    QTemporaryDir m_folder;
    std::unique_ptr<AccountBackend> m_backend;
    std::unique_ptr<AccountService> m_accounts;
};

TEST_P(AccountBackendTest, SignInAnswersWithTheSameCodes) {
    struct Case {
        const char* what;
        QString email;
        QString password;
        const char* code;
    } cases[] = {
        {"the right password, the e-mail in another case and with blanks", " coach@GYM.example ",
         kCoachPassword, "no error"},
        {"a wrong password", kCoachEmail, "coach-pass-2", "invalid-credential"},
        {"an empty password", kCoachEmail, "", "invalid-credential"},
        {"an unknown e-mail", "nobody@gym.example", kCoachPassword, "invalid-credential"},
        {"no e-mail at all", "coach@", kCoachPassword, "invalid-email"},
    };
    // All cases share one service, and the first case signs the coach in. The failures that follow
    // must not sign him out, which the checks after the loop rely on. A wrong password, an empty
    // one and an unknown address all share one code, while an address with no domain gets its own.
    for (const auto& c : cases) {
        EXPECT_EQ(codeOf([&] { m_accounts->signIn(c.email, c.password); }), c.code) << c.what;
    }
    auto user = m_accounts->currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->email, kCoachEmail) << "the e-mail keeps the spelling it was created with";
}

TEST_P(AccountBackendTest, RepeatedFailuresBackOffUntilTheWaitIsOver) {
    // This is a fixed instant in milliseconds, so the wait passes only when the test moves `now`.
    qint64 now = 1'800'000'000'000;
    m_backend->setClock(*m_accounts, [&now] { return now; });
    // The limits are read from Accounts even for the server backend, so both backends are expected
    // to share them.
    for (int attempt = 0; attempt < Accounts::kFailuresBeforeWait; ++attempt)
        EXPECT_EQ(codeOf([&] { m_accounts->signIn(kCoachEmail, "guess-" + QString::number(attempt)); }),
                  "invalid-credential");
    EXPECT_EQ(codeOf([&] { m_accounts->signIn(kCoachEmail, kCoachPassword); }), "too-many-requests")
        << "even the right password waits";
    EXPECT_EQ(codeOf([&] { m_accounts->signIn("other@gym.example", "whatever1"); }), "invalid-credential")
        << "other e-mails do not wait";
    // Moving one millisecond past kFirstWaitMs ends the first wait, and the right password is
    // accepted again.
    now += Accounts::kFirstWaitMs + 1;
    EXPECT_EQ(codeOf([&] { m_accounts->signIn(kCoachEmail, kCoachPassword); }), "no error");
}

TEST_P(AccountBackendTest, AccountsMadeOnASecondaryInstanceLeaveTheCallerSignedIn) {
    const QString coachUid = m_accounts->signIn(kCoachEmail, kCoachPassword);
    const QString playerUid = m_accounts->createUser(kPlayerEmail, kPlayerPassword, kPlayerApp);
    EXPECT_NE(playerUid, coachUid);
    ASSERT_TRUE(m_accounts->currentUser(kPlayerApp));
    EXPECT_EQ(m_accounts->currentUser(kPlayerApp)->uid, playerUid);
    EXPECT_EQ(m_accounts->currentUser()->uid, coachUid);

    // The same address with other case and a leading blank is still taken, even on a new instance
    // name. "12345" is refused as too weak, and "secret1" passes the password rule but the address
    // has no @.
    EXPECT_EQ(codeOf([&] { m_accounts->createUser(" player@gym.EXAMPLE", "other-pass", "PlayerAuthApp2"); }),
              "email-already-in-use");
    EXPECT_EQ(codeOf([&] { m_accounts->createUser("new@gym.example", "12345", kPlayerApp); }),
              "weak-password");
    EXPECT_EQ(codeOf([&] { m_accounts->createUser("new.gym.example", "secret1", kPlayerApp); }),
              "invalid-email");

    // Deleting the secondary instance drops only its user. The coach on the default instance is
    // untouched.
    m_accounts->deleteInstance(kPlayerApp);
    EXPECT_FALSE(m_accounts->currentUser(kPlayerApp));
    EXPECT_EQ(m_accounts->currentUser()->uid, coachUid);

    // A separate folder stands for the player's own machine on the same backend.
    auto elsewhere = m_backend->open(m_folder.filePath("player-machine"));
    EXPECT_EQ(elsewhere->signIn(kPlayerEmail, kPlayerPassword), playerUid) << "the player signs in himself";
}

TEST_P(AccountBackendTest, PasswordChangeAsksForTheCurrentPassword) {
    const QString uid = m_accounts->signIn(kCoachEmail, kCoachPassword);
    const QString instance = AccountService::kDefaultInstance;
    struct Case {
        const char* what;
        QString uid;
        QString current;
        QString next;
        const char* code;
    } refused[] = {
        {"no current password", uid, "", "new-pass-1", "requires-recent-login"},
        {"a wrong current password", uid, "coach-pass-2", "new-pass-1", "wrong-password"},
        {"another user's uid", "someone-else", kCoachPassword, "new-pass-1", "user-mismatch"},
        {"a weak new password", uid, kCoachPassword, "12345", "weak-password"},
    };
    // Every refusal is checked against the coach's signed-in default instance. The password is
    // verified afterwards to show none of them changed it.
    for (const auto& c : refused) {
        EXPECT_EQ(codeOf([&] { m_accounts->changeOwnPassword(instance, c.uid, c.current, c.next); }), c.code)
            << c.what;
    }
    // No one is signed in on the CoachApp instance, so the call fails before any password is
    // checked.
    EXPECT_EQ(codeOf([&] { m_accounts->changeOwnPassword("CoachApp", uid, kCoachPassword, "new-pass-1"); }),
              "no-current-user");
    // Checking on a separate "Check" instance keeps the default instance's user as it is.
    EXPECT_EQ(codeOf([&] { m_accounts->signIn(kCoachEmail, kCoachPassword, "Check"); }), "no error")
        << "nothing refused changed the password";

    m_accounts->changeOwnPassword(instance, uid, kCoachPassword, "new-pass-1");
    EXPECT_EQ(codeOf([&] { m_accounts->signIn(kCoachEmail, kCoachPassword, "Check"); }),
              "invalid-credential");
    EXPECT_EQ(codeOf([&] { m_accounts->signIn(kCoachEmail, "new-pass-1", "Check"); }), "no error");
    EXPECT_EQ(m_accounts->currentUser()->uid, uid) << "the user stays signed in";
}

TEST_P(AccountBackendTest, DeletedAccountIsSignedOutAndItsAddressFreeAgain) {
    // The coach stays signed in on m_accounts, and the player's account now exists.
    makePlayer();
    auto player = m_backend->open(m_folder.filePath("player-machine"));
    const QString uid = player->signIn(kPlayerEmail, kPlayerPassword);
    // The player is also signed in on a second instance, so the test can show deletion signs out
    // both.
    player->signIn(kPlayerEmail, kPlayerPassword, "Second");
    const QString instance = AccountService::kDefaultInstance;

    // Both refusals must leave the player signed in, which the assertion after them checks.
    EXPECT_EQ(codeOf([&] { player->deleteOwnAccount(instance, uid, ""); }), "requires-recent-login");
    EXPECT_EQ(codeOf([&] { player->deleteOwnAccount(instance, uid, "player-pass-2"); }), "wrong-password");
    ASSERT_TRUE(player->currentUser());

    player->deleteOwnAccount(instance, uid, kPlayerPassword);
    EXPECT_FALSE(player->currentUser());
    EXPECT_FALSE(player->currentUser("Second")) << "signed out on every instance of the program";
    EXPECT_EQ(codeOf([&] { player->signIn(kPlayerEmail, kPlayerPassword); }), "invalid-credential");

    // The coach is still signed in from makePlayer, so he can make the freed address again.
    const QString again = m_accounts->createUser(kPlayerEmail, "player-pass-3", kPlayerApp);
    EXPECT_NE(again, uid) << "a new account, not the old one back";
    EXPECT_EQ(codeOf([&] { player->signIn(kPlayerEmail, "player-pass-3"); }), "no error");
}

// restart reopens the same folder, so the sign-in must have been stored in that folder.
TEST_P(AccountBackendTest, SignedInUserStaysAcrossRestartsUntilSignOut) {
    const QString uid = m_accounts->signIn(kCoachEmail, kCoachPassword);
    restart();
    auto user = m_accounts->currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, uid);
    EXPECT_EQ(user->email, kCoachEmail);

    m_accounts->signOut();
    EXPECT_FALSE(m_accounts->currentUser());
    restart();
    EXPECT_FALSE(m_accounts->currentUser());
}

// Index 0 is the first value given, the embedded backend, so the suffixes read Embedded and Server
// in the test names.
INSTANTIATE_TEST_SUITE_P(Backends, AccountBackendTest,
                         ::testing::Values(&accounttest::embeddedBackend, &accounttest::serverBackend),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "Embedded" : "Server");
                         });

}  // namespace
