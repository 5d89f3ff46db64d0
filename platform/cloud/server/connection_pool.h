#pragma once
// The server's connections to its database, shared by the calls in flight. Each call leases one for the
// signed-in user it serves: its work runs in one transaction that acts for that user alone (the rights
// every account has taken with SET LOCAL ROLE, and the account named in the setting the row-security rules
// read; see 015_server_door.sql and 029_server_acts_with_the_accounts_common_rights.sql), and
// the connection goes back to the pool when the transaction ends, keeping nothing of him. Every
// transaction runs under the statement, lock and idle timeouts the pool sets.
//
// Thread-safe: the gRPC threads lease connections side by side; a call waits for a free one up to
// `acquireTimeout`, then fails "resource-exhausted".

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/cloud/server/db/pg_connection.h"

namespace platform::cloud::server {

// The account a call runs for, as its session names it.
struct Caller {
    std::string userRole;  // the account's login role, which the row-security rules know it by
    std::string uid;
    std::string kind;      // "super", "owner", "coach" or "player"
    std::string tenantId;  // empty for none
    std::string email;
    // Where the account stands with its gym (account_standing.h): empty while it is active, "inactive" for a
    // frozen coach or player, "suspended" for the people of a suspended gym.
    std::string standing = {};
    std::string ownPlayer = {};  // a player's own `players` document id, when he has one
};

struct ConnectionPoolOptions {
    std::size_t size = 16;
    std::chrono::milliseconds acquireTimeout{5000};
    std::chrono::milliseconds statementTimeout{15000};
    std::chrono::milliseconds lockTimeout{5000};
    std::chrono::milliseconds idleInTransactionTimeout{15000};
};

class ConnectionPool {
  public:
    // `parameters` log in as the server's role. Connections are made on demand, up to `options.size`.
    ConnectionPool(PgParameters parameters, ConnectionPoolOptions options = {});
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // Runs `work(connection)` in one transaction acting for `caller` and commits; rolls back and rethrows
    // when it throws. Throws PgError: "unavailable" when the database cannot be reached,
    // "resource-exhausted" when no connection came free in time, or what the statements raised.
    template <typename Work>
    auto asUser(const Caller& caller, Work&& work) -> std::invoke_result_t<Work, PgConnection&> {
        return run(&caller, std::forward<Work>(work), false);
    }
    // asUser() for work that may simply run again: when the database breaks its transaction off in a conflict
    // with another (a deadlock, a serialization failure), which undid all of it, it runs again, up to
    // `kConflictAttempts` times in all, after a short pause that grows.
    template <typename Work>
    auto asUserAgainOnConflict(const Caller& caller, Work&& work)
        -> std::invoke_result_t<Work, PgConnection&> {
        for (int attempt = 1;; ++attempt) {
            try {
                return run(&caller, work, false);
            } catch (const PgError& error) {
                if (!brokenOffInConflict(error) || attempt >= kConflictAttempts)
                    throw;
            }
            pauseAfterConflict(attempt);
        }
    }
    // asUser() for reads only, all of which see the database as the transaction's first statement found it
    // (REPEATABLE READ): several reads answered from one moment.
    template <typename Work>
    auto asUserSnapshot(const Caller& caller, Work&& work) -> std::invoke_result_t<Work, PgConnection&> {
        return run(&caller, std::forward<Work>(work), true);
    }
    // The same for the server's own statements (sessions, sign-in), acting for nobody.
    template <typename Work>
    auto asServer(Work&& work) -> std::invoke_result_t<Work, PgConnection&> {
        return run(nullptr, std::forward<Work>(work), false);
    }

    // One read-only statement of the server's own, run as a transaction of its own: one round trip instead of
    // three (no BEGIN and COMMIT around it). One the database dropped while it lay idle is run again on
    // another connection.
    template <typename Work>
    auto asServerStatement(Work&& work) -> std::invoke_result_t<Work, PgConnection&> {
        for (std::size_t attempt = 0;; ++attempt) {
            Lease lease(*this, take());
            try {
                return work(*lease);
            } catch (...) {
                if (!(*lease).isBroken() || attempt >= m_options.size)
                    throw;
            }
        }
    }

    // A connection of its own for the server's single LISTEN (not from the pool, never in a transaction).
    std::unique_ptr<PgConnection> connectListener() const;

    const ConnectionPoolOptions& options() const { return m_options; }

  private:
    static constexpr int kConflictAttempts = 6;

    class Lease {
      public:
        Lease(ConnectionPool& pool, std::unique_ptr<PgConnection> connection)
            : m_pool(pool), m_connection(std::move(connection)) {}
        ~Lease() { m_pool.giveBack(std::move(m_connection)); }
        PgConnection& operator*() { return *m_connection; }

      private:
        ConnectionPool& m_pool;
        std::unique_ptr<PgConnection> m_connection;
    };

    template <typename Work>
    auto run(const Caller* caller, Work&& work, bool snapshot) -> std::invoke_result_t<Work, PgConnection&> {
        Lease lease(*this, takeBegun(caller, snapshot));
        PgConnection& connection = *lease;
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Work, PgConnection&>>) {
                work(connection);
                connection.exec("COMMIT");
            } else {
                auto result = work(connection);
                connection.exec("COMMIT");
                return result;
            }
        } catch (...) {
            rollBack(connection);
            throw;
        }
    }

    std::unique_ptr<PgConnection> take();
    // A connection with the call's transaction begun. One the database dropped while it lay idle (the
    // database restarted, an operator ended it) fails at once and did nothing: another is taken in its place.
    std::unique_ptr<PgConnection> takeBegun(const Caller* caller, bool snapshot);
    void giveBack(std::unique_ptr<PgConnection> connection);
    void begin(PgConnection& connection, const Caller* caller, bool snapshot);
    static void rollBack(PgConnection& connection) noexcept;
    static bool brokenOffInConflict(const PgError& error);
    // A few milliseconds, more after each attempt, at random: the two sides of a conflict do not meet again.
    static void pauseAfterConflict(int attempt);

    PgParameters m_parameters;
    ConnectionPoolOptions m_options;
    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<std::unique_ptr<PgConnection>> m_idle;
    std::size_t m_open = 0;      // connections made and not closed, idle or leased
    std::string m_accountsRole;  // the role of the rights every account has, learnt at the first connection
};

}  // namespace platform::cloud::server
