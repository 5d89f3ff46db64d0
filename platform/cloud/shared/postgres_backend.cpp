/*
 * Stores documents in PostgreSQL for the shared store: each backend holds one lazily opened
 * connection, replaced when broken. Every operation runs through guarded(), which turns errors
 * into store errors and may run the operation once more on a fresh connection. Commits run in one
 * transaction that locks the written rows, applies the writes in memory with applyWrite() and then
 * deletes and upserts in bulk. The change feed reads the rev column of docs and doc_deletes.
 * Change notifications arrive either on the backend's own connection or on a PgChangeWatch thread;
 * both raise the shared m_heard flag that mayHaveChanged() consumes.
 */
#include "platform/cloud/shared/postgres_backend.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "platform/cloud/shared/jsonb_codec.h"
#include "platform/cloud/shared/pg_query.h"
#include "platform/cloud/shared/schema_migrations.h"
#include "platform/cloud/store/document_path.h"
#include "platform/cloud/store/write_apply.h"

namespace platform::cloud {

namespace {

// The channel announcing every change, the only one of a server older than the per-gym channels.
constexpr const char* kEveryChange = "docs";
// A path and its parent fit one index entry (at most 2704 bytes) and an announcement (8000).
constexpr std::size_t kMaxPathBytes = 1024;

// Splits microseconds since the epoch with floor division so nanoseconds stay in [0, 1e9): -1 µs
// gives seconds -1 and rest 999999, so 999999000 ns.
Timestamp fromMicroseconds(std::int64_t micros) {
    std::int64_t seconds = micros / 1'000'000;
    std::int64_t rest = micros % 1'000'000;
    if (rest < 0) {
        rest += 1'000'000;
        --seconds;
    }
    return Timestamp{seconds, static_cast<std::int32_t>(rest * 1000)};
}

std::int64_t toInteger(std::string_view text) {
    return std::stoll(std::string(text));
}

// Everything before the last slash: "users/u1/posts/p1" gives "users/u1/posts"; a path without a
// slash comes back whole.
std::string parentOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// After the last slash; with none, rfind's npos plus one is 0 and the whole path is the id.
std::string idOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// The last segment of the parent: "users/u1/posts/p1" gives "posts".
std::string collectionIdOf(const std::string& path) {
    std::string parent = parentOf(path);
    return parent.substr(parent.rfind('/') + 1);
}

// A row of kPgDocumentColumns.
StoreResult<DocumentSnapshot> readStoredDocument(const PgResult& result, int row) {
    // Columns are read by position: path, jsonb data, then create and update times in
    // microseconds.
    DocumentSnapshot document;
    document.path = std::string(result.text(row, 0));
    document.id = idOf(document.path);
    auto data = decodeJsonbDocument(result.text(row, 1));
    if (!data)
        return storeError(data.error().code, "\"" + document.path + "\": " + data.error().message);
    document.exists = true;
    document.data = std::move(data).value();
    document.createTime = fromMicroseconds(toInteger(result.text(row, 2)));
    document.updateTime = fromMicroseconds(toInteger(result.text(row, 3)));
    return document;
}

// Listens on a connection of its own and wakes its owner at each change; after a broken connection it
// connects again and wakes the owner once more, since changes made meanwhile went unheard.
class PgChangeWatch final : public ChangeWatch {
  public:
    PgChangeWatch(PgParameters parameters, std::string role, std::shared_ptr<std::atomic<bool>> heard,
                  std::function<void()> onChange)
        : m_parameters(std::move(parameters)),
          m_role(std::move(role)),
          m_heard(std::move(heard)),
          m_onChange(std::move(onChange)) {
        // The eventfd is the stop signal: the destructor writes to it, waking run() from its poll;
        // nothing ever reads it, so once written it stays readable for every later poll.
        m_stop = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        m_thread = std::thread([this] { run(); });
    }
    ~PgChangeWatch() override {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_stop, &one, sizeof one);
        m_thread.join();
        ::close(m_stop);
    }

  private:
    // Waits for the stop signal up to `milliseconds`; true when it came.
    bool stopped(int milliseconds) {
        pollfd fd{m_stop, POLLIN, 0};
        return ::poll(&fd, 1, milliseconds) > 0;
    }

