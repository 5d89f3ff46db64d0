/*
 * Exercises the cloud auth client against a real embedded backend: each test drives
 * `Auth::instance()` (once a named second instance) through account creation, sign-in, sign-out,
 * deletion, reload and password changes, then checks the code each failing call carries.
 * `CloudFixture` opens the backend and calls `addPlugins`, which wires the auth plug-in to the
 * messenger's host side. `codeOf` turns a task's outcome into a plain string, so one expectation
 * covers both success ("") and each failure code.
 */
#include <gtest/gtest.h>

#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_auth/cloud_auth_plugin.h"
#include "tests/platform/plugins/cloud_fixture.h"

using cloud::Auth;
using cloud::AuthException;

namespace {

class CloudAuthTest : public CloudFixture {
  protected:
    // Runs on every (re)open of the backend, so the plug-in always holds the backend that is
    // current after `openBackend`.
    void addPlugins() override {
        m_plugins.push_back(std::make_unique<platform::plugins::CloudAuthPlugin>(hostSide(), m_backend));
    }

    // The code a failing call throws, or "" when it succeeds.
    template <typename T>
    std::string codeOf(QCoro::Task<T>&& task) {
        // Only `AuthException` is caught; any other exception escapes and fails the test rather
        // than being read as a code.
        try {
            await(std::move(task));
            return "";
        } catch (const AuthException& e) {
            return e.code();
        }
    }
};

// One sign-in attempt: `name` becomes the test-name suffix, and an empty `code` means the sign-in
// must succeed.
struct FailureCase {
    const char* name;
    const char* email;
    const char* password;
    const char* code;
};

class SignInFailures : public CloudAuthTest, public ::testing::WithParamInterface<FailureCase> {};

}  // namespace

