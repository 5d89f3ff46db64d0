// Desktops of one account deleting and writing the same documents at once through a real server process on
// the throwaway PostgreSQL server, straight and through their offline queues, beside an owner of another gym
// writing those documents too: a save the account may make is never refused because another desktop made or
// removed one of its documents at that moment, each lands once and in its desktop's order, and what is
// refused is refused with its own reason (a document that is not there to update, another gym's document).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/cloud/remote/cached_backend.h"
#include "platform/cloud/remote/remote_accounts.h"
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
using testsupport::eventually;
using testsupport::pendingIn;

const std::string kAdmin = "super@same.example";
const std::string kOwner = "owner@gym1.same.example";
const std::string kPassword = "same-pass-1";

constexpr int kShared = 2;  // documents every desktop deletes or writes

// The project, its server process, a relay the queued desktops reach it through, and the owner of gym1, for
// the whole program.
struct SameDocumentsNetwork {
    testsupport::ScratchProject project;
    testsupport::TorvelServerProcess server{project, kAdmin, kPassword, options()};
    testsupport::TcpProxy proxy{server.port()};
    QTemporaryDir folder;

    SameDocumentsNetwork() {
        RemoteAccounts admin(std::make_shared<ServerChannel>(server.address()), folder.filePath("admin"));
        admin.signIn(QString::fromStdString(kAdmin), QString::fromStdString(kPassword));
        admin.createAccount(QString::fromStdString(kOwner), QString::fromStdString(kPassword),
                            QStringLiteral("SecondaryApp"), QStringLiteral("gym1"));
        admin.signOut();
    }
    static testsupport::TorvelServerOptions options() {
        testsupport::TorvelServerOptions options;
        options.poolSize = 8;  // room for every desktop's call at once
        return options;
    }
    static SameDocumentsNetwork& instance() {
        static SameDocumentsNetwork shared;
        return shared;
    }
    ServerAddress viaProxy() const {
        ServerAddress address = server.address();
        address.port = proxy.port();
        return address;
    }
    std::string value(const std::string& sql) const {
        return std::string(PgConnection::connect(project.superuser())->exec(sql).text(0, 0));
    }
    // A desktop of `email` with a data folder of its own.
    std::unique_ptr<testsupport::ServerDesk> desk(const std::string& email, const QString& name,
                                                  bool relayed = false) {
        auto desk = std::make_unique<testsupport::ServerDesk>(relayed ? viaProxy() : server.address(),
                                                              folder.filePath(name), email, kPassword);
        EXPECT_FALSE(desk->token.empty()) << email << " did not sign in";
        return desk;
    }
};

// One of the shared documents, as the super administrator writes it: of gym2, which the owner does not run.
Write sharedWrite(const std::string& path, int desk, int k) {
    return Write::set(path, {{"tenantId", "gym2"}, {"by", desk}, {"k", k}});
}

// Sends one batch straight to the server as a desktop's queue sends it, again under its id while the server
// answers "not now": "applied" (now or before), or the refusal for good.
std::string sentOnce(ServerDocumentBackend& backend, const std::vector<Write>& batch, const std::string& id) {
    std::string answer;
    eventually([&] {
        auto sent = backend.commitOnce(batch, id);
        answer = sent.ok() ? "applied" : sent.error().code + ": " + sent.error().message;
        return sent.ok() || refusedForGood(sent.error());
    });
    return answer;
}

// Entries of desktop `prefix` that landed at a time no later than the one saved before them.
std::string entriesOutOfOrder(const SameDocumentsNetwork& network, const std::string& prefix) {
    return network.value(
        "SELECT count(*) FROM (SELECT update_time <= lag(update_time) OVER (ORDER BY (data->>'k')::int) AS "
        "early "
        "FROM docs WHERE parent = 'entries' AND data->>'desk' = '" +
        prefix + "') t WHERE early");
}

