#include "platform/cloud/remote/cached_backend.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <utility>

#include "platform/cloud/store/document_codec.h"
#include "platform/cloud/store/write_apply.h"

namespace platform::cloud {

namespace {

// The queue and the server position live in the cache file beside the store's own tables.
constexpr const char* kQueueSchema =
    "CREATE TABLE IF NOT EXISTS offline_batches("
    "  seq INTEGER PRIMARY KEY AUTOINCREMENT, batch_id TEXT NOT NULL UNIQUE, writes BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS offline_batch_paths(seq INTEGER NOT NULL, path TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS offline_batch_paths_by_path ON offline_batch_paths(path, seq);"
    "CREATE INDEX IF NOT EXISTS offline_batch_paths_by_seq ON offline_batch_paths(seq);"
    "CREATE TABLE IF NOT EXISTS offline_cursor("
    "  only_row INTEGER PRIMARY KEY CHECK (only_row = 1), remote_change INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS offline_followed("
    "  grouped INTEGER NOT NULL, source TEXT NOT NULL, PRIMARY KEY (grouped, source));"
    "CREATE TABLE IF NOT EXISTS offline_refused("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT, batch_id TEXT NOT NULL, refused_seconds INTEGER NOT NULL,"
    "  refused_nanos INTEGER NOT NULL, code TEXT NOT NULL, message TEXT NOT NULL, writes BLOB NOT NULL);";

// The collection a document lies in, and that collection's id (its last segment).
std::string collectionOf(const std::string& documentPath) {
    auto slash = documentPath.rfind('/');
    return slash == std::string::npos ? std::string() : documentPath.substr(0, slash);
}
std::string collectionIdOf(const std::string& documentPath) {
    std::string collection = collectionOf(documentPath);
    auto slash = collection.rfind('/');
    return slash == std::string::npos ? collection : collection.substr(slash + 1);
}

// What the instances over one cache file share: the queue is sent one call at a time, in order, and
// changes together with the cache's copies of the documents it writes.
struct QueueState {
    // Held while one batch is on its way to the server: a queued one, or a commit sent straight.
    std::mutex sending;
    // Held while the queue changes, and while documents read from the server are written into the cache
    // with the queued writes on top; never across a call to the server.
    std::mutex queue;
    // Set while one instance brings the cache up to date with the server's changes (pullChanges()): one
    // catch-up at a time, from the cursor the one before left. Another asked meanwhile is left to the one
    // under way, which goes once more (`pullAgain`) rather than make anyone wait for the server.
    std::atomic<bool> pulling{false};
    std::atomic<bool> pullAgain{false};
    // Guards the rest.
    std::mutex times;
    // Documents of batches that left the queue whose reading again failed (the server gone meanwhile): the
    // next catch-up reads them, so that the cache never keeps a refused write or misses the server's times.
    std::set<std::string> sentToReadAgain;
    std::set<std::string> refusedToReadAgain;
    // The calls of the user waiting for `sending` or `queue` (a save, what it wrote read back): a catch-up
    // lets them go first between two of its slices.
    std::atomic<int> waiting{0};
    std::mutex waitingGuard;
    std::condition_variable noneWaiting;
    // After the server could not take a batch: when the queue may be sent again, and the next pause.
    std::chrono::steady_clock::time_point sendAfter{};
    std::chrono::milliseconds nextPause{0};
    std::optional<Timestamp> lastSent;
};

// How long a catch-up lets the calls waiting for the locks go first, at most, between two of its slices.
constexpr std::chrono::milliseconds kLongestYield{2000};

// Takes `lock` (over the sending or the queue lock) for a call of the user, counted among those waiting
// meanwhile.
void take(QueueState& state, std::unique_lock<std::mutex>& lock) {
    if (lock.try_lock())
        return;
    ++state.waiting;
    lock.lock();
    {
        std::lock_guard guard(state.waitingGuard);
        --state.waiting;
    }
    state.noneWaiting.notify_all();
}

// Until the calls waiting for the locks have them (or a while passed); with neither lock held.
void letWaitingCallsGo(QueueState& state) {
    std::unique_lock guard(state.waitingGuard);
    state.noneWaiting.wait_for(guard, kLongestYield, [&] { return state.waiting == 0; });
}

QueueState& queueState(const std::string& cachePath) {
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<QueueState>> states;
    std::lock_guard lock(guard);
    auto& entry = states[cachePath];
    if (!entry)
        entry = std::make_unique<QueueState>();
    return *entry;
}

// A queued batch sends in slices this long on the listeners' thread, which refreshes its listeners between
// two slices.
constexpr std::chrono::milliseconds kSendSlice{200};

// The batches a call sent leave the queue this many at a time.
constexpr std::size_t kLeavingAtOnce = 20;

// A catch-up's documents are written into the cache in slices of about this long; the first one holds this
// many documents, and the next grow or shrink between the least and one cache commit's.
constexpr std::chrono::milliseconds kSliceTime{8};
constexpr std::size_t kFirstSlice = 64;
constexpr std::size_t kLeastSlice = 8;

// The longest pause between tries to pull the server's changes while it fails to give them.
constexpr std::chrono::milliseconds kLongestPullPause{8000};

Timestamp nowTimestamp() {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    return Timestamp{micros / 1'000'000, static_cast<std::int32_t>((micros % 1'000'000) * 1000)};
}

std::string newBatchId() {
    static std::mutex guard;
    static std::random_device device;
    std::lock_guard lock(guard);
    static const char* digits = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t word = device();
        for (int j = 0; j < 8; ++j, word >>= 4)
            id.push_back(digits[word & 15]);
    }
    return id;
}

// A batch as the queue keeps it: its writes as the server takes them, and when it was saved here.
Bytes encodeBatch(const std::vector<Write>& writes, Timestamp savedAt) {
    EncodableList list;
    for (const auto& write : writes) {
        list.push_back(EncodableMap{{std::string("k"), static_cast<std::int64_t>(write.kind)},
                                    {std::string("p"), write.path},
                                    {std::string("d"), write.data},
                                    {std::string("m"), write.merge}});
    }
    return encodeDocument(EncodableMap{{std::string("w"), std::move(list)}, {std::string("t"), savedAt}});
}

// A queued batch's writes; `savedAt` (when given) learns when it was saved here, or `fallback` for a batch
// queued before that was kept.
StoreResult<std::vector<Write>> decodeBatch(const void* data, int size, Timestamp* savedAt = nullptr,
                                            Timestamp fallback = {}) {
    auto decoded = decodeDocument(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size));
    if (!decoded)
        return decoded.error();
    std::vector<Write> writes;
    const auto* list = (*decoded)[std::string("w")].getIf<EncodableList>();
    if (!list)
        return storeError("data-loss", "A queued batch of the offline cache is damaged.");
    if (savedAt) {
        const auto* saved = (*decoded)[std::string("t")].getIf<Timestamp>();
        *savedAt = saved ? *saved : fallback;
    }
    for (const auto& item : *list) {
        const auto* kind = item["k"].getIf<std::int64_t>();
        const auto* path = item["p"].getIf<std::string>();
        const auto* fields = item["d"].getIf<EncodableMap>();
        const auto* merge = item["m"].getIf<bool>();
        if (!kind || !path || !fields || !merge || *kind < 0 || *kind > 3)
            return storeError("data-loss", "A queued batch of the offline cache is damaged.");
        writes.push_back(Write{static_cast<Write::Kind>(*kind), *path, *fields, *merge});
    }
    return writes;
}

