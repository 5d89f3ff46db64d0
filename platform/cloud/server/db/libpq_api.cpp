/*
 * Loads libpq at run time: dlopen, then one dlsym per name in TORVEL_LIBPQ_FUNCTIONS into the
 * LibPq pointer table. pq() loads once per process under std::call_once and throws
 * PgError("unavailable") whenever that load failed.
 */
#include "platform/cloud/server/db/libpq_api.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/cloud/server/db/pg_connection.h"

namespace platform::cloud {

namespace {

std::string loadInto(LibPq& api) {
    void* library = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        return std::string("the PostgreSQL client library cannot be loaded: ") + (why ? why : "not found");
    }
// Returns at the first missing routine, so the message names only that one.
#define TORVEL_LIBPQ_LOAD(name)                                               \
    api.name = reinterpret_cast<decltype(api.name)>(::dlsym(library, #name)); \
    if (!api.name)                                                            \
        return "the PostgreSQL client library lacks " #name;
    TORVEL_LIBPQ_FUNCTIONS(TORVEL_LIBPQ_LOAD)
#undef TORVEL_LIBPQ_LOAD
    // Kept for the life of the process.
    return {};
}

}  // namespace

const LibPq& pq() {
    static LibPq api;
    static std::string error;
    static std::once_flag loading;
    std::call_once(loading, [] { error = loadInto(api); });
    // A failed load is never retried: every later call throws the same message.
    if (!error.empty())
        throw PgError("unavailable", error);
    return api;
}

}  // namespace platform::cloud
