#include "platform/cloud/accounts/accounts.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cloud/accounts/password_hash.h"

namespace platform::cloud {

namespace {

constexpr int kUidRandomBytes = 21;  // 21 bytes read as 28 URL-safe characters

[[noreturn]] void fail(const char* code, const std::string& message) {
    throw AuthError(code, message);
}

// A prepared statement that finalises itself; bind() takes 1-based positions like SQLite.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail("internal-error", std::string("cannot prepare a statement: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_stmt, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, qint64 value) {
        sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    // True while a row is available.
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail("internal-error", std::string("database error: ") + sqlite3_errmsg(m_db));
    }
    // Runs an INSERT; false when it breaks a UNIQUE constraint.
    bool insert() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_DONE)
            return true;
        if (sqlite3_extended_errcode(m_db) == SQLITE_CONSTRAINT_UNIQUE ||
            sqlite3_extended_errcode(m_db) == SQLITE_CONSTRAINT_PRIMARYKEY)
            return false;
        fail("internal-error", std::string("database error: ") + sqlite3_errmsg(m_db));
    }
    QString text(int column) const {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)),
                                 sqlite3_column_bytes(m_stmt, column));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

  private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        fail("internal-error", "database error: " + message);
    }
}

// Case-insensitive matching goes through this key: SQLite's own lower() only folds ASCII.
QString emailKey(const QString& email) {
    return normalisedEmail(email).toCaseFolded();
}