bool isServerTime(const EncodableValue& value) {
    const auto* sentinel = value.getIf<WriteSentinel>();
    return sentinel && sentinel->kind == WriteSentinel::Kind::ServerTimestamp;
}

// A map whose fields awaiting the server's time hold `savedAt` in its place, at any depth.
EncodableMap withSavedTimes(const EncodableMap& data, Timestamp savedAt) {
    EncodableMap out;
    for (const auto& [key, value] : data) {
        if (isServerTime(value))
            out.emplace(key, savedAt);
        else if (const auto* nested = value.getIf<EncodableMap>())
            out.emplace(key, withSavedTimes(*nested, savedAt));
        else
            out.emplace(key, value);
    }
    return out;
}

// How a queued write shows in the cache before the server applied it: a field awaiting the server's time
// holds the time the write was saved on this desktop (so that what orders by it finds the newest save last),
// until the server's own time replaces it once the write went out.
Write localForm(const Write& write, Timestamp savedAt) {
    Write local = write;
    if (write.kind == Write::Kind::Set || write.kind == Write::Kind::Update)
        local.data = withSavedTimes(write.data, savedAt);
    return local;
}

std::vector<Write> localForms(const std::vector<Write>& writes, Timestamp savedAt) {
    std::vector<Write> local;
    local.reserve(writes.size());
    for (const auto& write : writes)
        local.push_back(localForm(write, savedAt));
    return local;
}

// Owns a prepared statement of the cache file.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return m_statement != nullptr; }
    sqlite3_stmt* get() const { return m_statement; }
    void bind(int index, const std::string& text) {
        sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, std::int64_t number) { sqlite3_bind_int64(m_statement, index, number); }
    void bind(int index, const Bytes& bytes) {
        sqlite3_bind_blob(m_statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(m_statement); }

  private:
    sqlite3_stmt* m_statement = nullptr;
};

StoreError cacheError(sqlite3* db, const std::string& what) {
    return storeError("unavailable", what + ": " + sqlite3_errmsg(db));
}

// A queued batch: its id, its writes and when it was saved here.
struct QueuedBatch {
    std::int64_t seq = 0;
    std::string id;
    std::vector<Write> writes;
    Timestamp savedAt;
};

// The queued batches that write `path` (those queued after `after`, up to `upTo`), or (with an empty path)
// the first `upTo` waiting.
StoreResult<std::vector<QueuedBatch>> readQueue(
    sqlite3* db, const std::string& path, std::int64_t after = 0,
    std::int64_t upTo = std::numeric_limits<std::int64_t>::max()) {
    Statement statement(
        db, path.empty() ? "SELECT seq, batch_id, writes FROM offline_batches ORDER BY seq LIMIT ?1"
                         : "SELECT seq, batch_id, writes FROM offline_batches WHERE seq IN "
                           "(SELECT seq FROM offline_batch_paths WHERE path = ?1 AND seq > ?2 AND seq <= ?3) "
                           "ORDER BY seq");
    if (!statement.ok())
        return cacheError(db, "Reading the queue of pending writes");
    if (path.empty()) {
        statement.bind(1, upTo);
    } else {
        statement.bind(1, path);
        statement.bind(2, after);
        statement.bind(3, upTo);
    }
    std::vector<QueuedBatch> batches;
    int step;
    while ((step = statement.step()) == SQLITE_ROW) {
        QueuedBatch batch;
        batch.seq = sqlite3_column_int64(statement.get(), 0);
        batch.id = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
        auto writes = decodeBatch(sqlite3_column_blob(statement.get(), 2),
                                  sqlite3_column_bytes(statement.get(), 2), &batch.savedAt, nowTimestamp());
        if (!writes)
            return writes.error();
        batch.writes = std::move(writes).value();
        batches.push_back(std::move(batch));
    }
    if (step != SQLITE_DONE)
        return cacheError(db, "Reading the queue of pending writes");
    return batches;
}

// Whether the cache's copy of a document is the server's version.
bool sameCopy(const DocumentSnapshot& cached, const DocumentSnapshot& server) {
    if (cached.exists != server.exists)
        return false;
    return !server.exists || (cached.data == server.data && cached.updateTime == server.updateTime &&
                              cached.createTime == server.createTime);
}

}  // namespace

// How the listeners' thread is woken by the server: a watch on the server made as soon as it answers (at
// once, or once it is back), which keeps listening across lost connections by itself. Every wake-up is noted,
// so that the next mayHaveChanged() pulls in what it announced whichever connection heard it. Each server
// backend made after a lost server gets a watch of its own, which replaces the one before: a backend tells
// from its own watch's stream whether it must ask the server for changes (a remote one asks nothing while
// its stream stands).
struct CachedBackend::WatchState {
    std::mutex mutex;
    std::function<void()> onChange;
    std::unique_ptr<ChangeWatch> watch;  // none until the server first answered
    bool stopped = false;
    std::atomic<bool> heard{false};
};

namespace {

class CachedWatch final : public ChangeWatch {
  public:
    explicit CachedWatch(std::shared_ptr<CachedBackend::WatchState> state) : m_state(std::move(state)) {}
    ~CachedWatch() override {
        std::lock_guard lock(m_state->mutex);
        m_state->stopped = true;
        m_state->watch.reset();
    }

  private:
    std::shared_ptr<CachedBackend::WatchState> m_state;
};

}  // namespace

// The server's times of the documents a cache commit stores, by write index; set on the document's row inside
// that commit's transaction, right after the write.
struct CachedBackend::ServerTimes {
    sqlite3* db = nullptr;
    std::map<std::size_t, DocumentSnapshot> byWrite;

    void stamp(std::size_t index) {
        auto found = byWrite.find(index);
        if (found == byWrite.end() || !db)
            return;
        const DocumentSnapshot& copy = found->second;
        Statement update(db,
                         "UPDATE documents SET create_seconds = ?1, create_nanos = ?2, update_seconds = ?3, "
                         "update_nanos = ?4 WHERE path = ?5");
        update.bind(1, copy.createTime.seconds);
        update.bind(2, static_cast<std::int64_t>(copy.createTime.nanoseconds));
        update.bind(3, copy.updateTime.seconds);
        update.bind(4, static_cast<std::int64_t>(copy.updateTime.nanoseconds));
        update.bind(5, copy.path);
        update.step();
    }
};

