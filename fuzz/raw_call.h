#pragma once
// One call of any method of the server with requests as raw bytes, over gRPC's generic stub: the bytes reach
// the server's own decoding whatever they are. A stream the server never ends is read for a bounded while
// and then cancelled.

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/server_methods.h"

namespace torvelfuzz {

struct CallOutcome {
    grpc::Status status;
    std::vector<std::string> replies;
    // The call outlived its deadline: the server hangs on it.
    bool hung = false;
};

struct CallLimits {
    std::chrono::milliseconds deadline = std::chrono::seconds(20);
    // How long a stream without end (Live.Listen) is read before it is cancelled.
    std::chrono::milliseconds endlessStreamFor = std::chrono::milliseconds(300);
    std::size_t mostReplies = 64;
};

// Calls `method` with `messages` (one for a unary call or a server stream), carrying `token` as the session
// when it is not empty.
CallOutcome rawCall(const std::shared_ptr<grpc::Channel>& channel, const Method& method,
                    const std::string& token, const std::vector<std::string>& messages,
                    const CallLimits& limits = {});

}  // namespace torvelfuzz
