#pragma once
// Writing a gym network onto a throwaway server as its superuser (with the same documents into an embedded
// store beside it, for the programs that compare both), and dropping its project afterwards; shared by the
// programs that measure the server.

#include <cstdint>
#include <functional>
#include <string>

#include "bench/shared_load/load_network.h"
#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/store/document_store.h"

namespace loadbench {

// The network's documents whose path `keep` accepts (all when empty) written straight into the server as
// the superuser, many documents per statement, through the same statement a commit ends with; answers how
// many there were. Throws PgError when the server refuses.
std::int64_t seedServer(Network& network, platform::cloud::PgConnection& superuser,
                        const std::function<bool(const std::string&)>& keep = {});

// seedServer(), and the same documents into `embedded`; throws std::runtime_error when the embedded store
// refuses.
std::int64_t seedBoth(Network& network, platform::cloud::PgConnection& superuser,
                      platform::cloud::DocumentStore& embedded);

// Drops the project database `database` and every role named after it.
void dropProject(const platform::cloud::PgParameters& maintenance, const std::string& database);

// dropProject(), whatever it throws swallowed: for a run that has already failed.
void dropProjectQuietly(const platform::cloud::PgParameters& maintenance,
                        const std::string& database) noexcept;

}  // namespace loadbench
