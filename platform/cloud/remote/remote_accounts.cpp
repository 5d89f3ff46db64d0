/*
 * Holds the desktop's server sign-ins, one per instance name, and talks to the server's Accounts
 * service over a shared channel. Impl keeps, under one mutex, the signed-in sessions and the
 * sessions signed out but not confirmed ended. It also keeps a per-e-mail back-off for password
 * attempts and whether each instance's lost session had expired. Only the default instance's
 * session is written to the data folder and read back at construction, tagged with the server
 * target so a file for another server is ignored. Its unconfirmed sign-outs go to a second file
 * until endSignedOutSessions() gets the server to end them. Server failures become AuthError, with
 * no answer reported as network-request-failed.
 */
#include "platform/cloud/remote/remote_accounts.h"

#include <grpcpp/grpcpp.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QtDebug>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/cloud/accounts/account_checks.h"
#include "platform/cloud/accounts/sign_in_back_off.h"
#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/rpc/torvel.grpc.pb.h"
#include "platform/io/atomic_file.h"

namespace platform::cloud {

namespace proto = ::torvel::rpc;

namespace {

// The default instance's session: its token and the account as last read.
constexpr const char* kSignInFile = "server_sign_in.json";
// The default instance's sessions signed out while the server was out of reach, until the server ends them.
constexpr const char* kSignedOutFile = "server_sign_outs.json";
// How long asking the server to end a session signed out earlier may take.
constexpr std::chrono::seconds kSignOutDeadline{5};

// Every local refusal leaves as an AuthError with the given code; being noreturn, it can stand
// where a value is expected.
[[noreturn]] void fail(const char* code, const std::string& message) {
    throw AuthError(code, message);
}

// The back-off key, lower-cased after normalising, so addresses that differ only in case count
// against one key.
QString emailKey(const QString& email) {
    return normalisedEmail(email).toLower();
}

// Cancelled counts as no answer too, so such a call reports network-request-failed rather than its
// own code.
bool unreachable(const std::string& code) {
    return code == "unavailable" || code == "deadline-exceeded" || code == "cancelled";
}

// The AuthError a failed call stands for: the server's own code, or "network-request-failed" when the
// server could not be reached or did not answer in time.
AuthError authErrorFrom(const grpc::Status& status) {
    const rpc::RpcError error = rpc::fromStatus(status);
    if (unreachable(error.code))
        return AuthError("network-request-failed", error.message);
    return AuthError(error.code, error.message);
}

// created_at keeps whole seconds only.
SharedAccount accountFrom(const proto::Account& account) {
    return {{QString::fromStdString(account.uid()), QString::fromStdString(account.email()),
             account.disabled(), QDateTime::fromSecsSinceEpoch(account.created_at().seconds())},
            QString::fromStdString(account.kind()),
            QString::fromStdString(account.tenant_id())};
}

// An instance's session: the token each of its calls carries, and the account as last read from
// the server.
struct SignedIn {
    SharedAccount account;
    std::string token;
    qint64 expiresAt = 0;  // seconds since the epoch
};

// A session signed out here that the server has not ended yet.
struct SignedOut {
    std::string token;
    qint64 expiresAt = 0;  // seconds since the epoch
    bool kept = false;     // in the data folder (the default instance's)
};

}  // namespace

// The public methods take `mutex` before touching these members. The constructor fills them before
// any other call can run. endSignedOutSessions() reaches the server through sendSignOut() without
// the lock, which touches only the channel.
struct RemoteAccounts::Impl {
    std::mutex mutex;
    std::shared_ptr<ServerChannel> channel;
    QString dataFolder;
    // Each password attempt calls begin(). succeeded() or uncounted() follows, except after a
    // wrong password, where the attempt is left as begun.
    SignInBackOff backOff;  // by e-mail key
    std::map<QString, SignedIn> signedIn;
    // Sessions whose sign-out the server did not confirm; the `kept` ones are the contents of the
    // signed-out file.
    std::vector<SignedOut> signedOut;
    // Per instance, whether its session last found gone had run out its time.
    std::map<QString, bool> expired;

