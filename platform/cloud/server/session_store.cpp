/*
 * Keeps server sessions in the database and a short-lived per-process memory of them. A call's
 * token comes from its "authorization" metadata and is hashed with SHA-256. That hash is both the
 * database parameter and the key of m_remembered. authenticate() answers from the map while an
 * entry is fresh; otherwise it reads the session and its account standing in one statement and
 * remembers the answer. held() and recheck() serve calls that outlive one check, while
 * forgetAccount() and forgetAll() drop remembered entries; m_mutex guards every access to the map.
 */
#include "platform/cloud/server/session_store.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <QByteArray>
#include <algorithm>

#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/server/server_errors.h"

namespace platform::cloud::server {

namespace {

constexpr int kTokenBytes = 32;
// 32 bytes are 256 bits, and 256 / 6 rounds up to 43 unpadded base64 characters; tokenOf() refuses
// any other length.
constexpr std::size_t kTokenLength = 43;  // 32 bytes in unpadded base64
// When this many entries are held, authenticate() prunes the stale ones, and clears the map if
// pruning frees nothing.
constexpr std::size_t kMostRemembered = 100'000;
constexpr std::string_view kBearer = "Bearer ";

bool isTokenCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

grpc::Status disabledStatus() {
    return rpc::toStatus("user-disabled", "this account has been disabled");
}

grpc::Status endedStatus() {
    return rpc::toStatus("unauthenticated", "the session has ended: sign in again");
}

std::chrono::system_clock::time_point timeOf(std::int64_t seconds) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

std::int64_t seconds(std::string_view text) {
    // An empty column reads as 0; other non-numeric text makes std::stoll throw.
    return text.empty() ? 0 : std::stoll(std::string(text));
}

}  // namespace

SessionStore::SessionStore(ConnectionPool& pool, std::chrono::milliseconds cacheFor)
    : m_pool(pool), m_cacheFor(cacheFor) {}

std::optional<std::string> SessionStore::tokenOf(const grpc::ServerContextBase& context) {
    const auto& metadata = context.client_metadata();
    const auto found = metadata.find("authorization");
    if (found == metadata.end())
        return std::nullopt;
    const std::string_view value(found->second.data(), found->second.size());
    // The scheme is matched case-sensitively, with exactly one space before the token.
    if (value.substr(0, kBearer.size()) != kBearer)
        return std::nullopt;
    const std::string_view token = value.substr(kBearer.size());
    // The shape check runs before any hashing or database work, so a malformed header is answered
    // as if no token were sent.
    if (token.size() != kTokenLength || !std::all_of(token.begin(), token.end(), isTokenCharacter))
        return std::nullopt;
    return std::string(token);
}

NewToken SessionStore::newToken() {
    QByteArray random(kTokenBytes, Qt::Uninitialized);
    // RAND_bytes returns 1 on success; any other result fails the call with an "internal" error,
    // whose detail statusOfCurrentException() keeps in the log.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(random.data()), kTokenBytes) != 1)
        throw BackendError("internal", "no random numbers for a session token");
    const std::string token =
        random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
    return {token, hashParam(token)};
}

std::string SessionStore::hashParam(const std::string& token) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);
    // The result is PostgreSQL's hex bytea text, "\x" followed by 64 hex digits; the same string
    // keys m_remembered and names the session to recheck().
    return "\\x" + QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex().toStdString();
}

std::optional<SessionAccount> SessionStore::lookup(const std::string& token) {
    auto row = m_pool.asServerStatement([&](PgConnection& connection) {
        return connection.execPrepared(
            "SELECT s.role_name, s.uid, s.email, s.kind, coalesce(s.tenant_id, ''), extract(epoch FROM "
            "s.created_at)::bigint, extract(epoch FROM s.expires_at)::bigint, s.disabled, a.standing, "
            "coalesce(a.own_player, '') "
            "FROM public.server_session($1) s, LATERAL public.server_account_standing(s.role_name) a",
            {hashParam(token)});
    });
    // Any row count other than one is taken as no live session.
    if (row.rows() != 1)
        return std::nullopt;
    SessionAccount account;
    // The Caller takes columns 0, 1, 3, 4 and 2, in that order. The coalesces make a missing
    // tenant or player read as an empty string.
    account.caller = {std::string(row.text(0, 0)), std::string(row.text(0, 1)), std::string(row.text(0, 3)),
                      std::string(row.text(0, 4)), std::string(row.text(0, 2))};
    // A standing of "active" leaves Caller's own default in place; any other standing is copied.
    if (row.text(0, 8) != "active")
        account.caller.standing = std::string(row.text(0, 8));
    account.caller.ownPlayer = std::string(row.text(0, 9));
    account.createdAt = seconds(row.text(0, 5));
    account.expiresAt = seconds(row.text(0, 6));
    account.disabled = row.text(0, 7) == "t";
    return account;
}

