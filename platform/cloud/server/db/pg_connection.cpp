#include "platform/cloud/server/db/pg_connection.h"

#include <poll.h>
#include "platform/cloud/server/db/libpq_api.h"

#include <cstdlib>

namespace platform::cloud {

namespace {

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The server refused this login rather than being out of reach. Its messages are in English: the server
// is run with lc_messages=C (the operator's guide says so, and our test server does).
bool refusedLogin(const std::string& message) {
    for (const char* mark :
         {"authentication failed", "not permitted to log in", "does not exist",
          "too many connections for role", "no pg_hba.conf entry", "permission denied for database"}) {
        if (message.find(mark) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

PgParameters parsePgConninfo(const std::string& conninfo) {
    char* error = nullptr;
    PQconninfoOption* options = pq().PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        std::string message = error ? trimmed(error) : "cannot read the connection text";
        pq().PQfreemem(error);
        throw PgError("invalid-argument", message);
    }
    PgParameters parameters;
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (option->val)
            parameters.emplace_back(option->keyword, option->val);
    }
    pq().PQconninfoFree(options);
    return parameters;
}

PgParameters withPgParameter(PgParameters parameters, const std::string& key, const std::string& value) {
    for (auto& [k, v] : parameters) {
        if (k == key) {
            v = value;
            return parameters;
        }
    }
    parameters.emplace_back(key, value);
    return parameters;
}

std::string pgParameter(const PgParameters& parameters, const std::string& key) {
    for (const auto& [k, v] : parameters) {
        if (k == key)
            return v;
    }
    return {};
}

std::string pgArrayLiteral(const std::vector<std::string>& items) {
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out.push_back(',');
        out.push_back('"');
        for (char c : items[i]) {
            if (c == '"' || c == '\\')
                out.push_back('\\');
            out.push_back(c);
        }
        out.push_back('"');
    }
    out.push_back('}');
    return out;
}

PgResult::PgResult(pg_result* result) : m_result(result) {}
PgResult::PgResult(PgResult&& other) noexcept : m_result(std::exchange(other.m_result, nullptr)) {}
PgResult& PgResult::operator=(PgResult&& other) noexcept {
    if (this != &other) {
        if (m_result)
            pq().PQclear(m_result);
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}
PgResult::~PgResult() {
    if (m_result)
        pq().PQclear(m_result);
}

int PgResult::rows() const {
    return m_result ? pq().PQntuples(m_result) : 0;
}
int PgResult::columns() const {
    return m_result ? pq().PQnfields(m_result) : 0;
}
bool PgResult::isNull(int row, int column) const {
    return pq().PQgetisnull(m_result, row, column) != 0;
}

std::string_view PgResult::text(int row, int column) const {
    if (isNull(row, column))
        return {};
    return {pq().PQgetvalue(m_result, row, column),
            static_cast<std::size_t>(pq().PQgetlength(m_result, row, column))};
}

std::optional<std::string> PgResult::value(int row, int column) const {
    if (isNull(row, column))
        return std::nullopt;
    return std::string(text(row, column));
}

long long PgResult::affectedRows() const {
    const char* tuples = m_result ? pq().PQcmdTuples(m_result) : "";
    return *tuples ? std::atoll(tuples) : 0;
}

std::unique_ptr<PgConnection> PgConnection::connect(const PgParameters& parameters) {
    std::vector<const char*> keys;
    std::vector<const char*> values;
    for (const auto& [key, value] : parameters) {
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    // Our own defaults come first so that the caller's parameters override them: a connection that stops
    // answering is noticed by the operating system instead of hanging a worker for hours.
    const std::pair<const char*, const char*> defaults[] = {{"connect_timeout", "10"},
                                                            {"keepalives_idle", "30"},
                                                            {"keepalives_interval", "10"},
                                                            {"keepalives_count", "3"},
                                                            {"client_encoding", "UTF8"}};
    std::vector<const char*> allKeys;
    std::vector<const char*> allValues;
    for (const auto& [key, value] : defaults) {
        bool given = false;
        for (const auto& p : parameters)
            given = given || p.first == key;
        if (!given) {
            allKeys.push_back(key);
            allValues.push_back(value);
        }
    }
    allKeys.insert(allKeys.end(), keys.begin(), keys.end());
    allValues.insert(allValues.end(), values.begin(), values.end());
    allKeys.push_back(nullptr);
    allValues.push_back(nullptr);

    PGconn* conn = pq().PQconnectdbParams(allKeys.data(), allValues.data(), 0);
    if (!conn)
        throw PgError("unavailable", "out of memory while connecting to the server");
    if (pq().PQstatus(conn) != CONNECTION_OK) {
        std::string message = trimmed(pq().PQerrorMessage(conn));
        pq().PQfinish(conn);
        throw PgError(refusedLogin(message) ? "unauthenticated" : "unavailable", message);
    }
    // Notices (such as "relation already exists, skipping") are for a console, not for our log.
    pq().PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return std::unique_ptr<PgConnection>(new PgConnection(conn));
}

PgConnection::~PgConnection() {
    if (m_conn)
        pq().PQfinish(m_conn);
}

namespace {

// The code of a failed statement by its SQLSTATE. The same call may pass later for the transient ones: the
// database unreachable, shutting down or taking no writes for now ("unavailable"); short of disk space,
// memory or connections, or in a conflict with another transaction that the database broke off (a deadlock, a
// serialization failure, a lock not had in time: "resource-exhausted"); a statement cancelled, by its timeout
// or by an operator ("deadline-exceeded"). A refused right is "permission-denied", the rest "server-error".
std::string codeOfState(const std::string& sqlState) {
    auto inClass = [&](const char* prefix) { return sqlState.rfind(prefix, 0) == 0; };
    // Class 08: connection exceptions; 57P01-57P03: the server shutting down or not yet accepting; 25006: a
    // read-only transaction (a standby after a fail-over, a database set read-only for maintenance).
    if (inClass("08") || inClass("57P") || sqlState == "25006")
        return "unavailable";
    // Class 53: insufficient resources (53300: too many connections); 40001, 40P01: serialization failure,
    // deadlock; 55P03: lock not available.
    if (inClass("53") || sqlState == "40001" || sqlState == "40P01" || sqlState == "55P03")
        return "resource-exhausted";
    if (sqlState == "57014")
        return "deadline-exceeded";
    if (sqlState == "42501")
        return "permission-denied";
    return "server-error";
}

}  // namespace

void PgConnection::throwFailure(const std::string& what, pg_result* result) {
    std::string sqlState;
    std::string message;
    if (result) {
        if (const char* state = pq().PQresultErrorField(result, PG_DIAG_SQLSTATE))
            sqlState = state;
        if (const char* primary = pq().PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY))
            message = primary;
        pq().PQclear(result);
    }
    if (message.empty())
        message = trimmed(pq().PQerrorMessage(m_conn));
    const bool broken = pq().PQstatus(m_conn) != CONNECTION_OK;
    throw PgError(broken ? "unavailable" : codeOfState(sqlState),
                  what.empty() ? message : what + ": " + message, sqlState);
}

PgResult PgConnection::checked(pg_result* result, const std::string& what) {
    const ExecStatusType status = result ? pq().PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throwFailure(what, result);
    return PgResult(result);
}

namespace {

std::vector<const char*> textValues(const std::vector<PgParam>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& param : params) {
        // A text parameter travels as a C string: one holding a zero byte would arrive cut short.
        if (param && param->find('\0') != std::string::npos)
            throw PgError("invalid-argument", "A text sent to the server holds a zero byte.");
        values.push_back(param ? param->c_str() : nullptr);
    }
    return values;
}

}  // namespace

PgResult PgConnection::exec(const std::string& sql, const std::vector<PgParam>& params) {
    const auto values = textValues(params);
    return checked(pq().PQexecParams(m_conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                     values.data(), nullptr, nullptr, 0),
                   {});
}

PgResult PgConnection::execPrepared(const std::string& sql, const std::vector<PgParam>& params) {
    auto prepared = m_prepared.find(sql);
    if (prepared == m_prepared.end()) {
        if (m_prepared.size() >= kMaxPrepared)
            return exec(sql, params);
        std::string name = "torvel_" + std::to_string(++m_preparedNames);
        checked(pq().PQprepare(m_conn, name.c_str(), sql.c_str(), static_cast<int>(params.size()), nullptr),
                {});
        prepared = m_prepared.emplace(sql, std::move(name)).first;
    }
    const auto values = textValues(params);
    PGresult* result = pq().PQexecPrepared(m_conn, prepared->second.c_str(), static_cast<int>(values.size()),
                                           values.data(), nullptr, nullptr, 0);
    if (pq().PQresultStatus(result) == PGRES_FATAL_ERROR) {
        // A statement whose result no longer fits what it was prepared for (a function it calls replaced
        // by a migration since) is prepared afresh, under a new name, at its next run.
        const char* state = pq().PQresultErrorField(result, PG_DIAG_SQLSTATE);
        if (state && std::string_view(state) == "0A000")
            m_prepared.erase(prepared);
    }
    return checked(result, {});
}

PgResult PgConnection::execRaw(const std::string& sql, const std::vector<PgParam>& params,
                               const std::vector<int>& rawParams, bool rawResult) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats(params.size(), 0);
    for (const auto& param : params) {
        values.push_back(param ? param->data() : nullptr);
        lengths.push_back(param ? static_cast<int>(param->size()) : 0);
    }
    for (const int number : rawParams) {
        if (number >= 1 && number <= static_cast<int>(formats.size()))
            formats[number - 1] = 1;
    }
    return checked(pq().PQexecParams(m_conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                     values.data(), lengths.data(), formats.data(), rawResult ? 1 : 0),
                   {});
}

void PgConnection::execScript(const std::string& sql) {
    PGresult* result = pq().PQexec(m_conn, sql.c_str());
    checked(result, {});
    // PQexec returns only the last result; earlier failures stop the script and are what it returns.
}

std::vector<PgNotification> PgConnection::takeNotifications() {
    std::vector<PgNotification> notifications;
    if (!pq().PQconsumeInput(m_conn))
        throwFailure("reading from the server", nullptr);
    while (PGnotify* notify = pq().PQnotifies(m_conn)) {
        notifications.push_back(
            {notify->relname ? notify->relname : "", notify->extra ? notify->extra : "", notify->be_pid});
        pq().PQfreemem(notify);
    }
    return notifications;
}

std::vector<PgNotification> PgConnection::waitForNotifications(std::chrono::milliseconds timeout) {
    auto notifications = takeNotifications();
    if (!notifications.empty())
        return notifications;
    pollfd fd{pq().PQsocket(m_conn), POLLIN, 0};
    if (fd.fd < 0)
        throwFailure("waiting for the server", nullptr);
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) > 0)
        return takeNotifications();
    return notifications;
}

