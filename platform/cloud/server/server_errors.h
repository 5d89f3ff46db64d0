#pragma once
// The one place where the server turns a failure into the status a desktop gets: the code a function of
// the schema raised ("<code>: <reason>", SQLSTATE TV000), "permission-denied" for a refused right (42501,
// with the name of the rule when the schema gives one: "plan-kind-off: <reason>"),
// "unavailable", "resource-exhausted" and "deadline-exceeded" as the pool and the database report them (each
// one a desktop tries again later), the code our own checks name (AuthError, StorageError, PushError:
// "object-not-found", "file-too-large", ...), and "internal-error" (the code the file store uses) for the
// rest, whose details stay in the server (a refusal says which rule refused, never what it protects).

#include <grpcpp/support/status.h>

#include <exception>

namespace platform::cloud::server {

// The status for the exception being handled (call it inside a catch block).
grpc::Status statusOfCurrentException();

}  // namespace platform::cloud::server
