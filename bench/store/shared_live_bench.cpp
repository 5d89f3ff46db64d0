// Live queries on the gym network's server: a commit on one desktop until the snapshot that shows it
// arrives on another. Two document stores over the shared backend, each with its own connections and its
// own offline cache file, as two programs on two machines have; the server is a throwaway one on loopback
// (scripts/bench starts it with scripts/pg-test-cluster and stops it afterwards, whatever happens).
//
//   shared_live_bench <superuser conninfo file>
//
// Prints "figure NAME VALUE ms":
//   shared_live_p50_ms, shared_live_p99_ms, shared_live_max_ms   commit start to the other store's
//                                                                 snapshot, 200 commits (goal: p99 under 200)
//   shared_live_direct_p99_ms                                     the same without the offline caches

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cloud/shared/cached_backend.h"
#include "platform/cloud/shared/pg_connection.h"
#include "platform/cloud/shared/postgres_backend.h"
#include "platform/cloud/shared/schema_migrations.h"
#include "platform/cloud/store/document_store.h"

using namespace platform::cloud;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "shared_live_bench: %s\n", why.c_str());
    std::exit(1);
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// A desktop's store: through an offline cache file at `cachePath` as the program has it, or straight to
// the server when it is empty.
std::unique_ptr<DocumentStore> openStore(const PgParameters& parameters, const std::string& cachePath) {
    DocumentStore::BackendFactory factory = [parameters]() -> StoreResult<std::unique_ptr<DocumentBackend>> {
        auto backend = PostgresBackend::open(parameters);
        if (!backend)
            return backend.error();
        return std::unique_ptr<DocumentBackend>(std::move(backend).value());
    };
    if (!cachePath.empty())
        factory = CachedBackend::factory(cachePath, parameters);
    auto store = DocumentStore::open(factory);
    if (!store)
        fail("opening a store: " + store.error().message);
    return std::move(store).value();
}

std::vector<double> liveLatencies(DocumentStore& writer, DocumentStore& reader, int resultSize, int samples) {
    std::vector<Write> seed;
    for (int i = 0; i < resultSize; ++i) {
        seed.push_back(Write::set("live/d" + std::to_string(i),
                                  EncodableMap{{EncodableValue("group"), EncodableValue(std::string("g"))},
                                               {EncodableValue("n"), EncodableValue(std::int64_t{-1})}}));
    }
    if (!writer.commit(seed))
        fail("seeding the live collection");

    std::mutex mutex;
    std::condition_variable arrived;
    std::int64_t seen = -2;
    Clock::time_point at;
    auto registration = reader.listenQuery(
        Query::collection("live").where("group", FilterOp::Equal, EncodableValue(std::string("g"))),
        [&](const QuerySnapshot& snapshot) {
            auto now = Clock::now();
            std::lock_guard lock(mutex);
            seen = std::max<std::int64_t>(seen, -1);
            for (const auto& change : snapshot.changes) {
                if (const auto* n = change.document.field("n"))
                    seen = std::max(seen, n->as<std::int64_t>());
            }
            at = now;
            arrived.notify_all();
        },
        [](const StoreError& error) { fail("the live query failed: " + error.message); });
    if (!registration)
        fail("listening: " + registration.error().message);
    {
        std::unique_lock lock(mutex);
        if (!arrived.wait_for(lock, std::chrono::seconds(10), [&] { return seen >= -1; }))
            fail("the first snapshot never came");
    }
    std::mt19937 random(7);
    std::vector<double> latencies;
    for (int i = 0; i < samples; ++i) {
        const int target = static_cast<int>(random() % static_cast<unsigned>(resultSize));
        const auto start = Clock::now();
        if (!writer.set("live/d" + std::to_string(target),
                        EncodableMap{{EncodableValue("group"), EncodableValue(std::string("g"))},
                                     {EncodableValue("n"), EncodableValue(std::int64_t{i})}}))
            fail("a live commit");
        std::unique_lock lock(mutex);
        if (!arrived.wait_for(lock, std::chrono::seconds(5), [&] { return seen == i; }))
            fail("a live snapshot never came");
        latencies.push_back(std::chrono::duration<double, std::milli>(at - start).count());
    }
    registration->remove();
    return latencies;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        fail("usage: shared_live_bench <superuser conninfo file>");
    std::ifstream file(argv[1]);
    std::stringstream text;
    text << file.rdbuf();
    if (text.str().empty())
        fail(std::string("no server: ") + argv[1] + " is empty or missing");

    const std::string database = "bench" + std::to_string(::getpid());
    try {
        const PgParameters maintenance = parsePgConninfo(text.str());
        const PgParameters project = withPgParameter(maintenance, "dbname", database);
        {
            auto connection = PgConnection::connect(maintenance);
            createDatabaseIfMissing(*connection, database);
            auto superuser = PgConnection::connect(project);
            migrateSchema(*superuser);
        }
        char folderTemplate[] = "/tmp/shared-live-bench-XXXXXX";
        if (!::mkdtemp(folderTemplate))
            fail("cannot make a folder for the offline caches");
        const std::filesystem::path folder(folderTemplate);
        std::vector<double> latencies;
        {
            auto writer = openStore(project, (folder / "writer.db").string());
            auto reader = openStore(project, (folder / "reader.db").string());
            latencies = liveLatencies(*writer, *reader, 20, 200);
        }
        std::vector<double> direct;
        {
            auto writer = openStore(project, {});
            auto reader = openStore(project, {});
            direct = liveLatencies(*writer, *reader, 20, 200);
        }
        std::filesystem::remove_all(folder);
        std::printf("figure shared_live_p50_ms %.3f ms\n", percentile(latencies, 0.5));
        std::printf("figure shared_live_p99_ms %.3f ms\n", percentile(latencies, 0.99));
        std::printf("figure shared_live_max_ms %.3f ms\n", percentile(latencies, 1.0));
        std::printf("figure shared_live_direct_p99_ms %.3f ms\n", percentile(direct, 0.99));
        auto connection = PgConnection::connect(maintenance);
        connection->exec("DROP DATABASE IF EXISTS " + connection->quoteIdentifier(database) +
                         " WITH (FORCE)");
    } catch (const PgError& error) {
        fail(error.what());
    }
    return 0;
}
