/*
 * Signs users in to the shared PostgreSQL server, where each account is a database role. Users log
 * in with a password, and the default instance also gets a device credential that is kept on disk.
 * Accounts are made and changed through server functions, and server errors are turned into
 * AuthError. Impl keeps, under one mutex, a map from instance name to SignedIn entry: account,
 * session parameters, roles and a lazily made connection. Public methods lock, find the entry and
 * act through connectionOf() or a fresh password login, then update the map with signIn() or
 * forget(). Only the default instance is saved to the sign-in file, which the constructor reads
 * back.
 */
#include "tests/support/direct_database/shared_accounts.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/cloud/accounts/account_checks.h"
#include "platform/cloud/accounts/accounts.h"
#include "platform/cloud/accounts/sign_in_back_off.h"
#include "platform/io/atomic_file.h"

namespace platform::cloud {

namespace {

// The default instance's sign-in: the device credential and the account as last read.
constexpr const char* kSignInFile = "shared_sign_in.json";
// What the accounts schema raises for the failures it names: "<code>: <reason>".
constexpr const char* kAccountFailureState = "TV000";
// What the server raises when a role lacks a right: a statement no user may run at all.
constexpr const char* kInsufficientPrivilegeState = "42501";

// Marked noreturn, so callers need no value after it.
[[noreturn]] void fail(const char* code, const std::string& message) {
    throw AuthError(code, message);
}

// Returns the first value under `key`, or an empty string when the key is absent.
std::string parameter(const PgParameters& parameters, const std::string& key) {
    for (const auto& [k, v] : parameters) {
        if (k == key)
            return v;
    }
    return {};
}

// Lowercasing the normalised address makes addresses that differ only in case share one role name
// and one back-off entry.
QString emailKey(const QString& email) {
    return normalisedEmail(email).toLower();
}

// Two hex characters per byte: randomHex(20) gives 40 characters and randomHex(32) gives 64.
std::string randomHex(int bytes) {
    QByteArray random(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    return random.toHex().toStdString();
}

// Reads row 0 only; callers use it on single-row results.
QString text(const PgResult& result, int column) {
    return QString::fromStdString(std::string(result.text(0, column)));
}

bool mentions(const PgError& error, const char* words) {
    return error.message().find(words) != std::string::npos;
}

// The connection may be empty; connectionOf() makes it on demand from session.parameters and
// session.setRole.
struct SignedIn {
    SharedAccount account;
    SharedSession session;
    std::string userRole;
    std::string deviceRole;  // empty when the session logs in with the password
    std::unique_ptr<PgConnection> connection;
};

}  // namespace

// Account failures carry "<code>: <reason>" and are split at the first ": ". For example,
// "user-disabled: this account has been disabled" gives the code "user-disabled". A message
// without the separator falls through to the checks below.
AuthError authErrorFrom(const PgError& error) {
    if (error.sqlState() == kAccountFailureState) {
        const std::string& message = error.message();
        const auto colon = message.find(": ");
        if (colon != std::string::npos)
            return AuthError(message.substr(0, colon), message.substr(colon + 2));
    }
    if (error.sqlState() == kInsufficientPrivilegeState)
        return AuthError("permission-denied", error.message());
    if (error.code() == "unavailable")
        return AuthError("network-request-failed", error.message());
    if (error.code() == "unauthenticated")
        return AuthError("invalid-credential", error.message());
    return AuthError("internal-error", error.message());
}

// The mutex guards every member; public methods take it, and Impl's own methods expect it to be
// held.
struct SharedAccounts::Impl {
    std::mutex mutex;
    PgParameters server;
    std::string database;
    QString dataFolder;
    std::map<QString, SignedIn> signedIn;
    SignInBackOff backOff;  // by e-mail key

    // The server's parameters, with `role` as the user and `password` as the password.
    PgParameters loginAs(const std::string& role, const std::string& password) const {
        return withPgParameter(withPgParameter(server, "user", role), "password", password);
    }

