/*
 * Tests the local Accounts store kept in a SQLite file: the AuthError code each failure reports,
 * e-mail matching and uid format, the signed-in user per instance and across restarts, Argon2id
 * hashes and their cost, deletion, disabling, the file's permissions, and several Accounts objects
 * sharing one file. The fixture opens a fresh Accounts on cloud.db in its own temporary directory,
 * and reopen stands in for a program restart. codeOf reduces any outcome to a string, either the
 * error code or "no error", so that every expectation is a plain string comparison. The last group
 * injects a clock so that the back-off after failed passwords can be stepped through without
 * sleeping, including with many threads at once.
 */
#include <gtest/gtest.h>

#include <limits>

#include <sqlite3.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/cloud/accounts/accounts.h"
#include "platform/cloud/accounts/password_hash.h"

using platform::cloud::Accounts;
using platform::cloud::AuthError;

namespace {

// The mixed case is deliberate: other tests reach this account with different capitalisation, for
// example the lower-case form at the operator's setPassword.
const QString kOwnerEmail = QStringLiteral("Owner@Gym.example");
const QString kOwnerPassword = QStringLiteral("secret1");

class AccountsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Each test therefore starts with an Accounts already opened on an empty database file in
        // a new directory.
        reopen();
    }

    void reopen() {
        // The assignment destroys the previous Accounts before the new one opens the same file, so
        // whatever the new object sees has to come from the file itself.
        m_accounts = std::make_unique<Accounts>();
        m_accounts->open(databasePath());
    }

    QString databasePath() const { return m_dir.filePath(QStringLiteral("cloud.db")); }

    // The helper reads the password_hash column straight from the file, read-only and bypassing
    // Accounts, to show what is actually stored on disk; if the open fails, the list comes back
    // empty and the size check fails.
    QStringList storedHashes() const {
        sqlite3* db = nullptr;
        sqlite3_open_v2(databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT password_hash FROM auth_users", -1, &stmt, nullptr);
        QStringList hashes;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            hashes << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return hashes;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Accounts> m_accounts;
};

// Any exception other than AuthError is not caught, so it escapes and fails the test instead of
// being turned into a code.
std::string codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const AuthError& error) {
        return error.code();
    }
    return "no error";
}

// --- every failure code
// -------------------------------------------------------------------------------------

struct FailureCase {
    // The name becomes the suffix of the generated test name.
    const char* name;
    // The action receives the owner's uid, because many cases act on the account that is already
    // signed in.
    std::function<void(Accounts&, const QString& ownerUid)> action;
    const char* code;
};