    // Runs on its own thread until stopped. Each connection, first or renewed, raises the flag and
    // calls the owner, since changes made while disconnected went unheard; after a PgError it
    // drops the connection and waits 500 ms, or returns if stopped meanwhile.
    void run() {
        std::unique_ptr<PgConnection> connection;
        while (true) {
            try {
                if (!connection) {
                    connection = connectDocumentStore(m_parameters, m_role);
                    listenForChanges(*connection);
                    m_heard->store(true);
                    m_onChange();
                }
                pollfd fds[2] = {{connection->socket(), POLLIN, 0}, {m_stop, POLLIN, 0}};
                // A poll failure other than EINTR returns from run(), ending the watch thread.
                if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                    return;
                if (fds[1].revents)
                    return;
                // Only whether some notification came matters, not its channel or payload.
                if (!connection->takeNotifications().empty()) {
                    m_heard->store(true);
                    m_onChange();
                }
            } catch (const PgError&) {
                connection.reset();
                if (stopped(500))
                    return;
            }
        }
    }

    PgParameters m_parameters;
    std::string m_role;
    std::shared_ptr<std::atomic<bool>> m_heard;
    std::function<void()> m_onChange;
    int m_stop = -1;
    std::thread m_thread;
};

}  // namespace

std::unique_ptr<PgConnection> connectDocumentStore(const PgParameters& parameters, const std::string& role) {
    auto connection = PgConnection::connect(parameters);
    // The role name is quoted as an identifier, so it is sent as a name, not as SQL.
    if (!role.empty())
        connection->exec("SET ROLE " + connection->quoteIdentifier(role));
    // A database without public.docs is refused. The schema version is read only when
    // public.schema_migrations exists and the role may select from it; otherwise to_regclass
    // yields null, the privilege check does not answer "t" and no version is compared.
    auto found = connection->exec(
        "SELECT to_regclass('public.docs') IS NOT NULL, "
        "has_table_privilege(to_regclass('public.schema_migrations'), 'SELECT')");
    if (found.text(0, 0) != "t") {
        throw PgError("failed-precondition",
                      "The server's database holds no document store: run \"korvane-cloud server init\".");
    }
    // A database changed by a newer program may keep its documents in ways this one would misread.
    if (found.text(0, 1) == "t") {
        const int version = std::stoi(std::string(
            connection->exec("SELECT coalesce(max(number), 0) FROM public.schema_migrations").text(0, 0)));
        if (version > newestSchemaVersion()) {
            throw PgError("failed-precondition",
                          "The server's database was changed by a newer program (schema " +
                              std::to_string(version) + "; this program knows up to " +
                              std::to_string(newestSchemaVersion()) + "): update the program.");
        }
    }
    return connection;
}

std::vector<std::string> listenForChanges(PgConnection& connection) {
    std::vector<std::string> channels;
    // Listens on every channel public.doc_change_channels() lists when the role may execute it,
    // else on the single channel of every change; returns the channels listened on.
    auto known = connection.exec(
        "SELECT has_function_privilege(to_regprocedure('public.doc_change_channels()'), 'EXECUTE')");
    if (known.text(0, 0) == "t") {
        auto names = connection.exec("SELECT c FROM public.doc_change_channels() c");
        for (int row = 0; row < names.rows(); ++row)
            channels.emplace_back(names.text(row, 0));
    } else {
        channels.emplace_back(kEveryChange);
    }
    for (const auto& channel : channels)
        connection.exec("LISTEN " + connection.quoteIdentifier(channel));
    return channels;
}

PostgresBackend::PostgresBackend(PgParameters parameters, PostgresBackendOptions options)
    : m_parameters(std::move(parameters)), m_options(std::move(options)) {}

PostgresBackend::~PostgresBackend() = default;

std::function<StoreResult<std::unique_ptr<DocumentBackend>>()> PostgresBackend::factory(
    PgParameters parameters, PostgresBackendOptions options) {
    // Each call of the factory opens a backend of its own from copies of the parameters and
    // options.
    return [=]() -> StoreResult<std::unique_ptr<DocumentBackend>> {
        auto backend = open(parameters, options);
        if (!backend)
            return backend.error();
        return std::unique_ptr<DocumentBackend>(std::move(backend).value());
    };
}