    QString signInFile() const { return dataFolder + QLatin1Char('/') + QLatin1String(kSignInFile); }
    QString signedOutFile() const { return dataFolder + QLatin1Char('/') + QLatin1String(kSignedOutFile); }

    // One call of the Accounts service as the session `token` (none for a sign-in).
    template <typename Request, typename Reply, typename Method>
    grpc::Status call(Method method, const std::string& token, const Request& request, Reply& reply,
                      std::chrono::milliseconds deadline = ServerChannel::kCallDeadline) {
        grpc::ClientContext context;
        ServerChannel::prepare(context, token, deadline);
        // A fresh context and stub on whichever server the channel gives now. A server that gives
        // no answer is reported to the channel, and the raw status goes back for the caller to
        // map.
        const auto server = channel->channel();
        auto stub = proto::Accounts::NewStub(server);
        grpc::Status status = (stub.get()->*method)(&context, request, &reply);
        if (ServerChannel::unanswered(status))
            channel->unreachable(*server);
        return status;
    }

    // Whether the server ended the session `token`, or knows it no more.
    bool sendSignOut(const std::string& token,
                     std::chrono::milliseconds deadline = ServerChannel::kCallDeadline) {
        proto::Empty none;
        const auto status = call(&proto::Accounts::Stub::SignOut, token, proto::Empty(), none, deadline);
        // Unauthenticated means the server no longer knows the token, which is as good as ended,
        // so the session is not kept for later.
        return status.ok() || rpc::fromStatus(status).code == "unauthenticated";
    }

    // Ends `entry`'s session at the server, or keeps it to be ended once the server is reached (`keep`: in
    // the data folder).
    void endSession(const SignedIn& entry, bool keep) {
        // Only an unconfirmed sign-out is queued; with `keep` the whole kept list is written again
        // at once.
        if (sendSignOut(entry.token))
            return;
        signedOut.push_back({entry.token, entry.expiresAt, keep});
        if (keep)
            saveSignedOut();
    }

    // Writes the kept sessions still to be ended, owner-only as the sign-in; none removes the file.
    void saveSignedOut() {
        QJsonArray sessions;
        for (const SignedOut& ended : signedOut) {
            if (ended.kept)
                sessions.append(QJsonObject{{"token", QString::fromStdString(ended.token)},
                                            {"expiresAt", ended.expiresAt}});
        }
        // With nothing kept the file is removed rather than written empty.
        if (sessions.isEmpty()) {
            QFile::remove(signedOutFile());
            return;
        }
        const QJsonObject kept{{"server", QString::fromStdString(channel->target())}, {"sessions", sessions}};
        QString error;
        // A failed write is only logged: the session stays in memory, and endSignedOutSessions()
        // still tries it during this run.
        if (!QDir().mkpath(dataFolder) ||
            !io::writeFileAtomically(signedOutFile(), QJsonDocument(kept).toJson(QJsonDocument::Compact),
                                     0600, &error))
            qWarning().noquote() << "accounts: a session signed out offline cannot be kept to be ended:"
                                 << error;
    }

    // A missing file, or one written for another server target, loads nothing. Entries come back
    // as kept; expired ones are dropped by the next endSignedOutSessions().
    void loadSignedOut() {
        QFile file(signedOutFile());
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QJsonObject kept = QJsonDocument::fromJson(file.readAll()).object();
        if (kept.value("server").toString().toStdString() != channel->target())
            return;
        for (const auto session : kept.value("sessions").toArray()) {
            const QJsonObject ended = session.toObject();
            signedOut.push_back(
                {ended.value("token").toString().toStdString(), ended.value("expiresAt").toInteger(), true});
        }
    }

