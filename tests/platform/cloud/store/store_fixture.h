#pragma once
// A real store, plus helpers to seed it and to read ids out of results. The same cases run against both
// backends: built with TORVEL_STORE_ON_SHARED_SERVER, the store lives on the test run's PostgreSQL server
// (one project database per test program, emptied before each test) and the desktop reaches it through the
// network's server, signed in as an ordinary user; otherwise it is an embedded database in a temporary
// folder.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <condition_variable>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <ostream>

#include "platform/cloud/store/document_store.h"
#include "tests/support/document_fields.h"
#include "tests/support/eventually.h"
#ifdef TORVEL_STORE_ON_SHARED_SERVER
#include "platform/cloud/server/db/pg_documents.h"
#include "tests/platform/cloud/server/documents_server.h"
#include "tests/support/pg_test_server.h"
#endif

namespace platform::cloud::testing {

#ifdef TORVEL_STORE_ON_SHARED_SERVER
inline constexpr bool kOnSharedServer = true;

// The project of this test program, its server, and the session of a user of it.
struct SharedProject {
    testsupport::ScratchProject project;
    std::string role;
    std::unique_ptr<servertest::DocumentsServer> server;
    std::string token;

    static SharedProject& instance() {
        static SharedProject shared;
        return shared;
    }

    // Empties the store, as a fresh embedded file would be.
    void wipe() {
        auto connection = PgConnection::connect(project.superuser());
        connection->exec("TRUNCATE docs, doc_deletes");
    }

    // The database's plan for `query`, read as the server reads it for the user.
    StoreResult<std::vector<std::string>> explain(const Query& query) {
        auto prepared = prepareQuery(query);
        if (!prepared.ok())
            return prepared.error();
        server::Caller caller;
        caller.userRole = role;
        return server->pool().asUser(caller, [&](PgConnection& connection) {
            return PgDocuments(connection).explainQuery(*prepared);
        });
    }

  private:
    SharedProject() {
        auto connection = PgConnection::connect(project.superuser());
        role = project.database() + "_u_store_tests";
        connection->exec("CREATE ROLE " + connection->quoteIdentifier(role) + " IN ROLE " +
                         connection->quoteIdentifier(project.database() + "_app"));
        // The conformance cases write every kind of document: as the super administrator, whom row
        // security lets do everything.
        connection->exec(
            "INSERT INTO app_users (role_name, uid, email, email_key, kind) VALUES ($1, 'store-tests', "
            "'store-tests@example.test', 'store-tests@example.test', 'super')",
            {role});
        server = std::make_unique<servertest::DocumentsServer>(project);
        token = server->signIn(role);
    }
};

inline DocumentStore::BackendFactory sharedBackendFactory() {
    return SharedProject::instance().server->storeBackend(SharedProject::instance().token);
}
#else
inline constexpr bool kOnSharedServer = false;
#endif

// For cases about the embedded engine itself (its file, its index tables, its plans).
#define SKIP_ON_SHARED_SERVER()                                               \
    do {                                                                      \
        if (::platform::cloud::testing::kOnSharedServer)                      \
            GTEST_SKIP() << "a case about the embedded engine's own storage"; \
    } while (false)

inline std::vector<std::string> idsOf(const std::vector<DocumentSnapshot>& documents) {
    std::vector<std::string> ids;
    for (const auto& document : documents)
        ids.push_back(document.id);
    return ids;
}

using Documents = std::map<std::string, DocumentSnapshot>;

// A query built from the stored documents (by id), and the ids it must return in order.
struct QueryCase {
    const char* name;
    std::function<Query(const Documents&)> build;
    std::vector<std::string> expected;
};

// A document of the given fields.
inline EncodableMap doc(std::initializer_list<std::pair<const char*, EncodableValue>> fields) {
    return testsupport::fields(fields);
}

// A document of `levels` maps, one inside the other under "a", the innermost holding a: 1.
inline EncodableMap nestedMaps(int levels) {
    EncodableValue value(1);
    for (int i = 1; i < levels; ++i)
        value = doc({{"a", value}});
    return doc({{"a", value}});
}

// {"n": n}
inline EncodableMap number(EncodableValue n) {
    return EncodableMap{{EncodableValue("n"), std::move(n)}};
}

// One change of a query snapshot, as the listener tests compare them.
struct Change {
    DocumentChange::Type type;
    std::string id;
    int oldIndex;
    int newIndex;
    bool operator==(const Change&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Change& change) {
    static const char* kNames[] = {"added", "modified", "removed"};
    return out << kNames[static_cast<int>(change.type)] << ' ' << change.id << ' ' << change.oldIndex << "->"
               << change.newIndex;
}

inline std::vector<Change> changesOf(const QuerySnapshot& snapshot) {
    std::vector<Change> changes;
    for (const auto& change : snapshot.changes) {
        changes.push_back(Change{change.type, change.document.id, change.oldIndex, change.newIndex});
    }
    return changes;
}

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
#ifdef TORVEL_STORE_ON_SHARED_SERVER
        SharedProject::instance().wipe();
#endif
        reopen();
    }

    void reopen(DocumentStoreOptions options = {}) {
        m_store.reset();
        if (!options.clock) {
            // A clock that moves one second per commit, so commit times are predictable and distinct.
            options.clock = [this] { return Timestamp{1'700'000'000 + m_ticks++, 0}; };
        }
        if (options.pollInterval == DocumentStoreOptions{}.pollInterval)
            options.pollInterval = std::chrono::milliseconds(20);
#ifdef TORVEL_STORE_ON_SHARED_SERVER
        auto opened = DocumentStore::open(sharedBackendFactory(), std::move(options));
#else
        auto opened = DocumentStore::open(databasePath(), std::move(options));
#endif
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        m_store = std::move(opened).value();
    }

    std::string databasePath() const {
        return m_dir.filePath("store.db").toStdString();
    }

    void seed(const std::string& collection,
              const std::vector<std::pair<std::string, EncodableMap>>& documents) {
        std::vector<Write> writes;
        for (const auto& [id, data] : documents)
            writes.push_back(Write::set(collection + "/" + id, data));
        auto result = m_store->commit(writes);
        ASSERT_TRUE(result.ok()) << result.error().message;
    }

    QTemporaryDir m_dir;
    std::int64_t m_ticks = 0;
    std::unique_ptr<DocumentStore> m_store;
};

// Collects what a listener delivers on the store's thread, for the test thread to wait on.
template <typename Snapshot>
class Inbox {
  public:
    void push(const Snapshot& snapshot) {
        {
            std::lock_guard lock(m_mutex);
            m_items.push_back(snapshot);
        }
        m_ready.notify_all();
    }

    // The next snapshot, or nullopt if none arrives within a generous deadline (a hang, not a speed test).
    std::optional<Snapshot> next(std::chrono::milliseconds deadline = testsupport::kPatience) {
        std::unique_lock lock(m_mutex);
        if (!m_ready.wait_for(lock, deadline, [&] { return !m_items.empty(); }))
            return std::nullopt;
        Snapshot snapshot = m_items.front();
        m_items.pop_front();
        return snapshot;
    }

    std::size_t pending() {
        std::lock_guard lock(m_mutex);
        return m_items.size();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Snapshot> m_items;
};

}  // namespace platform::cloud::testing
