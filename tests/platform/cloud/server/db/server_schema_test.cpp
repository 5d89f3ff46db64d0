// The shared server's connection and schema: TLS and passwords required, the schema applied once however
// often it is run, and a database from a newer program refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/server/db/schema_migrations.h"
#include "tests/support/pg_test_server.h"

namespace {

using namespace platform::cloud;
using testsupport::ScratchProject;

TEST(ServerConnectionTest, OnlyVerifiedTlsWithTheRightPasswordConnects) {
    const auto superuser = testsupport::pgServerSuperuser();
    struct Case {
        const char* what;
        PgParameters parameters;
        const char* code;
    } cases[] = {
        {"TLS, verified certificate, right password", superuser, "connected"},
        {"no TLS", withPgParameter(superuser, "sslmode", "disable"), "unauthenticated"},
        {"wrong password", withPgParameter(superuser, "password", "not-it"), "unauthenticated"},
        {"unknown user", withPgParameter(superuser, "user", "nobody_here"), "unauthenticated"},
        {"nothing listening", withPgParameter(superuser, "port", "1"), "unavailable"},
        {"certificate for another name", withPgParameter(superuser, "host", "127.0.0.2"), "unavailable"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testsupport::connectOutcome(c.parameters), c.code) << c.what;
}

TEST(ServerConnectionTest, ParametersNeverSpliceIntoTheStatement) {
    auto connection = PgConnection::connect(testsupport::pgServerSuperuser());
    const std::string hostile = "x'); DROP TABLE pg_class; --";
    EXPECT_EQ(connection->exec("SELECT $1::text", {hostile}).text(0, 0), hostile);
    EXPECT_FALSE(connection->exec("SELECT $1::text", {std::nullopt}).value(0, 0).has_value());
    // A text travels as a C string: one holding a zero byte would reach the server cut short.
    try {
        connection->exec("SELECT $1::text", {std::string("players/p\0x", 11)});
        FAIL() << "a text with a zero byte was sent";
    } catch (const PgError& error) {
        EXPECT_EQ(error.code(), "invalid-argument");
    }
    try {
        connection->exec("SELECT 1/0");
        FAIL() << "division by zero answered";
    } catch (const PgError& error) {
        EXPECT_EQ(error.code(), "server-error");
        EXPECT_EQ(error.sqlState(), "22012");
    }
    EXPECT_FALSE(connection->isBroken()) << "a failed statement leaves the connection usable";
}

// The statements a server runs at every call are kept prepared on their connection: they answer as exec()
// does, whatever happened to the connection since they were prepared.
TEST(ServerConnectionTest, PreparedStatementsAnswerAsPlainOnesDo) {
    ScratchProject project;
    auto connection = PgConnection::connect(project.superuser());
    connection->exec("CREATE TABLE kept(id int PRIMARY KEY, name text)");
    connection->exec("INSERT INTO kept VALUES (1, 'one'), (2, 'two')");
    const std::string byId = "SELECT name FROM kept WHERE id = $1";

    // First prepared inside a transaction that is then rolled back: the statement outlives it.
    connection->exec("BEGIN");
    EXPECT_EQ(connection->execPrepared(byId, {"1"}).text(0, 0), "one");
    connection->exec("ROLLBACK");
    for (int run = 0; run < 8; ++run)  // past the runs after which the database may settle on one plan
        EXPECT_EQ(connection->execPrepared(byId, {run % 2 ? "2" : "1"}).text(0, 0), run % 2 ? "two" : "one");
    EXPECT_EQ(connection->execPrepared(byId, {std::nullopt}).rows(), 0);

    // A failed run leaves the statement and the connection usable; a text that does not parse is not kept.
    EXPECT_THROW(connection->execPrepared("SELECT 1 / $1::int", {"0"}), PgError);
    EXPECT_EQ(connection->execPrepared("SELECT 1 / $1::int", {"1"}).text(0, 0), "1");
    for (int run = 0; run < 2; ++run) {
        try {
            connection->execPrepared("SELEKT 1");
            FAIL() << "a statement that does not parse ran";
        } catch (const PgError& error) {
            EXPECT_EQ(error.sqlState(), "42601") << error.message();
        }
    }

    // The table changes under a statement prepared on it: the run that meets the change fails, the next one
    // reads the table as it is now.
    const std::string everything = "SELECT * FROM kept WHERE id = $1";
    EXPECT_EQ(connection->execPrepared(everything, {"1"}).columns(), 2);
    connection->exec("ALTER TABLE kept ADD COLUMN note text DEFAULT 'new'");
    PgResult changed;
    try {
        changed = connection->execPrepared(everything, {"1"});
    } catch (const PgError&) {
        changed = connection->execPrepared(everything, {"1"});
    }
    ASSERT_EQ(changed.columns(), 3);
    EXPECT_EQ(changed.text(0, 2), "new");

    // Texts past the connection's limit run unprepared, and still answer.
    for (std::size_t n = 0; n < PgConnection::kMaxPrepared + 4; ++n)
        EXPECT_EQ(connection->execPrepared("SELECT " + std::to_string(n) + " + $1::int", {"1"}).text(0, 0),
                  std::to_string(n + 1));
    EXPECT_EQ(connection->exec("SELECT count(*) FROM pg_prepared_statements").text(0, 0),
              std::to_string(PgConnection::kMaxPrepared + 1))
        << "every text prepared until the limit, and one afresh after the table changed";
}

// What the database answers for the moment is told apart from what it refuses for good: a desktop keeps a
// batch for the first and tries again later. Each condition is brought about for real on the test server.
TEST(ServerConnectionTest, FailuresThatMayPassLaterHaveCodesOfTheirOwn) {
    ScratchProject project;
    auto setup = PgConnection::connect(project.superuser());
    setup->exec("CREATE TABLE counted(id int PRIMARY KEY, n int)");
    setup->exec("INSERT INTO counted VALUES (1, 0), (2, 0)");
    auto first = PgConnection::connect(project.superuser());
    auto second = PgConnection::connect(project.superuser());
    auto codeOf = [](const std::function<void()>& statement) {
        try {
            statement();
        } catch (const PgError& error) {
            return error.code() + " " + error.sqlState();
        }
        return std::string("no failure");
    };
    struct Case {
        const char* what;
        std::function<std::string()> failure;
        const char* code;
    } cases[] = {
        {"a write in a read-only transaction",
         [&] {
             first->exec("BEGIN READ ONLY");
             auto code = codeOf([&] { first->exec("UPDATE counted SET n = 1 WHERE id = 1"); });
             first->exec("ROLLBACK");
             return code;
         },
         "unavailable 25006"},
        {"a statement past its timeout",
         [&] {
             first->exec("SET statement_timeout = 50");
             auto code = codeOf([&] { first->exec("SELECT pg_sleep(5)"); });
             first->exec("RESET statement_timeout");
             return code;
         },
         "deadline-exceeded 57014"},
        {"a row another transaction holds, asked for without waiting",
         [&] {
             second->exec("BEGIN");
             second->exec("SELECT 1 FROM counted WHERE id = 1 FOR UPDATE");
             auto code = codeOf([&] { first->exec("SELECT 1 FROM counted WHERE id = 1 FOR UPDATE NOWAIT"); });
             second->exec("ROLLBACK");
             return code;
         },
         "resource-exhausted 55P03"},
        {"a row another transaction changed since this one's snapshot",
         [&] {
             first->exec("BEGIN ISOLATION LEVEL REPEATABLE READ");
             first->exec("SELECT n FROM counted WHERE id = 1");
             second->exec("UPDATE counted SET n = n + 1 WHERE id = 1");
             auto code = codeOf([&] { first->exec("UPDATE counted SET n = n + 1 WHERE id = 1"); });
             first->exec("ROLLBACK");
             return code;
         },
         "resource-exhausted 40001"},
        {"two transactions waiting for each other",
         [&] {
             first->exec("BEGIN");
             second->exec("BEGIN");
             first->exec("SELECT 1 FROM counted WHERE id = 1 FOR UPDATE");
             second->exec("SELECT 1 FROM counted WHERE id = 2 FOR UPDATE");
             // One of the two is chosen to fail; the other then goes on.
             auto crossing = std::async(std::launch::async, [&] {
                 return codeOf([&] { second->exec("SELECT 1 FROM counted WHERE id = 1 FOR UPDATE"); });
             });
             auto code = codeOf([&] { first->exec("SELECT 1 FROM counted WHERE id = 2 FOR UPDATE"); });
             first->exec("ROLLBACK");
             auto other = crossing.get();
             second->exec("ROLLBACK");
             return code == "no failure" ? other : code;
         },
         "resource-exhausted 40P01"},
        {"a refused right",
         [&] {
             first->exec("SET ROLE pg_read_all_data");
             auto code = codeOf([&] { first->exec("UPDATE counted SET n = 1 WHERE id = 1"); });
             first->exec("RESET ROLE");
             return code;
         },
         "permission-denied 42501"},
        {"a statement that cannot run", [&] { return codeOf([&] { first->exec("SELECT 1/0"); }); },
         "server-error 22012"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.failure(), c.code) << c.what;
}

TEST(ServerSchemaTest, MigratingAgainChangesNothing) {
    ScratchProject project;
    auto connection = PgConnection::connect(project.superuser());
    EXPECT_EQ(schemaVersion(*connection), newestSchemaVersion());
    EXPECT_TRUE(migrateSchema(*connection).empty());
    EXPECT_EQ(schemaVersion(*connection), newestSchemaVersion());

    auto maintenance = PgConnection::connect(testsupport::pgServerSuperuser());
    EXPECT_NO_THROW(createDatabaseIfMissing(*maintenance, project.database()));
    auto collation =
        maintenance->exec("SELECT datcollate FROM pg_database WHERE datname = $1", {project.database()});
    EXPECT_EQ(collation.text(0, 0), "C.UTF-8")
        << "texts must compare by code point, as the embedded store does";
}

// New top-level documents mark their scope for the rest of their transaction; the marks of finished
// transactions are swept once per transaction, not before every mark (which read the transaction's own
// earlier marks again each time: n²/2 rows for n new documents).
TEST(ServerSchemaTest, ATransactionOfManyNewDocumentsReadsItsMarksOnce) {
    ScratchProject project;
    auto connection = PgConnection::connect(project.superuser());
    const auto marksRead = [&] {
        connection->exec("SELECT pg_stat_force_next_flush()");
        return std::stoll(std::string(connection
                                          ->exec("SELECT seq_tup_read FROM pg_stat_user_tables "
                                                 "WHERE relid = 'public.doc_tx_marks'::regclass")
                                          .text(0, 0)));
    };
    const long long before = marksRead();
    constexpr int kPlayers = 2000;
    connection->exec(
        "INSERT INTO docs (path, parent, collection_id, id, data, create_time, update_time) "
        "SELECT 'players/p' || i, 'players', 'players', 'p' || i, "
        "       jsonb_build_object('tenantId', 'gym' || i % 4, 'coachId', 'coach' || i % 40), now(), now() "
        "FROM generate_series(1, $1::int) i",
        {std::to_string(kPlayers)});
    EXPECT_EQ(connection->exec("SELECT count(*) FROM docs WHERE parent = 'players'").text(0, 0),
              std::to_string(kPlayers));
    EXPECT_LT(marksRead() - before, kPlayers) << "rows of doc_tx_marks read one by one";
}

// A commit sweeps the marks of finished transactions as it opens. A commit of an older server, which opens
// in several calls, sweeps with its first new document: the two must not wait for each other, and each
// document lands once.
TEST(ServerSchemaTest, ACommitOpeningWhileAnOlderServersCommitIsUnderWayDoesNotWaitForIt) {
    ScratchProject project;
    const auto player = [](const std::string& id) {
        return R"([{"path": "players/)" + id + R"(", "data": {"tenantId": "gym", "coachId": "coach"}}])";
    };
    auto older = PgConnection::connect(project.superuser());
    older->exec("BEGIN");
    older->exec("SELECT doc_begin_commit()");
    older->exec("SELECT doc_store($1::jsonb)", {player("p0")});
    older->exec("COMMIT");  // leaves the marks of a finished transaction

    older->exec("BEGIN");
    older->exec("SELECT doc_begin_commit()");
    ASSERT_EQ(older->exec("SELECT doc_record_batch('older')").text(0, 0), "t");
    EXPECT_NO_THROW(older->exec("SELECT doc_store($1::jsonb)", {player("p1")}));
    auto newer = std::async(std::launch::async, [&] {
        auto connection = PgConnection::connect(project.superuser());
        connection->exec("BEGIN");
        auto opened = connection->exec("SELECT fresh FROM doc_open_commit('newer', ARRAY['players/p2'])");
        connection->exec("SELECT doc_write('{}', $1::jsonb)", {player("p2")});
        connection->exec("COMMIT");
        return std::string(opened.text(opened.rows() - 1, 0));
    });
    const bool through = newer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(through) << "the newer commit waited for the older one";
    older->exec("COMMIT");
    std::string fresh;
    EXPECT_NO_THROW(fresh = newer.get());
    EXPECT_EQ(fresh, "t");
    auto watcher = PgConnection::connect(project.superuser());
    EXPECT_EQ(
        watcher->exec("SELECT string_agg(id, ',' ORDER BY id) FROM docs WHERE parent = 'players'").text(0, 0),
        "p0,p1,p2");
    // Numbered as they committed.
    EXPECT_EQ(watcher->exec("SELECT string_agg(path, ',' ORDER BY rev) FROM doc_changes").text(0, 0),
              "players/p0,players/p2,players/p1");
}

TEST(ServerSchemaTest, ChangesMissingBelowTheNewestAreAppliedToo) {
    // A database that already has the newest change (it came first from another branch of development)
    // still gets every older one it lacks.
    const std::string database = "tgap" + std::to_string(::getpid());
    auto maintenance = PgConnection::connect(testsupport::pgServerSuperuser());
    createDatabaseIfMissing(*maintenance, database);
    struct Drop {
        PgConnection& maintenance;
        std::string database;
        ~Drop() {
            maintenance.exec("DROP DATABASE IF EXISTS " + maintenance.quoteIdentifier(database) +
                             " WITH (FORCE)");
            auto roles = maintenance.exec("SELECT rolname FROM pg_roles WHERE starts_with(rolname, $1)",
                                          {database + "_"});
            for (int row = 0; row < roles.rows(); ++row)
                maintenance.exec("DROP ROLE " + maintenance.quoteIdentifier(std::string(roles.text(row, 0))));
        }
    } drop{*maintenance, database};
    auto connection =
        PgConnection::connect(withPgParameter(testsupport::pgServerSuperuser(), "dbname", database));
    connection->execScript(
        "CREATE TABLE schema_migrations (number integer PRIMARY KEY, name text NOT NULL,"
        " applied_at timestamptz NOT NULL DEFAULT now())");
    connection->exec("INSERT INTO schema_migrations (number, name) VALUES ($1, 'newest')",
                     {std::to_string(newestSchemaVersion())});
    std::vector<int> older;
    for (const auto& migration : schemaMigrations()) {
        if (migration.number != newestSchemaVersion())
            older.push_back(migration.number);
    }
    EXPECT_EQ(migrateSchema(*connection), older);
    EXPECT_TRUE(migrateSchema(*connection).empty());
}

TEST(ServerSchemaTest, ADatabaseFromANewerProgramIsRefused) {
    ScratchProject project;
    auto connection = PgConnection::connect(project.superuser());
    connection->exec("INSERT INTO schema_migrations (number, name) VALUES ($1, 'from the future')",
                     {std::to_string(newestSchemaVersion() + 1)});
    try {
        migrateSchema(*connection);
        FAIL() << "a newer schema was migrated";
    } catch (const PgError& error) {
        EXPECT_EQ(error.code(), "failed-precondition");
    }
}

TEST(ServerSchemaTest, DatabaseNamesThatCannotNameRolesAreRefused) {
    auto maintenance = PgConnection::connect(testsupport::pgServerSuperuser());
    for (const char* name :
         {"", "Torvel", "1torvel", "torvel-prod", "a_name_longer_than_twenty", "x\"; DROP"}) {
        EXPECT_THROW(createDatabaseIfMissing(*maintenance, name), PgError) << name;
    }
}

TEST(ServerSchemaTest, UsersOfOneProjectCannotConnectToAnother) {
    ScratchProject mine;
    ScratchProject other;
    auto admin = PgConnection::connect(mine.superuser());
    admin->exec("CREATE ROLE " + admin->quoteIdentifier(mine.database() + "_u_test") +
                " LOGIN PASSWORD 'secret-1' IN ROLE " +
                admin->quoteIdentifier(projectRole(mine.database(), "app")));
    EXPECT_EQ(testsupport::connectOutcome(mine.as(mine.database() + "_u_test", "secret-1")), "connected");
    auto elsewhere =
        withPgParameter(mine.as(mine.database() + "_u_test", "secret-1"), "dbname", other.database());
    EXPECT_EQ(testsupport::connectOutcome(elsewhere), "unauthenticated");
}

}  // namespace

TEST(ServerSchemaTest, DocumentsFromBeforeTheIdentityCheckAreCheckedAndTheBadOnesSetAside) {
    ScratchProject project;
    auto connection = PgConnection::connect(project.superuser());
    // Rows as they could be written before documents held their own identity.
    connection->exec("ALTER TABLE docs DROP CONSTRAINT docs_identity");
    connection->exec("DROP TABLE docs_quarantine");
    const auto insert = [&](const std::string& path, const std::string& parent, const std::string& id) {
        connection->exec(
            "INSERT INTO docs (path, parent, collection_id, id, data, create_time, update_time) "
            "VALUES ($1, $2, regexp_replace($2, '^.*/', ''), $3, '{}', now(), now())",
            {path, parent, id});
    };
    insert("players/p1", "players", "p1");
    insert("players", "players", "");         // the bare path of its collection
    insert("players/p2/x", "players", "p2");  // a path that is not its parent and id
    insert("players/p3", "players", "p3");
    connection->exec(
        "ALTER TABLE docs ADD CONSTRAINT docs_identity "
        "CHECK (doc_identity_holds(path, parent, collection_id, id)) NOT VALID");
    connection->exec("DELETE FROM schema_migrations WHERE number = 27");

    EXPECT_EQ(migrateSchema(*connection), std::vector<int>{27});
    const auto listed = [&](const std::string& sql) {
        auto rows = connection->exec(sql);
        return rows.rows() ? std::string(rows.text(0, 0)) : std::string();
    };
    EXPECT_EQ(listed("SELECT string_agg(path, ' ' ORDER BY path) FROM docs"), "players/p1 players/p3");
    EXPECT_EQ(listed("SELECT string_agg(path, ' ' ORDER BY path) FROM docs_quarantine"),
              "players players/p2/x");
    EXPECT_EQ(listed("SELECT count(*) FROM doc_deletes WHERE path IN ('players', 'players/p2/x')"), "2")
        << "a desktop that held one is told it is gone";
    EXPECT_EQ(listed("SELECT convalidated FROM pg_constraint WHERE conname = 'docs_identity'"), "t");
}