    // Drops the session locally without telling the server. For the default instance the sign-in
    // file goes too, so it is not restored at the next start.
    void forget(const QString& instance) {
        signedIn.erase(instance);
        if (instance == kDefaultInstance)
            QFile::remove(signInFile());
    }

    // Guards the calls that need the password: the instance must be signed in, as the uid the
    // caller names. Otherwise the call fails with no-current-user or user-mismatch.
    SignedIn& requireSignedIn(const QString& instance, const QString& uid) {
        const auto it = signedIn.find(instance);
        if (it == signedIn.end())
            fail("no-current-user", "no user is signed in");
        if (it->second.account.user.uid != uid)
            fail("user-mismatch", "the signed-in user is not the one the request names");
        return it->second;
    }

    // Written atomically with owner-only permissions. A failure throws internal-error, which
    // signIn() answers by ending the new session.
    void save(const SignedIn& entry) {
        const SharedAccount& account = entry.account;
        const QJsonObject kept{
            {"server", QString::fromStdString(channel->target())},
            {"token", QString::fromStdString(entry.token)},
            {"expiresAt", entry.expiresAt},
            {"uid", account.user.uid},
            {"email", account.user.email},
            {"kind", account.kind},
            {"tenantId", account.tenantId},
            {"createdAt", account.user.createdAt.toSecsSinceEpoch()},
        };
        QString error;
        if (!QDir().mkpath(dataFolder) ||
            !io::writeFileAtomically(signInFile(), QJsonDocument(kept).toJson(QJsonDocument::Compact), 0600,
                                     &error)) {
            fail("internal-error", "cannot keep the sign-in in the data folder: " + error.toStdString());
        }
    }

    // Restores the default instance only, and only when the file names this channel's target,
    // holds a token and expires in the future. For example, expiresAt 100 with the clock at 100 is
    // treated as gone. The file keeps no disabled flag, so it is restored as false.
    void load() {
        QFile file(signInFile());
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QJsonObject kept = QJsonDocument::fromJson(file.readAll()).object();
        SignedIn entry;
        entry.token = kept.value("token").toString().toStdString();
        entry.expiresAt = kept.value("expiresAt").toInteger();
        if (kept.value("server").toString().toStdString() != channel->target() || entry.token.empty() ||
            entry.expiresAt <= QDateTime::currentSecsSinceEpoch())
            return;
        entry.account = {{kept.value("uid").toString(), kept.value("email").toString(), false,
                          QDateTime::fromSecsSinceEpoch(kept.value("createdAt").toInteger())},
                         kept.value("kind").toString(),
                         kept.value("tenantId").toString()};
        signedIn[kDefaultInstance] = std::move(entry);
    }

    // Signs `entry` in on `instance` in place of whoever was, whose session ends.
    void signIn(const QString& instance, SignedIn entry) {
        // The previous session on the instance is ended first, and kept for later only on the
        // default instance. The default instance's new session must reach disk. If it cannot, the
        // server is asked to end it, the instance is forgotten and the error rethrown, so the
        // instance ends up signed out rather than signed in only in memory.
        const auto it = signedIn.find(instance);
        if (it != signedIn.end())
            endSession(it->second, instance == kDefaultInstance);
        if (instance == kDefaultInstance) {
            try {
                save(entry);
            } catch (const AuthError&) {
                endSession(entry, false);
                forget(instance);
                throw;
            }
        }
        // A fresh sign-in clears the flag, so sessionExpired() speaks only of the session that was
        // lost.
        expired.erase(instance);
        signedIn[instance] = std::move(entry);
    }

    static SignedIn entryFrom(const proto::SignInReply& reply) {
        return {accountFrom(reply.account()), reply.session_token(), reply.expires_at().seconds()};
    }
};

// The kept sign-in and sign-outs are loaded before any call can use them.
RemoteAccounts::RemoteAccounts(std::shared_ptr<ServerChannel> channel, QString dataFolder)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->channel = std::move(channel);
    m_impl->dataFolder = std::move(dataFolder);
    m_impl->load();
    m_impl->loadSignedOut();
}

