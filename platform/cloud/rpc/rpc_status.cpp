/*
 * Translates between our string error codes and gRPC statuses, both ways. toStatus maps a code
 * through a fixed table and writes "code: message" as the status text. fromStatus reverses this by
 * splitting at the first ": " when the prefix has the shape of one of our codes; otherwise it
 * derives a code from the gRPC status code itself. Several of our codes share one gRPC code, so
 * only the text prefix carries the exact code back.
 */
#include "platform/cloud/rpc/rpc_status.h"

#include <cctype>
#include <map>

namespace platform::cloud::rpc {

namespace {

// The mapping is many to one: "wrong-password" and "invalid-credential" both become
// UNAUTHENTICATED. Any code not listed, "internal" among them, becomes INTERNAL.
grpc::StatusCode statusCodeOf(const std::string& code) {
    // A function-local static, built once on the first call; C++11 makes that first initialisation
    // thread-safe.
    static const std::map<std::string, grpc::StatusCode> codes = {
        {"invalid-argument", grpc::StatusCode::INVALID_ARGUMENT},
        {"invalid-email", grpc::StatusCode::INVALID_ARGUMENT},
        {"weak-password", grpc::StatusCode::INVALID_ARGUMENT},
        {"not-found", grpc::StatusCode::NOT_FOUND},
        {"object-not-found", grpc::StatusCode::NOT_FOUND},
        {"user-not-found", grpc::StatusCode::NOT_FOUND},
        {"already-exists", grpc::StatusCode::ALREADY_EXISTS},
        {"email-already-in-use", grpc::StatusCode::ALREADY_EXISTS},
        {"permission-denied", grpc::StatusCode::PERMISSION_DENIED},
        {"unauthorized", grpc::StatusCode::PERMISSION_DENIED},
        {"operation-not-allowed", grpc::StatusCode::PERMISSION_DENIED},
        {"user-disabled", grpc::StatusCode::PERMISSION_DENIED},
        {"inactive", grpc::StatusCode::PERMISSION_DENIED},
        {"suspended", grpc::StatusCode::PERMISSION_DENIED},
        {"unauthenticated", grpc::StatusCode::UNAUTHENTICATED},
        {"invalid-credential", grpc::StatusCode::UNAUTHENTICATED},
        {"wrong-password", grpc::StatusCode::UNAUTHENTICATED},
        {"requires-recent-login", grpc::StatusCode::UNAUTHENTICATED},
        {"resource-exhausted", grpc::StatusCode::RESOURCE_EXHAUSTED},
        {"too-many-requests", grpc::StatusCode::RESOURCE_EXHAUSTED},
        {"file-too-large", grpc::StatusCode::RESOURCE_EXHAUSTED},
        {"failed-precondition", grpc::StatusCode::FAILED_PRECONDITION},
        {"aborted", grpc::StatusCode::ABORTED},
        {"out-of-range", grpc::StatusCode::OUT_OF_RANGE},
        {"unimplemented", grpc::StatusCode::UNIMPLEMENTED},
        {"unavailable", grpc::StatusCode::UNAVAILABLE},
        {"deadline-exceeded", grpc::StatusCode::DEADLINE_EXCEEDED},
        {"cancelled", grpc::StatusCode::CANCELLED},
        {"data-loss", grpc::StatusCode::DATA_LOSS},
    };
    auto found = codes.find(code);
    return found == codes.end() ? grpc::StatusCode::INTERNAL : found->second;
}

// Used only for statuses that carry no code of ours. Any gRPC code without a case here, INTERNAL
// and UNKNOWN among them, reads as "server-error".
std::string codeOfStatus(grpc::StatusCode code) {
    switch (code) {
        case grpc::StatusCode::CANCELLED:
            return "cancelled";
        case grpc::StatusCode::INVALID_ARGUMENT:
            return "invalid-argument";
        case grpc::StatusCode::DEADLINE_EXCEEDED:
            return "deadline-exceeded";
        case grpc::StatusCode::NOT_FOUND:
            return "not-found";
        case grpc::StatusCode::ALREADY_EXISTS:
            return "already-exists";
        case grpc::StatusCode::PERMISSION_DENIED:
            return "permission-denied";
        case grpc::StatusCode::RESOURCE_EXHAUSTED:
            return "resource-exhausted";
        case grpc::StatusCode::FAILED_PRECONDITION:
            return "failed-precondition";
        case grpc::StatusCode::ABORTED:
            return "aborted";
        case grpc::StatusCode::OUT_OF_RANGE:
            return "out-of-range";
        case grpc::StatusCode::UNIMPLEMENTED:
            return "unimplemented";
        case grpc::StatusCode::UNAVAILABLE:
            return "unavailable";
        case grpc::StatusCode::DATA_LOSS:
            return "data-loss";
        case grpc::StatusCode::UNAUTHENTICATED:
            return "unauthenticated";
        default:
            return "server-error";
    }
}

// Our codes are lowercase words joined by '-'.
bool looksLikeOurCode(const std::string& text) {
    // The empty and 40-byte checks, with the character test below, keep ordinary text that happens
    // to hold ": " from being read as a code. "Deadline Exceeded: ..." fails on its capitals and
    // space.
    if (text.empty() || text.size() > 40)
        return false;
    for (char c : text) {
        // The cast to unsigned char matters because std::islower on a negative char (a byte above
        // 127) is undefined behaviour.
        if (!std::islower(static_cast<unsigned char>(c)) && c != '-')
            return false;
    }
    return true;
}

}  // namespace

// toStatus("wrong-password", "the current password is not correct") gives UNAUTHENTICATED with the
// text "wrong-password: the current password is not correct".
grpc::Status toStatus(const std::string& code, const std::string& message) {
    return grpc::Status(statusCodeOf(code), code + ": " + message);
}

RpcError fromStatus(const grpc::Status& status) {
    const std::string& text = status.error_message();
    // find takes the first ": ", so a reason that itself holds ": " stays whole: "aborted: retry:
    // later" gives code "aborted" and message "retry: later".
    const auto colon = text.find(": ");
    if (colon != std::string::npos && looksLikeOurCode(text.substr(0, colon)))
        return {text.substr(0, colon), text.substr(colon + 2)};
    // gRPC's own refusal of a message over the limit, on either side: the same message never passes.
    if (status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED &&
        text.find("message larger than max") != std::string::npos)
        return {"invalid-argument", "too large to send in one call (" + text + ")"};
    // An empty status text falls back to the code, so the message is never empty.
    const std::string code = codeOfStatus(status.error_code());
    return {code, text.empty() ? code : text};
}

}  // namespace platform::cloud::rpc