// Straight to the server, two desktops delete the shared documents while two write them, each batch with an
// entry and a counter of its own desktop, some with an update of a document that is not there; the owner
// writes the same documents the while and another desktop reads them. Each batch the server answers "not now"
// goes again under its id, as a desktop's queue sends it.
TEST(SameDocumentsAtOnce, StraightSavesAreRefusedOnlyForWhatTheyAsk) {
    auto& network = SameDocumentsNetwork::instance();
    constexpr int kDesks = 4;  // even ones delete, odd ones write
    constexpr int kRounds = 150;
    auto refusedAt = [](int i) { return i % 10 == 9; };
    auto setUp = network.desk(kAdmin, QStringLiteral("straight-setup"))->server()();
    ASSERT_TRUE(setUp.ok()) << setUp.error().message;
    for (int d = 0; d < kDesks; ++d) {
        auto made = (*setUp)->commit({Write::set("counters/s" + std::to_string(d), {{"n", 0}})}, {});
        ASSERT_TRUE(made.ok()) << made.error().message;
    }

    struct Desk {
        std::string email;
        std::string name;
        std::unique_ptr<testsupport::ServerDesk> desk{};
        std::vector<std::string> wrong{};  // answers other than the one its batch must get
        int permitted = 0;
    };
    std::vector<Desk> desks;
    for (int d = 0; d < kDesks; ++d)
        desks.push_back({kAdmin, "s" + std::to_string(d)});
    desks.push_back({kOwner, "owner"});
    for (auto& desk : desks)
        desk.desk = network.desk(desk.email, QString::fromStdString("straight-" + desk.name));

    auto reader = network.desk(kAdmin, QStringLiteral("straight-reader"))->server()();
    ASSERT_TRUE(reader.ok()) << reader.error().message;

    std::latch start(static_cast<std::ptrdiff_t>(desks.size()));
    std::vector<std::thread> threads;
    for (std::size_t d = 0; d < desks.size(); ++d) {
        threads.emplace_back([&, d] {
            Desk& desk = desks[d];
            auto backend = desk.desk->server()();
            start.arrive_and_wait();
            if (!backend.ok()) {
                desk.wrong.push_back("no backend: " + backend.error().message);
                return;
            }
            const bool owner = desk.email == kOwner;
            const int n = static_cast<int>(d);
            for (int i = 0; i < kRounds; ++i) {
                const std::string shared = "exercises/x" + std::to_string(i % kShared);
                std::vector<Write> batch;
                std::string expected = "applied";
                if (owner) {
                    batch = {sharedWrite(shared, n, i)};
                    expected = "permission-denied";
                } else {
                    batch = {Write::set("entries/s" + std::to_string(n) + "-" + std::to_string(i),
                                        {{"desk", desk.name}, {"k", i}}),
                             Write::update("counters/" + desk.name, {{"n", field_value::increment(1)}}),
                             n % 2 == 0 ? Write::remove(shared) : sharedWrite(shared, n, i)};
                    if (refusedAt(i)) {
                        batch.push_back(Write::update("plans/never", {{"k", i}}));
                        expected = "not-found";
                    }
                }
                const std::string id = "straight-" + desk.name + "-" + std::to_string(i);
                const std::string answer = sentOnce(**backend, batch, id);
                if (answer.rfind(expected, 0) != 0)
                    desk.wrong.push_back("batch " + std::to_string(i) + ": " + answer);
                if (expected == "applied")
                    ++desk.permitted;
            }
        });
    }
    // A desktop of the administrator reads the shared documents the while: each there or not, never refused.
    std::vector<std::string> refusedReads;
    int reads = 0;
    {
        std::atomic<bool> written = false;
        std::thread reading([&] {
            for (; !written || reads < 100; ++reads) {
                auto read = (*reader)->getDocument("exercises/x" + std::to_string(reads % kShared));
                if (!read.ok())
                    refusedReads.push_back(read.error().code + ": " + read.error().message);
            }
        });
        for (auto& thread : threads)
            thread.join();
        written = true;
        reading.join();
    }
    EXPECT_TRUE(refusedReads.empty())
        << refusedReads.size() << " of " << reads << " reads refused, the first: " << refusedReads.front();

    for (const auto& desk : desks) {
        EXPECT_TRUE(desk.wrong.empty()) << desk.name << ": " << desk.wrong.size() << " of " << kRounds
                                        << " batches answered otherwise, the first " << desk.wrong.front();
        if (desk.email == kOwner)
            continue;
        EXPECT_EQ(network.value("SELECT data->>'n' FROM docs WHERE path = 'counters/" + desk.name + "'"),
                  std::to_string(desk.permitted))
            << "a batch of " << desk.name << " landed other than once";
        EXPECT_EQ(network.value("SELECT count(*) FROM docs WHERE parent = 'entries' AND data->>'desk' = '" +
                                desk.name + "'"),
                  std::to_string(desk.permitted));
        EXPECT_EQ(entriesOutOfOrder(network, desk.name), "0");
    }
    // Nothing the owner wrote is there.
    EXPECT_EQ(network.value("SELECT count(*) FROM docs WHERE parent = 'exercises' AND data->>'by' = '" +
                            std::to_string(kDesks) + "'"),
              "0");
}