CachedBackend::CachedBackend(std::shared_ptr<ServerTimes> serverTimes, std::unique_ptr<SqliteBackend> cache,
                             std::string cachePath, RemoteFactory openRemote, CachedBackendOptions options)
    : m_serverTimes(std::move(serverTimes)),
      m_cache(std::move(cache)),
      m_cachePath(std::move(cachePath)),
      m_openRemote(std::move(openRemote)),
      m_options(options) {}

CachedBackend::~CachedBackend() = default;

StoreResult<std::unique_ptr<CachedBackend>> CachedBackend::open(const std::string& cachePath,
                                                                RemoteFactory openRemote,
                                                                CachedBackendOptions options) {
    auto serverTimes = std::make_shared<ServerTimes>();
    SqliteBackendOptions cacheOptions;
    cacheOptions.afterWriteApplied = [serverTimes](std::size_t index) { serverTimes->stamp(index); };
    auto cache = SqliteBackend::open(cachePath, std::move(cacheOptions));
    if (!cache)
        return cache.error();
    serverTimes->db = (*cache)->handle();
    // The log is folded into the file between two slices of a catch-up and by the listeners' thread
    // (mayHaveChanged()), outside the locks, rather than by whichever commit finds it long: a save, or a
    // slice written under the queue lock. The cap stays as a safety net.
    sqlite3_exec(serverTimes->db, "PRAGMA wal_autocheckpoint=8000", nullptr, nullptr, nullptr);
    std::unique_ptr<CachedBackend> backend(
        new CachedBackend(serverTimes, std::move(cache).value(), cachePath, std::move(openRemote), options));
    if (auto status = backend->initialise(); !status)
        return status.error();
    return backend;
}

// The longest pause between two questions to the server about a session it said it no longer knows.
constexpr std::chrono::milliseconds kLongestSessionCheckPause{30000};

bool CachedBackend::SessionState::ended() const {
    return m_ended;
}

void CachedBackend::SessionState::end(std::chrono::milliseconds firstPause) {
    std::lock_guard lock(m_mutex);
    if (m_ended)
        return;
    m_ended = true;
    m_pause = firstPause;
    m_checkAt = std::chrono::steady_clock::now() + firstPause;
}

bool CachedBackend::SessionState::claimCheck(std::chrono::milliseconds longest) {
    std::lock_guard lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    if (!m_ended || now < m_checkAt)
        return false;
    // The one who asks takes the turn; the next one waits twice as long, unless the server answers.
    m_pause = std::min(m_pause * 2, longest);
    m_checkAt = now + m_pause;
    return true;
}

void CachedBackend::SessionState::resume() {
    m_ended = false;
}

std::function<StoreResult<std::unique_ptr<DocumentBackend>>()> CachedBackend::factory(
    std::string cachePath, RemoteFactory openRemote, CachedBackendOptions options) {
    auto sessionEnded = std::make_shared<SessionState>();
    return [=]() -> StoreResult<std::unique_ptr<DocumentBackend>> {
        auto opened = open(cachePath, openRemote, options);
        if (!opened)
            return opened.error();
        (*opened)->m_sessionEnded = sessionEnded;
        return std::unique_ptr<DocumentBackend>(std::move(opened).value());
    };
}

