/*
 * Creates a project's database and brings its schema to what the program carries. The schema has
 * two parts: numbered migrations recorded in public.schema_migrations, and named definitions, each
 * recorded with the SHA-256 of its text after the database name is filled in. migrateSchema holds
 * a session advisory lock for its whole run and applies each missing migration in a transaction of
 * its own, together with the definitions it is the first to allow. It then reapplies, in one last
 * transaction, every definition whose text changed. checkSchemaIsCurrent compares both records
 * against the program without changing anything, and throws failed-precondition on any mismatch.
 */
#include "platform/cloud/server/db/schema_migrations.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace platform::cloud {

namespace {

// Any number will do, as long as it is ours: other tools on the server take advisory locks of their own.
constexpr const char* kMigrationLock = "7321554012";

// Fills every @db@ mark with the database name; the search resumes after the inserted name, so
// text it brings in is not searched again.
std::string withDatabaseName(std::string sql, const std::string& database) {
    const std::string mark = "@db@";
    for (std::size_t at = sql.find(mark); at != std::string::npos; at = sql.find(mark, at + database.size()))
        sql.replace(at, mark.size(), database);
    return sql;
}

// A text that is only comments: PostgreSQL answers it with no result at all, which is no failure.
bool hasStatements(const std::string& sql) {
    // Goes line by line: a line counts as a statement when its first non-blank character does not
    // begin --. For example, "-- note\n\nSELECT 1" is found at its third line.
    std::size_t at = 0;
    while (at < sql.size()) {
        const std::size_t end = std::min(sql.find('\n', at), sql.size());
        const std::size_t first = sql.find_first_not_of(" \t\r", at);
        if (first < end && sql.compare(first, 2, "--") != 0)
            return true;
        at = end + 1;
    }
    return false;
}

// The hex SHA-256 of a definition's text with the database name filled in, so the same definition
// hashes differently in each project's database.
std::string hashOf(const std::string& sql) {
    return QCryptographicHash::hash(QByteArray::fromStdString(sql), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// The definitions in the order they are applied: by the change they need, then policies after functions,
// then by name.
std::vector<const SchemaDefinition*> definitionsInOrder() {
    std::vector<const SchemaDefinition*> ordered;
    for (const auto& definition : schemaDefinitions())
        ordered.push_back(&definition);
    // For example, of two definitions that both need change 3, fn_docs comes before policies_docs,
    // since false sorts before true.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
        const bool aPolicies = a->name.starts_with("policies_");
        const bool bPolicies = b->name.starts_with("policies_");
        return std::tie(a->after, aPolicies, a->name) < std::tie(b->after, bPolicies, b->name);
    });
    return ordered;
}

// The hash of each definition as applied to the connected database (none before the first).
std::map<std::string, std::string> appliedDefinitions(PgConnection& connection) {
    std::map<std::string, std::string> applied;
    // While the table is missing, to_regclass gives NULL, which is not t, so a fresh database has
    // applied nothing.
    if (connection.exec("SELECT to_regclass('public.schema_definitions') IS NOT NULL").text(0, 0) != "t")
        return applied;
    auto rows = connection.exec("SELECT name, hash FROM public.schema_definitions");
    for (int row = 0; row < rows.rows(); ++row)
        applied.emplace(rows.text(row, 0), rows.text(row, 1));
    return applied;
}

// Applies, in the transaction under way, the definitions that need no change past `upTo` and whose text the
// database does not have yet; records them in `applied` and `names`.
void applyDefinitions(PgConnection& superuser, const std::string& database, int upTo,
                      std::map<std::string, std::string>& applied, std::vector<std::string>& names) {
    // SET LOCAL lasts until the transaction ends, so it is issued once per call, before the first
    // definition actually run, and not at all when none runs.
    bool first = true;
    for (const SchemaDefinition* definition : definitionsInOrder()) {
        // A definition that needs a later change than upTo waits for the call that reaches it.
        if (definition->after > upTo)
            continue;
        const std::string sql = withDatabaseName(definition->sql, database);
        const std::string hash = hashOf(sql);
        const auto known = applied.find(definition->name);
        // An unchanged hash means the database already has this exact text.
        if (known != applied.end() && known->second == hash)
            continue;
        if (first) {
            // Function bodies are checked when they run: one may name what a later definition makes.
            superuser.exec("SET LOCAL check_function_bodies = off");
            first = false;
        }
        try {
            superuser.execScript(sql);
        } catch (const PgError& error) {
            throw PgError(error.code(), "schema definition " + definition->name + ": " + error.message(),
                          error.sqlState());
        }
        // The record is upserted, so a changed definition replaces its hash and its time.
        superuser.exec(
            "INSERT INTO public.schema_definitions (name, hash) VALUES ($1, $2) "
            "ON CONFLICT (name) DO UPDATE SET hash = excluded.hash, applied_at = now()",
            {definition->name, hash});
        // Updating the map keeps migrateSchema's final pass from running again what an earlier
        // migration's transaction already applied.
        applied[definition->name] = hash;
        names.push_back(definition->name);
    }
}

}  // namespace

