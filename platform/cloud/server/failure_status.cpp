/*
 * Turns the exception a files or push call is handling into the status its desktop receives:
 * database errors by SQL state or code, the server's own BackendErrors by their code, anything
 * else as internal-error. Internal failures go to standard error with their details, while the
 * caller only learns that the call failed.
 */
#include "platform/cloud/server/failure_status.h"

#include <iostream>
#include <string>

#include "platform/cloud/backend_error.h"
#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/shared/pg_connection.h"

namespace platform::cloud::server {

namespace {

// Logs the detail and answers with a fixed message, so nothing of the failure's cause reaches the
// client.
grpc::Status internal(const std::string& detail) {
    std::cerr << "korvane-cloud serve: a call failed: " << detail << std::endl;
    return rpc::toStatus("internal-error", "the server could not complete the call");
}

}  // namespace

grpc::Status statusOfFailure() {
    try {
        // Rethrows the exception being handled so the clauses below sort it by type; the first
        // clause that matches wins, and called outside a catch block this ends the program.
        throw;
    } catch (const PgError& error) {
        if (error.sqlState() == "42501")
            return rpc::toStatus("permission-denied", "the account may not do this");
        if (error.code() == "unavailable")
            return rpc::toStatus("unavailable", "the database cannot be reached: try again in a moment");
        if (error.code() == "resource-exhausted" || error.code() == "unauthenticated")
            return rpc::toStatus(error.code(), error.message());
        // Any other database code is logged with its code and message and surfaces as a bare
        // internal-error.
        return internal(error.code() + ": " + error.message());
    } catch (const BackendError& error) {
        if (error.code() == "internal-error")
            return internal(error.message());
        if (error.code() == "unavailable")
            return rpc::toStatus("unavailable", "the database cannot be reached: try again in a moment");
        return rpc::toStatus(error.code(), error.message());
    } catch (const std::exception& error) {
        return internal(error.what());
    }
}

}  // namespace platform::cloud::server
