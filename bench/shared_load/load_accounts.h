#pragma once
// The accounts of a load network on its servers. Those that sign in are made as the program makes them,
// through a server's Accounts service: the super administrator makes each gym's owner (naming his gym), the
// owner signs in and makes his coaches, a coach signs in and makes the players who sit at a desktop. The
// other players are made straight in the database, on a connection of the server's own role, through the
// function the server's account making ends with, acting for their coach (the same rules decide), all with
// one Argon2id hash of the password made here: they never sign in. The uids the accounts get replace the
// network's own, so that the documents seeded afterwards name them.

#include <string>
#include <vector>

#include "bench/shared_load/load_network.h"
#include "platform/cloud/remote/server_channel.h"
#include "platform/cloud/server/db/pg_connection.h"

namespace loadbench {

struct AccountsMade {
    double throughServerS = 0;  // the owners, coaches and players who sign in
    int throughServer = 0;
    double inDatabaseS = 0;  // the other players
    int inDatabase = 0;
    double hashMs = 0;  // one Argon2id hash of the password, here
};

// `server` is a connection as the servers' role; `servers` share the work of the accounts made through a
// server; `signsIn` tells, per player, whether he sits at a desktop. Throws std::runtime_error (or PgError)
// naming what failed.
AccountsMade makeAccounts(Network& network, const std::vector<platform::cloud::ServerAddress>& servers,
                          platform::cloud::PgConnection& server, const std::string& adminEmail,
                          const std::string& password, const std::vector<bool>& signsIn, bool everyPlayer,
                          const std::string& scratchFolder);

}  // namespace loadbench