StoreResult<std::unique_ptr<PostgresBackend>> PostgresBackend::open(PgParameters parameters,
                                                                    PostgresBackendOptions options) {
    std::unique_ptr<PostgresBackend> backend(new PostgresBackend(std::move(parameters), std::move(options)));
    try {
        // Connects at once, so that a store that cannot be reached fails open() rather than the
        // first read.
        backend->connection();
    } catch (const PgError& error) {
        return storeError(error.code(), "Cannot reach the shared document store: " + error.message());
    }
    return backend;
}

PgConnection& PostgresBackend::connection() {
    // A new connection holds neither a LISTEN nor an open snapshot, so both flags are reset;
    // m_heard is raised because notifications sent while no connection listened were lost.
    if (!m_connection || m_connection->isBroken()) {
        m_connection.reset();
        m_listening = false;
        m_inSnapshot = false;
        m_connection = connectDocumentStore(m_parameters, m_options.role);
        m_heard->store(true);
    }
    return *m_connection;
}

template <typename Call>
auto PostgresBackend::guarded(const std::string& what, Call&& call, bool retry) -> decltype(call()) {
    // At most two attempts. The second runs only when retry is allowed, the first failed with a
    // PgError on a now broken connection, and no snapshot is open, since a fresh connection would
    // read outside the snapshot's transaction. The retry's call() reconnects through connection().
    for (int attempt = 0;; ++attempt) {
        try {
            return call();
        } catch (const PgError& error) {
            bool broken = m_connection && m_connection->isBroken();
            if (retry && attempt == 0 && broken && !m_inSnapshot)
                continue;
            return storeError(error.code(), what + ": " + error.message());
        } catch (const std::exception& error) {
            return storeError("internal", what + ": " + error.what());
        }
    }
}

StoreResult<DocumentSnapshot> PostgresBackend::getDocument(const std::string& path) {
    return guarded("Reading \"" + path + "\"", [&]() -> StoreResult<DocumentSnapshot> {
        auto result = connection().exec(
            std::string("SELECT ") + kPgDocumentColumns + " FROM docs WHERE path = $1", {path});
        if (result.rows() > 0)
            return readStoredDocument(result, 0);
        // No visible row: when doc_existing still counts the path, the document exists but the
        // caller may not read it, so the read is refused rather than reported missing.
        if (connection().exec("SELECT count(*) FROM doc_existing(ARRAY[$1])", {path}).text(0, 0) != "0")
            return storeError("permission-denied",
                              "Missing or insufficient permissions to read \"" + path + "\".");
        // Otherwise a snapshot with only its path and id filled in stands for the missing
        // document.
        DocumentSnapshot missing;
        missing.path = path;
        missing.id = idOf(path);
        return missing;
    });
}

StoreResult<std::vector<DocumentSnapshot>> PostgresBackend::runQuery(const PreparedQuery& query) {
    return guarded("Running a query", [&]() -> StoreResult<std::vector<DocumentSnapshot>> {
        // A plan may need several reads; their rows are gathered and evaluateQuery() applies the
        // query to them, and one document that fails to decode fails the whole query.
        PgQueryPlan plan = planPgQuery(query);
        std::vector<DocumentSnapshot> candidates;
        for (const auto& read : plan.reads) {
            auto result = connection().exec(read.sql, read.params);
            for (int row = 0; row < result.rows(); ++row) {
                auto document = readStoredDocument(result, row);
                if (!document)
                    return document.error();
                candidates.push_back(std::move(document).value());
            }
        }
        return evaluateQuery(query, std::move(candidates));
    });
}

StoreResult<std::int64_t> PostgresBackend::count(const PreparedQuery& query) {
    PgQueryPlan plan = planPgQuery(query);
    // Without a count statement in the plan, the documents are read and counted.
    if (!plan.count) {
        auto documents = runQuery(query);
        if (!documents)
            return documents.error();
        return static_cast<std::int64_t>(documents->size());
    }
    return guarded("Counting a query", [&]() -> StoreResult<std::int64_t> {
        auto result = connection().exec(plan.count->sql, plan.count->params);
        std::int64_t total = toInteger(result.text(0, 0));
        // The database's count is held to the query's limit: 42 matches with limit 10 gives 10.
        return query.limit ? std::min(total, *query.limit) : total;
    });
}

