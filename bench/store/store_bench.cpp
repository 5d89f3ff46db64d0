// The document store against hand-written SQL on the same file, and against itself at two sizes.
// Prints the usual benchmark table, then one "figure NAME VALUE UNIT" line per measurement and one
// "ratio NAME X" line per comparison:
//   equality_20 / page_20     indexed query vs the same lookup as hand-tuned SQL     (goal: under 3)
//   growth_*                  the same query on 100,000 vs 10,000 documents           (goal: under 1.5)
//   batch_400                 one 400-write batch, milliseconds                        (goal: under 50)
//   live_latency_p99          commit to snapshot in this process, milliseconds         (goal: under 5)
//   remote_latency_*          commit in another process to snapshot here, milliseconds (goal: under 500)

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "platform/cloud/store/document_codec.h"
#include "platform/cloud/store/document_store.h"
#include "platform/cloud/store/value_key.h"

using namespace platform::cloud;

namespace {

constexpr int kSmall = 10'000;
constexpr int kLarge = 100'000;
constexpr int kTeamCursorScore = 5000;

EncodableMap player(int i, int size) {
    return EncodableMap{
        {EncodableValue("bucket"), EncodableValue(std::int64_t{i % (size / 20)})},   // 20 documents per value
        {EncodableValue("team"), EncodableValue("team" + std::to_string(i % 100))},  // 1% of the collection
        {EncodableValue("score"), EncodableValue(std::int64_t{(i * 7919) % 10000})},
        {EncodableValue("name"), EncodableValue("Player " + std::to_string(i))},
        {EncodableValue("active"), EncodableValue(i % 3 != 0)},
    };
}

struct Fixture {
    std::unique_ptr<DocumentStore> store;
    sqlite3* raw = nullptr;
};

std::filesystem::path benchFolder() {
    static std::filesystem::path folder = [] {
        auto path =
            std::filesystem::temp_directory_path() / ("torvel-store-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

Query equalityQuery() {
    return Query::collection("players").where("bucket", FilterOp::Equal, 123);
}

Query pageQuery() {
    return Query::collection("players")
        .where("team", FilterOp::Equal, "team7")
        .orderBy("score")
        .startAfter({kTeamCursorScore})
        .limit(20);
}

Fixture& fixture(int size) {
    static std::map<int, Fixture> fixtures;
    auto found = fixtures.find(size);
    if (found != fixtures.end())
        return found->second;
    std::string path = (benchFolder() / ("store-" + std::to_string(size) + ".db")).string();
    auto opened = DocumentStore::open(path);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().message.c_str());
        std::exit(1);
    }
    Fixture& made = fixtures[size];
    made.store = std::move(opened).value();
    for (int start = 0; start < size; start += 500) {
        std::vector<Write> writes;
        for (int i = start; i < std::min(size, start + 500); ++i) {
            writes.push_back(Write::set("players/p" + std::to_string(i), player(i, size)));
        }
        if (!made.store->commit(writes))
            std::exit(1);
    }
    // The first page query makes the pair index it needs; later runs measure the steady state.
    if (!made.store->runQuery(pageQuery()))
        std::exit(1);
    sqlite3_open_v2(path.c_str(), &made.raw, SQLITE_OPEN_READONLY, nullptr);
    return made;
}

void runStoreQuery(benchmark::State& state, const Query& query, int size, std::size_t expected) {
    Fixture& f = fixture(size);
    for (auto _ : state) {
        auto result = f.store->runQuery(query);
        if (!result || result->size() != expected)
            state.SkipWithError("unexpected result");
        benchmark::DoNotOptimize(result);
    }
}

// The hand-tuned lookups read the same index and document rows and decode the same bodies.
void runRawQuery(benchmark::State& state, const char* sql, const std::vector<std::string>& blobs, int size,
                 std::size_t expected) {
    Fixture& f = fixture(size);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(f.raw, sql, -1, &statement, nullptr);
    for (auto _ : state) {
        for (std::size_t i = 0; i < blobs.size(); ++i) {
            sqlite3_bind_blob(statement, static_cast<int>(i) + 1, blobs[i].data(),
                              static_cast<int>(blobs[i].size()), SQLITE_STATIC);
        }
        std::vector<EncodableMap> documents;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            auto body = decodeDocument(static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, 1)),
                                       static_cast<std::size_t>(sqlite3_column_bytes(statement, 1)));
            documents.push_back(std::move(body).value());
        }
        sqlite3_reset(statement);
        if (documents.size() != expected)
            state.SkipWithError("unexpected raw result");
        benchmark::DoNotOptimize(documents);
    }
    sqlite3_finalize(statement);
}

