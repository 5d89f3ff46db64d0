/*
 * Opens and checks connections to the shared document store, listens for change notifications, and
 * turns PgDocuments calls into store results. connection() makes the connection lazily and again
 * after a break, and clears the per-connection state (listening, open snapshot). guarded() wraps
 * each call and retries once on a fresh connection when that is allowed. commitOnce splits a
 * retryable BEGIN from a non-retryable body and rolls back whatever is left open. A shared atomic
 * flag is raised on every new connection and by the PgChangeWatch thread, and mayHaveChanged()
 * consumes it.
 */
#include "tests/support/direct_database/postgres_backend.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>

#include "platform/cloud/server/db/pg_documents.h"
#include "platform/cloud/server/db/schema_migrations.h"

namespace platform::cloud {

namespace {

// The channel announcing every change, the only one of a server older than the per-gym channels.
constexpr const char* kEveryChange = "docs";

// Listens on a connection of its own and wakes its owner at each change; after a broken connection it
// connects again and wakes the owner once more, since changes made meanwhile went unheard.
class PgChangeWatch final : public ChangeWatch {
  public:
    // The eventfd is made before the thread starts, so run() can always poll it; the thread is
    // started last, once every member it reads is set.
    PgChangeWatch(PgParameters parameters, std::string role, std::shared_ptr<std::atomic<bool>> heard,
                  std::function<void()> onChange)
        : m_parameters(std::move(parameters)),
          m_role(std::move(role)),
          m_heard(std::move(heard)),
          m_onChange(std::move(onChange)) {
        m_stop = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        m_thread = std::thread([this] { run(); });
    }
    // Writing 1 makes the eventfd readable and keeps it so, which ends both the main poll and the
    // 500 ms wait in stopped(); the descriptor is closed only after join, once the thread no
    // longer polls it.
    ~PgChangeWatch() override {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_stop, &one, sizeof one);
        m_thread.join();
        ::close(m_stop);
    }

  private:
    // Waits for the stop signal up to `milliseconds`; true when it came.
    bool stopped(int milliseconds) {
        // poll returns 0 on timeout and -1 on error, so only a readable stop descriptor counts as
        // stopped.
        pollfd fd{m_stop, POLLIN, 0};
        return ::poll(&fd, 1, milliseconds) > 0;
    }

