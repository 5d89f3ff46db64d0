#pragma once
// The status a desktop gets for the failure of a files or push call: the code our own checks and the file
// store's statements name (StorageError, PushError: "object-not-found", "unauthorized", "file-too-large",
// "invalid-argument", ...), "permission-denied" for a right the database refused (42501), "unavailable" and
// "resource-exhausted" as the pool and the database report them. Anything else is "internal-error", whose
// details stay in the server's log: a refusal says which rule refused, never what it protects.

#include <grpcpp/support/status.h>

namespace platform::cloud::server {

// The status for the exception being handled (call it inside a catch block).
grpc::Status statusOfFailure();

}  // namespace platform::cloud::server
