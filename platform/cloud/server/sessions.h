#pragma once
// Who makes a call: every call but a sign-in carries the session token its sign-in returned, as the
// metadata entry "authorization: Bearer <token>". The server keeps only the tokens' hashes; a session
// expires, and is revoked at sign-out, at a password change and when its account is deleted or disabled.

#include <grpcpp/server_context.h>
#include <grpcpp/support/status.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud/server/connection_pool.h"

namespace platform::cloud::server {

class Sessions {
  public:
    virtual ~Sessions() = default;
    // The account behind the call's token; a status "unauthenticated: ..." when the call carries none, or
    // one that is unknown, expired or revoked, or whose account is deleted or disabled.
    virtual grpc::Status authenticate(const grpc::ServerContextBase& context, Caller& caller) = 0;

    // What a call that outlasts its session's checks (a live stream) keeps of the session it was opened with,
    // so that it ends with it.
    struct Held {
        std::string key;  // names the session to recheck()
        std::chrono::system_clock::time_point expiresAt;
    };
    // The session of a call authenticate() let through; none when its sessions are not kept anywhere that
    // could end them.
    virtual std::optional<Held> held(const grpc::ServerContextBase& /*context*/) { return std::nullopt; }
    // What a call of each session `keys` would be answered now, read past anything remembered, and when the
    // session expires; a session left out stands as it was. Throws BackendError.
    struct Now {
        grpc::Status status;
        std::chrono::system_clock::time_point expiresAt;
    };
    virtual std::map<std::string, Now> recheck(const std::vector<std::string>& /*keys*/) { return {}; }
};

}  // namespace platform::cloud::server
