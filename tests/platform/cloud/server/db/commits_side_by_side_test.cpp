// Commits side by side through the network's server. A commit holds only the documents it writes (and the
// top-level documents above them) while it writes, so another commit goes through meanwhile; change numbers
// still follow the order in which commits end, so that a reader who has read up to a number has read every
// change before it. What the order of commits kept safe before stays safe: a document made meanwhile by
// another commit, an e-mail address given twice at once, a player changing hands while something is written
// under him. A commit is held at a chosen point by a trigger that waits for a lock the test holds.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <set>

#include "platform/cloud/server/db/pg_documents.h"
#include "platform/cloud/store/document_store.h"
#include "tests/platform/cloud/server/in_process_server.h"
#include "tests/support/document_fields.h"
#include "tests/support/eventually.h"
#include "tests/support/server_desk.h"

namespace platform::cloud {
namespace {

using namespace std::chrono_literals;
using servertest::InProcessServer;
using testsupport::eventually;
using testsupport::fields;

const QString kOwner = QStringLiteral("owner@gyma.example");

class CommitsSideBySide : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        // The gym form makes the owner and the gym's document naming him.
        m_server.signedIn(kOwner, "owner", "gymA");
        signIn("super", QString::fromLatin1(InProcessServer::kAdmin));
        signIn("owner", kOwner);
        signIn("owner again", kOwner);  // the owner's second desktop
        m_admin = PgConnection::connect(m_server.project().superuser());
        m_admin->exec(
            // As the superuser that made it: users take no advisory lock.
            "CREATE FUNCTION hold_commit() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$ BEGIN "
            "PERFORM pg_advisory_lock_shared(4242); PERFORM pg_advisory_unlock_shared(4242); RETURN NEW; END "
            "$$");
    }

    // A desktop signed in as `email`, with its store straight on the server.
    void signIn(const std::string& name, const QString& email) {
        const testsupport::ServerDesk desk(m_server.address(),
                                           m_folder.filePath(QString::fromStdString(name)),
                                           email.toStdString(), InProcessServer::kPassword);
        ASSERT_FALSE(desk.token.empty()) << name;
        auto opened = DocumentStore::open(desk.straight());
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        m_stores[name] = std::move(opened).value();
    }

    std::string commit(const std::string& who, const std::vector<Write>& writes) {
        auto result = m_stores.at(who)->commit(writes);
        return result.ok() ? "ok" : result.error().code;
    }

    // Starts `who`'s commit, held as it writes a document that `when` (a trigger's condition on NEW) picks:
    // once the document's row rules have passed, or, `after` it, once what follows its writing has run.
    std::future<std::string> holdCommit(const std::string& who, const std::vector<Write>& writes,
                                        const std::string& when, bool after = false) {
        m_admin->exec(std::string("CREATE TRIGGER docs_zz_held ") + (after ? "AFTER" : "BEFORE") +
                      " INSERT OR UPDATE ON docs FOR EACH ROW WHEN (" + when +
                      ") EXECUTE FUNCTION hold_commit()");
        m_admin->exec("SELECT pg_advisory_lock(4242)");
        m_held = true;
        auto held = std::async(std::launch::async, [this, who, writes] { return commit(who, writes); });
        EXPECT_TRUE(eventually([&] { return waitingForLocks() > 0; })) << "the commit was never held";
        return held;
    }

    void release() {
        if (!m_held)
            return;
        m_admin->exec("SELECT pg_advisory_unlock(4242)");
        m_admin->exec("DROP TRIGGER docs_zz_held ON docs");
        m_held = false;
    }

    void TearDown() override { release(); }

    // Sessions of this test's database waiting for a lock (other tests share the server).
    int waitingForLocks() {
        auto watcher = PgConnection::connect(m_server.project().superuser());
        return std::stoi(std::string(watcher
                                         ->exec("SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a "
                                                "ON a.pid = l.pid WHERE a.datname = current_database() "
                                                "AND NOT l.granted")
                                         .text(0, 0)));
    }

    std::string value(const std::string& sql) {
        auto result = m_admin->exec(sql);
        return result.rows() ? std::string(result.text(0, 0)) : "none";
    }

    static Write player(const std::string& id, const std::string& email, const std::string& coach = "c1") {
        return Write::set("players/" + id,
                          fields({{"tenantId", "gymA"}, {"email", email}, {"coachId", coach}}));
    }

