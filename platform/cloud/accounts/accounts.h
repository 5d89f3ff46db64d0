#pragma once
// E-mail/password accounts and the signed-in user of each app instance, in an SQLite database that other
// parts of the embedded backend may share (our tables are prefixed auth_).
//
// Every call is synchronous and may take a tenth of a second (Argon2id hashing); callers on the UI thread run
// it on a worker. One Accounts object may be used from several threads. Failures throw AuthError.

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "platform/cloud/accounts/auth_error.h"

namespace platform::cloud {

struct UserRecord {
    QString uid;
    QString email;  // as it was typed at creation, trimmed
    bool disabled = false;
    QDateTime createdAt;
};

class Accounts {
  public:
    // The app's main instance; secondary instances carry their own names ("SecondaryApp", ...).
    static inline const QString kDefaultInstance = QStringLiteral("[DEFAULT]");
    static constexpr int kMinimumPasswordLength = 6;

    Accounts();
    ~Accounts();
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;

    // Opens (creating it 0600 if needed) the database file and our tables. Throws
    // AuthError("internal-error").
    void open(const QString& databasePath);
    void close();

    // Creates the account and signs it in on `instance`; other instances keep their users.
    QString createUser(const QString& email, const QString& password,
                       const QString& instance = kDefaultInstance);
    QString signIn(const QString& email, const QString& password, const QString& instance = kDefaultInstance);
    void signOut(const QString& instance = kDefaultInstance);
    // The user signed in on `instance`, re-read from the database (a deleted account reads as signed out).
    std::optional<UserRecord> currentUser(const QString& instance = kDefaultInstance);
    // Forgets a secondary instance and its signed-in user once it is no longer needed.
    void deleteInstance(const QString& instance);

    // Re-authenticates with `currentPassword` (empty means none was given) before setting `newPassword`.
    void changePassword(const QString& uid, const QString& currentPassword, const QString& newPassword);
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
