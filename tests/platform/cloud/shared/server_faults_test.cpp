// Faults between a desktop and the shared server: its connection cut while the server is in the middle of
// one of its batches (a relay between them is cut; the server keeps running), and a desktop older than the
// server's schema. A cut after the server decided the commit is the offline cache's own test.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <thread>

#include "platform/cloud/shared/cached_backend.h"
#include "platform/cloud/shared/schema_migrations.h"
#include "platform/cloud/store/document_store.h"
#include "tests/support/eventually.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/super_account.h"
#include "tests/support/tcp_proxy.h"

namespace platform::cloud {
namespace {

using testsupport::eventually;

using namespace std::chrono_literals;

// One scratch project and its super administrator, shared by every test in this file: the
// function-local static in instance() builds it on the first call only, so each test must clear
// the tables it relies on itself.
struct FaultProject {
    testsupport::ScratchProject project;
    std::string role;
    PgParameters user;

    static FaultProject& instance() {
        static FaultProject shared;
        return shared;
    }

  private:
    FaultProject() {
        auto connection = PgConnection::connect(project.superuser());
        role = testsupport::makeSuperAdministrator(*connection, project.database(), "super@fault.example",
                                                   "fault-tests");
        // The desktops log in as this role with its password; the superuser parameters stay in the
        // project for setup and checks.
        user = project.as(role, "fault-tests");
    }
};

// Opens a fresh superuser connection on each call and returns the first column of the first row,
// so the query must return at least one row.
std::string serverValue(const std::string& sql) {
    auto admin = PgConnection::connect(FaultProject::instance().project.superuser());
    return std::string(admin->exec(sql).text(0, 0));
}

// Where the server holds the batch while the relay is cut.
struct CutPoint {
    const char* name;
    // Run by the superuser before the batch: makes the server wait there while the superuser holds `lock`.
    const char* hold;
    const char* release;
    // Must equal the key written into hold_batch's body, or the trigger would never wait on the
    // lock the test takes.
    const char* lock = "4242";
};

class CutInTheMiddleOfABatch : public ::testing::TestWithParam<CutPoint> {};

TEST_P(CutInTheMiddleOfABatch, LandsOnceWhenTheConnectionReturnsAndNeverInPart) {
    auto& shared = FaultProject::instance();
    auto admin = PgConnection::connect(shared.project.superuser());
    // With the applied batches emptied, the later count of 2 means exactly the setup batch plus
    // the cut batch.
    admin->exec("TRUNCATE docs, doc_deletes, doc_applied_batches");
    // The trigger takes the shared lock and drops it at once: it passes straight through unless
    // the superuser holds the lock exclusively, in which case the writing session waits inside its
    // open transaction. coalesce(NEW, OLD) lets the row go on unchanged.
    admin->exec(
        // As the superuser that made it: users take no advisory lock.
        "CREATE OR REPLACE FUNCTION hold_batch() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$ "
        "BEGIN "
        "PERFORM pg_advisory_lock_shared(4242); PERFORM pg_advisory_unlock_shared(4242); "
        "RETURN coalesce(NEW, OLD); END $$");
    // The relay sits between the desktop and the server's port, so cutting it ends only the
    // desktop's connection while the server keeps running.
    testsupport::TcpProxy proxy(std::stoi(pgParameter(shared.user, "port")));
    QTemporaryDir folder;
    const std::string cache = folder.filePath("cache.db").toStdString();
    DocumentStoreOptions options;
    options.pollInterval = 50ms;
    auto opened = DocumentStore::open(
        CachedBackend::factory(cache, withPgParameter(shared.user, "port", std::to_string(proxy.port())), {},
                               {.retryInterval = 50ms}),
        options);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    auto store = std::move(opened).value();
    // This first batch is one of the two applied batches counted later, and its 0 is the value the
    // increment must raise exactly once.
    ASSERT_TRUE(store->set("counters/c", {{"n", 0}}).ok());

    // The trigger goes in before the lock is taken; the superuser's own statements fire no
    // trigger, so only the batch's session can stop on it.
    admin->exec(GetParam().hold);
    admin->exec(std::string("SELECT pg_advisory_lock(") + GetParam().lock + ")");
    auto committing = std::async(std::launch::async, [&] {
        return store->commit({Write::set("cut/a", {{"n", 1}}), Write::set("cut/b", {{"n", 2}}),
                              Write::update("counters/c", {{"n", field_value::increment(1)}})});
    });
    // The result is asserted only after the lock is released and the trigger dropped, so a failed
    // wait never leaves the server held for the next parameter.
    const bool held = eventually([&] {
        return serverValue("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted") !=
               "0";
    });
    // The cut comes while the batch's session is still waiting, so its transaction can only be
    // decided after its connection is gone.
    proxy.cut();
    admin->exec(std::string("SELECT pg_advisory_unlock(") + GetParam().lock + ")");
    admin->exec(GetParam().release);
    ASSERT_TRUE(held) << "the batch never reached the server";
    auto outcome = committing.get();
    // The commit succeeds because the cached backend accepts it into its queue; it does not wait
    // for the server.
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;

    // The server ends the cut session's transaction: none of the batch is there.
    ASSERT_TRUE(eventually([&] {
        return serverValue("SELECT count(*) FROM pg_stat_activity WHERE usename = '" + shared.role + "'") ==
               "0";
    })) << "the cut sessions stayed on the server";
    EXPECT_EQ(serverValue("SELECT count(*) FROM docs WHERE parent = 'cut'"), "0");
    EXPECT_EQ(serverValue("SELECT data->>'n' FROM docs WHERE path = 'counters/c'"), "0");
    // Meanwhile the desktop shows its batch, pending.
    auto shown = store->getDocument("counters/c");
    ASSERT_TRUE(shown.ok());
    // The local view applies the pending increment over the counter's 0, giving 1 before the
    // server has it.
    EXPECT_EQ(shown->data, (EncodableMap{{"n", 1}}));

    proxy.restore();
    ASSERT_TRUE(eventually([&] { return serverValue("SELECT count(*) FROM doc_applied_batches") == "2"; }));
    ASSERT_TRUE(eventually([&] {
        // A factory that always fails lets the cache be opened only to read its queue; the server
        // is never asked.
        auto queue = CachedBackend::open(cache, [] {
            return StoreResult<std::unique_ptr<PostgresBackend>>(storeError("unavailable", "not asked"));
        });
        return queue.ok() && (*queue)->pendingBatches() == 0;
    }));
    // 1 and not 2 shows that the batch, sent again after the cut, ran its increment once.
    EXPECT_EQ(serverValue("SELECT data->>'n' FROM docs WHERE path = 'counters/c'"), "1") << "applied twice";
    EXPECT_EQ(serverValue("SELECT string_agg(path || '=' || (data->>'n'), ',' ORDER BY path) FROM docs "
                          "WHERE parent = 'cut'"),
              "cut/a=1,cut/b=2");
    store->close();
}

// The last lambda names each test after its CutPoint; the three triggers stop the batch as its
// transaction mark is inserted, just after its id is recorded, and between its documents, with
// cut/a written and cut/b held.
INSTANTIATE_TEST_SUITE_P(
    CutPoints, CutInTheMiddleOfABatch,
    ::testing::Values(
        CutPoint{"AsItOpens",
                 "CREATE TRIGGER hold_batch BEFORE INSERT ON doc_tx_marks FOR EACH ROW EXECUTE FUNCTION "
                 "hold_batch()",
                 "DROP TRIGGER hold_batch ON doc_tx_marks"},
        CutPoint{
            "AfterItsIdIsRecorded",
            "CREATE TRIGGER hold_batch AFTER INSERT ON doc_applied_batches FOR EACH ROW EXECUTE FUNCTION "
            "hold_batch()",
            "DROP TRIGGER hold_batch ON doc_applied_batches"},
        CutPoint{"BetweenItsDocuments",
                 "CREATE TRIGGER hold_batch BEFORE INSERT OR UPDATE ON docs FOR EACH ROW WHEN (NEW.path = "
                 "'cut/b') EXECUTE FUNCTION hold_batch()",
                 "DROP TRIGGER hold_batch ON docs"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SchemaOfTheServer, ADesktopOlderThanTheServersSchemaIsRefusedWithAClearReason) {
    struct Case {
        const char* what;
        int ahead;
        bool refused;
    } cases[] = {{"the schema this program knows", 0, false}, {"a schema of a newer program", 1, true}};
    // Each case gets its own scratch project, so the extra migration row of one case never reaches
    // the other.
    for (const auto& c : cases) {
        testsupport::ScratchProject project;
        auto admin = PgConnection::connect(project.superuser());
        const std::string role =
            testsupport::makeSuperAdministrator(*admin, project.database(), "super@older.example", "older");
        ASSERT_TRUE(admin
                        ->exec("INSERT INTO docs(path, parent, collection_id, id, data, create_time, "
                               "update_time) VALUES ('gyms/g', 'gyms', 'gyms', 'g', '{\"n\": 1}', now(), "
                               "now())")
                        .affectedRows() == 1);
        // A migration numbered past newestSchemaVersion(), for example the newest plus 1, stands
        // for what a newer program would have applied.
        if (c.ahead > 0) {
            admin->exec("INSERT INTO schema_migrations(number, name) VALUES ($1, 'from a newer program')",
                        {std::to_string(newestSchemaVersion() + c.ahead)});
        }
        auto backend = PostgresBackend::open(project.as(role, "older"));
        if (!c.refused) {
            ASSERT_TRUE(backend.ok()) << c.what << ": " << backend.error().message;
            auto read = (*backend)->getDocument("gyms/g");
            ASSERT_TRUE(read.ok()) << c.what;
            EXPECT_EQ(read->data, (EncodableMap{{"n", 1}})) << c.what;
            continue;
        }
        ASSERT_FALSE(backend.ok()) << c.what << ": a newer schema was used as if known";
        EXPECT_EQ(backend.error().code, "failed-precondition") << c.what;
        EXPECT_NE(backend.error().message.find("update the program"), std::string::npos)
            << backend.error().message;
        // Besides the hint to update, the message must name the unknown version number, here the
        // newest plus 1.
        EXPECT_NE(backend.error().message.find(std::to_string(newestSchemaVersion() + c.ahead)),
                  std::string::npos)
            << backend.error().message;
    }
}

}  // namespace
}  // namespace platform::cloud
