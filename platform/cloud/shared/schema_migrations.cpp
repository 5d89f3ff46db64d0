/*
 * Keeps a project database's schema in step with the numbered changes compiled into the program,
 * recording each applied change as a row of public.schema_migrations. migrateSchema reads the
 * connected database's name and takes a server-wide advisory lock. It then creates the record
 * table if absent and runs each known change not yet recorded, with that change's record row, in
 * one transaction, after putting the database name into its SQL. schemaVersion and
 * checkSchemaIsCurrent read the same table; the latter compares recorded and known numbers in both
 * directions. checkDatabaseName limits the names that role names are built from.
 */
#include "platform/cloud/shared/schema_migrations.h"

#include <algorithm>
#include <set>

namespace platform::cloud {

namespace {

// Any number will do, as long as it is ours: other tools on the server take advisory locks of their own.
constexpr const char* kMigrationLock = "7321554012";

// Replaces every "@db@" with the name, resuming the search just past the inserted text; e.g.
// "GRANT x TO @db@_app" with "shop" gives "GRANT x TO shop_app".
std::string withDatabaseName(std::string sql, const std::string& database) {
    const std::string mark = "@db@";
    for (std::size_t at = sql.find(mark); at != std::string::npos; at = sql.find(mark, at + database.size()))
        sql.replace(at, mark.size(), database);
    return sql;
}

}  // namespace

int newestSchemaVersion() {
    const auto& all = schemaMigrations();
    // The list is in ascending order, so its last entry is the newest; an empty list gives 0, the
    // same value schemaVersion reports for an untouched database.
    return all.empty() ? 0 : all.back().number;
}

void checkDatabaseName(const std::string& database) {
    // Plain ASCII range checks: "shop_2" passes, while "2shop", "Shop", "shop-2" and a
    // 21-character name all fail.
    const bool fits = !database.empty() && database.size() <= 20 && database[0] >= 'a' &&
                      database[0] <= 'z' && std::all_of(database.begin(), database.end(), [](char c) {
                          return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                      });
    if (!fits) {
        throw PgError(
            "invalid-argument",
            "A project's database name is a lowercase letter followed by lowercase letters, digits or "
            "underscores, at most 20 in all.");
    }
}

// No check here: callers pass a name already accepted, e.g. ("shop", "app") gives "shop_app".
std::string projectRole(const std::string& database, const std::string& name) {
    return database + "_" + name;
}

void createDatabaseIfMissing(PgConnection& maintenance, const std::string& database) {
    checkDatabaseName(database);
    // The lookup takes the name as a parameter; CREATE DATABASE cannot, hence quoteIdentifier
    // below.
    if (maintenance.exec("SELECT 1 FROM pg_database WHERE datname = $1", {database}).rows() > 0)
        return;
    try {
        // PostgreSQL allows an encoding or collation that differs from template1's only when
        // copying template0.
        maintenance.exec("CREATE DATABASE " + maintenance.quoteIdentifier(database) +
                         " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'");
    } catch (const PgError& error) {
        // Another operator made it in the meantime.
        if (error.sqlState() != "42P04")
            throw;
    }
}

int schemaVersion(PgConnection& connection) {
    // to_regclass yields NULL rather than an error when the table is absent, so a fresh database
    // reads as 0 without a failed statement.
    auto exists = connection.exec("SELECT to_regclass('public.schema_migrations') IS NOT NULL");
    if (exists.text(0, 0) != "t")
        return 0;
    // The highest recorded number, not a count: recorded {1, 2, 4} gives 4.
    auto newest = connection.exec("SELECT coalesce(max(number), 0) FROM public.schema_migrations");
    return std::stoi(std::string(newest.text(0, 0)));
}

void checkSchemaIsCurrent(PgConnection& connection) {
    std::set<int> applied;
    // With version 0 the table is absent or empty, and both cases leave `applied` empty.
    if (schemaVersion(connection) > 0) {
        auto recorded = connection.exec("SELECT number FROM public.schema_migrations");
        for (int row = 0; row < recorded.rows(); ++row)
            applied.insert(std::stoi(std::string(recorded.text(row, 0))));
    }
    std::set<int> known;
    for (const auto& migration : schemaMigrations())
        known.insert(migration.number);
    // An unknown recorded change is reported before any missing one.
    for (int number : applied) {
        if (!known.contains(number)) {
            throw PgError("failed-precondition",
                          "The database's schema has change " + std::to_string(number) +
                              ", which this program does not know: update the program.");
        }
    }
    for (int number : known) {
        if (!applied.contains(number)) {
            throw PgError("failed-precondition",
                          "The database's schema lacks change " + std::to_string(number) +
                              ": bring it up to date with `korvane-cloud server migrate`.");
        }
    }
}

std::vector<int> migrateSchema(PgConnection& superuser) {
    // The name comes from the connection itself, so "@db@" becomes the name of the database
    // actually being changed.
    const std::string database(superuser.exec("SELECT current_database()").text(0, 0));
    checkDatabaseName(database);

    // A session-level lock: a second migrating session blocks here until the first unlocks or
    // disconnects.
    superuser.exec(std::string("SELECT pg_advisory_lock(") + kMigrationLock + ")");
    // Declared only after the lock is held, so its destructor releases the lock on every later
    // exit, throws included.
    struct Unlock {
        PgConnection& connection;
        ~Unlock() {
            try {
                connection.exec(std::string("SELECT pg_advisory_unlock(") + kMigrationLock + ")");
            } catch (const PgError&) {
                // A broken connection has released the lock already.
            }
        }
    } unlock{superuser};

    // Runs under the lock, so two first runs cannot race to create the table; the REVOKE keeps
    // roles without an explicit grant from reading it.
    superuser.execScript(
        "CREATE TABLE IF NOT EXISTS public.schema_migrations ("
        " number integer PRIMARY KEY, name text NOT NULL,"
        " applied_at timestamptz NOT NULL DEFAULT now());"
        "REVOKE ALL ON public.schema_migrations FROM PUBLIC;");
    const int current = schemaVersion(superuser);
    // E.g. recorded newest 12 against a program whose newest is 10 throws before any change runs.
    if (current > newestSchemaVersion()) {
        throw PgError("failed-precondition", "The database's schema (" + std::to_string(current) +
                                                 ") is newer than this program knows (" +
                                                 std::to_string(newestSchemaVersion()) +
                                                 "): update the program.");
    }
    // Skipping by set rather than by the highest number lets a gap be filled: recorded {1, 2, 4}
    // with known 1 to 4 applies only 3.
    std::set<int> done;
    auto recorded = superuser.exec("SELECT number FROM public.schema_migrations");
    for (int row = 0; row < recorded.rows(); ++row)
        done.insert(std::stoi(std::string(recorded.text(row, 0))));
    std::vector<int> applied;
    for (const auto& migration : schemaMigrations()) {
        if (done.contains(migration.number))
            continue;
        // The change and its record row commit together, so a failed change leaves no row and is
        // tried again on the next run.
        superuser.exec("BEGIN");
        try {
            superuser.execScript(withDatabaseName(migration.sql, database));
            superuser.exec("INSERT INTO public.schema_migrations (number, name) VALUES ($1, $2)",
                           {std::to_string(migration.number), migration.name});
            superuser.exec("COMMIT");
        } catch (const PgError& error) {
            try {
                // A failing ROLLBACK is ignored so that the change's own error is the one
                // rethrown, prefixed with its number and name and keeping its SQL state.
                superuser.exec("ROLLBACK");
            } catch (const PgError&) {
            }
            throw PgError(error.code(),
                          "schema change " + std::to_string(migration.number) + " (" + migration.name +
                              "): " + error.message(),
                          error.sqlState());
        }
        // Added only after COMMIT succeeded.
        applied.push_back(migration.number);
    }
    return applied;
}

}  // namespace platform::cloud
