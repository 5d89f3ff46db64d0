#pragma once
// What the server lets an account do that its gym froze or suspended. A coach his owner froze (his staff
// record's isActive false), a player his coach froze (his players document's) and the people of a gym the
// administrator suspended (its tenants document's) keep their sessions, since the program signs them in to
// tell them so; but their calls are refused as the program's sign-in refuses them: "inactive" or "suspended".
// Reads show such an account the documents that tell it where it stands and nothing else (anything else
// reads as absent), and every write, file, push and new account is refused. Their live streams end, but for
// a suspended gym's owner, whose page follows his gym's document until the administrator lifts the
// suspension.

#include <grpcpp/support/status.h>

#include <map>
#include <string>
#include <vector>

#include "platform/cloud/server/connection_pool.h"

namespace platform::cloud::server {

bool standsActive(const Caller& caller);
// The refusal of a call the account's standing does not allow.
grpc::Status standingRefusal(const Caller& caller);
// Whether the document at `path` tells the account where it stands: its gym's, its staff record, a player's
// own document.
bool tellsStanding(const Caller& caller, const std::string& path);
// Whether the account may hold a live stream.
bool mayListen(const Caller& caller);

// The standing of each of the accounts `userRoles` as the database has it now (empty for an active one), read
// as the server. Throws PgError.
std::map<std::string, std::string> readStandings(ConnectionPool& pool,
                                                 const std::vector<std::string>& userRoles);

}  // namespace platform::cloud::server
