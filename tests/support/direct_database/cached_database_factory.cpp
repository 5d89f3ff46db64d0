// The offline cache in front of the database itself, as the tests that reach it around the server open it.
#include "platform/cloud/remote/cached_backend.h"
#include "tests/support/direct_database/postgres_backend.h"

namespace platform::cloud {

std::function<StoreResult<std::unique_ptr<DocumentBackend>>()> CachedBackend::factory(
    std::string cachePath, PgParameters parameters, PostgresBackendOptions remoteOptions,
    CachedBackendOptions options) {
    // A server that does not answer at all (rather than refusing) must not hold the program up for long.
    if (pgParameter(parameters, "connect_timeout").empty())
        parameters = withPgParameter(std::move(parameters), "connect_timeout", "5");
    return factory(
        std::move(cachePath), [=] { return PostgresBackend::open(parameters, remoteOptions); }, options);
}

}  // namespace platform::cloud
