#pragma once
// What each call of the desktop's file and push clients does: it carries the session token, waits no
// longer than its deadline, and a failed status becomes the error of the client's interface with the code
// the server named (rpc_status.h), so the screens get the same codes from either backend.

#include <grpcpp/client_context.h>
#include <grpcpp/support/status.h>

#include <chrono>
#include <string>

#include "platform/cloud/remote/session_token.h"
#include "platform/cloud/rpc/rpc_status.h"

namespace platform::cloud::remote {

inline void prepareCall(grpc::ClientContext& context, const SessionToken& sessionToken,
                        std::chrono::milliseconds deadline = std::chrono::milliseconds::zero()) {
    context.AddMetadata("authorization", "Bearer " + sessionToken());
    if (deadline.count() > 0)
        context.set_deadline(std::chrono::system_clock::now() + deadline);
}

template <typename Error>
void throwUnlessOk(const grpc::Status& status) {
    if (status.ok())
        return;
    const rpc::RpcError error = rpc::fromStatus(status);
    throw Error(error.code, error.message);
}

}  // namespace platform::cloud::remote