StoreStatus CachedBackend::initialise() {
    sqlite3* db = m_cache->handle();
    if (sqlite3_exec(db, kQueueSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
        return cacheError(db, "Preparing the queue of pending writes");
    // What waits is sent by mayHaveChanged(), a slice at a time: opening never waits for a long queue.
    if (remote(true))
        pullChanges();
    return Done{};
}

ServerDocumentBackend* CachedBackend::remote(bool force) {
    // A session the server said it no longer knows is asked about again now and then (at growing pauses,
    // whichever instance's turn it is), for the word may have been wrong or lost on the way: the server
    // answers for it again, or goes on saying it is gone (the user's home then signs him out), or does not
    // answer at all.
    const bool checkingSession = m_sessionEnded->ended();
    if (checkingSession &&
        !m_sessionEnded->claimCheck(std::max(m_options.retryInterval, kLongestSessionCheckPause))) {
        leaveServer();
        return nullptr;
    }
    if (m_remote)
        return m_remote.get();
    auto now = std::chrono::steady_clock::now();
    if (!force && !checkingSession && now - m_lastAttempt < m_options.retryInterval)
        return nullptr;
    m_lastAttempt = now;
    auto opened = m_openRemote();
    if (!opened && opened.error().code == "unauthenticated") {
        lostServer(opened.error());
        return nullptr;
    }
    if (!opened) {
        m_online = false;
        m_outOfReach = true;
        return nullptr;
    }
    // The server knows the session (again): it is spoken to as before, and what waits goes out.
    m_sessionEnded->resume();
    m_remote = std::move(opened).value();
    m_online = true;
    if (std::exchange(m_outOfReach, false)) {
        // The server answers again after it was out of reach (restarted, or its database was): what waits
        // goes out now, not after a pause that grew while it was away.
        QueueState& state = queueState(m_cachePath);
        std::lock_guard lock(state.times);
        state.nextPause = std::chrono::milliseconds(0);
        state.sendAfter = {};
    }
    watchServer();
    return m_remote.get();
}

void CachedBackend::watchServer() {
    if (!m_watch || !m_remote)
        return;
    std::lock_guard lock(m_watch->mutex);
    if (m_watch->stopped)
        return;
    // The state outlives the server's watch, which it owns.
    m_watch->watch = m_remote->watchChanges([state = m_watch.get()] {
        state->heard = true;
        state->onChange();
    });
}

bool CachedBackend::lostServer(const StoreError& error) {
    // A server that no longer knows the session (expired or revoked) is asked nothing more with it but
    // whether it knows it after all (remote()): what waits to be sent stays queued until the server answers
    // for the session again, or the user signs in again and it goes out with his new session.
    if (error.code == "unauthenticated") {
        m_sessionEnded->end(m_options.retryInterval);
        leaveServer();
        return true;
    }
    if (error.code != "unavailable")
        return false;
    // The next call connects again (after the retry interval): the connection may be stuck half-way.
    m_remote.reset();
    m_online = false;
    m_lastAttempt = std::chrono::steady_clock::now();
    return true;
}

void CachedBackend::leaveServer() {
    m_remote.reset();
    m_online = false;
    if (!m_watch)
        return;
    // Its stream would otherwise go on knocking with the ended session.
    std::lock_guard lock(m_watch->mutex);
    m_watch->watch.reset();
}

void CachedBackend::backOff(const StoreError& error) {
    lostServer(error);
    QueueState& state = queueState(m_cachePath);
    std::lock_guard lock(state.times);
    const auto pause = std::max(state.nextPause, m_options.retryInterval);
    state.sendAfter = std::chrono::steady_clock::now() + pause;
    state.nextPause = std::min(pause * 2, std::max(m_options.longestRetry, m_options.retryInterval));
}

std::int64_t CachedBackend::pendingBatches() {
    Statement statement(m_cache->handle(), "SELECT count(*) FROM offline_batches");
    if (!statement.ok() || statement.step() != SQLITE_ROW)
        return 0;
    return sqlite3_column_int64(statement.get(), 0);
}

StoreStatus CachedBackend::enqueue(const std::string& batchId, const std::vector<Write>& writes,
                                   Timestamp savedAt) {
    sqlite3* db = m_cache->handle();
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return cacheError(db, "Queueing a batch");
    auto fail = [&] {
        auto error = cacheError(db, "Queueing a batch");
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return error;
    };
    Statement insert(db, "INSERT INTO offline_batches(batch_id, writes) VALUES (?1, ?2)");
    if (!insert.ok())
        return fail();
    insert.bind(1, batchId);
    insert.bind(2, encodeBatch(writes, savedAt));
    if (insert.step() != SQLITE_DONE)
        return fail();
    std::int64_t seq = sqlite3_last_insert_rowid(db);
    std::set<std::string> paths;
    for (const auto& write : writes)
        paths.insert(write.path);
    for (const auto& path : paths) {
        Statement pathRow(db, "INSERT INTO offline_batch_paths(seq, path) VALUES (?1, ?2)");
        if (!pathRow.ok())
            return fail();
        pathRow.bind(1, seq);
        pathRow.bind(2, path);
        if (pathRow.step() != SQLITE_DONE)
            return fail();
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail();
    return Done{};
}

StoreStatus CachedBackend::dequeue(const std::string& batchId) {
    sqlite3* db = m_cache->handle();
    Statement paths(
        db,
        "DELETE FROM offline_batch_paths WHERE seq = (SELECT seq FROM offline_batches WHERE batch_id = ?1)");
    Statement batch(db, "DELETE FROM offline_batches WHERE batch_id = ?1");
    if (!paths.ok() || !batch.ok())
        return cacheError(db, "Removing a sent batch");
    paths.bind(1, batchId);
    batch.bind(1, batchId);
    // The path rows go first: a batch without them would still show as pending; the reverse never happens.
    if (paths.step() != SQLITE_DONE || batch.step() != SQLITE_DONE)
        return cacheError(db, "Removing a sent batch");
    return Done{};
}

StoreStatus CachedBackend::refuse(const std::string& batchId, const StoreError& reason) {
    sqlite3* db = m_cache->handle();
    // A savepoint: within the transaction that takes a call's batches out of the queue, or one of its own.
    if (sqlite3_exec(db, "SAVEPOINT refuse", nullptr, nullptr, nullptr) != SQLITE_OK)
        return cacheError(db, "Keeping a refused batch");
    auto fail = [&] {
        auto error = cacheError(db, "Keeping a refused batch");
        sqlite3_exec(db, "ROLLBACK TO refuse; RELEASE refuse", nullptr, nullptr, nullptr);
        return error;
    };
    const Timestamp now = nowTimestamp();
    Statement keep(
        db,
        "INSERT INTO offline_refused(batch_id, refused_seconds, refused_nanos, code, message, writes) "
        "SELECT batch_id, ?2, ?3, ?4, ?5, writes FROM offline_batches WHERE batch_id = ?1");
    if (!keep.ok())
        return fail();
    keep.bind(1, batchId);
    keep.bind(2, now.seconds);
    keep.bind(3, static_cast<std::int64_t>(now.nanoseconds));
    keep.bind(4, reason.code);
    keep.bind(5, reason.message);
    if (keep.step() != SQLITE_DONE || !dequeue(batchId))
        return fail();
    if (sqlite3_exec(db, "RELEASE refuse", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail();
    return Done{};
}

StoreResult<CommitResult> CachedBackend::queueBatch(const std::string& batchId,
                                                    const std::vector<Write>& writes, Timestamp proposedTime,
                                                    bool maySendAgain) {
    if (auto status = enqueue(batchId, writes, proposedTime); !status)
        return status.error();
    auto local = m_cache->commit(localForms(writes, proposedTime), proposedTime);
    if (!local) {
        // The server may have applied it before its answer was lost: sending it again is harmless.
        if (maySendAgain)
            return CommitResult{proposedTime, {}};
        // Refused by the cache as it stands (an update of a document it lacks, a failed check): not sent.
        dequeue(batchId);
        return local.error();
    }
    m_changedHere = true;
    return local;
}

StoreResult<CommitResult> CachedBackend::commit(const std::vector<Write>& writes, Timestamp proposedTime) {
    if (writes.size() > kMaxWritesPerBatch) {
        return storeError("invalid-argument", "A batch holds at most 500 writes; this one has " +
                                                  std::to_string(writes.size()) + ".");
    }
    if (m_options.checkBatch) {
        if (auto checked = m_options.checkBatch(writes); !checked)
            return checked.error();
    }
    const std::string batchId = newBatchId();
    QueueState& state = queueState(m_cachePath);
    auto* server = remote();
    if (server) {
        // Straight to the server only while nothing waits: a batch never overtakes a queued one. While
        // nothing waits, the sending lock is held only for moments (the listeners' thread looking at the
        // empty queue, or writing what it pulled into the cache): the save waits for it rather than be
        // queued behind nothing and acknowledged before it reached the server.
        std::unique_lock sending(state.sending, std::defer_lock);
        if (pendingBatches() == 0)
            take(state, sending);
        else
            sending.try_lock();
        std::unique_lock queue(state.queue, std::defer_lock);
        take(state, queue);
        if (sending.owns_lock() && pendingBatches() == 0) {
            queue.unlock();
            auto sent = server->commitOnce(writes, batchId);
            sending.unlock();
            if (sent) {
                std::set<std::string> paths;
                for (const auto& write : writes)
                    paths.insert(write.path);
                refreshCached(paths, false);
                return sent->value_or(CommitResult{});
            }
            if (refusedForGood(sent.error()))
                return sent.error();
            // Not taken now (the server may even have applied it before the connection broke): it waits in
            // the queue with its id, and sending it again is harmless.
            backOff(sent.error());
            take(state, queue);
            return queueBatch(batchId, writes, proposedTime, true);
        }
        return queueBatch(batchId, writes, proposedTime, false);
    }
    std::unique_lock queue(state.queue, std::defer_lock);
    take(state, queue);
    return queueBatch(batchId, writes, proposedTime, false);
}

StoreStatus CachedBackend::synchronize() {
    if (auto status = sendQueue(std::nullopt); !status)
        return status;
    return pullChanges();
}

StoreStatus CachedBackend::sendQueue(std::optional<std::chrono::steady_clock::time_point> until) {
    // The documents of the batches that went out (and of those refused) are read again once the sending
    // stops: as the server holds them now (its times and counts, or for a refused batch what it held
    // before, and none the user may no longer read), with what still waits on top. Once, not after each
    // batch; and a sent one with writes still queued keeps the cache's copy until its last write went out:
    // a document every batch writes (a gym's counter) would be worked out again from the whole queue.
    std::set<std::string> sentPaths;
    std::set<std::string> refusedPaths;
    QueueState& state = queueState(m_cachePath);
    auto outcome = [&](StoreStatus status) {
        if (auto sentOut = withoutQueuedWrites(std::move(sentPaths)); !sentOut.empty()) {
            if (!refreshCached(sentOut, true)) {
                std::lock_guard lock(state.times);
                state.sentToReadAgain.insert(sentOut.begin(), sentOut.end());
            }
        }
        if (!refusedPaths.empty() && !refreshCached(refusedPaths, true, true)) {
            std::lock_guard lock(state.times);
            state.refusedToReadAgain.insert(refusedPaths.begin(), refusedPaths.end());
        }
        return status;
    };
    // How many batches go in the next call: as many as the server takes, or one after a call refused whole.
    std::size_t atOnce = std::numeric_limits<std::size_t>::max();
    while (true) {
        if (m_interrupted)
            return outcome(storeError(
                "cancelled", "The store is closing; the rest of the queue waits for the next start."));
        if (until && std::chrono::steady_clock::now() >= *until)
            return outcome(Done{});
        auto* server = remote();
        if (!server)
            return outcome(
                storeError("unavailable", "The shared server does not answer; the writes stay queued."));
        atOnce = std::min(atOnce, server->batchesAtOnce());
        // The documents are read again (outcome()) only once the sending lock is let go.
        std::unique_lock sending(state.sending);
        std::vector<QueuedBatch> head;
        {
            std::lock_guard queue(state.queue);
            auto read = readQueue(m_cache->handle(), {}, 0,
                                  static_cast<std::int64_t>(std::max<std::size_t>(1, atOnce)));
            if (!read) {
                sending.unlock();
                return outcome(read.error());
            }
            head = std::move(read).value();
        }
        if (head.empty()) {
            sending.unlock();
            return outcome(Done{});
        }
        std::vector<PendingBatch> pending;
        pending.reserve(head.size());
        for (const auto& batch : head)
            pending.push_back({batch.id, batch.writes});
        auto sent = server->commitEach(pending);
        if (!sent && refusedForGood(sent.error()) && pending.size() > 1) {
            // Refused whole: which batch the refusal was for is unknown, so the first goes alone next.
            sending.unlock();
            atOnce = 1;
            continue;
        }
        if (sent && sent->outcomes.empty() && !sent->stopped)
            sent = storeError("internal", "The server answered for none of the batches sent.");
        if (!sent && !refusedForGood(sent.error())) {
            sending.unlock();
            backOff(sent.error());
            return outcome(sent.error());
        }
        if (!sent) {  // the one batch sent was refused for good
            BatchOutcomes refused;
            refused.outcomes.push_back(sent.error());
            sent = std::move(refused);
        }
        atOnce = server->batchesAtOnce();
        bool anySent = false;
        // Applied now, applied before (its acknowledgement was lost), or refused for good: each leaves the
        // queue either way, a few at a time in one write of the cache file, the queue let go between two so
        // that a save made meanwhile waits for a few only; a refused one is kept for the user to read. Should
        // a write fail, its batches and the rest are sent again, which is harmless.
        for (std::size_t from = 0; from < sent->outcomes.size(); from += kLeavingAtOnce) {
            const std::size_t to = std::min(sent->outcomes.size(), from + kLeavingAtOnce);
            {
                std::lock_guard queue(state.queue);
                sqlite3* db = m_cache->handle();
                StoreStatus status = Done{};
                if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                    status = cacheError(db, "Removing the sent batches");
                for (std::size_t i = from; status && i < to; ++i) {
                    const auto& landed = sent->outcomes[i];
                    status = landed ? dequeue(head[i].id) : refuse(head[i].id, landed.error());
                }
                if (status && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                    status = cacheError(db, "Removing the sent batches");
                if (!status) {
                    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                    sending.unlock();
                    return outcome(status);
                }
            }
            for (std::size_t i = from; i < to; ++i) {
                const auto& landed = sent->outcomes[i];
                anySent = anySent || landed.ok();
                for (const auto& write : head[i].writes)
                    (landed ? sentPaths : refusedPaths).insert(write.path);
            }
        }
        {
            std::lock_guard lock(state.times);
            state.nextPause = std::chrono::milliseconds(0);
            state.sendAfter = {};
            if (anySent)
                state.lastSent = nowTimestamp();
        }
        sending.unlock();
        if (sent->stopped) {
            // The batch after those answered may pass later: it and the rest wait.
            backOff(*sent->stopped);
            return outcome(*sent->stopped);
        }
    }
}

StoreStatus CachedBackend::pullChanges() {
    auto status = pullChangesOnce();
    if (status) {
        m_pullAgainAt.reset();
        m_pullPause = {};
    } else {
        // Tried again at growing pauses, up to the polling pace of a desktop without a live stream's help.
        m_pullPause = std::clamp(m_pullPause * 2, m_options.retryInterval,
                                 std::max(m_options.retryInterval, kLongestPullPause));
        m_pullAgainAt = std::chrono::steady_clock::now() + m_pullPause;
    }
    return status;
}

StoreStatus CachedBackend::pullChangesOnce() {
    if (!remote())
        return storeError("unavailable", "The shared server does not answer.");
    QueueState& state = queueState(m_cachePath);
    if (state.pulling.exchange(true)) {
        state.pullAgain = true;
        return Done{};
    }
    StoreStatus status = Done{};
    for (;;) {
        state.pullAgain = false;
        auto* server = remote();
        status = server ? pullFromCursor(*server)
                        : StoreStatus(storeError("unavailable", "The shared server does not answer."));
        if (status && state.pullAgain)
            continue;
        state.pulling = false;
        // Asked for once more just as this one ended: taken up here, unless another instance took it.
        if (!status || !state.pullAgain || state.pulling.exchange(true))
            return status;
    }
}

StoreStatus CachedBackend::pullFromCursor(ServerDocumentBackend& server) {
    if (auto status = readLeftDocumentsAgain(); !status)
        return status;
    sqlite3* db = m_cache->handle();
    std::optional<std::int64_t> cursor;
    {
        Statement read(db, "SELECT remote_change FROM offline_cursor");
        if (read.ok() && read.step() == SQLITE_ROW)
            cursor = sqlite3_column_int64(read.get(), 0);
    }
    std::int64_t next;
    if (!cursor) {
        // A new cache holds nothing to bring up to date: it follows the server from here on.
        auto latest = server.latestChange();
        if (!latest) {
            lostServer(latest.error());
            return latest.error();
        }
        next = *latest;
    } else {
        auto changes = server.changesSince(*cursor);
        if (!changes) {
            lostServer(changes.error());
            return changes.error();
        }
        // Brought up to date: the documents the cache holds, and every document of a collection a query
        // was asked of (a new one may join a live query's answer, and the listeners follow the cache).
        // Others are read when asked for.
        std::set<std::pair<bool, std::string>> followed;
        {
            Statement read(db, "SELECT grouped, source FROM offline_followed");
            while (read.ok() && read.step() == SQLITE_ROW) {
                followed.emplace(sqlite3_column_int64(read.get(), 0) != 0,
                                 reinterpret_cast<const char*>(sqlite3_column_text(read.get(), 1)));
            }
        }
        std::set<std::string> paths;
        for (const auto& path : changes->paths) {
            if (followed.count({false, collectionOf(path)}) || followed.count({true, collectionIdOf(path)})) {
                paths.insert(path);
                continue;
            }
            auto cached = m_cache->getDocument(path);
            if (cached && cached->exists)
                paths.insert(path);
        }
        // One with writes still queued is read again as its last write goes out (sendQueue()).
        if (auto status = refreshCached(withoutQueuedWrites(std::move(paths)), false); !status)
            return status;
        next = changes->lastSequence;
    }
    Statement write(db, "INSERT OR REPLACE INTO offline_cursor(only_row, remote_change) VALUES (1, ?1)");
    if (!write.ok())
        return cacheError(db, "Recording the server's position");
    write.bind(1, next);
    if (write.step() != SQLITE_DONE)
        return cacheError(db, "Recording the server's position");
    return Done{};
}

StoreStatus CachedBackend::readLeftDocumentsAgain() {
    QueueState& state = queueState(m_cachePath);
    std::set<std::string> sent;
    std::set<std::string> refused;
    {
        std::lock_guard lock(state.times);
        sent = std::exchange(state.sentToReadAgain, {});
        refused = std::exchange(state.refusedToReadAgain, {});
    }
    StoreStatus status = Done{};
    if (auto stillSent = withoutQueuedWrites(sent); !stillSent.empty())
        status = refreshCached(stillSent, true);
    if (status && !refused.empty())
        status = refreshCached(refused, true, true);
    if (!status) {
        // Read again at the next catch-up (a document read meanwhile is only read once more).
        std::lock_guard lock(state.times);
        state.sentToReadAgain.insert(sent.begin(), sent.end());
        state.refusedToReadAgain.insert(refused.begin(), refused.end());
    }
    return status;
}

StoreStatus CachedBackend::refreshCached(const std::set<std::string>& paths, bool always,
                                         bool forgetUnreadable) {
    if (paths.empty())
        return Done{};
    auto* server = remote();
    if (!server)
        return storeError("unavailable", "The shared server does not answer.");
    std::vector<std::string> asked(paths.begin(), paths.end());
    std::vector<DocumentSnapshot> fresh;
    const auto readFrom = cachePosition();
    auto together = server->getDocuments(asked);
    if (together) {
        fresh = std::move(together).value();
    } else {
        // A server too busy for this user now, or gone, is asked again later: the changes are pulled again
        // from the same position, so that no document is left behind.
        if (lostServer(together.error()) || !refusedForGood(together.error()))
            return together.error();
        // One of them is not this user's to read: the others are read one by one, and the cache keeps what
        // it had of that one, or (after a refused batch) holds it no more, as the server holds it for him.
        for (const auto& path : asked) {
            auto one = server->getDocument(path);
            if (one) {
                fresh.push_back(std::move(one).value());
                continue;
            }
            if (lostServer(one.error()) || !refusedForGood(one.error()))
                return one.error();
            if (forgetUnreadable) {
                DocumentSnapshot gone;
                gone.path = path;
                gone.id = path.substr(path.rfind('/') + 1);
                fresh.push_back(std::move(gone));
            }
        }
    }
    return takeFresh(fresh, always, readFrom);
}

StoreStatus CachedBackend::takeFresh(const std::vector<DocumentSnapshot>& documents, bool always,
                                     std::optional<std::int64_t> readFrom) {
    // A slice at a time, each under the locks for moments only: a save made meanwhile waits for one slice,
    // not for a catch-up of thousands of documents, and the calls waiting for the locks go first between
    // two slices. The slices grow or shrink to take about kSliceTime each.
    QueueState& state = queueState(m_cachePath);
    Meanwhile meanwhile{readFrom, {}};
    std::size_t sliceSize = kFirstSlice;
    for (std::size_t start = 0; start < documents.size();) {
        if (start > 0) {
            if (m_interrupted)
                return storeError("cancelled",
                                  "The store is closing; the rest is read again at the next start.");
            m_cache->checkpoint();
            letWaitingCallsGo(state);
        }
        const std::size_t end = std::min(documents.size(), start + sliceSize);
        const auto began = std::chrono::steady_clock::now();
        if (auto status = takeSlice(documents, start, end, always, meanwhile); !status)
            return status;
        const auto took = std::chrono::steady_clock::now() - began;
        if (took < kSliceTime / 2)
            sliceSize = std::min(sliceSize * 2, kMaxWritesPerBatch);
        else if (took > kSliceTime)
            sliceSize = std::max(sliceSize / 2, kLeastSlice);
        start = end;
    }
    return Done{};
}

StoreStatus CachedBackend::takeSlice(const std::vector<DocumentSnapshot>& documents, std::size_t from,
                                     std::size_t to, bool always, Meanwhile& meanwhile) {
    sqlite3* db = m_cache->handle();
    QueueState& state = queueState(m_cachePath);
    // The writes queued for each document show on top of the server's state: only while no batch is on its
    // way, for the server's answer may or may not hold that batch yet, which is still queued. Meanwhile a
    // document with writes queued keeps the copy the cache has (those writes applied when they were made),
    // and the sender reads it again once its batches went out.
    std::unique_lock sending(state.sending, std::try_to_lock);
    const bool nothingOnItsWay = sending.owns_lock();
    // Those queued so far are applied before the queue lock is taken (a document every batch writes, a gym's
    // counter, can wait under thousands of them; with the sending lock held, none leaves the queue
    // meanwhile), then under it those queued since.
    std::int64_t upTo = 0;
    {
        Statement last(db, "SELECT coalesce(max(seq), 0) FROM offline_batches");
        if (!last.ok() || last.step() != SQLITE_ROW)
            return cacheError(db, "Reading the queue of pending writes");
        upTo = sqlite3_column_int64(last.get(), 0);
    }
    struct Overlay {
        std::optional<EncodableMap> state;
        bool pending = false;
    };
    const Timestamp now = nowTimestamp();
    auto overlay = [&](Overlay& shown, const std::string& path, std::int64_t after,
                       std::int64_t until) -> StoreStatus {
        auto pending = readQueue(db, path, after, until);
        if (!pending)
            return pending.error();
        shown.pending = shown.pending || !pending->empty();
        for (const auto& batch : *pending) {
            for (const auto& write : batch.writes) {
                if (write.path != path)
                    continue;
                auto next = applyWrite(shown.state, localForm(write, batch.savedAt), now);
                if (next && write.kind != Write::Kind::Verify)
                    shown.state = std::move(next).value();
            }
        }
        return Done{};
    };
    std::vector<Overlay> overlays(to - from);
    for (std::size_t i = from; i < to; ++i) {
        Overlay& shown = overlays[i - from];
        if (documents[i].exists)
            shown.state = documents[i].data;
        if (!nothingOnItsWay && snapshotMetadata({documents[i].path}).hasPendingWrites) {
            shown.pending = true;  // kept as the cache has it
            continue;
        }
        if (auto status = overlay(shown, documents[i].path, 0, upTo); !status)
            return status;
    }

    std::unique_lock queue(state.queue, std::defer_lock);
    take(state, queue);
    // What reached the cache since the server was read (a save and what it wrote read back, another read, a
    // write queued) is at least as new as what the server answered then, unless the server's own times say
    // otherwise: older server state never replaces it.
    if (meanwhile.seenUpTo) {
        auto since = m_cache->changesSince(*meanwhile.seenUpTo);
        if (since && since->complete) {
            meanwhile.paths.insert(since->paths.begin(), since->paths.end());
            meanwhile.seenUpTo = since->lastSequence;
        } else {
            meanwhile.seenUpTo.reset();  // the cache's feed was trimmed past it: taken as before
            meanwhile.paths.clear();
        }
    }
    std::vector<Write> writes;
    std::map<std::size_t, DocumentSnapshot> serverCopies;
    for (std::size_t i = from; i < to; ++i) {
        const DocumentSnapshot& fresh = documents[i];
        const std::string& path = fresh.path;
        Overlay& shown = overlays[i - from];
        if (shown.pending && !nothingOnItsWay)
            continue;
        if (auto status = overlay(shown, path, upTo, std::numeric_limits<std::int64_t>::max()); !status)
            return status;
        if (shown.pending && !nothingOnItsWay)
            continue;
        auto cached = m_cache->getDocument(path);
        if (meanwhile.paths.count(path)) {
            const bool newer = !shown.pending && fresh.exists && cached && cached->exists &&
                               fresh.updateTime > cached->updateTime;
            if (!newer)
                continue;
        }
        if (!shown.pending) {
            bool same = cached && sameCopy(*cached, fresh);
            if (always ? (fresh.exists || (cached && cached->exists)) : !same) {
                if (fresh.exists)
                    serverCopies.emplace(writes.size(), fresh);
                writes.push_back(fresh.exists ? Write::set(path, fresh.data) : Write::remove(path));
            }
            continue;
        }
        std::optional<EncodableMap>& shownState = shown.state;
        bool same = cached && cached->exists == shownState.has_value() &&
                    (!shownState || cached->data == *shownState);
        if (same && !always)
            continue;
        if (!shownState && !(cached && cached->exists))
            continue;  // nothing to delete, and nothing to announce
        writes.push_back(shownState ? Write::set(path, std::move(*shownState)) : Write::remove(path));
    }
    return writeCache(writes, serverCopies);
}

std::optional<std::int64_t> CachedBackend::cachePosition() {
    auto latest = m_cache->latestChange();
    return latest ? std::optional(*latest) : std::nullopt;
}

StoreStatus CachedBackend::writeCache(const std::vector<Write>& writes,
                                      const std::map<std::size_t, DocumentSnapshot>& serverCopies) {
    for (std::size_t start = 0; start < writes.size(); start += kMaxWritesPerBatch) {
        std::size_t end = std::min(writes.size(), start + kMaxWritesPerBatch);
        std::vector<Write> part(writes.begin() + static_cast<std::ptrdiff_t>(start),
                                writes.begin() + static_cast<std::ptrdiff_t>(end));
        m_serverTimes->byWrite.clear();
        for (auto it = serverCopies.lower_bound(start); it != serverCopies.end() && it->first < end; ++it)
            m_serverTimes->byWrite.emplace(it->first - start, it->second);
        auto stored = m_cache->commit(part, nowTimestamp());
        m_serverTimes->byWrite.clear();
        if (!stored)
            return stored.error();
        m_changedHere = true;
    }
    return Done{};
}

StoreResult<DocumentSnapshot> CachedBackend::getDocument(const std::string& path) {
    if (!m_inSnapshot && askServer()) {
        const auto readFrom = cachePosition();
        auto fresh = m_remote->getDocument(path);
        if (fresh) {
            takeFresh({*fresh}, false, readFrom);
            m_lastReadFromCache = false;
            // Writes still queued for it show on top of what the server holds.
            if (!snapshotMetadata({path}).hasPendingWrites)
                return fresh;
            return m_cache->getDocument(path);
        }
        if (!lostServer(fresh.error()))
            return fresh;
    }
    m_lastReadFromCache = true;
    auto cached = m_cache->getDocument(path);
    // A document the cache lacks may exist on the server, unless a queued write deleted it.
    if (cached && !cached->exists && !m_online && !m_inSnapshot &&
        !snapshotMetadata({path}).hasPendingWrites) {
        return storeError(
            "unavailable",
            "\"" + path + "\" is not in the offline cache, and the shared server does not answer.");
    }
    return cached;
}

bool CachedBackend::askServer() {
    if (!m_inSnapshot) {
        // The server answers, as it holds the documents now; the cache takes in what it answered. Its other
        // changes are pulled by the listeners' thread alone: a catch-up of thousands of documents on the
        // caller's thread would hold up every call of the store behind this one meanwhile.
        return remote() != nullptr;
    }
    // Within a snapshot the cache answers, unless a query must be run again whole: the cache may lack the
    // documents of its answer it was never sent, so the server answers it while nothing waits to be sent
    // (its answer would not show the queued writes). What it answers reaches the cache with the next pull.
    return m_remote && pendingBatches() == 0;
}

void CachedBackend::follow(const PreparedQuery& query) {
    std::pair<bool, std::string> key{query.group, query.source};
    if (m_followed.count(key))
        return;
    Statement insert(m_cache->handle(),
                     "INSERT OR IGNORE INTO offline_followed(grouped, source) VALUES (?1, ?2)");
    if (!insert.ok())
        return;
    insert.bind(1, static_cast<std::int64_t>(query.group));
    insert.bind(2, query.source);
    if (insert.step() == SQLITE_DONE)
        m_followed.insert(std::move(key));
}

StoreResult<std::vector<DocumentSnapshot>> CachedBackend::runQuery(const PreparedQuery& query) {
    // Followed whoever answers it, the cache included while the server is away: the documents that join its
    // collection later reach the cache with the server's changes, and the listeners that follow the cache.
    if (!m_inSnapshot)
        follow(query);
    // A query's answer from the server would not show the queued writes: the cache answers while any wait.
    if (askServer() && pendingBatches() == 0) {
        const auto readFrom = m_inSnapshot ? std::optional<std::int64_t>() : cachePosition();
        auto fresh = m_remote->runQuery(query);
        if (fresh) {
            if (!m_inSnapshot) {
                takeFresh(*fresh, false, readFrom);
                m_lastReadFromCache = false;
            }
            return fresh;
        }
        if (!lostServer(fresh.error()))
            return fresh;
    }
    if (!m_inSnapshot)
        m_lastReadFromCache = true;
    return m_cache->runQuery(query);
}

StoreResult<std::int64_t> CachedBackend::count(const PreparedQuery& query) {
    if (!m_inSnapshot)
        follow(query);
    if (askServer() && pendingBatches() == 0) {
        auto fresh = m_remote->count(query);
        if (fresh && !m_inSnapshot)
            m_lastReadFromCache = false;
        if (fresh || !lostServer(fresh.error()))
            return fresh;
    }
    if (!m_inSnapshot)
        m_lastReadFromCache = true;
    return m_cache->count(query);
}

StoreResult<std::int64_t> CachedBackend::countOnServer(const PreparedQuery& query) {
    auto* server = remote(true);
    if (!server)
        return storeError("unavailable", "The shared server does not answer; a count is the server's alone.");
    auto counted = server->count(query);
    if (!counted)
        lostServer(counted.error());
    return counted;
}

StoreResult<std::int64_t> CachedBackend::latestChange() {
    return m_cache->latestChange();
}

StoreResult<ChangeBatch> CachedBackend::changesSince(std::int64_t sequence) {
    auto batch = m_cache->changesSince(sequence);
    if (batch && m_online != m_reportedOnline) {
        // Every snapshot's source changed: each listener looks again.
        m_reportedOnline = m_online;
        batch->complete = false;
    }
    return batch;
}

bool CachedBackend::mayHaveChanged() {
    if (m_sessionEnded->ended())
        leaveServer();
    bool wasOnline = m_online;
    const bool local = m_cache->mayHaveChanged() || m_changedHere;
    m_changedHere = false;
    const bool woken = m_watch && m_watch->heard.exchange(false);
    bool heard = false;
    if (m_interrupted) {
        heard = false;
    } else if (m_remote) {
        const bool pullDue = m_pullAgainAt && std::chrono::steady_clock::now() >= *m_pullAgainAt;
        heard = m_remote->mayHaveChanged() || woken || pullDue || pendingBatches() > 0;
    } else {
        // Without a server, this is where it is tried again (at the caller's polling pace). When the cache
        // just changed, what was written here shows first, however long the server takes to answer: it is
        // tried then only once a retry interval has passed, so that a desktop writing on and on still
        // reaches the server.
        heard = remote(!local) != nullptr;
    }
    if (heard) {
        // A slice of the queue, unless the server asked for a pause; then the server's changes.
        QueueState& state = queueState(m_cachePath);
        bool paused;
        {
            std::lock_guard lock(state.times);
            paused = std::chrono::steady_clock::now() < state.sendAfter;
        }
        if (!paused)
            sendQueue(std::chrono::steady_clock::now() + kSendSlice);
        if (m_remote && !m_interrupted)
            pullChanges();
        // More waits, and the server takes it: the caller comes back for the next slice at once.
        if (m_remote && !m_interrupted && !paused && m_watch && pendingBatches() > 0) {
            m_watch->heard = true;
            m_watch->onChange();
        }
    }
    bool changed = local || m_cache->mayHaveChanged() || m_changedHere || wasOnline != m_online ||
                   m_online != m_reportedOnline;
    m_changedHere = false;
    if (changed)
        m_cache->checkpoint();
    return changed;
}

StoreStatus CachedBackend::beginSnapshot() {
    auto status = m_cache->beginSnapshot();
    m_inSnapshot = status.ok();
    return status;
}

void CachedBackend::endSnapshot() {
    m_inSnapshot = false;
    m_cache->endSnapshot();
}

std::unique_ptr<ChangeWatch> CachedBackend::watchChanges(std::function<void()> onChange) {
    // The server's announcements wake the caller, which then pulls them in with mayHaveChanged(); until the
    // server first answers, the caller's polling is also when it is tried again.
    m_watch = std::make_shared<WatchState>();
    m_watch->onChange = std::move(onChange);
    if (m_remote)
        watchServer();
    else
        remote(true);
    return std::make_unique<CachedWatch>(m_watch);
}

std::set<std::string> CachedBackend::withoutQueuedWrites(std::set<std::string> paths) {
    std::erase_if(paths, [&](const std::string& path) { return snapshotMetadata({path}).hasPendingWrites; });
    return paths;
}

SnapshotMetadata CachedBackend::snapshotMetadata(const std::vector<std::string>& paths) {
    SnapshotMetadata metadata;
    // A listener's answer is the cache's while the server is away; a one-shot read's wherever it came from.
    metadata.isFromCache = m_inSnapshot ? !m_online : (m_lastReadFromCache || !m_online);
    Statement pending(m_cache->handle(), "SELECT 1 FROM offline_batch_paths WHERE path = ?1 LIMIT 1");
    if (!pending.ok())
        return metadata;
    for (const auto& path : paths) {
        sqlite3_reset(pending.get());
        pending.bind(1, path);
        if (pending.step() == SQLITE_ROW) {
            metadata.hasPendingWrites = true;
            break;
        }
    }
    return metadata;
}

std::optional<SyncStatus> CachedBackend::syncStatus() {
    SyncStatus status;
    status.online = m_online;
    status.sessionEnded = m_sessionEnded->ended();
    status.waiting = pendingBatches();
    Statement refused(m_cache->handle(), "SELECT count(*) FROM offline_refused");
    if (refused.ok() && refused.step() == SQLITE_ROW)
        status.refused = sqlite3_column_int64(refused.get(), 0);
    QueueState& state = queueState(m_cachePath);
    std::lock_guard lock(state.times);
    status.lastSent = state.lastSent;
    return status;
}

StoreResult<std::vector<RefusedSave>> CachedBackend::refusedSaves() {
    sqlite3* db = m_cache->handle();
    Statement read(db,
                   "SELECT id, refused_seconds, refused_nanos, code, message, writes FROM offline_refused "
                   "ORDER BY id");
    if (!read.ok())
        return cacheError(db, "Reading the refused saves");
    std::vector<RefusedSave> saves;
    int step;
    while ((step = read.step()) == SQLITE_ROW) {
        RefusedSave save;
        save.id = sqlite3_column_int64(read.get(), 0);
        save.refusedAt = Timestamp{sqlite3_column_int64(read.get(), 1),
                                   static_cast<std::int32_t>(sqlite3_column_int64(read.get(), 2))};
        save.code = reinterpret_cast<const char*>(sqlite3_column_text(read.get(), 3));
        save.message = reinterpret_cast<const char*>(sqlite3_column_text(read.get(), 4));
        auto writes = decodeBatch(sqlite3_column_blob(read.get(), 5), sqlite3_column_bytes(read.get(), 5));
        if (!writes)
            return writes.error();
        save.writes = std::move(writes).value();
        saves.push_back(std::move(save));
    }
    if (step != SQLITE_DONE)
        return cacheError(db, "Reading the refused saves");
    return saves;
}

StoreStatus CachedBackend::forgetRefusedSave(std::int64_t id) {
    sqlite3* db = m_cache->handle();
    Statement remove(db, "DELETE FROM offline_refused WHERE id = ?1");
    if (!remove.ok())
        return cacheError(db, "Forgetting a refused save");
    remove.bind(1, id);
    if (remove.step() != SQLITE_DONE)
        return cacheError(db, "Forgetting a refused save");
    m_changedHere = true;
    return Done{};
}

void CachedBackend::interrupt() {
    m_interrupted = true;
}

}  // namespace platform::cloud
