#pragma once
// The shared server's schema, as numbered changes (schema/NNN_name.sql, compiled into the program). Applying
// them is what `korvane-cloud server init` and `server migrate` do; both can run again without harm.
//
// One server may hold several projects, one database each. Roles belong to the whole server, so every role
// a change creates is named after its database: the changes write "@db@" where that name goes.

#include <string>
#include <vector>

#include "platform/cloud/server/db/pg_connection.h"

namespace platform::cloud {

struct SchemaMigration {
    int number = 0;
    std::string name;
    std::string sql;  // with "@db@" for the database's name
};

// The changes this program knows, in order of their numbers.
const std::vector<SchemaMigration>& schemaMigrations();
int newestSchemaVersion();

// A database name we accept: a lowercase letter, then lowercase letters, digits and "_", at most 20 in all,
// so that role names made from it stay within the server's 63 bytes. Throws PgError("invalid-argument").
void checkDatabaseName(const std::string& database);

// Creates `database` when it does not exist: UTF-8 with the C.UTF-8 collation, so that texts compare by
// code point as the embedded store compares them. `maintenance` is a superuser connection to any other
// database of the server.
void createDatabaseIfMissing(PgConnection& maintenance, const std::string& database);

// Applies the changes the connected database lacks (any it lacks, also below its newest, as when a branch
// brought an older number later), each in a transaction of its own, while holding a lock
// that makes a second operator wait. Needs a superuser connection to the project's database. Returns the
// numbers applied (none when the schema was current). A database whose schema is newer than this program
// fails with "failed-precondition".
std::vector<int> migrateSchema(PgConnection& superuser);

// The schema number of the connected database: 0 before any change was applied.
int schemaVersion(PgConnection& connection);

// Throws PgError("failed-precondition") unless the connected database has exactly the changes this program
// knows applied: one it lacks asks for `korvane-cloud server migrate`, a newer one for a newer program. The
// connection needs to read public.schema_migrations (a superuser, or the server's role).
void checkSchemaIsCurrent(PgConnection& connection);

// The name of one of the project's own roles ("app", "account_admin", ...): "<database>_<name>".
std::string projectRole(const std::string& database, const std::string& name);

}  // namespace platform::cloud
