#pragma once
// What the authentication plug-in asks of an accounts backend, whichever it is: the embedded one
// (Accounts) or the network server's client (RemoteAccounts). Both answer with the same failure codes.

#include <QString>

#include <optional>

#include "platform/cloud/accounts/auth_error.h"
#include "platform/cloud/accounts/user_record.h"

namespace platform::cloud {

class AccountService {
  public:
    // The app's main instance; secondary instances carry their own names ("SecondaryApp", ...).
    static inline const QString kDefaultInstance = QStringLiteral("[DEFAULT]");

    virtual ~AccountService() = default;

    // Creates the account and signs it in on `instance`; other instances keep their users.
    virtual QString createUser(const QString& email, const QString& password,
                               const QString& instance = kDefaultInstance) = 0;
    // "invalid-credential" for an unknown e-mail or a wrong password alike, "too-many-requests" while the
    // e-mail is backing off after failures.
    virtual QString signIn(const QString& email, const QString& password,
                           const QString& instance = kDefaultInstance) = 0;
    virtual void signOut(const QString& instance = kDefaultInstance) = 0;
    // The user signed in on `instance`, re-read from where accounts live (a deleted account reads as
    // signed out).
    virtual std::optional<UserRecord> currentUser(const QString& instance = kDefaultInstance) = 0;
    // Whether the session last found gone on `instance` had run out its time, rather than being ended (a
    // sign-out elsewhere, a new password, the administrator). Accounts without sessions never expire.
    virtual bool sessionExpired(const QString& instance = kDefaultInstance) {
        (void)instance;
        return false;
    }
    // Forgets a secondary instance and its signed-in user once it is no longer needed.
    virtual void deleteInstance(const QString& instance) = 0;
    // What the signed-in user does to its own account, after giving its password again: "no-current-user",
    // "user-mismatch", "requires-recent-login" (no password), "wrong-password", "too-many-requests".
    virtual void changeOwnPassword(const QString& instance, const QString& uid,
                                   const QString& currentPassword, const QString& newPassword) = 0;
    // Deletes the account and signs it out everywhere in this program.
    virtual void deleteOwnAccount(const QString& instance, const QString& uid,
                                  const QString& currentPassword) = 0;
};

}  // namespace platform::cloud
