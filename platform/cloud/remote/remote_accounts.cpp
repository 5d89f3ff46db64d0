#include "platform/cloud/remote/remote_accounts.h"

#include <grpcpp/grpcpp.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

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

[[noreturn]] void fail(const char* code, const std::string& message) {
    throw AuthError(code, message);
}

QString emailKey(const QString& email) {
    return normalisedEmail(email).toLower();
}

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

SharedAccount accountFrom(const proto::Account& account) {
    return {{QString::fromStdString(account.uid()), QString::fromStdString(account.email()),
             account.disabled(), QDateTime::fromSecsSinceEpoch(account.created_at().seconds())},
            QString::fromStdString(account.kind()),
            QString::fromStdString(account.tenant_id())};
}

struct SignedIn {
    SharedAccount account;
    std::string token;
    qint64 expiresAt = 0;  // seconds since the epoch
};

}  // namespace

struct RemoteAccounts::Impl {
    std::mutex mutex;
    std::shared_ptr<ServerChannel> channel;
    QString dataFolder;
    SignInBackOff backOff;  // by e-mail key
    std::map<QString, SignedIn> signedIn;

    QString signInFile() const { return dataFolder + QLatin1Char('/') + QLatin1String(kSignInFile); }

    // One call of the Accounts service as the session `token` (none for a sign-in).
    template <typename Request, typename Reply, typename Method>
    grpc::Status call(Method method, const std::string& token, const Request& request, Reply& reply) {
        grpc::ClientContext context;
        ServerChannel::prepare(context, token);
        const auto server = channel->channel();
        auto stub = proto::Accounts::NewStub(server);
        grpc::Status status = (stub.get()->*method)(&context, request, &reply);
        if (ServerChannel::unanswered(status))
            channel->unreachable(*server);
        return status;
    }

    void endSession(const SignedIn& entry) {
        proto::Empty none;
        call(&proto::Accounts::Stub::SignOut, entry.token, proto::Empty(), none);  // best effort
    }

    void forget(const QString& instance) {
        signedIn.erase(instance);
        if (instance == kDefaultInstance)
            QFile::remove(signInFile());
    }

    SignedIn& requireSignedIn(const QString& instance, const QString& uid) {
        const auto it = signedIn.find(instance);
        if (it == signedIn.end())
            fail("no-current-user", "no user is signed in");
        if (it->second.account.user.uid != uid)
            fail("user-mismatch", "the signed-in user is not the one the request names");
        return it->second;
    }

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
        const auto it = signedIn.find(instance);
        if (it != signedIn.end())
            endSession(it->second);
        if (instance == kDefaultInstance) {
            try {
                save(entry);
            } catch (const AuthError&) {
                endSession(entry);
                forget(instance);
                throw;
            }
        }
        signedIn[instance] = std::move(entry);
    }

    static SignedIn entryFrom(const proto::SignInReply& reply) {
        return {accountFrom(reply.account()), reply.session_token(), reply.expires_at().seconds()};
    }
};

RemoteAccounts::RemoteAccounts(std::shared_ptr<ServerChannel> channel, QString dataFolder)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->channel = std::move(channel);
    m_impl->dataFolder = std::move(dataFolder);
    m_impl->load();
}

RemoteAccounts::~RemoteAccounts() = default;

void RemoteAccounts::setClock(Clock clock) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->backOff.setClock(std::move(clock));
}

QString RemoteAccounts::createUser(const QString& email, const QString& password, const QString& instance) {
    return createAccount(email, password, instance, QString());
}

QString RemoteAccounts::createAccount(const QString& email, const QString& password, const QString& instance,
                                      const QString& tenantId) {
    checkEmail(email);
    checkPasswordStrength(password);
    std::lock_guard lock(m_impl->mutex);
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
    const auto status =
        m_impl->call(&proto::Accounts::Stub::CreateAccount, caller->second.token, request, reply);
    if (!status.ok())
        throw authErrorFrom(status);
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
    request.set_remember(instance == kDefaultInstance);
    request.set_device_name(QSysInfo::machineHostName().left(200).toStdString());
    proto::SignInReply reply;
    const auto status = m_impl->call(&proto::Accounts::Stub::SignIn, std::string(), request, reply);
    if (!status.ok()) {
        const AuthError error = authErrorFrom(status);
        if (error.code() == "user-disabled")
            m_impl->backOff.succeeded(key);
        else if (error.code() != "invalid-credential")
            m_impl->backOff.uncounted(key);
        throw error;
    }
    m_impl->backOff.succeeded(key);
    SignedIn entry = Impl::entryFrom(reply);
    const QString uid = entry.account.user.uid;
    m_impl->signIn(instance, std::move(entry));
    return uid;
}

void RemoteAccounts::signOut(const QString& instance) {
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->signedIn.find(instance);
    if (it == m_impl->signedIn.end())
        return;
    m_impl->endSession(it->second);
    m_impl->forget(instance);
}

std::optional<UserRecord> RemoteAccounts::currentUser(const QString& instance) {
    auto account = currentAccount(instance);
    if (!account)
        return std::nullopt;
    return account->user;
}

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
    // The session ended (signed out elsewhere, a new password, the account deleted or disabled).
    if (error.code() == "unauthenticated") {
        m_impl->forget(instance);
        return std::nullopt;
    }
    throw error;
}

void RemoteAccounts::deleteInstance(const QString& instance) {
    if (instance == kDefaultInstance)
        fail("invalid-argument", "the default instance cannot be deleted");
    signOut(instance);
}

void RemoteAccounts::changeOwnPassword(const QString& instance, const QString& uid,
                                       const QString& currentPassword, const QString& newPassword) {
    std::lock_guard lock(m_impl->mutex);
    SignedIn& entry = m_impl->requireSignedIn(instance, uid);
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
    for (const auto& [name, signedIn] : m_impl->signedIn) {
        if (signedIn.account.user.uid == uid)
            gone.append(name);
    }
    for (const QString& name : gone)
        m_impl->forget(name);
}

std::optional<SharedAccount> RemoteAccounts::knownAccount(const QString& instance) {
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->signedIn.find(instance);
    if (it == m_impl->signedIn.end())
        return std::nullopt;
    return it->second.account;
}

std::optional<std::string> RemoteAccounts::sessionToken(const QString& instance) {
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->signedIn.find(instance);
    if (it == m_impl->signedIn.end())
        return std::nullopt;
    return it->second.token;
}

}  // namespace platform::cloud