RemoteAccounts::~RemoteAccounts() = default;

void RemoteAccounts::setClock(Clock clock) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->backOff.setClock(std::move(clock));
}

// A plain user is an account with an empty tenant id.
QString RemoteAccounts::createUser(const QString& email, const QString& password, const QString& instance) {
    return createAccount(email, password, instance, QString());
}

QString RemoteAccounts::createAccount(const QString& email, const QString& password, const QString& instance,
                                      const QString& tenantId) {
    // E-mail and password are checked locally before the lock is taken or the server asked.
    checkEmail(email);
    checkPasswordStrength(password);
    std::lock_guard lock(m_impl->mutex);
    // The new account is signed in on `instance` in place of whoever was there, so it must be a
    // secondary instance; the default keeps the caller.
    if (instance == kDefaultInstance) {
        fail("operation-not-allowed",
             "accounts are made for others, on a secondary instance, by the signed-in user");
    }
    const auto caller = m_impl->signedIn.find(kDefaultInstance);
    if (caller == m_impl->signedIn.end())
        fail("operation-not-allowed", "only a signed-in user makes accounts for others");
    proto::CreateAccountRequest request;
    request.set_email(normalisedEmail(email).toStdString());
    request.set_password(password.toStdString());
    request.set_tenant_id(tenantId.toStdString());
    proto::CreateAccountReply reply;
    // Sent with the default instance's token, so the server judges whether that user may make
    // accounts.
    const auto status =
        m_impl->call(&proto::Accounts::Stub::CreateAccount, caller->second.token, request, reply);
    if (!status.ok())
        throw authErrorFrom(status);
    // The reply carries the new account's own session, which replaces (and ends) any session
    // already on that instance.
    m_impl->signIn(instance, Impl::entryFrom(reply.session()));
    return QString::fromStdString(reply.uid());
}

void RemoteAccounts::setOwnerTenant(const QString& ownerUid, const QString& tenantId) {
    std::lock_guard lock(m_impl->mutex);
    const auto caller = m_impl->signedIn.find(kDefaultInstance);
    if (caller == m_impl->signedIn.end())
        fail("operation-not-allowed", "only the signed-in super administrator assigns gyms");
    proto::SetOwnerTenantRequest request;
    request.set_owner_uid(ownerUid.toStdString());
    request.set_tenant_id(tenantId.toStdString());
    proto::Empty reply;
    // Sent with the default instance's token; a refusal surfaces as an AuthError with the server's
    // code.
    const auto status =
        m_impl->call(&proto::Accounts::Stub::SetOwnerTenant, caller->second.token, request, reply);
    if (!status.ok())
        throw authErrorFrom(status);
}

QString RemoteAccounts::signIn(const QString& email, const QString& password, const QString& instance) {
    checkEmail(email);
    std::lock_guard lock(m_impl->mutex);
    const QString key = emailKey(email);
    m_impl->backOff.begin(key);
    proto::SignInRequest request;
    request.set_email(normalisedEmail(email).toStdString());
    request.set_password(password.toStdString());
    // Only the default instance asks the server to remember the session. The host name, cut to 200
    // characters, names the device.
    request.set_remember(instance == kDefaultInstance);
    request.set_device_name(QSysInfo::machineHostName().left(200).toStdString());
    proto::SignInReply reply;
    const auto status = m_impl->call(&proto::Accounts::Stub::SignIn, std::string(), request, reply);
    if (!status.ok()) {
        const AuthError error = authErrorFrom(status);
        // A disabled account clears the count like a success, and invalid-credential leaves the
        // attempt counted. Any other failure, network-request-failed among them, is not held
        // against the e-mail.
        if (error.code() == "user-disabled")
            m_impl->backOff.succeeded(key);
        else if (error.code() != "invalid-credential")
            m_impl->backOff.uncounted(key);
        throw error;
    }
    m_impl->backOff.succeeded(key);
    SignedIn entry = Impl::entryFrom(reply);
    // The uid is taken before `entry` is moved. Installing can still throw when the default
    // instance's sign-in cannot be saved.
    const QString uid = entry.account.user.uid;
    m_impl->signIn(instance, std::move(entry));
    return uid;
}

