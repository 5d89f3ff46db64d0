/*
 * Decides what a frozen or suspended account may still do, keyed on Caller::standing. That field
 * is empty for an active account and otherwise holds the database's word for it. readStandings
 * fetches those words for many roles in one query and turns "active" into empty, so the other
 * checks only test for emptiness or for "suspended".
 */
#include "platform/cloud/server/account_standing.h"

#include "platform/cloud/rpc/rpc_status.h"
#include "platform/cloud/server/db/pg_connection.h"

namespace platform::cloud::server {

namespace {

constexpr const char* kInactive = "inactive";
constexpr const char* kSuspended = "suspended";

}  // namespace

bool standsActive(const Caller& caller) {
    return caller.standing.empty();
}

// Any standing other than "suspended" is refused as "inactive", including a word this code does
// not know.
grpc::Status standingRefusal(const Caller& caller) {
    if (caller.standing == kSuspended)
        return rpc::toStatus(kSuspended, "the gym's subscription is suspended");
    return rpc::toStatus(kInactive, "this account is frozen: ask the gym");
}

bool tellsStanding(const Caller& caller, const std::string& path) {
    // The emptiness tests come first so that a caller without a gym or player never matches the
    // bare paths "tenants/" or "players/".
    return (!caller.tenantId.empty() && path == "tenants/" + caller.tenantId) ||
           path == "users/" + caller.uid ||
           (!caller.ownPlayer.empty() && path == "players/" + caller.ownPlayer);
}

bool mayListen(const Caller& caller) {
    return standsActive(caller) || (caller.kind == "owner" && caller.standing == kSuspended);
}

std::map<std::string, std::string> readStandings(ConnectionPool& pool,
                                                 const std::vector<std::string>& userRoles) {
    std::map<std::string, std::string> standings;
    if (userRoles.empty())
        return standings;
    // All roles go as one array literal that is unnested in SQL, so the count of roles costs one
    // round trip. A role the query returns no row for gets no entry in the map.
    const auto rows = pool.asServer([&](PgConnection& connection) {
        return connection.exec(
            "SELECT r, (public.server_account_standing(r)).standing FROM unnest($1::text[]) r",
            {pgArrayLiteral(userRoles)});
    });
    for (int row = 0; row < rows.rows(); ++row) {
        const std::string standing(rows.text(row, 1));
        // "active" is stored as the empty string, the form standsActive tests for.
        standings[std::string(rows.text(row, 0))] = standing == "active" ? std::string() : standing;
    }
    return standings;
}

}  // namespace platform::cloud::server