std::string PgConnection::scramVerifier(const std::string& password, const std::string& role) {
    char* verifier = pq().PQencryptPasswordConn(m_conn, password.c_str(), role.c_str(), "scram-sha-256");
    if (!verifier)
        throwFailure("making the password verifier", nullptr);
    std::string result(verifier);
    pq().PQfreemem(verifier);
    return result;
}

std::string PgConnection::quoteLiteral(const std::string& text) {
    char* quoted = pq().PQescapeLiteral(m_conn, text.c_str(), text.size());
    if (!quoted)
        throwFailure("quoting a value", nullptr);
    std::string result(quoted);
    pq().PQfreemem(quoted);
    return result;
}

std::string PgConnection::quoteIdentifier(const std::string& text) {
    char* quoted = pq().PQescapeIdentifier(m_conn, text.c_str(), text.size());
    if (!quoted)
        throwFailure("quoting a name", nullptr);
    std::string result(quoted);
    pq().PQfreemem(quoted);
    return result;
}

bool PgConnection::isBroken() const {
    return pq().PQstatus(m_conn) != CONNECTION_OK;
}
bool PgConnection::inTransaction() const {
    return pq().PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}
int PgConnection::socket() const {
    return pq().PQsocket(m_conn);
}
int PgConnection::serverPid() const {
    return pq().PQbackendPID(m_conn);
}

}  // namespace platform::cloud