// The last migration is taken as the newest, so schemaMigrations must list migrations in ascending
// number; with none the result is 0.
int newestSchemaVersion() {
    const auto& all = schemaMigrations();
    return all.empty() ? 0 : all.back().number;
}

// The name is written into SQL text by withDatabaseName, so only a lowercase letter followed by
// lowercase letters, digits or underscores, 20 characters at most, passes. For example, gym_2
// passes, while 2gym and Gym throw invalid-argument.
void checkDatabaseName(const std::string& database) {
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

// For example, database shop and name reader give shop_reader.
std::string projectRole(const std::string& database, const std::string& name) {
    return database + "_" + name;
}

void createDatabaseIfMissing(PgConnection& maintenance, const std::string& database) {
    checkDatabaseName(database);
    // The check and the create can race with another process; the failure that race causes is
    // absorbed below.
    if (maintenance.exec("SELECT 1 FROM pg_database WHERE datname = $1", {database}).rows() > 0)
        return;
    try {
        // The database is built from template0 so that its encoding and C.UTF-8 collation and
        // ctype may differ from those of template1.
        maintenance.exec("CREATE DATABASE " + maintenance.quoteIdentifier(database) +
                         " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'");
    } catch (const PgError& error) {
        // Another operator made it in the meantime.
        if (error.sqlState() != "42P04")
            throw;
    }
}

// Gives the highest migration number recorded, not the count; 0 when the table is missing or
// empty.
int schemaVersion(PgConnection& connection) {
    auto exists = connection.exec("SELECT to_regclass('public.schema_migrations') IS NOT NULL");
    if (exists.text(0, 0) != "t")
        return 0;
    auto newest = connection.exec("SELECT coalesce(max(number), 0) FROM public.schema_migrations");
    return std::stoi(std::string(newest.text(0, 0)));
}

// Both directions must match: a recorded change this program lacks and a change of this program
// that is not recorded each throw. Each definition the program has must then be recorded with the
// hash its text has for the connected database.
void checkSchemaIsCurrent(PgConnection& connection) {
    std::set<int> applied;
    if (schemaVersion(connection) > 0) {
        auto recorded = connection.exec("SELECT number FROM public.schema_migrations");
        for (int row = 0; row < recorded.rows(); ++row)
            applied.insert(std::stoi(std::string(recorded.text(row, 0))));
    }
    std::set<int> known;
    for (const auto& migration : schemaMigrations())
        known.insert(migration.number);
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
    const auto definitions = appliedDefinitions(connection);
    const std::string database(connection.exec("SELECT current_database()").text(0, 0));
    for (const auto& definition : schemaDefinitions()) {
        const auto found = definitions.find(definition.name);
        if (found == definitions.end() ||
            found->second != hashOf(withDatabaseName(definition.sql, database))) {
            throw PgError("failed-precondition",
                          "The database's schema lacks the definition " + definition.name +
                              " as this program has it: bring it up to date with `korvane-cloud server "
                              "migrate`.");
        }
    }
}

std::vector<int> migrateSchema(PgConnection& superuser, std::vector<std::string>* definitionsApplied) {
    const std::string database(superuser.exec("SELECT current_database()").text(0, 0));
    // The current database's name is checked because it is written into every migration and
    // definition text.
    checkDatabaseName(database);

    // This is a session lock, not a transaction lock, so it spans all the transactions below; a
    // second migrator waits here until this one ends.
    superuser.exec(std::string("SELECT pg_advisory_lock(") + kMigrationLock + ")");
    struct Unlock {
        PgConnection& connection;
        // The lock is released on every exit, thrown or not, and a failure to release is swallowed
        // so that the destructor never throws.
        ~Unlock() {
            try {
                connection.exec(std::string("SELECT pg_advisory_unlock(") + kMigrationLock + ")");
            } catch (const PgError&) {
                // A broken connection has released the lock already.
            }
        }
    } unlock{superuser};

    // These bookkeeping tables are created before any BEGIN, and PUBLIC's rights on them are
    // revoked.
    superuser.execScript(
        "CREATE TABLE IF NOT EXISTS public.schema_migrations ("
        " number integer PRIMARY KEY, name text NOT NULL,"
        " applied_at timestamptz NOT NULL DEFAULT now());"
        "REVOKE ALL ON public.schema_migrations FROM PUBLIC;"
        "CREATE TABLE IF NOT EXISTS public.schema_definitions ("
        " name text PRIMARY KEY, hash text NOT NULL,"
        " applied_at timestamptz NOT NULL DEFAULT now());"
        "REVOKE ALL ON public.schema_definitions FROM PUBLIC;");
    const int current = schemaVersion(superuser);
    // A database already migrated past this program is refused before anything runs.
    if (current > newestSchemaVersion()) {
        throw PgError("failed-precondition", "The database's schema (" + std::to_string(current) +
                                                 ") is newer than this program knows (" +
                                                 std::to_string(newestSchemaVersion()) +
                                                 "): update the program.");
    }
    std::set<int> done;
    auto recorded = superuser.exec("SELECT number FROM public.schema_migrations");
    for (int row = 0; row < recorded.rows(); ++row)
        done.insert(std::stoi(std::string(recorded.text(row, 0))));
    std::map<std::string, std::string> definitions = appliedDefinitions(superuser);
    std::vector<std::string> definitionNames;
    // Rollback failures are swallowed, so the error that led here is the one thrown.
    const auto rollBack = [&] {
        try {
            superuser.exec("ROLLBACK");
        } catch (const PgError&) {
        }
    };
    std::vector<int> applied;
    for (const auto& migration : schemaMigrations()) {
        if (done.contains(migration.number))
            continue;
        // Each migration commits alone, with its record and the definitions it unlocks, so a
        // failure leaves the earlier ones applied and this one wholly undone.
        superuser.exec("BEGIN");
        try {
            const std::string sql = withDatabaseName(migration.sql, database);
            // A migration that is only comments is recorded without being run.
            if (hasStatements(sql))
                superuser.execScript(sql);
            superuser.exec("INSERT INTO public.schema_migrations (number, name) VALUES ($1, $2)",
                           {std::to_string(migration.number), migration.name});
        } catch (const PgError& error) {
            rollBack();
            throw PgError(error.code(),
                          "schema change " + std::to_string(migration.number) + " (" + migration.name +
                              "): " + error.message(),
                          error.sqlState());
        }
        try {
            // What this change is the first to allow, on a database that did not have it.
            applyDefinitions(superuser, database, migration.number, definitions, definitionNames);
            superuser.exec("COMMIT");
        } catch (const PgError&) {
            rollBack();
            throw;
        }
        applied.push_back(migration.number);
    }
    // Every definition whose text changed, together.
    superuser.exec("BEGIN");
    try {
        // This covers definitions whose text changed with no new migration, and a single failure
        // undoes them all.
        applyDefinitions(superuser, database, newestSchemaVersion(), definitions, definitionNames);
        superuser.exec("COMMIT");
    } catch (const PgError&) {
        rollBack();
        throw;
    }
    // Holds the names of every definition run, across all transactions, in order.
    if (definitionsApplied)
        *definitionsApplied = std::move(definitionNames);
    // Returns only the migration numbers this call applied, in the program's order.
    return applied;
}

}  // namespace platform::cloud