StoreResult<std::vector<std::string>> PostgresBackend::explainQueryPlan(const PreparedQuery& query) {
    return guarded("Explaining a query", [&]() -> StoreResult<std::vector<std::string>> {
        PgQueryPlan plan = planPgQuery(query);
        // Explains each read and then the count statement, their lines joined in that order.
        std::vector<PgStatement> statements = plan.reads;
        if (plan.count)
            statements.push_back(*plan.count);
        std::vector<std::string> lines;
        for (const auto& statement : statements) {
            auto result = connection().exec("EXPLAIN " + statement.sql, statement.params);
            for (int row = 0; row < result.rows(); ++row)
                lines.emplace_back(result.text(row, 0));
        }
        return lines;
    });
}

// With no batch id the already-applied branch cannot be taken, so the optional always holds a
// result here; the timestamp argument is not used.
StoreResult<CommitResult> PostgresBackend::commit(const std::vector<Write>& writes, Timestamp) {
    auto result = commitOnce(writes, {});
    if (!result)
        return result.error();
    return std::move(*result).value();
}

StoreResult<std::optional<CommitResult>> PostgresBackend::commitOnce(const std::vector<Write>& writes,
                                                                     const std::string& batchId) {
    if (writes.size() > kMaxWritesPerBatch) {
        return storeError("invalid-argument", "A batch holds at most 500 writes; this one has " +
                                                  std::to_string(writes.size()) + ".");
    }
    std::vector<std::string> paths;
    for (const auto& write : writes) {
        auto path = parseDocumentPath(write.path);
        if (!path)
            return path.error();
        if (write.path.size() > kMaxPathBytes) {
            return storeError("invalid-argument", "A document path on the shared store is at most " +
                                                      std::to_string(kMaxPathBytes) + " bytes long.");
        }
        paths.push_back(write.path);
    }
    // Sorted and deduplicated so each path is locked and checked once; the later comparison of
    // stored rows against this list relies on it holding no duplicates.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

    bool open = false;
    // Rolls back only a transaction this commit opened and has not committed; it runs once the
    // body has finished, whatever the outcome.
    auto rollback = [&] {
        if (!open)
            return;
        open = false;
        try {
            m_connection->exec("ROLLBACK");
        } catch (const PgError&) {
            // A broken connection has dropped the transaction already.
        }
    };
    // Only a failed BEGIN may be tried again: after it, a broken connection leaves the outcome unknown.
    auto begun = guarded("Committing", [&]() -> StoreStatus {
        connection().exec("BEGIN");
        open = true;
        return Done{};
    });
    if (!begun)
        return begun.error();
    auto result = guarded(
        "Committing",
        [&]() -> StoreResult<std::optional<CommitResult>> {
            // Uses the connection directly: connection() would replace a broken one, and anything
            // run on the new one would fall outside the open transaction.
            PgConnection& db = *m_connection;
            CommitResult outcome;
            outcome.commitTime = fromMicroseconds(toInteger(db.exec("SELECT doc_begin_commit()").text(0, 0)));
            // Under the change lock, so that a second sending of the batch waits for the first to end.
            if (!batchId.empty() &&
                db.exec("INSERT INTO doc_applied_batches(batch_id) VALUES ($1) ON CONFLICT DO NOTHING",
                        {batchId})
                        .affectedRows() == 0) {
                // An already applied batch returns no result; open is still true, so rollback()
                // below ends the transaction without writing anything.
                return std::optional<CommitResult>();
            }

            // What each written document holds now, locked until the commit ends; nullopt for a missing one.
            std::map<std::string, std::optional<EncodableMap>> state;
            std::set<std::string> stored;
            std::map<std::string, StoreError> unreadable;
            // Every path starts as missing; the locked rows below overwrite the ones that decode.
            for (const auto& path : paths)
                state.emplace(path, std::nullopt);
            if (!paths.empty()) {
                auto rows = db.exec(std::string("SELECT ") + kPgDocumentColumns +
                                        " FROM docs WHERE path = ANY($1::text[]) FOR UPDATE",
                                    {pgArrayLiteral(paths)});
                for (int row = 0; row < rows.rows(); ++row) {
                    std::string path(rows.text(row, 0));
                    stored.insert(path);
                    auto document = readStoredDocument(rows, row);
                    // A document that no longer reads can still be deleted, so that it stops failing the
                    // reads of its collection.
                    if (document)
                        state[path] = std::move(document->data);
                    else
                        unreadable.emplace(path, document.error());
                }
                // A stored document the caller may not lock is one he may not write.
                if (stored.size() < paths.size()) {
                    // Paths the lock did not return either do not exist or are hidden from the
                    // caller; doc_existing tells them apart, and the smallest hidden path is named
                    // in the error.
                    std::vector<std::string> unseen;
                    for (const auto& path : paths) {
                        if (!stored.count(path))
                            unseen.push_back(path);
                    }
                    auto hidden =
                        db.exec("SELECT min(p) FROM doc_existing($1::text[]) p", {pgArrayLiteral(unseen)});
                    if (hidden.value(0, 0)) {
                        return storeError("permission-denied",
                                          "Missing or insufficient permissions to write \"" +
                                              std::string(hidden.text(0, 0)) + "\".");
                    }
                }
            }
            std::set<std::string> changed;
            for (const auto& write : writes) {
                auto damaged = unreadable.find(write.path);
                if (damaged != unreadable.end()) {
                    // A damaged document may only be deleted; any other write fails with its
                    // decode error. Erasing the entry lets later writes of the batch treat it as
                    // empty.
                    if (write.kind != Write::Kind::Delete)
                        return damaged->second;
                    unreadable.erase(damaged);
                }
                auto& current = state[write.path];
                // Writes apply in batch order to the in-memory state, each seeing the result of
                // the earlier ones on the same path.
                auto next = applyWrite(current, write, outcome.commitTime);
                if (!next)
                    return next.error();
                if (write.kind == Write::Kind::Verify)
                    continue;
                if (!current && !*next && !stored.count(write.path))
                    continue;  // deleting what is not there changes nothing
                current = std::move(next).value();
                // changedPaths lists every effective write, so a path written twice appears twice;
                // the changed set keeps it once.
                changed.insert(write.path);
                outcome.changedPaths.push_back(write.path);
            }

            std::string upserts = "[";
            std::vector<std::string> deletes;
            // Only the final state counts: a batch that sets a path not stored and then deletes it
            // marks the path changed twice, yet ends with nothing to delete and nothing to upsert.
            for (const auto& path : changed) {
                const auto& document = state[path];
                if (!document) {
                    if (stored.count(path))
                        deletes.push_back(path);
                    continue;
                }
                auto data = encodeJsonbDocument(*document);
                if (!data)
                    return data.error();
                // All upserts go into one JSON array, expanded by jsonb_to_recordset into a single
                // INSERT; each string goes through appendJsonString.
                if (upserts.size() > 1)
                    upserts.push_back(',');
                upserts += "{\"path\":";
                appendJsonString(upserts, path);
                upserts += ",\"parent\":";
                appendJsonString(upserts, parentOf(path));
                upserts += ",\"collection_id\":";
                appendJsonString(upserts, collectionIdOf(path));
                upserts += ",\"id\":";
                appendJsonString(upserts, idOf(path));
                upserts += ",\"data\":" + *data + "}";
            }
            upserts += "]";
            // The commit time back in microseconds since the epoch, the unit the INSERT turns into
            // a timestamptz.
            std::int64_t micros =
                outcome.commitTime.seconds * 1'000'000 + outcome.commitTime.nanoseconds / 1000;
            // Row security skips, without an error, a row the caller may lock but not delete.
            if (!deletes.empty() &&
                db.exec("DELETE FROM docs WHERE path = ANY($1::text[])", {pgArrayLiteral(deletes)})
                        .affectedRows() != static_cast<long long>(deletes.size())) {
                return storeError("permission-denied",
                                  "Missing or insufficient permissions to delete a document.");
            }
            // "[]" has two characters, so a longer string holds at least one document. On conflict
            // only data and update_time change, so a rewritten document keeps its create time.
            if (upserts.size() > 2) {
                db.exec(
                    "INSERT INTO docs(path, parent, collection_id, id, data, create_time, update_time, rev) "
                    "SELECT x.path, x.parent, x.collection_id, x.id, x.data, t.at, t.at, 0 "
                    "FROM jsonb_to_recordset($1::jsonb) AS x(path text, parent text, collection_id text, id "
                    "text, "
                    "data jsonb), (SELECT 'epoch'::timestamptz + $2::bigint * interval '1 microsecond' AS "
                    "at) t "
                    "ON CONFLICT (path) DO UPDATE SET data = EXCLUDED.data, update_time = "
                    "EXCLUDED.update_time",
                    {upserts, std::to_string(micros)});
            }
            // Clearing open after COMMIT makes the rollback() below do nothing; every error return
            // leaves it set, so the transaction is rolled back.
            db.exec("COMMIT");
            open = false;
            return std::optional(std::move(outcome));
        },
        false);
    rollback();
    return result;
}

