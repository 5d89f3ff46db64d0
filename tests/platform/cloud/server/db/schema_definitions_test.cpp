// The schema's definitions (functions, triggers, policies) beside its numbered changes: a database the
// program made before they were split off, migrated by this one, ends up with the very schema of a database
// this program makes; and a definition is applied again when, and only when, its text changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/server/db/schema_migrations.h"
#include "tests/support/pg_test_server.h"

namespace platform::cloud {
// The numbered changes as they were before definitions: tests/.../schema_before_definitions.
const std::vector<SchemaMigration>& previousSchemaMigrations();
}  // namespace platform::cloud

namespace {

using namespace platform::cloud;
using testsupport::ScratchProject;

// A project database dropped with its roles when the object goes, made by the program of before up to
// change `upTo`, as that program applied its changes.
class PreviousProject {
  public:
    explicit PreviousProject(int upTo)
        : m_database("tprev" + std::to_string(::getpid()) + "_" + std::to_string(upTo)) {
        auto maintenance = PgConnection::connect(testsupport::pgServerSuperuser());
        drop(*maintenance);
        createDatabaseIfMissing(*maintenance, m_database);
        auto project = PgConnection::connect(superuser());
        project->execScript(
            "CREATE TABLE public.schema_migrations (number integer PRIMARY KEY, name text NOT NULL,"
            " applied_at timestamptz NOT NULL DEFAULT now());"
            "REVOKE ALL ON public.schema_migrations FROM PUBLIC;");
        for (const auto& migration : previousSchemaMigrations()) {
            if (migration.number > upTo)
                break;
            std::string sql = migration.sql;
            for (auto at = sql.find("@db@"); at != std::string::npos; at = sql.find("@db@", at))
                sql.replace(at, 4, m_database);
            project->exec("BEGIN");
            project->execScript(sql);
            project->exec("INSERT INTO public.schema_migrations (number, name) VALUES ($1, $2)",
                          {std::to_string(migration.number), migration.name});
            project->exec("COMMIT");
        }
    }
    ~PreviousProject() {
        try {
            auto maintenance = PgConnection::connect(testsupport::pgServerSuperuser());
            drop(*maintenance);
        } catch (const std::exception&) {
        }
    }
    const std::string& database() const { return m_database; }
    PgParameters superuser() const {
        return withPgParameter(testsupport::pgServerSuperuser(), "dbname", m_database);
    }

  private:
    void drop(PgConnection& maintenance) {
        maintenance.exec("DROP DATABASE IF EXISTS " + maintenance.quoteIdentifier(m_database) +
                         " WITH (FORCE)");
        auto roles = maintenance.exec("SELECT rolname FROM pg_roles WHERE starts_with(rolname, $1)",
                                      {m_database + "_"});
        for (int row = 0; row < roles.rows(); ++row)
            maintenance.exec("DROP ROLE " + maintenance.quoteIdentifier(std::string(roles.text(row, 0))));
    }
    std::string m_database;
};

// `pg_dump --schema-only` of a project's database, its name (which every role of the project carries)
// written "@db@", without the random key of pg_dump's \restrict lines.
std::vector<std::string> schemaDump(const PgParameters& superuser, const std::string& database) {
    QProcess dump;
    const QString newest = QStringLiteral("/usr/lib/postgresql/15/bin/pg_dump");
    dump.start(QFile::exists(newest) ? newest : QStringLiteral("pg_dump"),
               {QStringLiteral("--schema-only"),
                QStringLiteral("--dbname=") + QString::fromStdString(testsupport::pgConninfo(superuser))});
    dump.waitForFinished(-1);
    EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    std::vector<std::string> lines;
    std::istringstream text(dump.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(text, line);) {
        if (line.starts_with("\\restrict ") || line.starts_with("\\unrestrict "))
            continue;
        for (auto at = line.find(database); at != std::string::npos; at = line.find(database, at))
            line.replace(at, database.size(), "@db@");
        lines.push_back(line);
    }
    return lines;
}

// The first lines where two dumps differ, with their neighbours: what a failure shows.
std::string firstDifference(const std::vector<std::string>& expected,
                            const std::vector<std::string>& actual) {
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    std::string shown = "from line " + std::to_string(at + 1) + "\n--- new database:\n";
    for (std::size_t i = at; i < std::min(expected.size(), at + 12); ++i)
        shown += expected[i] + "\n";
    shown += "--- migrated database:\n";
    for (std::size_t i = at; i < std::min(actual.size(), at + 12); ++i)
        shown += actual[i] + "\n";
    return shown;
}

TEST(SchemaDefinitionsTest, ADatabaseOfThePreviousProgramMigratesToTheSchemaOfANewOne) {
    ScratchProject fresh;
    const auto made = schemaDump(fresh.superuser(), fresh.database());
    ASSERT_GT(made.size(), 1000u);
    // The newest schema of before, and earlier ones whose later changes this program applies itself.
    for (int upTo : {43, 33, 19, 7}) {
        SCOPED_TRACE("made up to change " + std::to_string(upTo));
        PreviousProject previous(upTo);
        auto connection = PgConnection::connect(previous.superuser());
        std::vector<int> expected;
        for (const auto& migration : schemaMigrations()) {
            if (migration.number > upTo)
                expected.push_back(migration.number);
        }
        std::vector<std::string> definitions;
        EXPECT_EQ(migrateSchema(*connection, &definitions), expected)
            << "changes applied before are not again";
        EXPECT_EQ(definitions.size(), schemaDefinitions().size());
        EXPECT_NO_THROW(checkSchemaIsCurrent(*connection));
        const auto migrated = schemaDump(previous.superuser(), previous.database());
        EXPECT_TRUE(migrated == made) << firstDifference(made, migrated);
    }
}

TEST(SchemaDefinitionsTest, ADefinitionIsAppliedAgainWhenItsTextChangedAndOnlyThen) {
    ScratchProject project;
    auto connection = PgConnection::connect(project.superuser());
    std::vector<std::string> definitions;
    EXPECT_TRUE(migrateSchema(*connection, &definitions).empty());
    EXPECT_TRUE(definitions.empty()) << "nothing changed";
    EXPECT_NO_THROW(checkSchemaIsCurrent(*connection));

    // A database whose functions and policies are of another text than this program's: an older program's.
    connection->exec(
        "CREATE OR REPLACE FUNCTION public.account_device_limit() RETURNS integer "
        "LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public AS $$ SELECT 3 $$");
    connection->exec("DROP POLICY docs_read ON docs");
    connection->exec(
        "UPDATE schema_definitions SET hash = 'older' "
        "WHERE name IN ('account_device_limit', 'policies_docs')");
    try {
        checkSchemaIsCurrent(*connection);
        FAIL() << "a database with older definitions passed for current";
    } catch (const PgError& error) {
        EXPECT_EQ(error.code(), "failed-precondition");
        EXPECT_NE(error.message().find("server migrate"), std::string::npos) << error.message();
    }
    EXPECT_TRUE(migrateSchema(*connection, &definitions).empty());
    EXPECT_EQ(definitions, (std::vector<std::string>{"account_device_limit", "policies_docs"}));
    EXPECT_EQ(connection->exec("SELECT public.account_device_limit()").text(0, 0), "20");
    EXPECT_EQ(connection->exec("SELECT count(*) FROM pg_policy WHERE polname = 'docs_read'").text(0, 0), "1");
    EXPECT_NO_THROW(checkSchemaIsCurrent(*connection));
    EXPECT_TRUE(migrateSchema(*connection, &definitions).empty());
    EXPECT_TRUE(definitions.empty());
}

}  // namespace
