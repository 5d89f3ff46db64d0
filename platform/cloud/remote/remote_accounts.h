#pragma once
// Accounts through the network's server: the desktop signs in over the server's Accounts protocol and
// holds a session token, never a database credential. Semantics and codes are those of Accounts, so
// that no screen knows which backend it runs on.
//
// Staying signed in keeps the default instance's session token (a session the server lets live longer) in
// a file readable by its owner only in the data folder; later starts use it until the server ends it
// (sign-out, a password change elsewhere, deletion, expiry).
// Secondary instances ("SecondaryApp", ...) live only as long as this object: their tokens stay in memory.
// A sign-out that could not reach the server keeps the ended session's token as its session was kept (the
// default instance's in an owner-only file of the data folder, so that a later run ends it; others in memory)
// until endSignedOutSessions() gets the server's answer; signing in again is not held up by it.
//
// Accounts for others are made by the user signed in on the default instance, whatever instance the new
// account is then signed in on; the server decides who may make whom ("permission-denied").
//
// A server out of reach fails "network-request-failed" (and the channel goes on with the network's next
// server, if it lists another, for the calls after it); the back-off after failed sign-ins is kept here per
// e-mail as Accounts counts it, and the server slows failures per account and per address whoever asks.
//
// Every call blocks on the server; callers on the UI thread run it on a worker. One object may be used from
// several threads. Failures throw AuthError.

#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "platform/cloud/accounts/account_service.h"
#include "platform/cloud/accounts/shared_account.h"
#include "platform/cloud/remote/server_channel.h"

namespace platform::cloud {

class RemoteAccounts : public AccountService {
  public:
    using Clock = std::function<qint64()>;  // milliseconds since the epoch

    // `dataFolder` is the installation's private data folder.
    RemoteAccounts(std::shared_ptr<ServerChannel> channel, QString dataFolder);
    ~RemoteAccounts() override;
    RemoteAccounts(const RemoteAccounts&) = delete;
    RemoteAccounts& operator=(const RemoteAccounts&) = delete;

    // The clock of the back-off kept here.
    void setClock(Clock clock);

    QString createUser(const QString& email, const QString& password,
                       const QString& instance = kDefaultInstance) override;
    // createUser with the gym of the new account: the super administrator may name the gym of a new
    // owner; others may only name their own gym (or none, which means theirs).
    QString createAccount(const QString& email, const QString& password, const QString& instance,
                          const QString& tenantId);
    // The super administrator signed in on the default instance ties the owner `ownerUid` to his gym.
    void setOwnerTenant(const QString& ownerUid, const QString& tenantId);
    QString signIn(const QString& email, const QString& password,
                   const QString& instance = kDefaultInstance) override;
    void signOut(const QString& instance = kDefaultInstance) override;
    // Read again from the server; while the server is out of reach, the account as it was last read.
    std::optional<UserRecord> currentUser(const QString& instance = kDefaultInstance) override;
    bool sessionExpired(const QString& instance = kDefaultInstance) override;
    std::optional<SharedAccount> currentAccount(const QString& instance = kDefaultInstance);
    void deleteInstance(const QString& instance) override;
    void changeOwnPassword(const QString& instance, const QString& uid, const QString& currentPassword,
                           const QString& newPassword) override;
    void deleteOwnAccount(const QString& instance, const QString& uid,
                          const QString& currentPassword) override;

    // The session token of the user signed in on `instance`, which the other clients of the server add to
    // their calls; none when nobody is.
    std::optional<std::string> sessionToken(const QString& instance = kDefaultInstance);
    // The account signed in on `instance` as it was last read, without asking the server; none when nobody
    // is.
    std::optional<SharedAccount> knownAccount(const QString& instance = kDefaultInstance);
    // Asks the server to end the sessions signed out while it could not be reached; each is forgotten once
    // the server ended it or knows it no more (or it expired). Answers whether none is left waiting. Sign-ins
    // and other calls go on meanwhile.
    bool endSignedOutSessions();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::cloud
