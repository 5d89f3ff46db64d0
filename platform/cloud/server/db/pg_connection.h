#pragma once
// One connection to the shared PostgreSQL server, through libpq. Calls block until the server answers, so
// they run on the store's and the accounts' worker threads, never on the UI thread; one connection serves
// one thread at a time. Parameters and results travel as text. Failures throw PgError.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/cloud/backend_error.h"

struct pg_conn;
struct pg_result;

namespace platform::cloud {

// A failed connection or statement. `code` is "unavailable" when the server cannot be reached, the
// connection broke, the server is shutting down or takes no writes for now (read-only), "unauthenticated"
// when it refused the login, "resource-exhausted" when it lacks disk space, memory or connections or broke
// the transaction off in a conflict with another (deadlock, serialization failure, lock not available),
// "deadline-exceeded" when the statement was cancelled (its timeout, an operator), "permission-denied" for a
// refused right, otherwise "server-error". All but the last two may pass when tried again. `sqlState` is the
// server's five-character state when it gave one.
class PgError : public BackendError {
  public:
    PgError(std::string code, const std::string& message, std::string sqlState = {})
        : BackendError(std::move(code), message), m_sqlState(std::move(sqlState)) {}
    const std::string& sqlState() const { return m_sqlState; }

  private:
    std::string m_sqlState;
};

// libpq's keyword/value connection parameters ("host", "port", "dbname", "user", "password", "sslmode",
// "sslrootcert", ...). Never logged: a password may be among them.
using PgParameters = std::vector<std::pair<std::string, std::string>>;

// Parses "key=value key2='quoted value'" as libpq does; throws PgError("invalid-argument").
PgParameters parsePgConninfo(const std::string& conninfo);
// The parameters with `key` set to `value` (replaced when present).
PgParameters withPgParameter(PgParameters parameters, const std::string& key, const std::string& value);
// The value of `key`, or an empty text when the parameters do not set it.
std::string pgParameter(const PgParameters& parameters, const std::string& key);

class PgResult {
  public:
    explicit PgResult(pg_result* result = nullptr);
    PgResult(PgResult&& other) noexcept;
    PgResult& operator=(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    ~PgResult();

    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    std::string_view text(int row, int column) const;  // empty for null
    std::optional<std::string> value(int row, int column) const;
    // "UPDATE 3" and the like: the number of rows the statement touched.
    long long affectedRows() const;

  private:
    pg_result* m_result = nullptr;
};

struct PgNotification {
    std::string channel;
    std::string payload;
    int senderPid = 0;
};

using PgParam = std::optional<std::string>;  // nullopt is SQL null

// The text form of an array of texts ("{\"a\",\"b\"}"), to pass as one parameter cast to text[] or jsonb[].
std::string pgArrayLiteral(const std::vector<std::string>& items);

class PgConnection {
  public:
    // Connects; throws PgError ("unavailable" or "unauthenticated", with the server's reason).
    static std::unique_ptr<PgConnection> connect(const PgParameters& parameters);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // One statement with $1.. parameters (never spliced into the text). A parameter holding a zero byte fails
    // "invalid-argument" rather than reach the server cut short.
    PgResult exec(const std::string& sql, const std::vector<PgParam>& params = {});
    // exec() of a statement the connection keeps prepared: parsed once, and planned once when the database
    // finds one plan good for every parameter, rather than at every run. For the few fixed texts run at
    // every call (a text with values spliced in would be prepared once per value); past kMaxPrepared texts
    // a connection runs further ones as exec() does.
    PgResult execPrepared(const std::string& sql, const std::vector<PgParam>& params = {});
    static constexpr std::size_t kMaxPrepared = 64;
    // exec() for bytes: the parameters numbered in `rawParams` (as in $1, $2, ...) travel as raw bytes, and
    // with `rawResult` every result column comes back raw; so bytea costs its own size, not twice that in
    // hex, and is encoded on neither side. Raw parameters and result columns must be bytea or text.
    PgResult execRaw(const std::string& sql, const std::vector<PgParam>& params,
                     const std::vector<int>& rawParams, bool rawResult);
    // Several statements without parameters (schema scripts), in one implicit transaction unless the
    // script manages its own.
    void execScript(const std::string& sql);

    // Notifications received so far (LISTEN on this connection), reading what the socket already holds.
    std::vector<PgNotification> takeNotifications();
    // Waits up to `timeout` for the socket to become readable, then takes what arrived.
    std::vector<PgNotification> waitForNotifications(std::chrono::milliseconds timeout);

    // The SCRAM verifier of `password` for `role`, computed here so that the password itself never
    // reaches the server or its log.
    std::string scramVerifier(const std::string& password, const std::string& role);

    // A string literal or identifier safe to splice into a statement the server will run (for the rare
    // statements that take no parameters, such as CREATE DATABASE).
    std::string quoteLiteral(const std::string& text);
    std::string quoteIdentifier(const std::string& text);

    bool isBroken() const;
    // Whether a transaction is open (or the connection's state is unknown).
    bool inTransaction() const;
    int socket() const;
    int serverPid() const;
    pg_conn* handle() const { return m_conn; }

  private:
    explicit PgConnection(pg_conn* conn) : m_conn(conn) {}
    [[noreturn]] void throwFailure(const std::string& what, pg_result* result);
    PgResult checked(pg_result* result, const std::string& what);

    pg_conn* m_conn = nullptr;
    std::unordered_map<std::string, std::string> m_prepared;  // statement text -> its name on the server
    int m_preparedNames = 0;
};

}  // namespace platform::cloud
