#pragma once
// Who makes a call: every call but a sign-in carries the session token its sign-in returned, as the
// metadata entry "authorization: Bearer <token>". The server keeps only the tokens' hashes; a session
// expires, and is revoked at sign-out, at a password change and when its account is deleted or disabled.

#include <grpcpp/server_context.h>
#include <grpcpp/support/status.h>

#include "platform/cloud/server/connection_pool.h"

namespace platform::cloud::server {

class Sessions {
  public:
    virtual ~Sessions() = default;
    // The account behind the call's token; a status "unauthenticated: ..." when the call carries none, or
    // one that is unknown, expired or revoked, or whose account is deleted or disabled.
    virtual grpc::Status authenticate(const grpc::ServerContextBase& context, Caller& caller) = 0;
};

}  // namespace platform::cloud::server