// Each parameter runs on a fresh fixture, so a case that deletes or disables the owner cannot
// affect the next case.
class AccountFailures : public AccountsTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AccountFailures, ReportTheirCode) {
    // createUser also signs the owner in on the default instance; duplicate-e-mail,
    // wrong-password, reauthentication and deletion cases all depend on this.
    const QString ownerUid = m_accounts->createUser(kOwnerEmail, kOwnerPassword);
    EXPECT_EQ(codeOf([&] { GetParam().action(*m_accounts, ownerUid); }), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, AccountFailures,
    ::testing::Values(
        FailureCase{"CreateSameEmailOtherCase",
                    [](Accounts& a, auto&) { a.createUser(" owner@GYM.example ", "another1"); },
                    "email-already-in-use"},
        FailureCase{"CreateWithoutAt",
                    [](Accounts& a, auto&) { a.createUser("owner.gym.example", "secret1"); },
                    "invalid-email"},
        FailureCase{"CreateWithoutDomainDot", [](Accounts& a, auto&) { a.createUser("a@gym", "secret1"); },
                    "invalid-email"},
        FailureCase{"CreateEmptyEmail", [](Accounts& a, auto&) { a.createUser("   ", "secret1"); },
                    "invalid-email"},
        FailureCase{"CreateWithSpaceInside",
                    [](Accounts& a, auto&) { a.createUser("a b@gym.example", "secret1"); }, "invalid-email"},
        FailureCase{"CreateFiveCharacters",
                    [](Accounts& a, auto&) { a.createUser("new@gym.example", "12345"); }, "weak-password"},
        // Five Arabic letters are ten bytes: the rule counts characters.
        FailureCase{"CreateFiveArabicLetters",
                    [](Accounts& a, auto&) { a.createUser("new@gym.example", QStringLiteral("ابجده")); },
                    "weak-password"},
        FailureCase{"SignInUnknownEmail",
                    [](Accounts& a, auto&) { a.signIn("nobody@gym.example", "secret1"); },
                    "invalid-credential"},
        FailureCase{"SignInWrongPassword", [](Accounts& a, auto&) { a.signIn(kOwnerEmail, "secret2"); },
                    "invalid-credential"},
        FailureCase{"SignInEmptyPassword", [](Accounts& a, auto&) { a.signIn(kOwnerEmail, ""); },
                    "invalid-credential"},
        FailureCase{"SignInInvalidEmail", [](Accounts& a, auto&) { a.signIn("owner@", "secret1"); },
                    "invalid-email"},
        FailureCase{"SignInDisabled",
                    [](Accounts& a, const QString& uid) {
                        // Signing in with the right password shows that being disabled is reported
                        // as user-disabled, and is not hidden behind invalid-credential.
                        a.setDisabled(uid, true);
                        a.signIn(kOwnerEmail, kOwnerPassword);
                    },
                    "user-disabled"},
        FailureCase{"ChangeWithWrongCurrent",
                    [](Accounts& a, const QString& uid) { a.changePassword(uid, "secret2", "newpass1"); },
                    "wrong-password"},
        FailureCase{"ChangeToWeak",
                    [](Accounts& a, const QString& uid) { a.changePassword(uid, kOwnerPassword, "short"); },
                    "weak-password"},
        FailureCase{"ChangeWithoutCurrent",
                    [](Accounts& a, const QString& uid) { a.changePassword(uid, "", "newpass1"); },
                    "requires-recent-login"},
        FailureCase{"ChangeForUnknownUser",
                    [](Accounts& a, auto&) { a.changePassword("missing", kOwnerPassword, "newpass1"); },
                    "user-not-found"},
        FailureCase{"ChangeOwnNamingAnotherUser",
                    [](Accounts& a, auto&) {
                        // The password is the owner's correct one, so the failure can only come
                        // from naming a uid that is not the one signed in on the default instance.
                        a.changeOwnPassword(Accounts::kDefaultInstance, "other", kOwnerPassword, "newpass1");
                    },
                    "user-mismatch"},
        FailureCase{"ChangeOwnOnAnInstanceWithoutUser",
                    [](Accounts& a, const QString& uid) {
                        // The uid and password are both right, but CoachApp has no one signed in,
                        // and that takes precedence.
                        a.changeOwnPassword("CoachApp", uid, kOwnerPassword, "newpass1");
                    },
                    "no-current-user"},
        FailureCase{
            "DeleteOwnWithoutPassword",
            [](Accounts& a, const QString& uid) { a.deleteOwnAccount(Accounts::kDefaultInstance, uid, ""); },
            "requires-recent-login"},
        FailureCase{"DeleteOwnWithWrongPassword",
                    [](Accounts& a, const QString& uid) {
                        a.deleteOwnAccount(Accounts::kDefaultInstance, uid, "secret2");
                    },
                    "wrong-password"},
        FailureCase{"DeleteOwnNamingAnotherUser",
                    [](Accounts& a, auto&) {
                        // The other user is created on OtherApp, so the default instance still
                        // holds the owner; that user's own correct password still does not let the
                        // default instance delete it.
                        const QString other = a.createUser("other@gym.example", "other11", "OtherApp");
                        a.deleteOwnAccount(Accounts::kDefaultInstance, other, "other11");
                    },
                    "user-mismatch"},
        FailureCase{"DeleteOwnWhenSignedOut",
                    [](Accounts& a, const QString& uid) {
                        // After signing out, even the owner's own uid and password find no current
                        // user to act for.
                        a.signOut();
                        a.deleteOwnAccount(Accounts::kDefaultInstance, uid, kOwnerPassword);
                    },
                    "no-current-user"},
        FailureCase{"DeleteUnknownUser", [](Accounts& a, auto&) { a.deleteUser("missing"); },
                    "user-not-found"},
        FailureCase{"DeleteTwice",
                    [](Accounts& a, const QString& uid) {
                        // The first deletion succeeds, and the second finds no such user.
                        a.deleteUser(uid);
                        a.deleteUser(uid);
                    },
                    "user-not-found"},
        FailureCase{"OperatorSetsForUnknownEmail",
                    [](Accounts& a, auto&) { a.setPassword("nobody@gym.example", "secret1"); },
                    "user-not-found"},
        FailureCase{"OperatorSetsWeak", [](Accounts& a, auto&) { a.setPassword(kOwnerEmail, "12"); },
                    "weak-password"},
        FailureCase{"DeleteDefaultInstance",
                    [](Accounts& a, auto&) { a.deleteInstance(Accounts::kDefaultInstance); },
                    "invalid-argument"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- behaviour
// ------------------------------------------------------------------------------------------------

TEST_F(AccountsTest, EmailMatchesIgnoringCaseAndKeepsItsOriginalSpelling) {
    // The surrounding spaces are trimmed, while the letters keep the case they were typed in.
    const QString uid = m_accounts->createUser(QStringLiteral("  Mixed.Case@Gym.Example "), kOwnerPassword);

    // Lower-case and upper-case forms both find the same account, so matching folds case.
    EXPECT_EQ(m_accounts->signIn(QStringLiteral("mixed.case@gym.example"), kOwnerPassword), uid);
    EXPECT_EQ(m_accounts->signIn(QStringLiteral("MIXED.CASE@GYM.EXAMPLE"), kOwnerPassword), uid);
    const auto users = m_accounts->listUsers();
    ASSERT_EQ(users.size(), 1);
    // The stored and listed e-mail is the trimmed original spelling, not a folded form.
    EXPECT_EQ(users.first().email, QStringLiteral("Mixed.Case@Gym.Example"));
    EXPECT_EQ(m_accounts->currentUser()->email, QStringLiteral("Mixed.Case@Gym.Example"));
}

TEST_F(AccountsTest, UidsAreUrlSafeAndDistinct) {
    // Every uid must be exactly 28 characters drawn from letters, digits, underscore and hyphen.
    static const QRegularExpression urlSafe(QStringLiteral("^[A-Za-z0-9_-]{28}$"));
    QSet<QString> uids;
    for (int i = 0; i < 3; ++i) {
        const QString uid =
            m_accounts->createUser(QStringLiteral("user%1@gym.example").arg(i), kOwnerPassword);
        EXPECT_TRUE(urlSafe.match(uid).hasMatch()) << uid.toStdString();
        uids.insert(uid);
    }
    // Three distinct entries in the set show that no two of the three uids collided.
    EXPECT_EQ(uids.size(), 3);
}

TEST_F(AccountsTest, SignedInUserSurvivesRestartUntilSignOut) {
    const QString uid = m_accounts->createUser(kOwnerEmail, kOwnerPassword);
    // createUser had signed the owner in, so the sign-out is needed to test an explicit sign-in.
    m_accounts->signOut();
    ASSERT_FALSE(m_accounts->currentUser().has_value());
    m_accounts->signIn(kOwnerEmail, kOwnerPassword);

    // After a restart the user signed in earlier is still current, so the sign-in is stored in the
    // file.
    reopen();
    ASSERT_TRUE(m_accounts->currentUser().has_value());
    EXPECT_EQ(m_accounts->currentUser()->uid, uid);

    m_accounts->signOut();
    // The sign-out is stored as well, so a later restart finds no user.
    reopen();
    EXPECT_FALSE(m_accounts->currentUser().has_value());
}

TEST_F(AccountsTest, SecondaryInstancesCreateAccountsWithoutSigningOutTheDefaultUser) {
    const QString ownerUid = m_accounts->createUser(kOwnerEmail, kOwnerPassword);
    // Each instance signs its new user in on that instance only; deleteInstance clears that
    // sign-in, and the default instance keeps the owner throughout.
    for (const QString instance : {"SecondaryApp", "CoachApp", "PlayerAuthApp"}) {
        const QString created = m_accounts->createUser(instance.toLower() + QStringLiteral("@gym.example"),
                                                       kOwnerPassword, instance);
        EXPECT_EQ(m_accounts->currentUser(instance)->uid, created);
        m_accounts->deleteInstance(instance);
        EXPECT_FALSE(m_accounts->currentUser(instance).has_value());
        EXPECT_EQ(m_accounts->currentUser()->uid, ownerUid) << instance.toStdString();
    }
    // Deleting instances removes no accounts: the owner plus three created users makes four.
    EXPECT_EQ(m_accounts->listUsers().size(), 4);
}

TEST_F(AccountsTest, PasswordsAreStoredAsArgon2idHashes) {
    const QString uid = m_accounts->createUser(kOwnerEmail, kOwnerPassword);
    m_accounts->changePassword(uid, kOwnerPassword, QStringLiteral("changed1"));
    // A second user is needed so that both setPassword and changePassword are covered, one on each
    // account.
    m_accounts->createUser(QStringLiteral("second@gym.example"), kOwnerPassword);
    m_accounts->setPassword(QStringLiteral("second@gym.example"), QStringLiteral("operator1"));

    const QStringList hashes = storedHashes();
    // Two hashes for two users shows that a change or an operator's reset replaces the stored hash
    // rather than adding another row.
    ASSERT_EQ(hashes.size(), 2);
    for (const QString& hash : hashes) {
        EXPECT_TRUE(hash.startsWith(QStringLiteral("$argon2id$"))) << hash.toStdString();
        EXPECT_FALSE(hash.contains(kOwnerPassword));
    }
}

// The hash keeps the cost it was made with: it is checked at that cost, and is made again at the next right
// password when the process hashes at another.
TEST(PasswordHashCost, HashesKeepTheirCostAndAreMadeAgainAtAnother) {
    using namespace platform::cloud;
    // The hash cost is process-wide, so the test's own cost is saved here and restored at the end
    // for the tests that follow.
    const PasswordHashCost testCost = passwordHashCost();
    struct Case {
        const char* what;
        PasswordHashCost cost;
        const char* parameters;
    } cases[] = {
        {"the program's cost", defaultPasswordHashCost(), "$argon2id$v=19$m=65536,t=2,p=1$"},
        {"the least", leastPasswordHashCost(), "$argon2id$v=19$m=8,t=1,p=1$"},
    };
    for (const auto& made : cases) {
        SCOPED_TRACE(made.what);
        setPasswordHashCost(made.cost);
        const QString hash = hashPassword(QStringLiteral("secret-1"));
        EXPECT_TRUE(hash.startsWith(QLatin1String(made.parameters))) << hash.toStdString();
        // Every hash is checked again under every current cost; it matches under both, so checking
        // uses the cost stored in the hash and not the current one.
        for (const auto& now : cases) {
            setPasswordHashCost(now.cost);
            EXPECT_TRUE(passwordMatches(hash, QStringLiteral("secret-1"))) << "checked now at " << now.what;
            EXPECT_FALSE(passwordMatches(hash, QStringLiteral("secret-2")));
            // A rehash is wanted exactly when the hash was made at a cost other than the current
            // one: in two of the four pairings, and in neither pairing where the costs are the
            // same.
            EXPECT_EQ(passwordNeedsRehash(hash), made.cost != now.cost) << "now at " << now.what;
            EXPECT_FALSE(passwordNeedsRehash(unknownAccountHash())) << "an unknown e-mail costs as much";
        }
    }
    // The pairs are passes and memory bytes: zero passes, one pass over 4096 bytes, and two passes
    // over 5 << 30 bytes (5 GiB); each is refused with invalid-argument.
    for (const PasswordHashCost refused :
         {PasswordHashCost{0, 65536}, PasswordHashCost{1, 4096}, PasswordHashCost{2, std::size_t{5} << 30}}) {
        EXPECT_EQ(codeOf([&] { setPasswordHashCost(refused); }), "invalid-argument")
            << refused.passes << " passes over " << refused.memoryBytes << " bytes";
    }
    setPasswordHashCost(testCost);
}

TEST_F(AccountsTest, OwnAccountIsDeletedWithItsPassword) {
    const QString uid = m_accounts->createUser(kOwnerEmail, kOwnerPassword);
    // Deleting one's own account needs the current password, which is correct here.
    m_accounts->deleteOwnAccount(Accounts::kDefaultInstance, uid, kOwnerPassword);
    EXPECT_FALSE(m_accounts->currentUser().has_value());
    // The account is gone, not only signed out.
    EXPECT_FALSE(m_accounts->findUserByEmail(kOwnerEmail).has_value());
}

TEST_F(AccountsTest, NewPasswordReplacesTheOldOne) {
    const QString uid = m_accounts->createUser(kOwnerEmail, kOwnerPassword);
    m_accounts->changePassword(uid, kOwnerPassword, QStringLiteral("changed1"));
    EXPECT_EQ(m_accounts->signIn(kOwnerEmail, QStringLiteral("changed1")), uid);
    // The old password stops working as soon as the change is made.
    EXPECT_EQ(codeOf([&] { m_accounts->signIn(kOwnerEmail, kOwnerPassword); }), "invalid-credential");
    m_accounts->changeOwnPassword(Accounts::kDefaultInstance, uid, QStringLiteral("changed1"),
                                  QStringLiteral("changed2"));
    EXPECT_EQ(m_accounts->signIn(kOwnerEmail, QStringLiteral("changed2")), uid);

    // The operator reaches the account by a lower-case form of its e-mail and needs no current
    // password.
    m_accounts->setPassword(QStringLiteral("owner@gym.example"), QStringLiteral("operator1"));
    EXPECT_EQ(m_accounts->signIn(kOwnerEmail, QStringLiteral("operator1")), uid);
}

TEST_F(AccountsTest, DeletedUserIsSignedOutEverywhere) {
    const QString uid = m_accounts->createUser(kOwnerEmail, kOwnerPassword);
    // The same user is now signed in on two instances: the default one from creation, and
    // CoachApp.
    m_accounts->signIn(kOwnerEmail, kOwnerPassword, QStringLiteral("CoachApp"));
    // deleteUser clears the user from both instances.
    m_accounts->deleteUser(uid);

    EXPECT_FALSE(m_accounts->currentUser().has_value());
    EXPECT_FALSE(m_accounts->currentUser(QStringLiteral("CoachApp")).has_value());
    EXPECT_TRUE(m_accounts->listUsers().isEmpty());
    EXPECT_EQ(codeOf([&] { m_accounts->signIn(kOwnerEmail, kOwnerPassword); }), "invalid-credential");
    // The address is free again.
    EXPECT_NO_THROW(m_accounts->createUser(kOwnerEmail, kOwnerPassword));
}

TEST_F(AccountsTest, ReEnabledUserSignsInAgain) {
    const QString uid = m_accounts->createUser(kOwnerEmail, kOwnerPassword);
    m_accounts->setDisabled(uid, true);
    // The disabled flag is visible in the listing.
    EXPECT_TRUE(m_accounts->listUsers().first().disabled);
    m_accounts->setDisabled(uid, false);
    EXPECT_EQ(m_accounts->signIn(kOwnerEmail, kOwnerPassword), uid);
}

TEST_F(AccountsTest, DatabaseFileIsPrivateAndSharedTablesAreLeftAlone) {
    // The store is closed so that a raw SQLite connection can add a table to the same file.
    m_accounts->close();
    sqlite3* db = nullptr;
    sqlite3_open(databasePath().toUtf8().constData(), &db);
    // The documents table stands for data of another kind sharing the file, which opening and
    // creating accounts must leave untouched.
    sqlite3_exec(db, "CREATE TABLE documents (id TEXT); INSERT INTO documents VALUES ('kept')", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);

    reopen();
    m_accounts->createUser(kOwnerEmail, kOwnerPassword);
    // The mask removes the owner's read and write bits; any bit left over, such as group, other or
    // execute, makes the result non-empty and the check fail.
    EXPECT_EQ(QFileInfo(databasePath()).permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions{});

    // Closing again releases the file before it is read directly.
    m_accounts->close();
    sqlite3_open(databasePath().toUtf8().constData(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM documents", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "kept");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

}  // namespace

// --- several copies of the program on one database
// ------------------------------------------------------------

namespace {

// The uid signed in on the default instance, or "" when none is.
std::string signedInUid(Accounts& accounts) {
    // A missing user becomes an empty string, so the expectations below can compare plain strings.
    const auto user = accounts.currentUser();
    return user ? user->uid.toStdString() : "";
}

// A second Accounts on the same file stands in for a second copy of the program running at the
// same time.
class TwoCopiesTest : public AccountsTest {
  protected:
    void SetUp() override {
        AccountsTest::SetUp();
        m_other = std::make_unique<Accounts>();
        // Both objects are open at once for the whole test.
        m_other->open(databasePath());
    }
    std::unique_ptr<Accounts> m_other;
};

const QString kCoachEmail = QStringLiteral("coach@gym.example");
const QString kCoachPassword = QStringLiteral("coach11");

TEST_F(TwoCopiesTest, EachKeepsTheUserItSignedIn) {
    // Each creation signs its user in on the copy that made it.
    const QString ownerUid = m_accounts->createUser(kOwnerEmail, kOwnerPassword);
    const QString coachUid = m_other->createUser(kCoachEmail, kCoachPassword);
    EXPECT_EQ(signedInUid(*m_accounts), ownerUid.toStdString());
    EXPECT_EQ(signedInUid(*m_other), coachUid.toStdString());

    // Signing out in one copy leaves the other's user.
    m_other->signOut();
    EXPECT_EQ(signedInUid(*m_accounts), ownerUid.toStdString());
    EXPECT_EQ(signedInUid(*m_other), "");

    m_accounts->signOut();
    // The first copy now holds the coach, while the second copy, which signed out, stays signed
    // out.
    m_accounts->signIn(kCoachEmail, kCoachPassword);
    EXPECT_EQ(signedInUid(*m_other), "");
    // A restart finds the last sign-in.
    reopen();
    // The restart finds the coach, the last user signed in on the file, even though the owner was
    // signed in on this copy before.
    EXPECT_EQ(signedInUid(*m_accounts), coachUid.toStdString());
}

TEST_F(TwoCopiesTest, DeletingOwnAccountLeavesTheOtherCopysUser) {
    const QString ownerUid = m_accounts->createUser(kOwnerEmail, kOwnerPassword);
    const QString coachUid = m_other->createUser(kCoachEmail, kCoachPassword);

    // The first copy cannot reach the account signed in on the second one, even knowing its password.
    EXPECT_EQ(
        codeOf([&] { m_accounts->deleteOwnAccount(Accounts::kDefaultInstance, coachUid, kCoachPassword); }),
        "user-mismatch");
    // Knowing the other copy's password does not allow a password change either.
    EXPECT_EQ(codeOf([&] {
                  m_accounts->changeOwnPassword(Accounts::kDefaultInstance, coachUid, kCoachPassword,
                                                "stolen11");
              }),
              "user-mismatch");

    // The copy's own account can still be deleted with its own password.
    m_accounts->deleteOwnAccount(Accounts::kDefaultInstance, ownerUid, kOwnerPassword);
    EXPECT_EQ(signedInUid(*m_accounts), "");
    EXPECT_EQ(signedInUid(*m_other), coachUid.toStdString());
    // The coach account survived and still signs in.
    EXPECT_EQ(m_other->signIn(kCoachEmail, kCoachPassword), coachUid);
}

// --- wrong passwords and unknown e-mails
// ------------------------------------------------------------------------

class SignInFailureTest : public AccountsTest {
  protected:
    void SetUp() override {
        AccountsTest::SetUp();
        // Time comes only from m_now, so the tests move the clock forward by multiples of
        // kFirstWaitMs instead of sleeping.
        m_accounts->setClock([this] { return m_now; });
        m_ownerUid = m_accounts->createUser(kOwnerEmail, kOwnerPassword);
        // The owner exists but nobody is signed in, so each test starts its sign-ins from nothing.
        m_accounts->signOut();
    }

    std::string attempt(const QString& email, const QString& password) {
        return codeOf([&] { m_accounts->signIn(email, password); });
    }
    // Each guess is different (guess0, guess1, and so on), and only the last attempt's code is
    // returned.
    std::string failTimes(int times, const QString& email) {
        std::string last;
        for (int i = 0; i < times; ++i)
            last = attempt(email, QStringLiteral("guess%1").arg(i));
        return last;
    }

    // A fixed starting time in milliseconds; only the amounts added to it matter.
    qint64 m_now = 1'700'000'000'000;
    QString m_ownerUid;
};

// At the cost the program hashes passwords with (the tests' own is the least).
class SignInAtRealCostTest : public SignInFailureTest {
  protected:
    void SetUp() override {
        // The cost is set before the base SetUp, so the owner's hash is made at the program's own
        // cost as well.
        platform::cloud::setPasswordHashCost(platform::cloud::defaultPasswordHashCost());
        SignInFailureTest::SetUp();
    }
    void TearDown() override {
        SignInFailureTest::TearDown();
        platform::cloud::setPasswordHashCost(m_testCost);
    }

    // The member is initialised when the fixture is constructed, before SetUp changes the cost, so
    // it keeps the tests' cost for TearDown to restore.
    const platform::cloud::PasswordHashCost m_testCost = platform::cloud::passwordHashCost();
};

// The failure helper returns the code together with the message, so both must match.
TEST_F(SignInAtRealCostTest, UnknownEmailAndWrongPasswordAnswerAlike) {
    auto failure = [&](const QString& email) {
        try {
            m_accounts->signIn(email, QStringLiteral("secret2"));
        } catch (const AuthError& error) {
            return std::pair(error.code(), error.message());
        }
        return std::pair(std::string("no error"), std::string());
    };
    // An unknown e-mail and a wrong password give the same code and message, so the answer does
    // not reveal whether an account exists; each call also counts as one failure for its e-mail.
    EXPECT_EQ(failure(QStringLiteral("nobody@gym.example")), failure(kOwnerEmail));

    // Both check a password hash: the unknown e-mail takes about as long, not a thousandth of it. The two
    // are timed in turns and the fastest of each kept, so that a loaded machine slows both alike.
    auto timeMs = [&](const QString& email) {
        const auto start = std::chrono::steady_clock::now();
        failure(email);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    double known = std::numeric_limits<double>::max();
    double unknown = std::numeric_limits<double>::max();
    // Three wrong passwords each, with the one above: fewer than the back-off lets through.
    for (int i = 0; i < 3; ++i) {
        known = std::min(known, timeMs(kOwnerEmail));
        // Timing the two in alternation and keeping each minimum strips out pauses that had
        // nothing to do with the check.
        unknown = std::min(unknown, timeMs(QStringLiteral("nobody@gym.example")));
    }
    // The unknown e-mail must take more than 30% of the known one's time; for example, a 40 ms
    // wrong password needs the unknown e-mail to take over 12 ms.
    EXPECT_GT(unknown, known * 0.3) << "unknown " << unknown << " ms, wrong password " << known << " ms";
}

TEST_F(SignInFailureTest, RepeatedFailuresBackOffPerEmail) {
    // The attempt that reaches the limit is still checked and reported as invalid-credential; only
    // the next attempts are held.
    EXPECT_EQ(failTimes(Accounts::kFailuresBeforeWait, kOwnerEmail), "invalid-credential");
    // Even the right password waits, and so does the next wrong one (without counting).
    EXPECT_EQ(attempt(kOwnerEmail, kOwnerPassword), "too-many-requests");
    // The upper-case form is held too, so failures are counted per e-mail regardless of case.
    EXPECT_EQ(attempt(QStringLiteral("OWNER@gym.example"), QStringLiteral("guess")), "too-many-requests");
    // Other e-mails are not held up.
    const QString coach = m_accounts->createUser(kCoachEmail, kCoachPassword);
    // A different e-mail signs in at once.
    EXPECT_EQ(attempt(kCoachEmail, kCoachPassword), "no error");

    // With W = kFirstWaitMs, the owner is still held at W − 1 ms and let through at W.
    m_now += Accounts::kFirstWaitMs - 1;
    EXPECT_EQ(attempt(kOwnerEmail, kOwnerPassword), "too-many-requests");
    m_now += 1;
    // One more failure waits twice as long.
    EXPECT_EQ(attempt(kOwnerEmail, QStringLiteral("guess")), "invalid-credential");
    m_now += Accounts::kFirstWaitMs;
    EXPECT_EQ(attempt(kOwnerEmail, kOwnerPassword), "too-many-requests");
    m_now += Accounts::kFirstWaitMs;
    EXPECT_EQ(attempt(kOwnerEmail, kOwnerPassword), "no error");

    // Success clears the count.
    EXPECT_EQ(failTimes(Accounts::kFailuresBeforeWait - 1, kOwnerEmail), "invalid-credential");
    EXPECT_EQ(attempt(kOwnerEmail, kOwnerPassword), "no error");
}

TEST_F(SignInFailureTest, BackOffCoversUnknownEmailsReauthenticationAndOtherCopies) {
    const QString nobody = QStringLiteral("nobody@gym.example");
    // An e-mail with no account backs off the same way, so holding or not holding gives no hint
    // that an account exists.
    EXPECT_EQ(failTimes(Accounts::kFailuresBeforeWait, nobody), "invalid-credential");
    EXPECT_EQ(attempt(nobody, kOwnerPassword), "too-many-requests");

    // Guessing the current password of a signed-in account counts too.
    m_accounts->signIn(kOwnerEmail, kOwnerPassword);
    // A wrong current password given to deleteOwnAccount counts toward the same per-e-mail limit
    // as sign-in.
    for (int i = 0; i < Accounts::kFailuresBeforeWait; ++i) {
        EXPECT_EQ(codeOf([&] {
                      m_accounts->deleteOwnAccount(Accounts::kDefaultInstance, m_ownerUid,
                                                   QStringLiteral("guess%1").arg(i));
                  }),
                  "wrong-password");
    }
    // After reaching the limit, even the right current password is refused for a password change.
    EXPECT_EQ(codeOf([&] {
                  m_accounts->changeOwnPassword(Accounts::kDefaultInstance, m_ownerUid, kOwnerPassword,
                                                "newpass1");
              }),
              "too-many-requests");

    // Another copy of the program waits as well.
    Accounts other;
    // The clock is set before open, and the copy sees the wait straight away, so the failure count
    // is kept in the shared file.
    other.setClock([this] { return m_now; });
    other.open(databasePath());
    EXPECT_EQ(codeOf([&] { other.signIn(kOwnerEmail, kOwnerPassword); }), "too-many-requests");

    // A password the operator sets lets the owner in at once.
    m_accounts->setPassword(kOwnerEmail, QStringLiteral("operator1"));
    EXPECT_EQ(attempt(kOwnerEmail, QStringLiteral("operator1")), "no error");
}

// Wrong passwords sent all at once, from several copies of the program and several threads in each, are
// checked no more often than one after the other: the rest wait.
enum class Door { SignIn, Reauthentication };

// Each parameter picks the check the guesses go through: sign-in, or the password confirmation
// before deleting one's own account.
class ParallelGuessesTest : public SignInFailureTest, public ::testing::WithParamInterface<Door> {};

TEST_P(ParallelGuessesTest, CheckAtMostTheAllowedNumberOfPasswords) {
    // Four copies with four threads each make sixteen guesses in all.
    constexpr int kCopies = 4;
    constexpr int kThreadsPerCopy = 4;
    std::vector<std::unique_ptr<Accounts>> copies;
    for (int i = 0; i < kCopies; ++i) {
        auto copy = std::make_unique<Accounts>();
        copy->setClock([this] { return m_now; });
        copy->open(databasePath());
        // For reauthentication each copy signs the owner in with the right password, which is not
        // a failure.
        if (GetParam() == Door::Reauthentication)
            copy->signIn(kOwnerEmail, kOwnerPassword);
        copies.push_back(std::move(copy));
    }

    // The latch makes all sixteen threads start together, so the guesses really overlap.
    std::latch start(kCopies * kThreadsPerCopy);
    std::vector<std::string> answers(kCopies * kThreadsPerCopy);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCopies * kThreadsPerCopy; ++i) {
        threads.emplace_back([&, i] {
            // Thread i uses copy i % 4, which gives each copy four threads.
            Accounts& copy = *copies[i % kCopies];
            // Every guess is different, so none can accidentally repeat another's result.
            const QString guess = QStringLiteral("guess%1").arg(i);
            start.arrive_and_wait();
            answers[i] = codeOf([&] {
                if (GetParam() == Door::SignIn)
                    copy.signIn(kOwnerEmail, guess);
                else
                    copy.deleteOwnAccount(Accounts::kDefaultInstance, m_ownerUid, guess);
            });
        });
    }
    for (auto& thread : threads)
        thread.join();

    std::map<std::string, int> counts;
    for (const auto& answer : answers)
        ++counts[answer];
    const std::string wrong = GetParam() == Door::SignIn ? "invalid-credential" : "wrong-password";
    // Exactly kFailuresBeforeWait guesses were checked, and all the rest were held; no other code,
    // such as success or a database error, appeared.
    EXPECT_EQ(counts[wrong], Accounts::kFailuresBeforeWait);
    EXPECT_EQ(counts["too-many-requests"], kCopies * kThreadsPerCopy - Accounts::kFailuresBeforeWait);
    EXPECT_EQ(counts.size(), 2u);
    // The account is still there, and its owner gets in once the wait is over.
    m_now += Accounts::kFirstWaitMs;
    // Since every guess was wrong, no deletion happened, and the owner still signs in.
    EXPECT_EQ(attempt(kOwnerEmail, kOwnerPassword), "no error");
}

// The parameter names become readable test names.
INSTANTIATE_TEST_SUITE_P(Doors, ParallelGuessesTest, ::testing::Values(Door::SignIn, Door::Reauthentication),
                         [](const auto& info) {
                             return info.param == Door::SignIn ? "SignIn" : "Reauthentication";
                         });

}  // namespace
