#pragma once
// The shared server's schema, compiled into the program: numbered changes (schema/NNN_name.sql) that make
// tables, columns and roles, move data and take other one-time steps, each applied once; and definitions
// (schema/definitions/<subject>.sql): the current text of each function with its triggers, owner and rights,
// and of each table's policies, applied again whenever their text changes. Applying them is what
// `korvane-cloud server init` and `server migrate` do; both can run again without harm.
//
// A definition begins with "-- after NNN": it needs the schema as change NNN left it, and is first applied
// right after that change (definitions of one change in the order of their names, policies_* last, since
// policies call functions). Its text replaces what there was: CREATE OR REPLACE, or DROP ... IF EXISTS then
// CREATE. A change that drops or renames what a definition made, or a function's signature, does so itself
// and forgets the definition (DELETE FROM schema_definitions WHERE name = '<subject>'), which is then applied
// again.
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

struct SchemaDefinition {
    std::string name;  // the file's name without ".sql"
    int after = 0;     // the change it needs
    std::string sql;   // with "@db@" for the database's name
};

// The changes this program knows, in order of their numbers.
const std::vector<SchemaMigration>& schemaMigrations();
// The definitions this program knows, by name.
const std::vector<SchemaDefinition>& schemaDefinitions();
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
// numbers applied (none when the schema was current) and, in `definitionsApplied`, the definitions applied
// (their text new to the database). A database whose schema is newer than this program fails with
// "failed-precondition".
std::vector<int> migrateSchema(PgConnection& superuser,
                               std::vector<std::string>* definitionsApplied = nullptr);

// The schema number of the connected database: 0 before any change was applied.
int schemaVersion(PgConnection& connection);

// Throws PgError("failed-precondition") unless the connected database has exactly the changes this program
// knows applied, and its definitions as this program has them: one it lacks asks for `korvane-cloud server
// migrate`, a newer one for a newer program. The connection needs to read public.schema_migrations and
// public.schema_definitions (a superuser, or the server's role).
void checkSchemaIsCurrent(PgConnection& connection);

// The name of one of the project's own roles ("app", "account_admin", ...): "<database>_<name>".
std::string projectRole(const std::string& database, const std::string& name);

}  // namespace platform::cloud