// Desktops that saved while cut off come back at once, their queues deleting and writing the shared
// documents (a document one batch deletes, a later one writes again), now and then updating a plan deleted
// elsewhere meanwhile; the owner's queue writes the same documents. Every batch the account may save lands
// once, in its desktop's order; the refused ones are kept for the user with their own reason.
TEST(SameDocumentsAtOnce, QueuedSavesLandOnceInOrderAndOnlyTheForbiddenAreKept) {
    auto& network = SameDocumentsNetwork::instance();
    constexpr int kDesks = 4;
    constexpr int kBatches = 120;
    constexpr int kOwnerBatches = 40;
    auto refusedAt = [](int i) { return i % 20 == 19; };
    auto deletesAt = [](int d, int i) { return (i + d) % 3 == 0; };
    DocumentStoreOptions options;
    options.pollInterval = 50ms;

    auto online = network.desk(kAdmin, QStringLiteral("queued-online"));
    auto saver = DocumentStore::open(online->straight(), options);
    ASSERT_TRUE(saver.ok()) << saver.error().message;
    ASSERT_TRUE((*saver)->set("plans/gone", {{"week", 0}}).ok());
    for (int s = 0; s < kShared; ++s)
        ASSERT_TRUE((*saver)->set("exercises/y" + std::to_string(s), {{"tenantId", "gym2"}}).ok());
    for (int d = 0; d < kDesks; ++d)
        ASSERT_TRUE((*saver)->set("counters/q" + std::to_string(d), {{"n", 0}}).ok());
    // Two more straight to the server, the first deleting the shared documents and the second writing them.
    struct Straight {
        std::string name;
        std::unique_ptr<testsupport::ServerDesk> desk{};
        std::vector<std::string> wrong{};
        int rounds = 0;
    };
    std::vector<Straight> straight(2);
    for (std::size_t r = 0; r < straight.size(); ++r) {
        straight[r].name = "r" + std::to_string(r);
        straight[r].desk = network.desk(kAdmin, QString::fromStdString("queued-" + straight[r].name));
        ASSERT_TRUE((*saver)->set("counters/" + straight[r].name, {{"n", 0}}).ok());
    }

    std::vector<std::unique_ptr<testsupport::ServerDesk>> desks;
    std::vector<std::string> caches;
    std::vector<std::unique_ptr<DocumentStore>> stores;
    for (int d = 0; d <= kDesks; ++d) {  // the last one the owner's
        const QString name =
            d < kDesks ? QStringLiteral("queued-q%1").arg(d) : QStringLiteral("queued-owner");
        desks.push_back(network.desk(d < kDesks ? kAdmin : kOwner, name, true));
        caches.push_back(network.folder.filePath(name + QStringLiteral(".db")).toStdString());
        auto store = DocumentStore::open(desks.back()->cached(caches.back()), options);
        ASSERT_TRUE(store.ok()) << store.error().message;
        // What its saves update, read while it could (an update of a document it never read is refused).
        if (d < kDesks) {
            for (const std::string& path : {std::string("plans/gone"), "counters/q" + std::to_string(d)}) {
                auto read = (*store)->getDocument(path);
                ASSERT_TRUE(read.ok() && read->exists) << path;
            }
        }
        stores.push_back(std::move(store).value());
    }

    network.proxy.cut();
    for (int d = 0; d < kDesks; ++d) {
        const std::string desk = "q" + std::to_string(d);
        for (int i = 0; i < kBatches; ++i) {
            const std::string shared = "exercises/y" + std::to_string((i + d) % kShared);
            std::vector<Write> batch = {
                Write::set("entries/" + desk + "-" + std::to_string(i), {{"desk", desk}, {"k", i}}),
                Write::update("counters/" + desk, {{"n", field_value::increment(1)}}),
                deletesAt(d, i) ? Write::remove(shared) : sharedWrite(shared, d, i)};
            if (refusedAt(i))
                batch.push_back(Write::update("plans/gone", {{"week", i}}));
            auto saved = stores[d]->commit(batch);
            ASSERT_TRUE(saved.ok()) << saved.error().message;
        }
    }
    for (int i = 0; i < kOwnerBatches; ++i) {
        auto saved =
            stores[kDesks]->commit({sharedWrite("exercises/y" + std::to_string(i % kShared), -1, i)});
        ASSERT_TRUE(saved.ok()) << saved.error().message;
    }
    ASSERT_TRUE((*saver)->remove("plans/gone").ok());

    // The queues come back at once, while the two straight ones go on until they are out.
    std::atomic<bool> drained = false;
    std::vector<std::thread> savers;
    for (std::size_t r = 0; r < straight.size(); ++r) {
        savers.emplace_back([&, r] {
            Straight& desk = straight[r];
            auto backend = desk.desk->server()();
            if (!backend.ok()) {
                desk.wrong.push_back("no backend: " + backend.error().message);
                return;
            }
            for (int i = 0; !drained || i < 50; ++i) {
                const std::string shared = "exercises/y" + std::to_string(i % kShared);
                const std::string answer =
                    sentOnce(**backend,
                             {Write::set("entries/" + desk.name + "-" + std::to_string(i),
                                         {{"desk", desk.name}, {"k", i}}),
                              Write::update("counters/" + desk.name, {{"n", field_value::increment(1)}}),
                              r == 0 ? Write::remove(shared) : sharedWrite(shared, -2, i)},
                             "queued-" + desk.name + "-" + std::to_string(i));
                if (answer != "applied")
                    desk.wrong.push_back("batch " + std::to_string(i) + ": " + answer);
                desk.rounds = i + 1;
            }
        });
    }
    network.proxy.restore();
    const bool wentOut = eventually(
        [&] {
            for (const auto& cache : caches) {
                if (pendingIn(cache) != 0)
                    return false;
            }
            return true;
        },
        3 * testsupport::kPatience);
    drained = true;
    for (auto& thread : savers)
        thread.join();
    ASSERT_TRUE(wentOut) << "the queues never went out";
    for (const auto& desk : straight) {
        EXPECT_TRUE(desk.wrong.empty()) << desk.name << ": " << desk.wrong.size() << " of " << desk.rounds
                                        << " batches refused, the first " << desk.wrong.front();
        EXPECT_EQ(network.value("SELECT data->>'n' FROM docs WHERE path = 'counters/" + desk.name + "'"),
                  std::to_string(desk.rounds));
        EXPECT_EQ(entriesOutOfOrder(network, desk.name), "0");
    }

    int refused = 0;
    for (int i = 0; i < kBatches; ++i)
        refused += refusedAt(i) ? 1 : 0;
    for (int d = 0; d <= kDesks; ++d) {
        auto kept = stores[d]->refusedSaves();
        ASSERT_TRUE(kept.ok()) << kept.error().message;
        const bool owner = d == kDesks;
        EXPECT_EQ(kept->size(), static_cast<std::size_t>(owner ? kOwnerBatches : refused))
            << "desktop " << d << " kept another count of refused saves";
        for (const RefusedSave& save : *kept)
            EXPECT_EQ(save.code, owner ? "permission-denied" : "not-found") << d << ": " << save.message;
        stores[d]->close();
        if (owner)
            continue;
        const std::string desk = "q" + std::to_string(d);
        EXPECT_EQ(network.value("SELECT data->>'n' FROM docs WHERE path = 'counters/" + desk + "'"),
                  std::to_string(kBatches - refused))
            << "a batch of desktop " << d << " landed other than once";
        EXPECT_EQ(network.value("SELECT count(*) FROM docs WHERE parent = 'entries' AND data->>'desk' = '" +
                                desk + "'"),
                  std::to_string(kBatches - refused));
        EXPECT_EQ(entriesOutOfOrder(network, desk), "0");
    }
    // Nothing the owner wrote is there.
    EXPECT_EQ(network.value("SELECT count(*) FROM docs WHERE parent = 'exercises' AND data->>'by' = '-1'"),
              "0");
    (*saver)->close();
}

}  // namespace
}  // namespace platform::cloud
