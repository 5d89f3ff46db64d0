#pragma once
// Writing a gym network onto a throwaway server as its superuser, with the same documents into an embedded
// store beside it, and the accounts that sign in to it; shared by the programs that measure the server.

#include <cstdint>
#include <string>

#include "bench/shared_load/load_network.h"
#include "platform/cloud/shared/pg_connection.h"
#include "platform/cloud/store/document_store.h"

namespace loadbench {

// The login role of an e-mail, as the accounts layer names it.
std::string userRole(const std::string& database, const std::string& email);

// Makes the account of `email` (kind and gym as given, uid `uid`) with its login role and `password`;
// returns the role.
std::string makeAccount(platform::cloud::PgConnection& superuser, const std::string& database,
                        const std::string& email, const std::string& password, const std::string& kind,
                        const std::string& tenant, const std::string& uid);

// The network written straight into the server as the superuser (many documents per statement, through the
// same statement a commit ends with), and the same documents into `embedded`; answers how many documents
// each got. Throws PgError when the server refuses, std::runtime_error when the embedded store does.
std::int64_t seedBoth(Network& network, platform::cloud::PgConnection& superuser,
                      platform::cloud::DocumentStore& embedded);

// Drops the project database `database` and every role named after it.
void dropProject(const platform::cloud::PgParameters& maintenance, const std::string& database);

}  // namespace loadbench
