#pragma once
// The server's sessions, kept in the database (016_server_sessions.sql) so that every server process on it
// knows them: a token is 256 random bits given to the desktop once; the database holds its SHA-256 only.
//
// With the account, where it stands with its gym (account_standing.h), as the database says when it is read.
//
// A session of an account the operator disabled lives on (the desktop keeps its user signed in, as the other
// backends do), but authenticate() refuses its calls "user-disabled".
//
// authenticate() remembers an answer for a few seconds (kCacheFor) so that a desktop's calls do not each
// read the session again. A session this process ends (sign-out, password change, deletion) is forgotten at
// once; so is one that another server process ended, or an operator revoked or disabled in the database,
// and an account whose standing changed, as soon as the database tells the server (its listening
// connection: forgetAccount(), forgetAll()). Should that word be lost, an answer still lives at most
// kCacheFor, and never past the session's expiry.
//
// Thread-safe.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/cloud/server/sessions.h"

namespace platform::cloud::server {

// A live session's account, as the database has it now.
struct SessionAccount {
    Caller caller;
    std::int64_t createdAt = 0;  // the account's, seconds since the epoch
    std::int64_t expiresAt = 0;  // the session's
    bool disabled = false;       // by the operator: the user stays signed in, and every call is refused
};

// A token just made, and how the database names it.
struct NewToken {
    std::string token;      // 43 URL-safe base64 characters
    std::string hashParam;  // its SHA-256 as a bytea parameter ("\x" and hex)
};

class SessionStore : public Sessions {
  public:
    static constexpr std::chrono::seconds kCacheFor{5};

    explicit SessionStore(ConnectionPool& pool, std::chrono::milliseconds cacheFor = kCacheFor);

    grpc::Status authenticate(const grpc::ServerContextBase& context, Caller& caller) override;
    // The session's key is its token's hash. recheck() reads the sessions in one statement.
    std::optional<Held> held(const grpc::ServerContextBase& context) override;
    std::map<std::string, Now> recheck(const std::vector<std::string>& keys) override;

    // The token the call carries, when it carries one of the right shape.
    static std::optional<std::string> tokenOf(const grpc::ServerContextBase& context);
    static NewToken newToken();
    static std::string hashParam(const std::string& token);

    // The session's account read past the cache; none when the session has ended. Throws PgError.
    std::optional<SessionAccount> lookup(const std::string& token);
    // Forgets what this process remembered of the sessions of `userRole` (after ending some of them).
    void forgetAccount(const std::string& userRole);
    // Forgets every session remembered: each is looked up again at its next call.
    void forgetAll();

  private:
    struct Remembered {
        Caller caller;
        bool disabled = false;
        std::chrono::steady_clock::time_point until;
        std::int64_t expiresAt = 0;  // the session's, seconds since the epoch
    };

    ConnectionPool& m_pool;
    std::chrono::milliseconds m_cacheFor;
    std::mutex m_mutex;
    std::unordered_map<std::string, Remembered> m_remembered;  // by token hash
};

}  // namespace platform::cloud::server
