#pragma once
// Where the shared server is, from the installation's settings: backend.host, backend.port,
// backend.database, backend.sslMode (libpq's sslmode, "verify-full" when not set) and backend.caFile (the
// certificate authority that signed the server's certificate). No password is ever a setting: who connects
// is the accounts' business.

#include "platform/cloud/server/db/pg_connection.h"
#include "platform/settings/installation_settings.h"

namespace platform::cloud {

// The project's database when the settings name none.
inline constexpr const char* kDefaultServerDatabase = "torvel";

// libpq's keyword/value parameters for the server, without user and password. Throws
// PgError("invalid-argument") with the reason when the settings cannot name a server (no host, a port that
// is no port, an unknown TLS mode, a database name the schema cannot use).
PgParameters serverParameters(const InstallationSettings& settings);

}  // namespace platform::cloud