QString newUid() {
    unsigned char bytes[kUidRandomBytes];
    randombytes_buf(bytes, sizeof bytes);
    char text[sodium_base64_ENCODED_LEN(kUidRandomBytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return QString::fromLatin1(text);
}

// The database holds password hashes, so a new file is readable by its owner only. SQLite gives the -wal and
// -shm files the mode of the database file. An existing file is never opened here: closing a descriptor of
// it would drop every lock this process holds on it through SQLite, and another process could then take the
// database for unused, fold its log in and remove the log under this process's open connections, which would
// never see a commit of another process again.
void createPrivateFile(const QByteArray& path) {
    struct stat info {};
    if (::stat(path.constData(), &info) == 0)
        return;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

UserRecord userFrom(const Statement& row) {
    return {row.text(0), row.text(1), row.integer(2) != 0, QDateTime::fromSecsSinceEpoch(row.integer(3))};
}

constexpr const char* kUserColumns = "uid, email, disabled, created_at";

}  // namespace

struct Accounts::Impl {
    std::mutex mutex;
    sqlite3* db = nullptr;
    Clock clock;
    // Instance name -> uid: the users this program signed in (or found signed in when it opened).
    std::map<QString, QString> signedIn;

    qint64 now() const { return clock ? clock() : QDateTime::currentMSecsSinceEpoch(); }

    sqlite3* handle() {
        if (!db)
            fail("internal-error", "the accounts database is not open");
        return db;
    }

    std::optional<UserRecord> userWhere(const char* condition, const QString& value) {
        const std::string sql =
            std::string("SELECT ") + kUserColumns + ", password_hash FROM auth_users WHERE " + condition;
        Statement query(handle(), sql.c_str());
        query.bind(1, value);
        if (!query.step())
            return std::nullopt;
        return userFrom(query);
    }

    // Signs `uid` in on `instance` for this program, and remembers it for the next start.
    void remember(const QString& instance, const QString& uid) {
        Statement upsert(handle(),
                         "INSERT INTO auth_signed_in (instance_name, uid) VALUES (?1, ?2) "
                         "ON CONFLICT(instance_name) DO UPDATE SET uid = excluded.uid");
        upsert.bind(1, instance).bind(2, uid).step();
        signedIn[instance] = uid;
    }

    // Signs this program's user on `instance` out. What another copy of the program remembered since is
    // left as it is.
    void forget(const QString& instance) {
        const auto it = signedIn.find(instance);
        if (it == signedIn.end())
            return;
        Statement remove(handle(), "DELETE FROM auth_signed_in WHERE instance_name = ?1 AND uid = ?2");
        remove.bind(1, instance).bind(2, it->second).step();
        signedIn.erase(it);
    }

    void requireSignedIn(const QString& instance, const QString& uid) {
        const auto it = signedIn.find(instance);
        if (it == signedIn.end())
            fail("no-current-user", "no user is signed in");
        if (it->second != uid)
            fail("user-mismatch", "the signed-in user is not the one the request names");
    }

    // Throws "too-many-requests" while the e-mail keyed `key` waits after failed password checks.
    void requireNotBackingOff(const QString& key) {
        Statement query(handle(), "SELECT blocked_until FROM auth_failures WHERE email_key = ?1");
        query.bind(1, key);
        if (query.step() && now() < query.integer(0))
            fail("too-many-requests", "too many failed attempts for this account; try again later");
    }

    void recordFailure(const QString& key) {
        const qint64 time = now();
        int failures = 0;
        {
            Statement query(handle(),
                            "SELECT failures, max(last_failure, blocked_until) FROM auth_failures "
                            "WHERE email_key = ?1");
            query.bind(1, key);
            // A count goes back to nothing once the e-mail has been quiet for a whole window.
            if (query.step() && time - query.integer(1) <= kFailureWindowMs)
                failures = static_cast<int>(query.integer(0));
        }
        ++failures;
        qint64 blockedUntil = 0;
        if (failures >= kFailuresBeforeWait) {
            const int doublings = std::min(failures - kFailuresBeforeWait, 16);
            blockedUntil = time + std::min(kFirstWaitMs << doublings, kLongestWaitMs);
        }
        Statement upsert(handle(),
                         "INSERT INTO auth_failures (email_key, failures, last_failure, blocked_until) "
                         "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(email_key) DO UPDATE SET "
                         "failures = excluded.failures, last_failure = excluded.last_failure, "
                         "blocked_until = excluded.blocked_until");
        upsert.bind(1, key).bind(2, qint64{failures}).bind(3, time).bind(4, blockedUntil).step();
        // Counts of e-mails quiet for a window mean nothing any more.
        Statement prune(handle(), "DELETE FROM auth_failures WHERE max(last_failure, blocked_until) < ?1");
        prune.bind(1, time - kFailureWindowMs).step();
    }

    void clearFailures(const QString& key) {
        Statement remove(handle(), "DELETE FROM auth_failures WHERE email_key = ?1");
        remove.bind(1, key).step();
    }

    void storeHash(const QString& uid, const QString& hash) {
        Statement update(handle(), "UPDATE auth_users SET password_hash = ?2 WHERE uid = ?1");
        update.bind(1, uid).bind(2, hash).step();
    }

    // Counts an attempt at the password of the e-mail keyed `key` as a failure before the password is
    // checked, in one transaction with the test of the back-off: attempts made at the same moment (on other
    // threads or in other copies of the program) cannot all pass the test before any of them is counted.
    // Throws "too-many-requests" while the e-mail waits. The caller holds the lock.
    void beginAttempt(const QString& key) {
        sqlite3* database = handle();
        exec(database, "BEGIN IMMEDIATE");
        try {
            requireNotBackingOff(key);
            recordFailure(key);
            exec(database, "COMMIT");
        } catch (...) {
            sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // Checks a password that beginAttempt counted against `hash` (slow, so outside the lock); the right one
    // clears the count.
    bool checkPassword(const QString& key, const QString& hash, const QString& password) {
        const bool matches = passwordMatches(hash, password);
        if (matches) {
            std::lock_guard lock(mutex);
            clearFailures(key);
        }
        return matches;
    }

    // Asks the account `uid` for its password again before a change to the account.
    void reauthenticate(const QString& uid, const QString& password) {
        if (password.isEmpty())
            fail("requires-recent-login", "this change needs the current password");
        QString key;
        QString hash;
        {
            std::lock_guard lock(mutex);
            {
                Statement query(handle(), "SELECT email_key, password_hash FROM auth_users WHERE uid = ?1");
                query.bind(1, uid);
                if (!query.step())
                    fail("user-not-found", "there is no account with this id");
                key = query.text(0);
                hash = query.text(1);
            }
            beginAttempt(key);
        }
        if (!checkPassword(key, hash, password))
            fail("wrong-password", "the current password is not correct");
    }

    void setPasswordOf(const QString& uid, const QString& newPassword) {
        checkPasswordStrength(newPassword);
        const QString newHash = hashPassword(newPassword);
        std::lock_guard lock(mutex);
        storeHash(uid, newHash);
    }
};

Accounts::Accounts() : m_impl(std::make_unique<Impl>()) {
    if (sodium_init() < 0)
        fail("internal-error", "the cryptography library failed to start");
}

Accounts::~Accounts() {
    close();
}

void Accounts::open(const QString& databasePath) {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->db)
        fail("internal-error", "the accounts database is already open");
    const QByteArray path = databasePath.toUtf8();
    createPrivateFile(path);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(
        path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        fail("internal-error", "cannot open the accounts database: " + message);
    }
    // Another process or component may hold the file for a moment; wait instead of failing.
    sqlite3_busy_timeout(db, 5000);
    try {
        exec(db, "PRAGMA journal_mode = WAL");
        exec(db,
             "CREATE TABLE IF NOT EXISTS auth_users ("
             "  uid TEXT PRIMARY KEY,"
             "  email TEXT NOT NULL,"
             "  email_key TEXT NOT NULL UNIQUE,"
             "  password_hash TEXT NOT NULL,"
             "  disabled INTEGER NOT NULL DEFAULT 0,"
             "  created_at INTEGER NOT NULL);"
             "CREATE TABLE IF NOT EXISTS auth_signed_in ("
             "  instance_name TEXT PRIMARY KEY,"
             "  uid TEXT NOT NULL);"
             "CREATE TABLE IF NOT EXISTS auth_failures ("
             "  email_key TEXT PRIMARY KEY,"
             "  failures INTEGER NOT NULL,"
             "  last_failure INTEGER NOT NULL,"
             "  blocked_until INTEGER NOT NULL);");
        Statement remembered(db, "SELECT instance_name, uid FROM auth_signed_in");
        while (remembered.step())
            m_impl->signedIn[remembered.text(0)] = remembered.text(1);
    } catch (...) {
        m_impl->signedIn.clear();
        sqlite3_close(db);
        throw;
    }
    m_impl->db = db;
}

void Accounts::close() {
    std::lock_guard lock(m_impl->mutex);
    sqlite3_close(m_impl->db);
    m_impl->db = nullptr;
    m_impl->signedIn.clear();
}

void Accounts::setClock(Clock clock) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->clock = std::move(clock);
}

QString Accounts::createUser(const QString& email, const QString& password, const QString& instance) {
    checkEmail(email);
    checkPasswordStrength(password);
    const QString hash = hashPassword(password);  // slow: outside the lock
    const QString uid = newUid();
    std::lock_guard lock(m_impl->mutex);
    Statement insert(m_impl->handle(),
                     "INSERT INTO auth_users (uid, email, email_key, password_hash, created_at) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)");
    insert.bind(1, uid)
        .bind(2, normalisedEmail(email))
        .bind(3, emailKey(email))
        .bind(4, hash)
        .bind(5, m_impl->now() / 1000);
    if (!insert.insert())
        fail("email-already-in-use", "the e-mail address is already used by another account");
    m_impl->remember(instance, uid);
    return uid;
}

QString Accounts::signIn(const QString& email, const QString& password, const QString& instance) {
    checkEmail(email);
    const QString key = emailKey(email);
    std::optional<UserRecord> user;
    QString hash;
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->beginAttempt(key);
        const std::string sql =
            std::string("SELECT ") + kUserColumns + ", password_hash FROM auth_users WHERE email_key = ?1";
        Statement query(m_impl->handle(), sql.c_str());
        query.bind(1, key);
        if (query.step()) {
            user = userFrom(query);
            hash = query.text(4);
        }
    }
    // An unknown e-mail goes through the same work and answers the same as a wrong password, so neither the
    // answer nor its time tells whether an account has the e-mail.
    if (!m_impl->checkPassword(key, user ? hash : unknownAccountHash(), password) || !user)
        fail("invalid-credential", "the e-mail address or the password is not correct");
    if (user->disabled)
        fail("user-disabled", "this account has been disabled");
    std::lock_guard lock(m_impl->mutex);
    m_impl->remember(instance, user->uid);
    return user->uid;
}

void Accounts::signOut(const QString& instance) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->forget(instance);
}

