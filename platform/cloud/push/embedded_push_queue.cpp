#include "platform/cloud/push/embedded_push_queue.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

#include <algorithm>
#include <utility>

namespace platform::cloud {

namespace {

// A statement on the queue's database, finalized when it goes.
class Statement {
  public:
    Statement(sqlite3* database, const char* sql) : m_database(database) {
        if (sqlite3_prepare_v2(database, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            fail();
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, qint64 value) {
        sqlite3_bind_int64(m_statement, index, value);
        return *this;
    }
    Statement& bind(int index, const QByteArray& value) {
        sqlite3_bind_text(m_statement, index, value.constData(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    // True while there is a row to read.
    bool step() {
        const int rc = sqlite3_step(m_statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail();
        return rc == SQLITE_ROW;
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    QByteArray text(int column) const {
        return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    }
    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }

  private:
    [[noreturn]] void fail() const {
        throw PushError("unavailable",
                        std::string("the push queue cannot be used: ") + sqlite3_errmsg(m_database));
    }

    sqlite3* m_database;
    sqlite3_stmt* m_statement = nullptr;
};

void execute(sqlite3* database, const char* sql) {
    Statement statement(database, sql);
    statement.step();
}

// Requests done this long ago are forgotten.
constexpr const char* kForgetAfter = "-7 days";
// How long a sender holds the request it sends: longer than a send of many messages takes.
constexpr qint64 kClaimSeconds = 15 * 60;
// The queue is looked at this often also without news from this program: another copy of it may have
// queued requests (or left one behind when it died), and another copy's sender may have completed ours.
constexpr std::chrono::milliseconds kLookEvery(30000);
constexpr std::chrono::milliseconds kLookForOutcomeEvery(250);

}  // namespace

EmbeddedPushQueue::EmbeddedPushQueue(std::function<QString()> databasePath, Sender send)
    : m_databasePath(std::move(databasePath)), m_send(std::move(send)) {
    m_sender = std::thread([this] { sendQueued(); });
}

EmbeddedPushQueue::~EmbeddedPushQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_waitsEnded = true;
    }
    m_changed.notify_all();
    m_sender.join();
    if (m_database != nullptr)
        sqlite3_close(m_database);
}

sqlite3* EmbeddedPushQueue::database() {
    if (m_database != nullptr)
        return m_database;
    if (!m_openError.isEmpty())
        throw PushError("unavailable", m_openError.toStdString());
    const QString path = m_databasePath();
    if (path.isEmpty())
        throw PushError("unavailable", "the push queue has no data folder");
    const QByteArray native = QFile::encodeName(path);
    // The device tokens are the users' own: the file is made the installation owner's alone before it
    // holds any.
    if (const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0)
        ::close(fd);
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(native.constData(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        m_openError =
            QStringLiteral("the push queue %1 cannot be opened: %2")
                .arg(path, QString::fromUtf8(database ? sqlite3_errmsg(database) : "out of memory"));
        sqlite3_close(database);
        throw PushError("unavailable", m_openError.toStdString());
    }
    try {
        sqlite3_busy_timeout(database, 5000);
        execute(database,
                "CREATE TABLE IF NOT EXISTS push_requests ("
                " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                " tokens TEXT NOT NULL,"  // JSON array of the device tokens
                " body TEXT NOT NULL,"    // kept as the sender wrote it
                " state TEXT NOT NULL DEFAULT 'queued' CHECK (state IN ('queued', 'sent', 'failed')),"
                " outcomes TEXT,"  // JSON array of the statuses, in the order of the tokens
                " error TEXT,"
                " sent_at TEXT,"
                // Until when (seconds since the epoch) a sender holds the request it is sending: copies of
                // the program sharing the data folder skip it, and it is sent again when its sender died.
                " claimed_until INTEGER)");
    } catch (const PushError& error) {
        m_openError = QString::fromStdString(error.message());
        sqlite3_close(database);
        throw;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);  // also one made earlier
    m_database = database;
    return m_database;
}

qint64 EmbeddedPushQueue::enqueue(const SendOperation& operation) {
    // Checked here as the sender will check it, so that the caller hears at once what can never be sent.
    const QJsonDocument body = QJsonDocument::fromJson(operation.body);
    if (!body.isObject() || !body.object().value(QStringLiteral("message")).isObject())
        throw PushError("invalid-argument",
                        "the message body must be a JSON object holding a \"message\" object");
    const QByteArray tokens =
        QJsonDocument(QJsonArray::fromStringList(operation.tokens)).toJson(QJsonDocument::Compact);
    qint64 id = 0;
    {
        std::lock_guard lock(m_mutex);
        sqlite3* db = database();
        Statement forget(db,
                         "DELETE FROM push_requests WHERE state <> 'queued' AND sent_at < "
                         "strftime('%Y-%m-%dT%H:%M:%SZ', 'now', ?)");
        forget.bind(1, QByteArray(kForgetAfter)).step();
        Statement insert(db, "INSERT INTO push_requests (tokens, body) VALUES (?, ?)");
        insert.bind(1, tokens).bind(2, operation.body).step();
        id = sqlite3_last_insert_rowid(db);
        m_queued = true;
    }
    m_changed.notify_all();
    return id;
}

PushOutcome EmbeddedPushQueue::outcomeLocked(qint64 id) {
    Statement select(database(), "SELECT state, outcomes, error, sent_at FROM push_requests WHERE id = ?");
    if (!select.bind(1, id).step())
        throw PushError("not-found", "no push request " + std::to_string(id));
    PushOutcome outcome;
    const QByteArray state = select.text(0);
    outcome.state = state == "sent"     ? PushOutcome::State::Sent
                    : state == "failed" ? PushOutcome::State::Failed
                                        : PushOutcome::State::Queued;
    for (const auto& status : QJsonDocument::fromJson(select.text(1)).array())
        outcome.statuses.append(status.toInt());
    outcome.error = QString::fromUtf8(select.text(2));
    if (!select.isNull(3))  // written with its "Z": read as UTC
        outcome.sentAt = QDateTime::fromString(QString::fromUtf8(select.text(3)), Qt::ISODate);
    return outcome;
}

PushOutcome EmbeddedPushQueue::awaitOutcome(qint64 id, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::unique_lock lock(m_mutex);
    for (;;) {
        PushOutcome outcome = outcomeLocked(id);
        const auto now = std::chrono::steady_clock::now();
        if (outcome.state != PushOutcome::State::Queued || m_waitsEnded || now >= deadline)
            return outcome;
        m_changed.wait_until(lock, std::min(deadline, now + kLookForOutcomeEvery));
    }
}

void EmbeddedPushQueue::endWaits() {
    {
        std::lock_guard lock(m_mutex);
        m_waitsEnded = true;
    }
    m_changed.notify_all();
}

void EmbeddedPushQueue::sendQueued() {
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait_for(lock, kLookEvery, [this] { return m_stopping || m_queued; });
            if (m_stopping)
                return;
            m_queued = false;
        }
        try {
            while (sendOldest()) {
            }
        } catch (const PushError& error) {
            // The queue cannot be read: the requests stay where they are; every caller hears why.
            qWarning().noquote() << "push messages:" << QString::fromStdString(error.message());
        }
    }
}

// Sends the oldest queued request and records its outcome; false when none is queued or the program stops.
bool EmbeddedPushQueue::sendOldest() {
    qint64 id = 0;
    SendOperation operation;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        // Taken in one statement, so that two copies of the program never take the same request.
        Statement claim(database(),
                        "UPDATE push_requests SET claimed_until = unixepoch() + ? WHERE id = ("
                        " SELECT id FROM push_requests WHERE state = 'queued'"
                        " AND coalesce(claimed_until, 0) < unixepoch() ORDER BY id LIMIT 1)"
                        " RETURNING id, tokens, body");
        if (!claim.bind(1, kClaimSeconds).step())
            return false;
        id = claim.integer(0);
        for (const auto& token : QJsonDocument::fromJson(claim.text(1)).array())
            operation.tokens.append(token.toString());
        operation.body = claim.text(2);
    }
    QByteArray outcomes;
    QByteArray error;
    try {
        QJsonArray statuses;
        for (int status : m_send(operation))
            statuses.append(status);
        outcomes = QJsonDocument(statuses).toJson(QJsonDocument::Compact);
    } catch (const PushError& failure) {
        // The request is not lost: it stays, failed, with the reason for its sender to see.
        error = QByteArray::fromStdString(failure.code() + ": " + failure.message());
    }
    {
        std::lock_guard lock(m_mutex);
        if (error.isNull()) {
            Statement update(database(),
                             "UPDATE push_requests SET state = 'sent', outcomes = ?, "
                             "sent_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now') WHERE id = ?");
            update.bind(1, outcomes).bind(2, id).step();
        } else {
            Statement update(database(),
                             "UPDATE push_requests SET state = 'failed', error = ?, "
                             "sent_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now') WHERE id = ?");
            update.bind(1, error).bind(2, id).step();
        }
    }
    m_changed.notify_all();
    return true;
}

}  // namespace platform::cloud