StoreResult<std::int64_t> PostgresBackend::latestChange() {
    return guarded("Reading the change feed", [&]() -> StoreResult<std::int64_t> {
        // The highest rev among stored and deleted documents; 0 when both tables are empty.
        auto result = connection().exec(
            "SELECT greatest((SELECT coalesce(max(rev), 0) FROM docs), "
            "(SELECT coalesce(max(rev), 0) FROM doc_deletes))");
        return toInteger(result.text(0, 0));
    });
}

StoreResult<ChangeBatch> PostgresBackend::changesSince(std::int64_t sequence) {
    return guarded("Reading the change feed", [&]() -> StoreResult<ChangeBatch> {
        auto result = connection().exec(
            "SELECT rev, path FROM docs WHERE rev > $1 UNION ALL "
            "SELECT rev, path FROM doc_deletes WHERE rev > $1 ORDER BY 1",
            {std::to_string(sequence)});
        ChangeBatch batch;
        // Starts at the given sequence so an empty batch reports no progress: since 10 with rows
        // at revs 11 and 13 gives lastSequence 13, and with no rows it stays 10.
        batch.lastSequence = sequence;
        for (int row = 0; row < result.rows(); ++row) {
            batch.lastSequence = std::max(batch.lastSequence, toInteger(result.text(row, 0)));
            batch.paths.emplace_back(result.text(row, 1));
        }
        return batch;
    });
}

