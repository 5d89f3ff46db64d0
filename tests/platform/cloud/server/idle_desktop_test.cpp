// Idle desktops on a real server process (on the throwaway PostgreSQL server), reached through a relay the
// test cuts: one store straight over the server's client, as the load benchmark's desktops, and one through
// the program's offline cache. While their live streams stand they ask the server nothing, at the program's
// own pace of looking for changes; another desktop's commit still reaches their listeners, so does one made
// while their connection is cut, and a save queued meanwhile lands once the server is back; then they fall
// silent again. A read of the changes that fails after an announcement is tried again without another.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/cloud/server/db/pg_connection.h"
#include "platform/cloud/store/document_store.h"
#include "tests/support/eventually.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/server_desk.h"
#include "tests/support/tcp_proxy.h"
#include "tests/support/torvel_server_process.h"

namespace platform::cloud {
namespace {

using namespace std::chrono_literals;

const std::string kAdmin = "super@idle.example";
const std::string kPassword = "idle-pass-1";

// A PostgreSQL backend reports what it read to the statistics at most once a second while busy, and within
// ten seconds once idle: counts are read after the server's sessions had that long.
constexpr auto kStatisticsReported = 11s;

// A desktop's store with a live query on "notes", and the note ids its last snapshot held.
class NotesDesk {
  public:
    explicit NotesDesk(std::unique_ptr<DocumentStore> store) : m_store(std::move(store)) {
        auto registration =
            m_store->listenQuery(Query::collection("notes"), [this](const QuerySnapshot& got) {
                std::lock_guard lock(m_mutex);
                m_notes.clear();
                for (const auto& document : got.documents)
                    m_notes.insert(document.id);
            });
        EXPECT_TRUE(registration.ok()) << registration.error().message;
        if (registration)
            m_registration = std::move(registration).value();
    }
    bool holds(const std::string& id) {
        std::lock_guard lock(m_mutex);
        return m_notes.count(id) > 0;
    }
    DocumentStore& store() { return *m_store; }

  private:
    std::unique_ptr<DocumentStore> m_store;
    std::mutex m_mutex;
    std::set<std::string> m_notes;
    ListenerRegistration m_registration;
};

class IdleDesktop : public ::testing::Test {
  protected:
    ServerAddress viaProxy() const {
        ServerAddress address = m_server.address();
        address.port = m_proxy.port();
        return address;
    }
    std::unique_ptr<PgConnection> admin() const { return PgConnection::connect(m_project.superuser()); }
    // How many times the project's database read its change feed: every LatestChange and ChangesSince call
    // (and Read of changes) reads the deletions' table, which nothing else the server does reads while no
    // one writes. Counted by PostgreSQL itself, as reported so far.
    long long changeFeedReads() const {
        return std::stoll(
            std::string(admin()
                            ->exec("SELECT coalesce(seq_scan, 0) + coalesce(idx_scan, 0) FROM "
                                   "pg_stat_user_tables WHERE relid = 'public.doc_deletes'::regclass")
                            .text(0, 0)));
    }
    // The reads of the change feed made from now on for `idle` and reported, once every read made before
    // now was reported.
    long long changeFeedReadsOver(std::chrono::seconds idle) const {
        std::this_thread::sleep_for(kStatisticsReported);
        const long long before = changeFeedReads();
        std::this_thread::sleep_for(idle + kStatisticsReported);
        return changeFeedReads() - before;
    }
    std::string serverValue(const std::string& sql) const {
        return std::string(admin()->exec(sql).text(0, 0));
    }

    // A desktop of each kind at `address` (straight over the server's client, and through the offline
    // cache), at the program's own pace of looking for changes (DocumentStoreOptions' default), each holding
    // the note "n0" that another machine, on the server itself and whose connection stays, wrote first.
    struct Desks {
        std::vector<std::unique_ptr<testsupport::ServerDesk>> signedIn;
        std::unique_ptr<ServerDocumentBackend> elsewhere;
        std::vector<std::pair<std::string, std::unique_ptr<NotesDesk>>> desks;

        bool allHold(const std::string& id) const {
            return std::all_of(desks.begin(), desks.end(),
                               [&](const auto& desk) { return desk.second->holds(id); });
        }
    };
    void openDesks(const ServerAddress& address, Desks& opened) {
        for (const char* name : {"straight", "cached", "elsewhere"}) {
            const ServerAddress at = std::string(name) == "elsewhere" ? m_server.address() : address;
            opened.signedIn.push_back(
                std::make_unique<testsupport::ServerDesk>(at, m_folder.filePath(name), kAdmin, kPassword));
            ASSERT_FALSE(opened.signedIn.back()->token.empty()) << name;
        }
        auto elsewhere = opened.signedIn[2]->server()();
        ASSERT_TRUE(elsewhere.ok()) << elsewhere.error().message;
        opened.elsewhere = std::move(elsewhere).value();
        ASSERT_TRUE(opened.elsewhere->commit({Write::set("notes/n0", {{"text", "first"}})}, {}).ok());
        auto straight = DocumentStore::open(opened.signedIn[0]->straight());
        ASSERT_TRUE(straight.ok()) << straight.error().message;
        auto cached =
            DocumentStore::open(opened.signedIn[1]->cached(m_folder.filePath("cache.db").toStdString()));
        ASSERT_TRUE(cached.ok()) << cached.error().message;
        opened.desks.emplace_back("straight", std::make_unique<NotesDesk>(std::move(straight).value()));
        opened.desks.emplace_back("cached", std::make_unique<NotesDesk>(std::move(cached).value()));
        ASSERT_TRUE(testsupport::eventually([&] { return opened.allHold("n0"); }));
    }

