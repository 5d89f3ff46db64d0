#pragma once
// E-mail/password accounts and the signed-in user of each app instance, in an SQLite database that other
// parts of the embedded backend may share (our tables are prefixed auth_).
//
// The signed-in users belong to this Accounts object, that is to the running program: several copies of the
// program on one data folder each keep their own. The database only remembers the last sign-in of each
// instance, which open() reads back, so a user stays signed in across restarts.
//
// Sign-in answers an unknown e-mail and a wrong password alike ("invalid-credential", same text, same
// hashing work), and backs off per e-mail after repeated failures ("too-many-requests").
//
// Every call is synchronous and may take a tenth of a second (Argon2id hashing); callers on the UI thread run
// it on a worker. One Accounts object may be used from several threads. Failures throw AuthError.

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "platform/cloud/accounts/account_checks.h"
#include "platform/cloud/accounts/account_service.h"
#include "platform/cloud/accounts/auth_error.h"
#include "platform/cloud/accounts/user_record.h"

namespace platform::cloud {

class Accounts : public AccountService {
  public:
    static constexpr int kMinimumPasswordLength = cloud::kMinimumPasswordLength;

    // Back-off after failed password checks, per e-mail: the kFailuresBeforeWait-th failure within
    // kFailureWindowMs of the one before blocks the e-mail for kFirstWaitMs, and each further failure for
    // twice as long as the last, up to kLongestWaitMs. A successful check clears the count.
    static constexpr int kFailuresBeforeWait = 5;
    static constexpr qint64 kFailureWindowMs = 15 * 60 * 1000;
    static constexpr qint64 kFirstWaitMs = 30 * 1000;
    static constexpr qint64 kLongestWaitMs = 15 * 60 * 1000;

    // Milliseconds since the epoch; tests install one they move.
    using Clock = std::function<qint64()>;

    Accounts();
    ~Accounts() override;
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;

    // Opens (creating it 0600 if needed) the database file and our tables. Throws
    // AuthError("internal-error").
    // Also reads back the users signed in when the program last ran.
    void open(const QString& databasePath);
    void close();
    // An empty clock returns to the system's.
    void setClock(Clock clock);

    // Creates the account and signs it in on `instance`; other instances keep their users.
    QString createUser(const QString& email, const QString& password,
                       const QString& instance = kDefaultInstance) override;
    // Fails "invalid-credential" for an unknown e-mail or a wrong password, "too-many-requests" while the
    // e-mail is backing off.
    QString signIn(const QString& email, const QString& password,
                   const QString& instance = kDefaultInstance) override;
    void signOut(const QString& instance = kDefaultInstance) override;
    // The user this program signed in on `instance`, its account re-read from the database (a deleted
    // account reads as signed out).
    std::optional<UserRecord> currentUser(const QString& instance = kDefaultInstance) override;
    // Forgets a secondary instance and its signed-in user once it is no longer needed.
    void deleteInstance(const QString& instance) override;

    // Re-authenticates with `currentPassword` (empty means none was given) before setting `newPassword`.
    void changePassword(const QString& uid, const QString& currentPassword, const QString& newPassword);

    // What the signed-in user does to its own account. `uid` names the user the caller believes is signed in
    // on `instance`: "no-current-user" when none is, "user-mismatch" when another one is. Both
    // re-authenticate like changePassword ("requires-recent-login" without a password, "wrong-password",
    // back-off).
    void changeOwnPassword(const QString& instance, const QString& uid, const QString& currentPassword,
                           const QString& newPassword) override;
    // Deletes the account and signs it out everywhere in this program.
    void deleteOwnAccount(const QString& instance, const QString& uid,
                          const QString& currentPassword) override;

    // For the operator: deletes any account without its password.
    void deleteUser(const QString& uid);
    void setDisabled(const QString& uid, bool disabled);
    QList<UserRecord> listUsers();
    std::optional<UserRecord> findUserByEmail(const QString& email);

    // For the operator: sets a password without knowing the old one.
    void setPassword(const QString& email, const QString& password);

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::cloud