    // Each new connection, the first included, raises the flag and calls the owner, because
    // changes made before LISTEN took effect were not heard.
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
                // The wait has no timeout: only a notification, a socket event or the stop signal
                // ends it.
                pollfd fds[2] = {{connection->socket(), POLLIN, 0}, {m_stop, POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                    return;
                // The stop signal is checked before any notification, so a pending stop wins over
                // a pending change.
                if (fds[1].revents)
                    return;
                // A readable socket that brings no notifications wakes no one. A PgError from
                // here, or from connecting or listening, lands in the catch below.
                if (!connection->takeNotifications().empty()) {
                    m_heard->store(true);
                    m_onChange();
                }
            } catch (const PgError&) {
                // Dropping the connection makes the next pass connect again. The 500 ms pause
                // between attempts ends at once if the stop signal arrives.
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
    if (!role.empty())
        connection->exec("SET ROLE " + connection->quoteIdentifier(role));
    auto found = connection->exec(
        "SELECT to_regclass('public.docs') IS NOT NULL, "
        "has_table_privilege(to_regclass('public.schema_migrations'), 'SELECT')");
    if (found.text(0, 0) != "t") {
        throw PgError("failed-precondition",
                      "The server's database holds no document store: run \"korvane-cloud server init\".");
    }
    // A database changed by a newer program may keep its documents in ways this one would misread.
    if (found.text(0, 1) == "t") {
        // coalesce makes an empty migrations table read as 0, which never exceeds the known
        // version. For example, a stored 7 against a newest of 5 throws "(schema 7; this program
        // knows up to 5)".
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

// to_regprocedure is NULL when the function is missing, so the privilege check reads "t" only if
// it exists and may be executed. Otherwise the single channel for every change is used. Each name
// is quoted as an identifier before LISTEN.
std::vector<std::string> listenForChanges(PgConnection& connection) {
    std::vector<std::string> channels;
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

// The lambda keeps copies of the parameters and options, so each call opens a separate backend
// with its own connection.
std::function<StoreResult<std::unique_ptr<DocumentBackend>>()> PostgresBackend::factory(
    PgParameters parameters, PostgresBackendOptions options) {
    return [=]() -> StoreResult<std::unique_ptr<DocumentBackend>> {
        auto backend = open(parameters, options);
        if (!backend)
            return backend.error();
        return std::unique_ptr<DocumentBackend>(std::move(backend).value());
    };
}

// The constructor is private, hence the direct new. Connecting eagerly here makes an unreachable
// server fail at open rather than at the first read.
StoreResult<std::unique_ptr<PostgresBackend>> PostgresBackend::open(PgParameters parameters,
                                                                    PostgresBackendOptions options) {
    std::unique_ptr<PostgresBackend> backend(new PostgresBackend(std::move(parameters), std::move(options)));
    try {
        backend->connection();
    } catch (const PgError& error) {
        return storeError(error.code(), "Cannot reach the shared document store: " + error.message());
    }
    return backend;
}

// LISTEN registrations and open transactions belong to the lost session, so both flags are
// cleared. The flag is raised because changes made while disconnected went unheard; it also starts
// raised, so the first mayHaveChanged() reports true.
PgConnection& PostgresBackend::connection() {
    if (!m_connection || m_connection->isBroken()) {
        m_connection.reset();
        m_listening = false;
        m_inSnapshot = false;
        m_connection = connectDocumentStore(m_parameters, m_options.role);
        m_heard->store(true);
    }
    return *m_connection;
}

// The loop runs at most twice. The second attempt's call() goes through connection(), which
// replaces the broken connection. A failed reconnect is not retried, because connection() left
// m_connection empty and so it does not count as broken. Errors that are not PgError become
// "internal" without a retry.
template <typename Call>
auto PostgresBackend::guarded(const std::string& what, Call&& call, bool retry) -> decltype(call()) {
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

// Each attempt builds PgDocuments over connection() anew, so a retry uses the replacement
// connection.
StoreResult<DocumentSnapshot> PostgresBackend::getDocument(const std::string& path) {
    return guarded("Reading \"" + path + "\"", [&] { return PgDocuments(connection()).getDocument(path); });
}

StoreResult<std::vector<DocumentSnapshot>> PostgresBackend::runQuery(const PreparedQuery& query) {
    return guarded("Running a query", [&] { return PgDocuments(connection()).runQuery(query); });
}

StoreResult<std::int64_t> PostgresBackend::count(const PreparedQuery& query) {
    return guarded("Counting a query", [&] { return PgDocuments(connection()).count(query); });
}

StoreResult<std::vector<std::string>> PostgresBackend::explainQueryPlan(const PreparedQuery& query) {
    return guarded("Explaining a query", [&] { return PgDocuments(connection()).explainQuery(query); });
}

// The proposed time is ignored. An empty batch id goes through commitOnce, and the optional it
// returns is unwrapped.
StoreResult<CommitResult> PostgresBackend::commit(const std::vector<Write>& writes, Timestamp) {
    auto result = commitOnce(writes, {});
    if (!result)
        return result.error();
    return std::move(*result).value();
}

StoreResult<std::optional<CommitResult>> PostgresBackend::commitOnce(const std::vector<Write>& writes,
                                                                     const std::string& batchId) {
    // An invalid batch is refused before any transaction is opened.
    auto checked = checkBatch(writes);
    if (!checked)
        return checked.error();

    // Records whether a transaction is open on m_connection, so that rollback() issues ROLLBACK
    // only then.
    bool open = false;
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
            // The body uses m_connection directly, not connection(), so it never runs on a new
            // connection where BEGIN was not issued; retry is off for the same reason.
            auto outcome = PgDocuments(*m_connection).commitOnce(writes, batchId);
            // A failed outcome, or a COMMIT that throws, leaves the open flag set, so the rollback
            // below runs.
            if (outcome) {
                m_connection->exec("COMMIT");
                open = false;
            }
            return outcome;
        },
        false);
    // Runs on every path; after a successful COMMIT the flag is clear and it does nothing.
    rollback();
    return result;
}

StoreResult<std::int64_t> PostgresBackend::latestChange() {
    return guarded("Reading the change feed",
                   [&]() -> StoreResult<std::int64_t> { return PgDocuments(connection()).latestChange(); });
}

StoreResult<ChangeBatch> PostgresBackend::changesSince(std::int64_t sequence) {
    return guarded("Reading the change feed", [&]() -> StoreResult<ChangeBatch> {
        return PgDocuments(connection()).changesSince(sequence);
    });
}

// Any error is reported as a possible change, so the caller reads again rather than missing one.
bool PostgresBackend::mayHaveChanged() {
    try {
        PgConnection& db = connection();
        // A watch listens on a connection of its own and raises the flag: a second listener here would only
        // make the server wake one more process at every commit of the network. Reading what the server
        // sent still tells whether this connection was lost.
        if (!m_listening && !m_watched) {
            // Listens once per connection: a reconnect clears m_listening, and this then runs
            // again unless a watch exists.
            listenForChanges(db);
            m_listening = true;
        }
        bool heard = m_heard->exchange(false);
        // takeNotifications() is evaluated before the flag is tested, so pending notifications are
        // always drained, even when the flag alone already answers true.
        return !db.takeNotifications().empty() || heard;
    } catch (const PgError&) {
        return true;
    }
}

// A snapshot is a read-only REPEATABLE READ transaction; the flag is set only when BEGIN
// succeeded.
StoreStatus PostgresBackend::beginSnapshot() {
    auto status = guarded("Starting a snapshot", [&]() -> StoreStatus {
        connection().exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        return Done{};
    });
    m_inSnapshot = status.ok();
    return status;
}

// The flag is cleared before COMMIT, so a COMMIT that fails on a broken connection still leaves no
// snapshot recorded.
void PostgresBackend::endSnapshot() {
    if (!m_inSnapshot || !m_connection)
        return;
    m_inSnapshot = false;
    try {
        m_connection->exec("COMMIT");
    } catch (const PgError&) {
        // A broken connection has ended the transaction already.
    }
}

// m_watched is never cleared, so from here on mayHaveChanged() no longer adds LISTEN on this
// connection. The watch shares m_heard, so its stores are seen by mayHaveChanged().
std::unique_ptr<ChangeWatch> PostgresBackend::watchChanges(std::function<void()> onChange) {
    m_watched = true;
    return std::make_unique<PgChangeWatch>(m_parameters, m_options.role, m_heard, std::move(onChange));
}

}  // namespace platform::cloud
