#pragma once
// Accounts on the shared server: every user is a login role of the server, named after the e-mail, whose
// password the server keeps as a SCRAM verifier this program computes (the password itself never leaves
// this program). Signing in is logging in as that role.
//
// Staying signed in never keeps the password: the first sign-in on the default instance makes a device
// credential on the server (a login role of its own that stands for the user and takes the user's role with
// SET ROLE), whose secret is kept in a file readable by its owner only in the data folder; later starts log
// in with it, and signing out revokes it. Secondary instances ("SecondaryApp", ...) live only as long as
// this object: their sign-in is kept in memory, and nothing of it is written anywhere.
//
// Accounts for others are made by the user signed in on the default instance, whatever instance the new
// account is then signed in on: the super administrator makes gym owners, an owner makes coaches of his gym,
// a coach makes players of his gym; the server refuses anything else with "permission-denied", whatever
// this program asks. No user deletes another's account or changes another's password: each deletes and
// changes only his own, after signing in with its password (the super administrator's is never deleted).
//
// Semantics and codes are those of Accounts. A server out of reach fails "network-request-failed"; the
// back-off after failed sign-ins is kept by this object (per e-mail, as Accounts counts), and the server
// slows every failed login whoever makes it (auth_delay; see 008_account_rules.sql). An unknown e-mail and
// a wrong password fail alike, "invalid-credential", as the server answers both the same.
//
// Every call blocks on the server; callers on the UI thread run it on a worker. One object may be used from
// several threads. Failures throw AuthError.

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/cloud/accounts/account_service.h"
#include "platform/cloud/accounts/shared_account.h"
#include "platform/cloud/server/db/pg_connection.h"

namespace platform::cloud {

// How the store and the file layers reach the server as the signed-in user of an instance: connect with
// `parameters`, then, when `setRole` is not empty, run SET ROLE to it.
struct SharedSession {
    PgParameters parameters;
    std::string setRole;
};

class SharedAccounts : public AccountService {
  public:
    using Clock = std::function<qint64()>;  // milliseconds since the epoch

    // `server` names the server and its TLS checks (host, port, dbname, sslmode, sslrootcert: see
    // serverParameters), without user or password. `dataFolder` is the installation's private data folder.
    SharedAccounts(PgParameters server, QString dataFolder);
    ~SharedAccounts() override;
    SharedAccounts(const SharedAccounts&) = delete;
    SharedAccounts& operator=(const SharedAccounts&) = delete;

    void setClock(Clock clock);

    // The login role of the account with `email` in the project `database`.
    static std::string userRoleFor(const std::string& database, const QString& email);

    QString createUser(const QString& email, const QString& password,
                       const QString& instance = kDefaultInstance) override;
    // createUser with the gym of the new account: the super administrator may name the gym of a new
    // owner; others may only name their own gym (or none, which means theirs).
    QString createAccount(const QString& email, const QString& password, const QString& instance,
                          const QString& tenantId);
    // The super administrator signed in on the default instance ties the owner `ownerUid` to his gym (the
    // gym form makes the owner's account before the gym). "permission-denied" for anyone else.
    void setOwnerTenant(const QString& ownerUid, const QString& tenantId);
    QString signIn(const QString& email, const QString& password,
                   const QString& instance = kDefaultInstance) override;
    void signOut(const QString& instance = kDefaultInstance) override;
    // Read again from the server; while the server is out of reach, the account as it was last read.
    std::optional<UserRecord> currentUser(const QString& instance = kDefaultInstance) override;
    std::optional<SharedAccount> currentAccount(const QString& instance = kDefaultInstance);
    void deleteInstance(const QString& instance) override;
    void changeOwnPassword(const QString& instance, const QString& uid, const QString& currentPassword,
                           const QString& newPassword) override;
    void deleteOwnAccount(const QString& instance, const QString& uid,
                          const QString& currentPassword) override;

    // How to reach the server as the user signed in on `instance`; none when nobody is.
    std::optional<SharedSession> session(const QString& instance = kDefaultInstance);

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The AuthError a failure of the server or of the connection to it stands for: the code a function of the
// accounts schema raised, "network-request-failed" when the server is out of reach.
AuthError authErrorFrom(const PgError& error);

}  // namespace platform::cloud