    QTemporaryDir m_folder;
    InProcessServer m_server;
    std::map<std::string, std::unique_ptr<DocumentStore>> m_stores;
    std::unique_ptr<PgConnection> m_admin;
    bool m_held = false;
};

TEST_F(CommitsSideBySide, OneGoesThroughWhileAnotherWritesAndNumbersFollowTheOrderTheyEnd) {
    auto held = holdCommit("owner", {player("first", "first@gyma.example")}, "NEW.path = 'players/first'");
    auto other = std::async(std::launch::async,
                            [&] { return commit("super", {player("second", "second@gyma.example")}); });
    const bool through = eventually([&] { return other.wait_for(0s) == std::future_status::ready; });
    EXPECT_TRUE(through) << "a commit waited for another one's writes";
    if (!through)
        release();
    EXPECT_EQ(other.get(), "ok");

    // A reader who has read everything committed so far...
    PgDocuments reader(*m_admin);
    auto before = reader.changesSince(0);
    EXPECT_NE(std::find(before.paths.begin(), before.paths.end(), "players/second"), before.paths.end());
    EXPECT_EQ(std::find(before.paths.begin(), before.paths.end(), "players/first"), before.paths.end());
    release();
    EXPECT_EQ(held.get(), "ok");
    // ...reads the held commit's change after the number he reached, though it began first.
    auto after = reader.changesSince(before.lastSequence);
    EXPECT_EQ(after.paths, std::vector<std::string>{"players/first"});
}

TEST_F(CommitsSideBySide, ADocumentMadeMeanwhileByAnotherCommitIsReadAgainBeforeItIsWritten) {
    auto held = holdCommit("owner", {player("same", "first@gyma.example")},
                           "NEW.data ->> 'email' = 'first@gyma.example'");
    EXPECT_EQ(commit("super", {player("same", "second@gyma.example")}), "ok");
    EXPECT_EQ(value("SELECT data ->> 'email' FROM docs WHERE path = 'players/same'"), "second@gyma.example");
    release();
    // The held commit read the document as missing: the server runs it again on what the other one left,
    // as the later of the two, rather than write over a document it never read.
    EXPECT_EQ(held.get(), "ok");
    EXPECT_EQ(value("SELECT data ->> 'email' FROM docs WHERE path = 'players/same'"), "first@gyma.example");
}

TEST_F(CommitsSideBySide, OneAddressGivenToTwoPlayersAtOnceGoesToOneOfThem) {
    auto held = holdCommit("owner", {player("one", "same@gyma.example")}, "NEW.path = 'players/one'");
    auto other = std::async(std::launch::async,
                            [&] { return commit("owner again", {player("two", "same@gyma.example")}); });
    // The second check of the address waits for the first commit, or has passed without it.
    eventually([&] { return waitingForLocks() > 1 || other.wait_for(0s) == std::future_status::ready; });
    release();
    std::multiset<std::string> outcomes{held.get(), other.get()};
    EXPECT_EQ(outcomes.count("ok"), 1u) << "both players, or neither, were stored";
    EXPECT_EQ(value("SELECT count(*) FROM docs WHERE parent = 'players' AND f_email = 'same@gyma.example'"),
              "1");
}

TEST_F(CommitsSideBySide, WhatIsWrittenUnderAPlayerWhileHeChangesHandsGoesWithHim) {
    ASSERT_EQ(commit("owner", {player("p", "p@gyma.example", "c1")}), "ok");
    // Held once the player's move has been carried to what was stored under him.
    auto moved = holdCommit("owner", {player("p", "p@gyma.example", "c2")}, "NEW.path = 'players/p'", true);
    auto written = std::async(std::launch::async, [&] {
        return commit("super", {Write::set("players/p/measurements/m1", fields({{"weight", 80}}))});
    });
    // The measurement waits for the move, or was stored before it.
    eventually([&] { return waitingForLocks() > 1 || written.wait_for(0s) == std::future_status::ready; });
    release();
    EXPECT_EQ(moved.get(), "ok");
    EXPECT_EQ(written.get(), "ok");
    EXPECT_EQ(value("SELECT scope_coach FROM docs WHERE path = 'players/p/measurements/m1'"), "c2");
}

}  // namespace
}  // namespace platform::cloud