grpc::Status SessionStore::authenticate(const grpc::ServerContextBase& context, Caller& caller) {
    const auto token = tokenOf(context);
    if (!token)
        return rpc::toStatus("unauthenticated", "sign in first");
    const std::string key = hashParam(*token);
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_remembered.find(key);
        // A remembered disabled account is refused from memory as well, so its repeated calls do
        // not reach the database until the entry goes stale.
        if (found != m_remembered.end() && found->second.until > now) {
            if (found->second.disabled)
                return disabledStatus();
            caller = found->second.caller;
            return grpc::Status::OK;
        }
    }
    std::optional<SessionAccount> account;
    try {
        // The lock is not held across the read, so concurrent misses on one token may each read
        // it; the last one to store its answer wins.
        account = lookup(*token);
    } catch (...) {
        return statusOfCurrentException();
    }
    if (!account)
        return endedStatus();
    // Never remembered past the session's own end.
    const auto left =
        std::chrono::seconds(account->expiresAt) -
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // Example: with m_cacheFor at 5 s and the session ending in 2 s, the answer is kept 2 s. A
    // session already past its end gives a keep of zero or less and is not remembered.
    const auto keep = std::min<std::chrono::steady_clock::duration>(m_cacheFor, left);
    {
        std::lock_guard lock(m_mutex);
        if (m_remembered.size() >= kMostRemembered) {
            // If every entry is still fresh after pruning, the whole map is dropped, so it never
            // grows past kMostRemembered.
            std::erase_if(m_remembered, [now](const auto& entry) { return entry.second.until <= now; });
            if (m_remembered.size() >= kMostRemembered)
                m_remembered.clear();
        }
        if (keep > std::chrono::steady_clock::duration::zero())
            m_remembered[key] = {account->caller, account->disabled, now + keep, account->expiresAt};
    }
    if (account->disabled)
        return disabledStatus();
    caller = account->caller;
    return grpc::Status::OK;
}

std::optional<Sessions::Held> SessionStore::held(const grpc::ServerContextBase& context) {
    const auto token = tokenOf(context);
    if (!token)
        return std::nullopt;
    const std::string key = hashParam(*token);
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_remembered.find(key);
        if (found != m_remembered.end())
            return Held{key, timeOf(found->second.expiresAt)};
    }
    // Not remembered (or no longer): its end as the database has it. One that ended meanwhile is held as
    // ended already, and the next check ends the call.
    const auto account = lookup(*token);
    // A default time_point is the clock's epoch, already past, so the held call ends at its next
    // check.
    return Held{key, account ? timeOf(account->expiresAt) : std::chrono::system_clock::time_point()};
}

std::map<std::string, Sessions::Now> SessionStore::recheck(const std::vector<std::string>& keys) {
    std::map<std::string, Now> now;
    if (keys.empty())
        return now;
    auto rows = m_pool.asServerStatement([&](PgConnection& connection) {
        return connection.execPrepared(
            "SELECT k, s.disabled, extract(epoch FROM s.expires_at)::bigint "
            "FROM unnest($1::text[]) k, LATERAL public.server_session(k::bytea) s",
            {pgArrayLiteral(keys)});
    });
    for (int row = 0; row < rows.rows(); ++row) {
        // Each row is filed under its own k column: a disabled session answers "user-disabled", a
        // live one OK, each with its current expiry.
        now[std::string(rows.text(row, 0))] = {rows.text(row, 1) == "t" ? disabledStatus() : grpc::Status::OK,
                                               timeOf(seconds(rows.text(row, 2)))};
    }
    for (const auto& key : keys)
        now.try_emplace(key, Now{endedStatus(), {}});
    return now;
}

void SessionStore::forgetAll() {
    std::lock_guard lock(m_mutex);
    m_remembered.clear();
}

void SessionStore::forgetAccount(const std::string& userRole) {
    std::lock_guard lock(m_mutex);
    // Only this process's memory is touched; the sessions themselves stay in the database.
    std::erase_if(m_remembered,
                  [&userRole](const auto& entry) { return entry.second.caller.userRole == userRole; });
}

}  // namespace platform::cloud::server