    testsupport::ScratchProject m_project;
    testsupport::TorvelServerProcess m_server{m_project, kAdmin, kPassword};
    testsupport::TcpProxy m_proxy{m_server.port()};
    QTemporaryDir m_folder;
};

TEST_F(IdleDesktop, AsksItsServerNothingWhileItsStreamStandsAndMissesNothingAcrossACut) {
    Desks opened;
    openDesks(viaProxy(), opened);
    if (HasFatalFailure())
        return;
    auto& desks = opened.desks;
    auto& elsewhere = opened.elsewhere;

    // Some fifty of the listeners' looks for changes, each a call to the server if it were asked.
    EXPECT_EQ(changeFeedReadsOver(2s), 0) << "idle desktops asked the server for changes";

    // Another desktop's commit reaches both, live.
    ASSERT_TRUE(elsewhere->commit({Write::set("notes/n1", {{"text", "live"}})}, {}).ok());
    EXPECT_TRUE(testsupport::eventually([&] { return opened.allHold("n1"); }))
        << "a commit elsewhere did not reach an idle desktop";

    // Their connection is cut for a moment: one commit elsewhere meanwhile, one save queued offline.
    const long long beforeTheCut = changeFeedReads();
    m_proxy.cut();
    ASSERT_TRUE(elsewhere->commit({Write::set("notes/n2", {{"text", "while cut"}})}, {}).ok());
    ASSERT_TRUE(desks[1].second->store().set("notes/offline", {{"text", "queued"}}).ok());
    std::this_thread::sleep_for(1s);
    m_proxy.restore();
    for (auto& [name, desk] : desks) {
        EXPECT_TRUE(testsupport::eventually([&] { return desk->holds("n2"); }))
            << name << ": a commit made while the connection was cut never arrived";
    }
    EXPECT_TRUE(testsupport::eventually([&] {
        return serverValue("SELECT count(*) FROM docs WHERE path = 'notes/offline'") == "1";
    })) << "the save queued offline never reached the server";
    EXPECT_TRUE(testsupport::eventually([&] { return desks[0].second->holds("offline"); }));

    // Once their streams stand again, they fall silent again.
    std::this_thread::sleep_for(kStatisticsReported);
    EXPECT_GT(changeFeedReads(), beforeTheCut) << "the statistics counted none of the desktops' resync";
    EXPECT_EQ(changeFeedReadsOver(2s), 0) << "desktops kept asking the server for changes after the cut";
}

TEST_F(IdleDesktop, AReadThatFailsAfterAnAnnouncementIsTriedAgainWithoutAnother) {
    Desks opened;
    openDesks(m_server.address(), opened);
    if (HasFatalFailure())
        return;

    // Reading the change feed reads the history's horizon, which no commit reads: while it is held locked,
    // the desktops' reads after an announcement wait, and are then cancelled, as a database restart would
    // fail them. The announcement is the last one: nothing is committed after it.
    auto holder = admin();
    holder->exec("BEGIN");
    holder->exec("LOCK TABLE doc_history_horizon IN ACCESS EXCLUSIVE MODE");
    ASSERT_TRUE(opened.elsewhere->commit({Write::set("notes/n1", {{"text", "announced once"}})}, {}).ok());
    const auto waitingReads = [&] {
        return admin()->exec(
            "SELECT pid FROM pg_locks WHERE NOT granted AND relation = 'doc_history_horizon'::regclass AND "
            "database = (SELECT oid FROM pg_database WHERE datname = current_database())");
    };
    ASSERT_TRUE(testsupport::eventually([&] { return waitingReads().rows() == 2; }))
        << "both desktops read the change feed once they heard of the commit";
    auto cancelled = admin()->exec(
        "SELECT count(*) FROM pg_locks WHERE NOT granted AND relation = 'doc_history_horizon'::regclass "
        "AND database = (SELECT oid FROM pg_database WHERE datname = current_database()) AND "
        "pg_cancel_backend(pid)");
    EXPECT_EQ(std::string(cancelled.text(0, 0)), "2");
    holder->exec("COMMIT");

    for (const auto& [name, desk] : opened.desks) {
        EXPECT_TRUE(testsupport::eventually([&] { return desk->holds("n1"); }))
            << name << ": a change whose reading failed never arrived";
    }
}

}  // namespace
}  // namespace platform::cloud
