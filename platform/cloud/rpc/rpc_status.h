#pragma once
// Errors across the server's protocol. The server answers a failure with the gRPC status closest to it and
// the message "<our code>: <reason>"; the desktop reads our code back from the message, so the screens get
// the same codes ("permission-denied", "invalid-argument", "resource-exhausted", ...) from either backend.
// A status that did not come from our server (the connection failed, a deadline passed) maps by its gRPC
// code.

#include <grpcpp/support/status.h>

#include <cstddef>
#include <string>

namespace platform::cloud::rpc {

// The largest message the server and the desktops send each other, either way.
constexpr std::size_t kMaxMessageBytes = 16 * 1024 * 1024;
// The largest document the server keeps, as its JSON text (jsonb_codec.h).
constexpr std::size_t kMaxDocumentBytes = 1024 * 1024;
// The most queued batches one CommitBatches call carries, and their writes together: one call's transaction
// stays short, and each 500 writes begun count as one call against the account's call rate.
constexpr std::size_t kMaxBatchesPerCall = 100;
constexpr std::size_t kMaxWritesPerCall = 1000;

struct RpcError {
    std::string code;
    std::string message;
};

// The status the server answers for our `code`.
grpc::Status toStatus(const std::string& code, const std::string& message);
// Our code and reason behind a failed status.
RpcError fromStatus(const grpc::Status& status);

}  // namespace platform::cloud::rpc