    QString signInFile() const { return dataFolder + QLatin1Char('/') + QLatin1String(kSignInFile); }

    // Which server a kept sign-in belongs to: one kept for another server is not used.
    QString serverName() const {
        // For example, host "h", port "5432" and dbname "d" give "h:5432/d"; a missing key leaves
        // its part empty.
        return QString::fromStdString(parameter(server, "host") + ":" + parameter(server, "port") + "/" +
                                      database);
    }

    // Logs in as the account of `email` with its password, counting the attempt for the back-off. A
    // refused password fails with `refusedCode`; an unknown e-mail is refused alike, since the server
    // answers both the same.
    std::unique_ptr<PgConnection> logInWithPassword(const QString& email, const QString& password,
                                                    const char* refusedCode) {
        const QString key = emailKey(email);
        // The attempt is counted before any check, so an empty password, which fails with neither
        // succeeded() nor uncounted(), counts like a refused one.
        backOff.begin(key);
        const char* refusal = std::string(refusedCode) == "wrong-password"
                                  ? "the current password is not correct"
                                  : "the e-mail address or the password is not correct";
        // libpq would not even ask the server without a password.
        if (password.isEmpty())
            fail(refusedCode, refusal);
        try {
            auto connection = PgConnection::connect(
                loginAs(SharedAccounts::userRoleFor(database, email), password.toStdString()));
            backOff.succeeded(key);
            return connection;
        } catch (const PgError& error) {
            // A role that may not log in means the account is disabled; the back-off is cleared as
            // on success before the account is reported disabled.
            if (error.code() == "unauthenticated" && mentions(error, "not permitted to log in")) {
                backOff.succeeded(key);
                fail("user-disabled", "this account has been disabled");
            }
            // Any other authentication refusal, except the connection-limit one, is treated as a
            // wrong password and stays counted.
            if (error.code() == "unauthenticated" && !mentions(error, "too many connections")) {
                fail(refusedCode, refusal);
            }
            // Not a refused password: the attempt does not count.
            backOff.uncounted(key);
            if (error.code() == "unauthenticated")
                fail("too-many-requests", "this account holds too many connections to the server");
            throw authErrorFrom(error);
        }
    }

    // my_account() answers for the connected role; anything but exactly one row fails as
    // user-not-found. The columns map to uid, email, disabled, creation time, kind, and the tenant
    // coalesced to an empty string.
    static SharedAccount readAccount(PgConnection& connection) {
        auto row = connection.exec(
            "SELECT uid, email, kind, coalesce(tenant_id, ''), extract(epoch FROM created_at)::bigint, "
            "disabled FROM public.my_account()");
        if (row.rows() != 1)
            fail("user-not-found", "the server knows no account for this sign-in");
        return {{text(row, 0), text(row, 1), row.text(0, 5) == "t",
                 QDateTime::fromSecsSinceEpoch(std::stoll(std::string(row.text(0, 4))))},
                text(row, 2),
                text(row, 3)};
    }

    // The instance's connection, made again when there is none or it broke. Throws PgError.
    PgConnection& connectionOf(SignedIn& entry) {
        // The new connection is stored only after SET ROLE succeeds, so a failed role switch
        // leaves the entry without a connection.
        if (entry.connection && !entry.connection->isBroken())
            return *entry.connection;
        entry.connection.reset();
        auto connection = PgConnection::connect(entry.session.parameters);
        if (!entry.session.setRole.empty())
            connection->exec("SET ROLE " + connection->quoteIdentifier(entry.session.setRole));
        entry.connection = std::move(connection);
        return *entry.connection;
    }

    // Signing out: the device credential cannot log in again. When the server is out of reach it stays
    // valid there, but its secret is forgotten here all the same.
    void revokeDevice(SignedIn& entry) {
        // Password sessions have no device role and need nothing revoked. Server errors are
        // ignored, and the connection is dropped either way.
        if (entry.deviceRole.empty())
            return;
        try {
            connectionOf(entry).exec("SELECT public.remove_device_credential($1)", {entry.deviceRole});
        } catch (const PgError&) {
        }
        entry.connection.reset();
    }