// An unknown instance is a no-op. Otherwise the server is told if it answers; an unconfirmed
// sign-out is kept, on disk for the default instance. The local session goes at once either way.
void RemoteAccounts::signOut(const QString& instance) {
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->signedIn.find(instance);
    if (it == m_impl->signedIn.end())
        return;
    m_impl->endSession(it->second, instance == kDefaultInstance);
    m_impl->forget(instance);
}

bool RemoteAccounts::endSignedOutSessions() {
    // Works on a copy so sign-ins are not held up while each call waits up to kSignOutDeadline.
    // Expired sessions are dropped without asking. Example: three waiting, one expired, one
    // confirmed and one unanswered, so two are removed and false is returned.
    std::vector<SignedOut> waiting;
    {
        std::lock_guard lock(m_impl->mutex);
        waiting = m_impl->signedOut;
    }
    // Asked without the lock: a sign-in does not wait for these.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    std::vector<std::string> ended;
    for (const SignedOut& session : waiting) {
        if (session.expiresAt <= now || m_impl->sendSignOut(session.token, kSignOutDeadline))
            ended.push_back(session.token);
    }
    std::lock_guard lock(m_impl->mutex);
    const bool keptEnded =
        std::any_of(m_impl->signedOut.begin(), m_impl->signedOut.end(), [&](const auto& s) {
            return s.kept && std::find(ended.begin(), ended.end(), s.token) != ended.end();
        });
    // Only the tokens ended here are removed, so sessions queued meanwhile stay. The file is
    // rewritten only when a kept session went.
    std::erase_if(m_impl->signedOut, [&](const SignedOut& session) {
        return std::find(ended.begin(), ended.end(), session.token) != ended.end();
    });
    if (keptEnded)
        m_impl->saveSignedOut();
    return m_impl->signedOut.empty();
}

std::optional<UserRecord> RemoteAccounts::currentUser(const QString& instance) {
    auto account = currentAccount(instance);
    if (!account)
        return std::nullopt;
    return account->user;
}

// Asks the server each time and refreshes the stored account on success.
std::optional<SharedAccount> RemoteAccounts::currentAccount(const QString& instance) {
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->signedIn.find(instance);
    if (it == m_impl->signedIn.end())
        return std::nullopt;
    proto::Account reply;
    const auto status =
        m_impl->call(&proto::Accounts::Stub::CurrentAccount, it->second.token, proto::Empty(), reply);
    if (status.ok()) {
        it->second.account = accountFrom(reply);
        return it->second.account;
    }
    const AuthError error = authErrorFrom(status);
    // Out of reach: the program goes on with what it knew.
    if (error.code() == "network-request-failed")
        return it->second.account;
    // The session ended (signed out elsewhere, a new password, the account deleted or disabled), or ran out
    // its time: the end the server gave at the sign-in is past, give or take a clock a few minutes off.
    if (error.code() == "unauthenticated") {
        // Example: expiresAt 1000 found gone at time 800 counts as expired (1000 ≤ 800 + 300), at
        // 600 it does not, and expiresAt 0 never does.
        constexpr qint64 kClockSlackSeconds = 300;
        const qint64 expiresAt = it->second.expiresAt;
        m_impl->expired[instance] =
            expiresAt > 0 && expiresAt <= QDateTime::currentSecsSinceEpoch() + kClockSlackSeconds;
        m_impl->forget(instance);
        return std::nullopt;
    }
    // Any other refusal is thrown and leaves the session in place.
    throw error;
}

