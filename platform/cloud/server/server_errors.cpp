#include "platform/cloud/server/server_errors.h"

#include <iostream>
#include <string>

#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/server/db/pg_connection.h"

namespace platform::cloud::server {

namespace {

constexpr const char* kNamedFailureState = "TV000";
constexpr const char* kInsufficientPrivilegeState = "42501";
constexpr const char* kReadOnlyState = "25006";
// How the schema's write checks begin a refusal (doc_refuse); a rule the desktop tells in its own words
// follows it with its name: "...: plan-kind-off: the gym does not offer ...".
constexpr const char* kRefusalMark = "Missing or insufficient permissions: ";

// The rule a refusal of the schema names, with its reason ("plan-kind-off: ..."); empty when it names none.
std::string namedRefusal(const std::string& message) {
    const auto mark = message.find(kRefusalMark);
    if (mark == std::string::npos)
        return {};
    const std::string refusal = message.substr(mark + std::char_traits<char>::length(kRefusalMark));
    const auto colon = refusal.find(": ");
    if (colon == std::string::npos || colon == 0 || colon > 40)
        return {};
    for (std::size_t at = 0; at < colon; ++at) {
        const char c = refusal[at];
        if ((c < 'a' || c > 'z') && c != '-')
            return {};
    }
    return refusal;
}

grpc::Status internal(const std::string& detail) {
    std::cerr << "korvane-cloud serve: a call failed: " << detail << std::endl;
    return rpc::toStatus("internal-error", "the server could not complete the call");
}

}  // namespace

grpc::Status statusOfCurrentException() {
    try {
        throw;
    } catch (const PgError& error) {
        if (error.sqlState() == kNamedFailureState) {
            const std::string& message = error.message();
            const auto colon = message.find(": ");
            if (colon != std::string::npos)
                return rpc::toStatus(message.substr(0, colon), message.substr(colon + 2));
        }
        if (error.sqlState() == kInsufficientPrivilegeState) {
            const std::string named = namedRefusal(error.message());
            return rpc::toStatus("permission-denied", named.empty() ? "the account may not do this" : named);
        }
        if (error.sqlState() == kReadOnlyState)
            return rpc::toStatus("unavailable",
                                 "the database takes no writes for the moment: try again later");
        if (error.code() == "unavailable")
            return rpc::toStatus("unavailable", "the database cannot be reached: try again in a moment");
        if (error.code() == "resource-exhausted" || error.code() == "unauthenticated" ||
            error.code() == "invalid-argument")
            return rpc::toStatus(error.code(), error.message());
        if (error.code() == "deadline-exceeded")
            return rpc::toStatus("deadline-exceeded",
                                 "the database did not finish in time: try again in a moment");
        return internal(error.code() + ": " + error.message());
    } catch (const BackendError& error) {
        // Our own checks (AuthError, StorageError, PushError and the like) name their code and a reason meant
        // for the user; a failure of the server's own stays in its log.
        if (error.code() == "internal-error" || error.code() == "internal")
            return internal(error.message());
        if (error.code() == "unavailable")
            return rpc::toStatus("unavailable", "the database cannot be reached: try again in a moment");
        return rpc::toStatus(error.code(), error.message());
    } catch (const std::exception& error) {
        return internal(error.what());
    }
}

}  // namespace platform::cloud::server
