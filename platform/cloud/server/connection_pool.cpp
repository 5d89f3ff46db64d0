#include "platform/cloud/server/connection_pool.h"

#include <algorithm>
#include <random>
#include <thread>

#include "platform/cloud/server/db/schema_migrations.h"

namespace platform::cloud::server {

namespace {

std::string milliseconds(std::chrono::milliseconds duration) {
    return std::to_string(duration.count()) + "ms";
}

}  // namespace

ConnectionPool::ConnectionPool(PgParameters parameters, ConnectionPoolOptions options)
    : m_parameters(std::move(parameters)), m_options(options) {}

ConnectionPool::~ConnectionPool() = default;

std::unique_ptr<PgConnection> ConnectionPool::connectListener() const {
    return PgConnection::connect(m_parameters);
}

std::unique_ptr<PgConnection> ConnectionPool::take() {
    std::unique_lock lock(m_mutex);
    const auto deadline = std::chrono::steady_clock::now() + m_options.acquireTimeout;
    while (m_idle.empty() && m_open >= m_options.size) {
        if (m_freed.wait_until(lock, deadline) == std::cv_status::timeout && m_idle.empty() &&
            m_open >= m_options.size) {
            throw PgError("resource-exhausted", "the server is busy: try again in a moment");
        }
    }
    if (!m_idle.empty()) {
        auto connection = std::move(m_idle.back());
        m_idle.pop_back();
        return connection;
    }
    ++m_open;
    lock.unlock();
    try {
        auto connection = PgConnection::connect(m_parameters);
        // Timeouts of the whole session, so that no call of any user holds the database for long.
        auto session = connection->exec(
            "SELECT set_config('statement_timeout', $1, false), set_config('lock_timeout', $2, false), "
            "set_config('idle_in_transaction_session_timeout', $3, false), current_database()",
            {milliseconds(m_options.statementTimeout), milliseconds(m_options.lockTimeout),
             milliseconds(m_options.idleInTransactionTimeout)});
        lock.lock();
        if (m_accountsRole.empty())
            m_accountsRole = projectRole(std::string(session.text(0, 3)), "app");
        return connection;
    } catch (...) {
        if (!lock.owns_lock())
            lock.lock();
        --m_open;
        m_freed.notify_one();
        throw;
    }
}

std::unique_ptr<PgConnection> ConnectionPool::takeBegun(const Caller* caller, bool snapshot) {
    // Each idle connection may be one the database dropped; past them, a new one.
    for (int attempt = 0;; ++attempt) {
        auto connection = take();
        try {
            begin(*connection, caller, snapshot);
            return connection;
        } catch (...) {
            const bool dropped = connection->isBroken();
            giveBack(std::move(connection));
            if (!dropped || attempt >= m_options.size)
                throw;
        }
    }
}

void ConnectionPool::giveBack(std::unique_ptr<PgConnection> connection) {
    std::lock_guard lock(m_mutex);
    // A broken connection, or one left inside a transaction, is closed rather than handed to another call.
    if (connection && !connection->isBroken() && !connection->inTransaction()) {
        m_idle.push_back(std::move(connection));
    } else {
        connection.reset();
        --m_open;
    }
    m_freed.notify_one();
}

void ConnectionPool::begin(PgConnection& connection, const Caller* caller, bool snapshot) {
    // A read runs the same few statements again and again, the change number or the paths their only
    // difference: PostgreSQL would plan them afresh at every run (their plan for any value looks dearer to it
    // than one for the value at hand), which took as long as running them.
    std::string script = snapshot ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; "
                                    "SET LOCAL plan_cache_mode = force_generic_plan"
                                  : "BEGIN";
    if (caller && caller->userRole.empty())
        throw PgError("unauthenticated", "the call names no account");
    try {
        if (caller) {
            std::string accountsRole;
            {
                std::lock_guard lock(m_mutex);
                accountsRole = m_accountsRole;
            }
            // One round trip: the rights every account has, and which account they are used for.
            script += "; SET LOCAL ROLE " + connection.quoteIdentifier(accountsRole) +
                      "; SELECT set_config('torvel.user_role', " + connection.quoteLiteral(caller->userRole) +
                      ", true)";
        }
        connection.execScript(script);
    } catch (...) {
        rollBack(connection);
        throw;
    }
}

void ConnectionPool::rollBack(PgConnection& connection) noexcept {
    try {
        if (!connection.isBroken())
            connection.exec("ROLLBACK");
    } catch (...) {
        // A connection that cannot even roll back is broken: giveBack() closes it.
    }
}

bool ConnectionPool::brokenOffInConflict(const PgError& error) {
    // 40P01: deadlock detected; 40001: serialization failure (a document created by another commit
    // meanwhile).
    return error.sqlState() == "40P01" || error.sqlState() == "40001";
}

void ConnectionPool::pauseAfterConflict(int attempt) {
    thread_local std::minstd_rand random(std::random_device{}());
    const int longest = 2 << std::min(attempt, 6);  // 4 ms after the first, up to 128 ms
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(longest * 250, longest * 1000)(random)));
}

}  // namespace platform::cloud::server