// False for an instance never found gone, or signed in again since.
bool RemoteAccounts::sessionExpired(const QString& instance) {
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->expired.find(instance);
    return it != m_impl->expired.end() && it->second;
}

// Signs the secondary instance out; no account is deleted.
void RemoteAccounts::deleteInstance(const QString& instance) {
    if (instance == kDefaultInstance)
        fail("invalid-argument", "the default instance cannot be deleted");
    signOut(instance);
}

void RemoteAccounts::changeOwnPassword(const QString& instance, const QString& uid,
                                       const QString& currentPassword, const QString& newPassword) {
    std::lock_guard lock(m_impl->mutex);
    SignedIn& entry = m_impl->requireSignedIn(instance, uid);
    // The current password is required locally before anything reaches the server.
    if (currentPassword.isEmpty())
        fail("requires-recent-login", "this change needs the current password");
    const QString key = emailKey(entry.account.user.email);
    m_impl->backOff.begin(key);
    proto::ChangePasswordRequest request;
    request.set_current_password(currentPassword.toStdString());
    request.set_new_password(newPassword.toStdString());
    proto::Empty reply;
    const auto status = m_impl->call(&proto::Accounts::Stub::ChangePassword, entry.token, request, reply);
    if (!status.ok()) {
        const AuthError error = authErrorFrom(status);
        // network-request-failed and too-many-requests are not counted, and wrong-password stays
        // counted. Any other failure clears the count, as a success does.
        if (error.code() == "network-request-failed" || error.code() == "too-many-requests")
            m_impl->backOff.uncounted(key);
        else if (error.code() != "wrong-password")
            m_impl->backOff.succeeded(key);
        throw error;
    }
    m_impl->backOff.succeeded(key);
}

void RemoteAccounts::deleteOwnAccount(const QString& instance, const QString& uid,
                                      const QString& currentPassword) {
    std::lock_guard lock(m_impl->mutex);
    SignedIn& entry = m_impl->requireSignedIn(instance, uid);
    // Same password rule and back-off handling as changeOwnPassword().
    if (currentPassword.isEmpty())
        fail("requires-recent-login", "this change needs the current password");
    const QString key = emailKey(entry.account.user.email);
    m_impl->backOff.begin(key);
    proto::DeleteAccountRequest request;
    request.set_current_password(currentPassword.toStdString());
    proto::Empty reply;
    const auto status = m_impl->call(&proto::Accounts::Stub::DeleteAccount, entry.token, request, reply);
    if (!status.ok()) {
        const AuthError error = authErrorFrom(status);
        if (error.code() == "network-request-failed" || error.code() == "too-many-requests")
            m_impl->backOff.uncounted(key);
        else if (error.code() != "wrong-password")
            m_impl->backOff.succeeded(key);
        throw error;
    }
    m_impl->backOff.succeeded(key);
    // The server ended every session of the account with it.
    QList<QString> gone;
    // Every instance signed in as that uid is forgotten, the default one's file with it; none is
    // sent a sign-out.
    for (const auto& [name, signedIn] : m_impl->signedIn) {
        if (signedIn.account.user.uid == uid)
            gone.append(name);
    }
    for (const QString& name : gone)
        m_impl->forget(name);
}

// The account as last read, without asking the server.
std::optional<SharedAccount> RemoteAccounts::knownAccount(const QString& instance) {
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->signedIn.find(instance);
    if (it == m_impl->signedIn.end())
        return std::nullopt;
    return it->second.account;
}

// The raw token of the instance's session, or none when it is not signed in.
std::optional<std::string> RemoteAccounts::sessionToken(const QString& instance) {
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->signedIn.find(instance);
    if (it == m_impl->signedIn.end())
        return std::nullopt;
    return it->second.token;
}

}  // namespace platform::cloud