constexpr const char* kRawEquality =
    "SELECT d.path, d.body FROM field_index e JOIN documents d ON d.path=e.path "
    "WHERE e.parent='players' AND e.field='bucket' AND e.kind=0 AND e.value=?";
// The best this schema allows for the page: the pair index of (team, score) the store made on first need.
constexpr const char* kRawPage =
    "SELECT d.path, d.body FROM pair_index o JOIN documents d ON d.path=o.path "
    "WHERE o.parent='players' AND o.eq_field='team' AND o.eq_value=? AND o.order_field='score' "
    "AND o.order_value>? ORDER BY o.order_value, o.path LIMIT 20";

void BM_Equality20_Store(benchmark::State& state) {
    runStoreQuery(state, equalityQuery(), static_cast<int>(state.range(0)), 20);
}
void BM_Equality20_RawSql(benchmark::State& state) {
    runRawQuery(state, kRawEquality, {encodeValueKey(123)}, static_cast<int>(state.range(0)), 20);
}
void BM_Page20_Store(benchmark::State& state) {
    runStoreQuery(state, pageQuery(), static_cast<int>(state.range(0)), 20);
}
void BM_Page20_RawSql(benchmark::State& state) {
    runRawQuery(state, kRawPage, {encodeValueKey("team7"), encodeValueKey(kTeamCursorScore)},
                static_cast<int>(state.range(0)), 20);
}
void BM_CountEqualityRange_Store(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    auto query = Query::collection("players")
                     .where("team", FilterOp::Equal, "team7")
                     .where("score", FilterOp::GreaterOrEqual, kTeamCursorScore);
    for (auto _ : state) {
        auto counted = f.store->count(query);
        if (!counted || *counted <= 0)
            state.SkipWithError("unexpected count");
        benchmark::DoNotOptimize(counted);
    }
}
void BM_Batch400_Store(benchmark::State& state) {
    Fixture& f = fixture(kLarge);
    std::int64_t round = 0;
    for (auto _ : state) {
        std::vector<Write> writes;
        for (int i = 0; i < 400; ++i) {
            EncodableMap data = player(i, kLarge);
            data[EncodableValue("round")] = EncodableValue(round);
            writes.push_back(Write::set("batch/b" + std::to_string(i), std::move(data)));
        }
        if (!f.store->commit(writes))
            state.SkipWithError("batch failed");
        ++round;
    }
}

BENCHMARK(BM_Equality20_Store)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Equality20_RawSql)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Page20_Store)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Page20_RawSql)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountEqualityRange_Store)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Batch400_Store)->Unit(benchmark::kMillisecond);

// Collects each run's time per iteration, in microseconds, by name.
class Collector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            times[run.benchmark_name()] = seconds * 1e6;
        }
    }
    std::map<std::string, double> times;
};

// Commit-to-snapshot time of a live query in this process, over many commits.
std::vector<double> liveLatencies(int samples) {
    Fixture& f = fixture(kLarge);
    std::mutex mutex;
    std::condition_variable arrived;
    std::int64_t seen = -1;
    std::chrono::steady_clock::time_point at;
    auto registration = f.store->listenQuery(Query::collection("live").where("kind", FilterOp::Equal, "ping"),
                                             [&](const QuerySnapshot& snapshot) {
                                                 auto now = std::chrono::steady_clock::now();
                                                 std::lock_guard lock(mutex);
                                                 for (const auto& document : snapshot.documents) {
                                                     if (const auto* n = document.field("n"))
                                                         seen = std::max(seen, n->as<std::int64_t>());
                                                 }
                                                 at = now;
                                                 arrived.notify_all();
                                             });
    std::vector<double> latencies;
    {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return seen == -1 && at.time_since_epoch().count() != 0; });
    }
    for (int i = 0; i < samples; ++i) {
        EncodableMap data{{EncodableValue("kind"), EncodableValue("ping")},
                          {EncodableValue("n"), EncodableValue(std::int64_t{i})}};
        auto start = std::chrono::steady_clock::now();
        if (!f.store->set("live/ping", data))
            std::exit(1);
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return seen == i; });
        latencies.push_back(std::chrono::duration<double, std::milli>(at - start).count());
    }
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}