    // Only the default instance has a sign-in file to remove.
    void forget(const QString& instance) {
        signedIn.erase(instance);
        if (instance == kDefaultInstance)
            QFile::remove(signInFile());
    }

    // The request's uid must match the instance's signed-in user; otherwise it fails with
    // user-mismatch.
    SignedIn& requireSignedIn(const QString& instance, const QString& uid) {
        const auto it = signedIn.find(instance);
        if (it == signedIn.end())
            fail("no-current-user", "no user is signed in");
        if (it->second.account.user.uid != uid)
            fail("user-mismatch", "the signed-in user is not the one the request names");
        return it->second;
    }

    // The secret is the device credential's password, taken from the session parameters. The file
    // is written atomically with mode 0600, after the folder has been created.
    void save(const SignedIn& entry) {
        const SharedAccount& account = entry.account;
        const QJsonObject kept{
            {"server", serverName()},
            {"deviceRole", QString::fromStdString(entry.deviceRole)},
            {"secret", QString::fromStdString(parameter(entry.session.parameters, "password"))},
            {"userRole", QString::fromStdString(entry.userRole)},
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

    // A missing or unreadable file, invalid JSON (read as an empty object), another server, or a
    // missing role leaves nothing signed in. The account is marked not disabled until
    // currentAccount() reads it again. The session logs in as the device role and takes the user
    // role.
    void load() {
        QFile file(signInFile());
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QJsonObject kept = QJsonDocument::fromJson(file.readAll()).object();
        const std::string deviceRole = kept.value("deviceRole").toString().toStdString();
        const std::string userRole = kept.value("userRole").toString().toStdString();
        if (kept.value("server").toString() != serverName() || deviceRole.empty() || userRole.empty())
            return;
        SignedIn entry;
        entry.account = {{kept.value("uid").toString(), kept.value("email").toString(), false,
                          QDateTime::fromSecsSinceEpoch(kept.value("createdAt").toInteger())},
                         kept.value("kind").toString(),
                         kept.value("tenantId").toString()};
        entry.session = {loginAs(deviceRole, kept.value("secret").toString().toStdString()), userRole};
        entry.userRole = userRole;
        entry.deviceRole = deviceRole;
        signedIn[kDefaultInstance] = std::move(entry);
    }

    // Signs `entry` in on `instance` in place of whoever was.
    void signIn(const QString& instance, SignedIn entry) {
        const auto it = signedIn.find(instance);
        if (it != signedIn.end())
            revokeDevice(it->second);
        if (instance == kDefaultInstance) {
            try {
                save(entry);
            } catch (const AuthError&) {
                revokeDevice(entry);
                forget(instance);
                throw;
            }
        }
        signedIn[instance] = std::move(entry);
    }
};

// The database name is read before `server` is moved from.
SharedAccounts::SharedAccounts(PgParameters server, QString dataFolder) : m_impl(std::make_unique<Impl>()) {
    m_impl->database = parameter(server, "dbname");
    m_impl->server = std::move(server);
    m_impl->dataFolder = std::move(dataFolder);
    m_impl->load();
}

SharedAccounts::~SharedAccounts() = default;

void SharedAccounts::setClock(Clock clock) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->backOff.setClock(std::move(clock));
}

std::string SharedAccounts::userRoleFor(const std::string& database, const QString& email) {
    // The first 40 hex characters of the SHA-256 of the e-mail key follow the database name and
    // "_u_". For example, database "gym" gives "gym_u_" followed by 40 hex characters.
    const QByteArray digest =
        QCryptographicHash::hash(emailKey(email).toUtf8(), QCryptographicHash::Sha256).toHex().left(40);
    return database + "_u_" + digest.toStdString();
}

QString SharedAccounts::createUser(const QString& email, const QString& password, const QString& instance) {
    return createAccount(email, password, instance, QString());
}

// Only the signed-in default user makes accounts, and only for a secondary instance; the new
// account is then signed in there. The statement receives a SCRAM verifier, not the password. An
// empty gym is sent as NULL.
QString SharedAccounts::createAccount(const QString& email, const QString& password, const QString& instance,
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
    const QString& callerKind = caller->second.account.kind;
    // The server decides who may make whom, from the kind and gym it knows of the caller: a player asking
    // for a player is refused there, and so is a gym that is not the caller's.
    const char* kind = callerKind == QLatin1String("super")   ? "owner"
                       : callerKind == QLatin1String("owner") ? "coach"
                                                              : "player";
    const std::string role = userRoleFor(m_impl->database, email);
    try {
        PgConnection& connection = m_impl->connectionOf(caller->second);
        const std::string verifier = connection.scramVerifier(password.toStdString(), role);
        auto made = connection.exec("SELECT public.create_account($1, $2, $3, $4, $5)",
                                    {normalisedEmail(email).toStdString(), role, verifier, std::string(kind),
                                     tenantId.isEmpty() ? PgParam() : PgParam(tenantId.toStdString())});
        const QString uid = text(made, 0);

        SignedIn entry;
        entry.session = {m_impl->loginAs(role, password.toStdString()), {}};
        entry.userRole = role;
        entry.connection = PgConnection::connect(entry.session.parameters);
        entry.account = Impl::readAccount(*entry.connection);
        m_impl->signIn(instance, std::move(entry));
        return uid;
    } catch (const PgError& error) {
        throw authErrorFrom(error);
    }
}

// The server decides whether the caller may assign gyms; a missing right maps to
// permission-denied.
void SharedAccounts::setOwnerTenant(const QString& ownerUid, const QString& tenantId) {
    std::lock_guard lock(m_impl->mutex);
    const auto caller = m_impl->signedIn.find(kDefaultInstance);
    if (caller == m_impl->signedIn.end())
        fail("operation-not-allowed", "only the signed-in super administrator assigns gyms");
    try {
        m_impl->connectionOf(caller->second)
            .exec("SELECT public.set_owner_tenant($1, $2)", {ownerUid.toStdString(), tenantId.toStdString()});
    } catch (const PgError& error) {
        throw authErrorFrom(error);
    }
}

// The default instance gets a new device role, the database name plus "_d_" and 40 hex characters,
// with a 64-character secret registered by its verifier. Its session logs in as that role and
// takes the user role, and the password connection is closed when this returns. Other instances
// keep the password connection and password login.
QString SharedAccounts::signIn(const QString& email, const QString& password, const QString& instance) {
    checkEmail(email);
    std::lock_guard lock(m_impl->mutex);
    auto connection = m_impl->logInWithPassword(email, password, "invalid-credential");
    try {
        SignedIn entry;
        entry.account = Impl::readAccount(*connection);
        entry.userRole = userRoleFor(m_impl->database, email);
        if (instance == kDefaultInstance) {
            entry.deviceRole = m_impl->database + "_d_" + randomHex(20);
            const std::string secret = randomHex(32);
            connection->exec("SELECT public.add_device_credential($1, $2)",
                             {entry.deviceRole, connection->scramVerifier(secret, entry.deviceRole)});
            entry.session = {m_impl->loginAs(entry.deviceRole, secret), entry.userRole};
        } else {
            entry.session = {m_impl->loginAs(entry.userRole, password.toStdString()), {}};
            entry.connection = std::move(connection);
        }
        const QString uid = entry.account.user.uid;
        m_impl->signIn(instance, std::move(entry));
        return uid;
    } catch (const PgError& error) {
        throw authErrorFrom(error);
    }
}

// Signing out an instance that is not signed in does nothing.
void SharedAccounts::signOut(const QString& instance) {
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->signedIn.find(instance);
    if (it == m_impl->signedIn.end())
        return;
    m_impl->revokeDevice(it->second);
    m_impl->forget(instance);
}

std::optional<UserRecord> SharedAccounts::currentUser(const QString& instance) {
    auto account = currentAccount(instance);
    if (!account)
        return std::nullopt;
    return account->user;
}

// Rereads the account on each call. When the server is out of reach, the last known account is
// returned. A credential that no longer logs in, or a missing account, forgets the instance. A
// disabled account stays signed in and flagged. Other errors are thrown.
std::optional<SharedAccount> SharedAccounts::currentAccount(const QString& instance) {
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->signedIn.find(instance);
    if (it == m_impl->signedIn.end())
        return std::nullopt;
    SignedIn& entry = it->second;
    try {
        entry.account = Impl::readAccount(m_impl->connectionOf(entry));
        return entry.account;
    } catch (const PgError& error) {
        if (error.code() == "unavailable") {
            // Out of reach: the program goes on with what it knew.
            entry.connection.reset();
            return entry.account;
        }
        const AuthError mapped = authErrorFrom(error);
        // The credential no longer logs in, or the account is gone.
        if (error.code() == "unauthenticated" || mapped.code() == "user-not-found") {
            m_impl->forget(instance);
            return std::nullopt;
        }
        // Still signed in, as Accounts keeps a disabled user, but unable to do anything.
        if (mapped.code() == "user-disabled") {
            entry.account.user.disabled = true;
            return entry.account;
        }
        throw mapped;
    } catch (const AuthError& error) {
        if (error.code() == "user-not-found") {
            m_impl->forget(instance);
            return std::nullopt;
        }
        throw;
    }
}

// Refused before signOut(), which takes the lock itself.
void SharedAccounts::deleteInstance(const QString& instance) {
    if (instance == kDefaultInstance)
        fail("invalid-argument", "the default instance cannot be deleted");
    signOut(instance);
}

// The current password is confirmed on a fresh connection, where a refusal reports wrong-password.
// The new verifier is made for the user role. Device sessions keep logging in with their own
// secret, so only password sessions get new parameters.
void SharedAccounts::changeOwnPassword(const QString& instance, const QString& uid,
                                       const QString& currentPassword, const QString& newPassword) {
    std::lock_guard lock(m_impl->mutex);
    SignedIn& entry = m_impl->requireSignedIn(instance, uid);
    if (currentPassword.isEmpty())
        fail("requires-recent-login", "this change needs the current password");
    auto fresh = m_impl->logInWithPassword(entry.account.user.email, currentPassword, "wrong-password");
    checkPasswordStrength(newPassword);
    try {
        fresh->exec("SELECT public.change_my_password($1)",
                    {fresh->scramVerifier(newPassword.toStdString(), entry.userRole)});
    } catch (const PgError& error) {
        throw authErrorFrom(error);
    }
    if (entry.deviceRole.empty())
        entry.session.parameters = m_impl->loginAs(entry.userRole, newPassword.toStdString());
}

void SharedAccounts::deleteOwnAccount(const QString& instance, const QString& uid,
                                      const QString& currentPassword) {
    std::lock_guard lock(m_impl->mutex);
    SignedIn& entry = m_impl->requireSignedIn(instance, uid);
    if (currentPassword.isEmpty())
        fail("requires-recent-login", "this change needs the current password");
    auto fresh = m_impl->logInWithPassword(entry.account.user.email, currentPassword, "wrong-password");
    try {
        fresh->exec("SELECT public.delete_my_account()");
    } catch (const PgError& error) {
        throw authErrorFrom(error);
    }
    // The server revoked every device credential of the account with it.
    QList<QString> gone;
    for (const auto& [name, signedIn] : m_impl->signedIn) {
        if (signedIn.account.user.uid == uid)
            gone.append(name);
    }
    for (const QString& name : gone)
        m_impl->forget(name);
}

// Returns a copy of the session, or nothing when the instance is not signed in.
std::optional<SharedSession> SharedAccounts::session(const QString& instance) {
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->signedIn.find(instance);
    if (it == m_impl->signedIn.end())
        return std::nullopt;
    return it->second.session;
}

}  // namespace platform::cloud