std::optional<UserRecord> Accounts::currentUser(const QString& instance) {
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->signedIn.find(instance);
    if (it == m_impl->signedIn.end())
        return std::nullopt;
    auto user = m_impl->userWhere("uid = ?1", it->second);
    if (!user)
        m_impl->forget(instance);
    return user;
}

void Accounts::deleteInstance(const QString& instance) {
    if (instance == kDefaultInstance)
        fail("invalid-argument", "the default instance cannot be deleted");
    signOut(instance);
}

void Accounts::changePassword(const QString& uid, const QString& currentPassword,
                              const QString& newPassword) {
    m_impl->reauthenticate(uid, currentPassword);
    m_impl->setPasswordOf(uid, newPassword);
}

void Accounts::changeOwnPassword(const QString& instance, const QString& uid, const QString& currentPassword,
                                 const QString& newPassword) {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->requireSignedIn(instance, uid);
    }
    m_impl->reauthenticate(uid, currentPassword);
    m_impl->setPasswordOf(uid, newPassword);
}

void Accounts::deleteOwnAccount(const QString& instance, const QString& uid, const QString& currentPassword) {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->requireSignedIn(instance, uid);
    }
    m_impl->reauthenticate(uid, currentPassword);
    deleteUser(uid);
}

void Accounts::deleteUser(const QString& uid) {
    std::lock_guard lock(m_impl->mutex);
    sqlite3* db = m_impl->handle();
    exec(db, "BEGIN IMMEDIATE");
    try {
        Statement removeUser(db, "DELETE FROM auth_users WHERE uid = ?1");
        removeUser.bind(1, uid).step();
        if (sqlite3_changes(db) == 0)
            fail("user-not-found", "there is no account with this id");
        Statement removeSignedIn(db, "DELETE FROM auth_signed_in WHERE uid = ?1");
        removeSignedIn.bind(1, uid).step();
        exec(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    std::erase_if(m_impl->signedIn, [&uid](const auto& entry) { return entry.second == uid; });
}

void Accounts::setDisabled(const QString& uid, bool disabled) {
    std::lock_guard lock(m_impl->mutex);
    Statement update(m_impl->handle(), "UPDATE auth_users SET disabled = ?2 WHERE uid = ?1");
    update.bind(1, uid).bind(2, qint64{disabled ? 1 : 0}).step();
    if (sqlite3_changes(m_impl->db) == 0)
        fail("user-not-found", "there is no account with this id");
}

QList<UserRecord> Accounts::listUsers() {
    std::lock_guard lock(m_impl->mutex);
    const std::string sql =
        std::string("SELECT ") + kUserColumns + " FROM auth_users ORDER BY created_at, email";
    Statement query(m_impl->handle(), sql.c_str());
    QList<UserRecord> users;
    while (query.step())
        users.append(userFrom(query));
    return users;
}

std::optional<UserRecord> Accounts::findUserByEmail(const QString& email) {
    checkEmail(email);
    std::lock_guard lock(m_impl->mutex);
    return m_impl->userWhere("email_key = ?1", emailKey(email));
}

void Accounts::setPassword(const QString& email, const QString& password) {
    checkEmail(email);
    checkPasswordStrength(password);
    const QString hash = hashPassword(password);
    std::lock_guard lock(m_impl->mutex);
    const auto user = m_impl->userWhere("email_key = ?1", emailKey(email));
    if (!user)
        fail("user-not-found", "there is no account with this e-mail address");
    m_impl->storeHash(user->uid, hash);
    // The owner has a new password: let it in at once.
    m_impl->clearFailures(emailKey(email));
}

}  // namespace platform::cloud