std::int64_t monotonicNanos() {
    // The monotonic clock is one for the whole machine, so two processes can compare its readings.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The other process: commits `samples` pings to the file, each stamped with its commit start.
int runRemoteWriter(const std::string& path, int samples) {
    auto opened = DocumentStore::open(path);
    if (!opened)
        return 1;
    auto& store = *opened.value();
    for (int i = 0; i < samples; ++i) {
        // Spread the commits over the reader's poll interval.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + (i * 7) % 23));
        EncodableMap data{{EncodableValue("n"), EncodableValue(std::int64_t{i})},
                          {EncodableValue("sentNs"), EncodableValue(monotonicNanos())}};
        if (!store.set("remote/ping", data))
            return 1;
    }
    return 0;
}

// Commit-to-snapshot time of a live query whose commits come from another process.
std::vector<double> remoteLatencies(const char* program, int samples) {
    Fixture& f = fixture(kSmall);
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<double> latencies;
    auto registration = f.store->listenDocument("remote/ping", [&](const DocumentListenSnapshot& snapshot) {
        std::int64_t now = monotonicNanos();
        const auto* sent = snapshot.document.field("sentNs");
        if (sent == nullptr)
            return;
        std::lock_guard lock(mutex);
        latencies.push_back(static_cast<double>(now - sent->as<std::int64_t>()) / 1e6);
        arrived.notify_all();
    });
    std::string path = (benchFolder() / ("store-" + std::to_string(kSmall) + ".db")).string();
    pid_t child = fork();
    if (child == 0) {
        std::string count = std::to_string(samples);
        execl(program, program, "--remote-writer", path.c_str(), count.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    {
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, std::chrono::seconds(5),
                         [&] { return static_cast<int>(latencies.size()) >= samples; });
    }
    registration->remove();
    std::lock_guard lock(mutex);
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--remote-writer")
        return runRemoteWriter(argv[2], std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    auto& t = collector.times;
    auto figure = [](const std::string& name, double value, const char* unit) {
        std::printf("figure %s %.3f %s\n", name.c_str(), value, unit);
    };
    auto ratio = [](const std::string& name, double value) {
        std::printf("ratio %s %.2f\n", name.c_str(), value);
    };
    for (const auto& [name, micros] : t)
        figure(name, micros, "us");
    auto get = [&](const std::string& name) { return t.count(name) ? t[name] : 0.0; };
    if (get("BM_Equality20_RawSql/100000") > 0) {
        ratio("equality_20_vs_sql", get("BM_Equality20_Store/100000") / get("BM_Equality20_RawSql/100000"));
    }
    if (get("BM_Page20_RawSql/100000") > 0) {
        ratio("page_20_vs_sql", get("BM_Page20_Store/100000") / get("BM_Page20_RawSql/100000"));
    }
    if (get("BM_Equality20_Store/10000") > 0) {
        ratio("growth_equality_20_10k_to_100k",
              get("BM_Equality20_Store/100000") / get("BM_Equality20_Store/10000"));
    }
    if (get("BM_Page20_Store/10000") > 0) {
        ratio("growth_page_20_10k_to_100k", get("BM_Page20_Store/100000") / get("BM_Page20_Store/10000"));
    }
    if (get("BM_Batch400_Store") > 0)
        figure("batch_400", get("BM_Batch400_Store") / 1000.0, "ms");

    auto latencies = liveLatencies(300);
    figure("live_latency_p50", latencies[latencies.size() / 2], "ms");
    figure("live_latency_p99", latencies[latencies.size() * 99 / 100], "ms");
    figure("live_latency_max", latencies.back(), "ms");

    auto remote = remoteLatencies(argv[0], 60);
    if (remote.empty()) {
        std::printf("figure remote_latency_samples 0 (the other process's commits never arrived)\n");
    } else {
        figure("remote_latency_p50", remote[remote.size() / 2], "ms");
        figure("remote_latency_p99", remote[remote.size() * 99 / 100], "ms");
        figure("remote_latency_max", remote.back(), "ms");
    }

    std::error_code ignored;
    std::filesystem::remove_all(benchFolder(), ignored);
    return 0;
}