TEST_P(SignInFailures, CarryTheUsualCodes) {
    await(Auth::instance().createUser("Coach@Example.com", "secret1"));
    await(Auth::instance().signOut());
    EXPECT_EQ(codeOf(Auth::instance().signIn(GetParam().email, GetParam().password)), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, SignInFailures,
    ::testing::Values(FailureCase{"Succeeds", "coach@example.com", "secret1", ""},
                      FailureCase{"UnknownEmail", "nobody@example.com", "secret1", "invalid-credential"},
                      FailureCase{"WrongPassword", "coach@example.com", "secret2", "invalid-credential"},
                      FailureCase{"InvalidEmail", "not-an-email", "secret1", "invalid-email"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloudAuthTest, CreationFailuresCarryTheirCodes) {
    await(Auth::instance().createUser("owner@example.com", "secret1"));
    EXPECT_EQ(codeOf(Auth::instance().createUser("OWNER@example.com", "secret1")), "email-already-in-use");
    EXPECT_EQ(codeOf(Auth::instance().createUser("new@example.com", "12345")), "weak-password");
}

// The "SecondaryApp" instance creates its own user, and after `deleteApp` the default instance
// still reports the admin as signed in.
TEST_F(CloudAuthTest, SecondaryInstanceCreatesAccountsWithoutTouchingTheSignedInUser) {
    cloud::User admin = await(Auth::instance().createUser("admin@example.com", "secret1"));
    Auth& secondary = Auth::instance("SecondaryApp");
    cloud::User owner = await(secondary.createUser("owner@example.com", "secret1"));
    await(secondary.deleteApp());
    EXPECT_NE(owner.uid, admin.uid);
    auto current = await(Auth::instance().fetchCurrentUser());
    ASSERT_TRUE(current);
    EXPECT_EQ(current->uid, admin.uid);
}

TEST_F(CloudAuthTest, SignedInUserIsKeptAcrossRestarts) {
    cloud::User user = await(Auth::instance().createUser(" Player@Example.com ", "secret1"));
    EXPECT_EQ(user.email, "Player@Example.com") << "kept as created, trimmed";
    openBackend();
    auto current = await(Auth::instance().fetchCurrentUser());
    ASSERT_TRUE(current);
    EXPECT_EQ(current->uid, user.uid);
}

// Once the account is deleted, nobody is signed in locally, a reload reports "user-not-found", and
// the old credentials no longer sign in.
TEST_F(CloudAuthTest, DeletedAccountNoLongerReloads) {
    await(Auth::instance().createUser("gone@example.com", "secret1"));
    await(Auth::instance().deleteCurrentUser("secret1"));
    EXPECT_FALSE(Auth::instance().currentUser());
    EXPECT_EQ(codeOf(Auth::instance().reload()), "user-not-found");
    EXPECT_EQ(codeOf(Auth::instance().signIn("gone@example.com", "secret1")), "invalid-credential");
}

// `fetchCurrentUser` also sets `currentUser()`, so the deletion that follows targets the fetched
// user.
TEST_F(CloudAuthTest, LookingUpTheUserKeepsItForLaterChanges) {
    await(Auth::instance().createUser("looked@example.com", "secret1"));
    const auto looked = await(Auth::instance().fetchCurrentUser());
    ASSERT_TRUE(looked);
    ASSERT_TRUE(Auth::instance().currentUser());
    EXPECT_EQ(Auth::instance().currentUser()->uid, looked->uid);
    await(Auth::instance().deleteCurrentUser("secret1"));
    EXPECT_EQ(codeOf(Auth::instance().signIn("looked@example.com", "secret1")), "invalid-credential");
}

// An empty password is treated as no re-authentication and a wrong one as a wrong password;
// neither deletes the user, as the final reload shows.
TEST_F(CloudAuthTest, DeletionAsksForThePasswordAgain) {
    const cloud::User user = await(Auth::instance().createUser("kept@example.com", "secret1"));
    EXPECT_EQ(codeOf(Auth::instance().deleteCurrentUser("")), "requires-recent-login");
    EXPECT_EQ(codeOf(Auth::instance().deleteCurrentUser("secret2")), "wrong-password");
    EXPECT_EQ(await(Auth::instance().reload()).uid, user.uid);
}

// Each call naming the user the caller believes signed in fails with "user-mismatch", even with
// the other user's password. Both accounts survive, and the backend reports the other user as
// current.
TEST_F(CloudAuthTest, ChangesNameTheUserTheCallerBelievesSignedIn) {
    const cloud::User mine = await(Auth::instance().createUser("mine@example.com", "secret1"));
    // Something else signs another user in on the same instance meanwhile.
    const QString other = m_backend->embeddedAccounts().createUser("other@example.com", "other11");
    EXPECT_EQ(codeOf(Auth::instance().deleteCurrentUser("secret1")), "user-mismatch");
    EXPECT_EQ(codeOf(Auth::instance().updatePassword("secret1", "secret2")), "user-mismatch");
    EXPECT_EQ(codeOf(Auth::instance().deleteCurrentUser("other11")), "user-mismatch");
    EXPECT_EQ(m_backend->embeddedAccounts().listUsers().size(), 2);
    EXPECT_EQ(await(Auth::instance().fetchCurrentUser())->uid, other);
    EXPECT_NE(other, mine.uid);
}

// After `kFailuresBeforeWait` wrong passwords, even the correct one is turned away with
// "too-many-requests".
TEST_F(CloudAuthTest, RepeatedWrongPasswordsBackOff) {
    await(Auth::instance().createUser("coach@example.com", "secret1"));
    await(Auth::instance().signOut());
    for (int i = 0; i < platform::cloud::Accounts::kFailuresBeforeWait; ++i)
        EXPECT_EQ(codeOf(Auth::instance().signIn("coach@example.com", "guess")), "invalid-credential");
    EXPECT_EQ(codeOf(Auth::instance().signIn("coach@example.com", "secret1")), "too-many-requests");
}

// The current password is checked first: a wrong one throws and leaves "secret1" in force, and
// only the second call changes it.
TEST_F(CloudAuthTest, PasswordChangeReauthenticates) {
    await(Auth::instance().createUser("coach@example.com", "secret1"));
    EXPECT_THROW(await(Auth::instance().updatePassword("wrong1", "secret2")), AuthException);
    await(Auth::instance().updatePassword("secret1", "secret2"));
    await(Auth::instance().signOut());
    EXPECT_EQ(codeOf(Auth::instance().signIn("coach@example.com", "secret2")), "");
}

// A re-read asked for one user and answered after another signed in here speaks for nobody: the user signed
// in now stays. A sign-out leaves nobody signed in from the moment it is asked.
TEST_F(CloudAuthTest, AReadOfTheUserOvertakenByASignInChangesNothing) {
    // Creates two accounts and leaves "first" signed in, so the reload started next asks about
    // "first".
    await(Auth::instance().createUser("first@example.com", "secret1"));
    await(Auth::instance().signOut());
    const cloud::User second = await(Auth::instance().createUser("second@example.com", "secret1"));
    await(Auth::instance().signOut());
    await(Auth::instance().signIn("first@example.com", "secret1"));

    // The three tasks are started before any is awaited, so the reload is still outstanding while
    // the sign-out and the sign-in of "second" complete.
    auto reread = Auth::instance().reload();
    auto out = Auth::instance().signOut();
    // Checked before anything is awaited: the sign-out clears the local user as soon as it is
    // asked.
    EXPECT_FALSE(Auth::instance().currentUser()) << "signed in while he leaves";
    auto in = Auth::instance().signIn("second@example.com", "secret1");
    await(std::move(out));
    await(std::move(in));
    // The reload asked about "first" but now finds "second", so it fails instead of replacing the
    // current user.
    EXPECT_EQ(codeOf(std::move(reread)), "user-mismatch");
    ASSERT_TRUE(Auth::instance().currentUser());
    EXPECT_EQ(Auth::instance().currentUser()->uid, second.uid);
    EXPECT_EQ(await(Auth::instance().reload()).uid, second.uid);
}