bool PostgresBackend::mayHaveChanged() {
    try {
        PgConnection& db = connection();
        // A watch listens on a connection of its own and raises the flag: a second listener here would only
        // make the server wake one more process at every commit of the network. Reading what the server
        // sent still tells whether this connection was lost.
        if (!m_listening && !m_watched) {
            listenForChanges(db);
            m_listening = true;
        }
        // exchange() consumes the flag, so each raise answers true once; both sources are read on
        // every call.
        bool heard = m_heard->exchange(false);
        return !db.takeNotifications().empty() || heard;
    } catch (const PgError&) {
        // A failure to reach the database is reported as a possible change.
        return true;
    }
}

StoreStatus PostgresBackend::beginSnapshot() {
    auto status = guarded("Starting a snapshot", [&]() -> StoreStatus {
        connection().exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        return Done{};
    });
    // Only a begun snapshot blocks guarded()'s retry; a failed BEGIN leaves the flag false.
    m_inSnapshot = status.ok();
    return status;
}

void PostgresBackend::endSnapshot() {
    // Nothing to end without a begun snapshot or a connection; the read-only transaction is ended
    // by COMMIT.
    if (!m_inSnapshot || !m_connection)
        return;
    m_inSnapshot = false;
    try {
        m_connection->exec("COMMIT");
    } catch (const PgError&) {
        // A broken connection has ended the transaction already.
    }
}

std::unique_ptr<ChangeWatch> PostgresBackend::watchChanges(std::function<void()> onChange) {
    // Once watched, mayHaveChanged() no longer starts a LISTEN on this connection; the watch
    // raises the same m_heard flag.
    m_watched = true;
    return std::make_unique<PgChangeWatch>(m_parameters, m_options.role, m_heard, std::move(onChange));
}

}  // namespace platform::cloud
