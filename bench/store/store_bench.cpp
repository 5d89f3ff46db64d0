// The document store against a plain SQL table with ordinary indexes holding the same rows, and against
// itself at two sizes. The machine is shared and noisy, so nothing runs in one long block: every round
// measures every shape at both sizes and its SQL reference one after the other, ratios are paired within a
// round, and each figure is reported as the minimum and the median over the rounds.
//
// Prints one "figure NAME VALUE UNIT" line per measurement and one "ratio NAME X" line per comparison
// (NAME_min for the best round, plain NAME for the median):
//   <shape>_vs_sql_100k       a query shape against the same lookup in plain SQL     (goal: at most 3)
//   growth_<shape>            the same query on 100,000 vs 10,000 documents           (goal: at most 1.5)
//   batch_400_vs_sql          400 new documents in one commit vs the same rows in SQL (goal: at most 5)
//   figure batch_400          milliseconds                                            (goal: under 20)
//   figure live_<n>_p99       commit to snapshot here, result of n documents, ms      (goal: under 5)
//   figure remote_p99         commit in another process to snapshot here, every commit counted, ms
//                                                                                     (goal: under 100)
// Shapes: equality (20 results), range (a <= joinedAt < b, 20 results), page (equality on team, ordered by
// score after a cursor, 20 of about 1% of the collection), order (ordered by joinedAt from a cursor, 20).
//
// Options, to iterate on one part: --only NAME[,NAME...] runs only those parts (shape names, batch, live,
// remote); --rounds N changes the number of rounds.

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "bench/bench_output.h"
#include "platform/cloud/store/document_store.h"

using namespace platform::cloud;

namespace {

constexpr int kSmall = 10'000;
constexpr int kLarge = 100'000;
constexpr int kCursor = 5000;
using Clock = std::chrono::steady_clock;

std::int64_t joinedAt(int i, int size) {
    return (static_cast<std::int64_t>(i) * 7919) % size;  // a permutation of 0..size-1
}

EncodableMap player(int i, int size) {
    return EncodableMap{
        {EncodableValue("bucket"), EncodableValue(std::int64_t{i % (size / 20)})},   // 20 documents per value
        {EncodableValue("team"), EncodableValue("team" + std::to_string(i % 100))},  // 1% of the collection
        {EncodableValue("score"), EncodableValue(std::int64_t{(i * 7919) % 10000})},
        {EncodableValue("joinedAt"), EncodableValue(joinedAt(i, size))},
        {EncodableValue("name"), EncodableValue("Player " + std::to_string(i))},
        {EncodableValue("active"), EncodableValue(i % 3 != 0)},
    };
}

std::filesystem::path benchFolder() {
    static std::filesystem::path folder = [] {
        auto path =
            std::filesystem::temp_directory_path() / ("torvel-store-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// The reference: one ordinary table, one ordinary index per lookup, rows read into a plain record.
struct PlainRow {
    std::string id;
    std::int64_t bucket = 0;
    std::string team;
    std::int64_t score = 0;
    std::int64_t joinedAt = 0;
    std::string name;
    bool active = false;
};

constexpr const char* kPlainSchema = R"sql(
CREATE TABLE players(id TEXT PRIMARY KEY, bucket INTEGER, team TEXT, score INTEGER, joined_at INTEGER,
                     name TEXT, active INTEGER) WITHOUT ROWID;
CREATE INDEX players_by_bucket ON players(bucket);
CREATE INDEX players_by_team_score ON players(team, score);
CREATE INDEX players_by_joined ON players(joined_at);
)sql";

struct Fixture {
    int size = 0;
    std::string path;
    std::unique_ptr<DocumentStore> store;
    sqlite3* plain = nullptr;
};

void fail(const std::string& what) {
    std::fprintf(stderr, "store_bench: %s\n", what.c_str());
    std::exit(1);
}

void plainExec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db));
}

sqlite3_stmt* plainPrepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db));
    return statement;
}

void plainInsert(sqlite3* db, sqlite3_stmt* insert, const std::string& id, const EncodableMap& data) {
    auto integer = [&](const char* field) { return data.at(EncodableValue(field)).as<std::int64_t>(); };
    auto text = [&](const char* field) { return data.at(EncodableValue(field)).as<std::string>(); };
    std::string team = text("team");
    std::string name = text("name");
    sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 2, integer("bucket"));
    sqlite3_bind_text(insert, 3, team.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 4, integer("score"));
    sqlite3_bind_int64(insert, 5, integer("joinedAt"));
    sqlite3_bind_text(insert, 6, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 7, data.at(EncodableValue("active")).as<bool>() ? 1 : 0);
    if (sqlite3_step(insert) != SQLITE_DONE)
        fail(sqlite3_errmsg(db));
    sqlite3_reset(insert);
}

constexpr const char* kPlainInsert = "INSERT OR REPLACE INTO players VALUES(?,?,?,?,?,?,?)";

Fixture makeFixture(int size) {
    Fixture made;
    made.size = size;
    made.path = (benchFolder() / ("store-" + std::to_string(size) + ".db")).string();
    auto opened = DocumentStore::open(made.path);
    if (!opened)
        fail(opened.error().message);
    made.store = std::move(opened).value();
    std::string plainPath = (benchFolder() / ("plain-" + std::to_string(size) + ".db")).string();
    sqlite3_open(plainPath.c_str(), &made.plain);
    plainExec(made.plain, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    plainExec(made.plain, kPlainSchema);
    sqlite3_stmt* insert = plainPrepare(made.plain, kPlainInsert);
    plainExec(made.plain, "BEGIN");
    for (int start = 0; start < size; start += 500) {
        std::vector<Write> writes;
        for (int i = start; i < std::min(size, start + 500); ++i) {
            writes.push_back(Write::set("players/p" + std::to_string(i), player(i, size)));
            plainInsert(made.plain, insert, "p" + std::to_string(i), player(i, size));
        }
        if (auto committed = made.store->commit(writes); !committed)
            fail(committed.error().message);
    }
    plainExec(made.plain, "COMMIT");
    sqlite3_finalize(insert);
    return made;
}

struct Shape {
    std::string name;
    Query query;
    const char* sql;
    std::vector<std::int64_t> integers;  // bound in order; a string bind is the team
    bool teamFirst = false;
};

std::vector<Shape> shapes() {
    auto players = Query::collection("players");
    return {
        {"equality",
         players.where("bucket", FilterOp::Equal, 123),
         "SELECT * FROM players WHERE bucket=?",
         {123}},
        {"range",
         players.where("joinedAt", FilterOp::GreaterOrEqual, kCursor)
             .where("joinedAt", FilterOp::Less, kCursor + 20)
             .orderBy("joinedAt"),
         "SELECT * FROM players WHERE joined_at>=? AND joined_at<? ORDER BY joined_at, id",
         {kCursor, kCursor + 20}},
        {"page",
         players.where("team", FilterOp::Equal, "team7").orderBy("score").startAfter({kCursor}).limit(20),
         "SELECT * FROM players WHERE team=? AND score>? ORDER BY score, id LIMIT 20",
         {kCursor},
         true},
        {"order",
         players.orderBy("joinedAt").startAt({kCursor}).limit(20),
         "SELECT * FROM players WHERE joined_at>=? ORDER BY joined_at, id LIMIT 20",
         {kCursor}},
    };
}

// Mean time of one call, over enough calls to fill a few milliseconds.
double timeCall(const std::function<void()>& call) {
    int calls = 0;
    auto start = Clock::now();
    double elapsed = 0;
    do {
        call();
        ++calls;
        elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    } while (elapsed < 20'000 && calls < 2000);
    return elapsed / calls;
}

double timeStore(Fixture& f, const Shape& shape) {
    return timeCall([&] {
        auto result = f.store->runQuery(shape.query);
        if (!result || result->size() != 20)
            fail(shape.name + ": unexpected store result " +
                 (result ? std::to_string(result->size()) : result.error().message));
    });
}

double timeSql(Fixture& f, const Shape& shape) {
    sqlite3_stmt* statement = plainPrepare(f.plain, shape.sql);
    double micros = timeCall([&] {
        int index = 1;
        if (shape.teamFirst)
            sqlite3_bind_text(statement, index++, "team7", -1, SQLITE_STATIC);
        for (auto value : shape.integers)
            sqlite3_bind_int64(statement, index++, value);
        std::vector<PlainRow> rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            PlainRow row;
            row.id = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            row.bucket = sqlite3_column_int64(statement, 1);
            row.team = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
            row.score = sqlite3_column_int64(statement, 3);
            row.joinedAt = sqlite3_column_int64(statement, 4);
            row.name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 5));
            row.active = sqlite3_column_int(statement, 6) != 0;
            rows.push_back(std::move(row));
        }
        sqlite3_reset(statement);
        if (rows.size() != 20)
            fail(shape.name + ": unexpected SQL result " + std::to_string(rows.size()));
    });
    sqlite3_finalize(statement);
    return micros;
}

// 400 documents the collection has never held, in one commit; the reference inserts the same rows.
std::pair<double, double> timeBatch(Fixture& f, int round) {
    std::vector<Write> writes;
    std::vector<std::pair<std::string, EncodableMap>> rows;
    for (int i = 0; i < 400; ++i) {
        int n = f.size + round * 400 + i;
        std::string id = "p" + std::to_string(n);
        // Same fields as the others, values outside every timed query's result.
        EncodableMap data = player(n, f.size);
        data[EncodableValue("bucket")] = EncodableValue(std::int64_t{-n});
        data[EncodableValue("team")] = EncodableValue("newcomers");
        data[EncodableValue("joinedAt")] = EncodableValue(std::int64_t{n});
        writes.push_back(Write::set("players/" + id, data));
        rows.emplace_back(id, std::move(data));
    }
    auto start = Clock::now();
    if (auto committed = f.store->commit(writes); !committed)
        fail(committed.error().message);
    double store = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    sqlite3_stmt* insert = plainPrepare(f.plain, kPlainInsert);
    start = Clock::now();
    plainExec(f.plain, "BEGIN");
    for (const auto& [id, data] : rows)
        plainInsert(f.plain, insert, id, data);
    plainExec(f.plain, "COMMIT");
    double sql = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    sqlite3_finalize(insert);
    return {store, sql};
}

// Commit-to-snapshot time of a live query whose result holds `resultSize` documents: each commit changes
// one of them, and the time runs until a snapshot reports that change.
std::vector<double> liveLatencies(Fixture& f, int resultSize, int samples) {
    std::string group = "g" + std::to_string(resultSize);
    for (int start = 0; start < resultSize; start += 500) {
        std::vector<Write> writes;
        for (int i = start; i < std::min(resultSize, start + 500); ++i) {
            writes.push_back(
                Write::set("live/" + group + "-" + std::to_string(i),
                           EncodableMap{{EncodableValue("group"), EncodableValue(group)},
                                        {EncodableValue("n"), EncodableValue(std::int64_t{-1})}}));
        }
        if (!f.store->commit(writes))
            fail("seeding the live collection");
    }
    std::mutex mutex;
    std::condition_variable arrived;
    std::int64_t seen = -2;
    std::size_t firstSize = 0;
    Clock::time_point at;
    auto registration = f.store->listenQuery(Query::collection("live").where("group", FilterOp::Equal, group),
                                             [&](const QuerySnapshot& snapshot) {
                                                 auto now = Clock::now();
                                                 std::lock_guard lock(mutex);
                                                 if (seen == -2)
                                                     firstSize = snapshot.documents.size();
                                                 seen = std::max<std::int64_t>(seen, -1);
                                                 for (const auto& change : snapshot.changes) {
                                                     if (const auto* n = change.document.field("n"))
                                                         seen = std::max(seen, n->as<std::int64_t>());
                                                 }
                                                 at = now;
                                                 arrived.notify_all();
                                             });
    {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return seen >= -1; });
    }
    if (firstSize != static_cast<std::size_t>(resultSize))
        fail("live result of " + std::to_string(firstSize) + " documents");
    std::mt19937 random(resultSize);
    std::vector<double> latencies;
    for (int i = 0; i < samples; ++i) {
        int target = static_cast<int>(random() % static_cast<unsigned>(resultSize));
        auto start = Clock::now();
        if (!f.store->set("live/" + group + "-" + std::to_string(target),
                          EncodableMap{{EncodableValue("group"), EncodableValue(group)},
                                       {EncodableValue("n"), EncodableValue(std::int64_t{i})}}))
            fail("live commit");
        std::unique_lock lock(mutex);
        if (!arrived.wait_for(lock, std::chrono::seconds(5), [&] { return seen == i; }))
            fail("a live snapshot never came");
        latencies.push_back(std::chrono::duration<double, std::milli>(at - start).count());
    }
    return latencies;
}

std::int64_t monotonicNanos() {
    // The monotonic clock is one for the whole machine, so two processes can compare its readings.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The other process: commits `samples` new documents, each stamped with the time its commit started, at
// uneven intervals.
int runRemoteWriter(const std::string& path, int samples) {
    auto opened = DocumentStore::open(path);
    if (!opened)
        return 1;
    auto& store = *opened.value();
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + (i * 7) % 41));
        EncodableMap data{{EncodableValue("n"), EncodableValue(std::int64_t{i})},
                          {EncodableValue("sentNs"), EncodableValue(monotonicNanos())}};
        if (!store.set("remote/r" + std::to_string(i), data))
            return 1;
    }
    return 0;
}

// Commit-to-snapshot time of every commit another process makes: each adds a document, so each shows up
// as its own added change, however the snapshots group them.
std::vector<double> remoteLatencies(Fixture& f, const char* program, int samples) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<double> latencies;
    auto registration = f.store->listenQuery(Query::collection("remote"), [&](const QuerySnapshot& snapshot) {
        std::int64_t now = monotonicNanos();
        std::lock_guard lock(mutex);
        for (const auto& change : snapshot.changes) {
            const auto* sent = change.document.field("sentNs");
            if (change.type == DocumentChange::Type::Added && sent)
                latencies.push_back(static_cast<double>(now - sent->as<std::int64_t>()) / 1e6);
        }
        arrived.notify_all();
    });
    pid_t child = fork();
    if (child == 0) {
        std::string count = std::to_string(samples);
        execl(program, program, "--remote-writer", f.path.c_str(), count.c_str(),
              static_cast<char*>(nullptr));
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
    return latencies;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--remote-writer")
        return runRemoteWriter(argv[2], std::atoi(argv[3]));

    int rounds = 7;
    std::set<std::string> only;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--only") {
            std::stringstream names(argv[i + 1]);
            for (std::string name; std::getline(names, name, ',');)
                only.insert(name);
        } else {
            fail("unknown option " + option + " (--only NAME[,NAME...], --rounds N)");
        }
    }
    if (argc % 2 == 0)
        fail("options come in pairs: --only NAME[,NAME...], --rounds N");
    auto wanted = [&](const std::string& name) { return only.empty() || only.count(name) > 0; };

    auto figure = [](const std::string& name, double value, const char* unit) {
        std::printf("figure %s %.3f %s\n", name.c_str(), value, unit);
    };
    auto ratio = [](const std::string& name, double value) {
        std::printf("ratio %s %.2f\n", name.c_str(), value);
    };
    auto report = [&](const std::string& name, const std::vector<double>& values, bool isRatio,
                      const char* unit) {
        if (isRatio) {
            ratio(name + "_min", bench::percentile(values, 0));
            ratio(name, bench::percentile(values, 0.5));
        } else {
            figure(name + "_min", bench::percentile(values, 0), unit);
            figure(name, bench::percentile(values, 0.5), unit);
        }
    };

    std::fprintf(stderr, "store_bench: seeding %d and %d documents\n", kSmall, kLarge);
    Fixture small = makeFixture(kSmall);
    Fixture large = makeFixture(kLarge);
    std::vector<Shape> all;
    for (auto& shape : shapes()) {
        if (wanted(shape.name))
            all.push_back(std::move(shape));
    }
    // One untimed run of each query, so that whatever a store makes on first need exists before timing.
    for (auto* f : {&small, &large}) {
        for (const auto& shape : all)
            timeStore(*f, shape);
    }

    std::map<std::string, std::vector<double>> values;
    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "store_bench: round %d of %d\n", round + 1, rounds);
        for (const auto& shape : all) {
            double store10 = timeStore(small, shape);
            double store100 = timeStore(large, shape);
            double sql10 = timeSql(small, shape);
            double sql100 = timeSql(large, shape);
            values[shape.name + "_10k_us"].push_back(store10);
            values[shape.name + "_100k_us"].push_back(store100);
            values[shape.name + "_sql_100k_us"].push_back(sql100);
            values["r:" + shape.name + "_vs_sql_10k"].push_back(store10 / sql10);
            values["r:" + shape.name + "_vs_sql_100k"].push_back(store100 / sql100);
            values["r:growth_" + shape.name].push_back(store100 / store10);
        }
        if (!wanted("batch"))
            continue;
        auto [store, sql] = timeBatch(large, round);
        values["batch_400"].push_back(store);
        values["batch_400_sql"].push_back(sql);
        values["r:batch_400_vs_sql"].push_back(store / sql);
    }
    for (const auto& [name, list] : values) {
        bool isRatio = name.rfind("r:", 0) == 0;
        const char* unit = name.find("_us") != std::string::npos ? "us" : "ms";
        report(isRatio ? name.substr(2) : name, list, isRatio, unit);
    }

    for (int size : {1, 100, 1000}) {
        if (!wanted("live"))
            break;
        auto latencies = liveLatencies(large, size, 200);
        std::string name = "live_" + std::to_string(size);
        figure(name + "_p50", bench::percentile(latencies, 0.5), "ms");
        figure(name + "_p99", bench::percentile(latencies, 0.99), "ms");
        figure(name + "_max", bench::percentile(latencies, 1.0), "ms");
    }

    constexpr int kRemoteSamples = 100;
    auto remote = wanted("remote") ? remoteLatencies(small, argv[0], kRemoteSamples) : std::vector<double>{};
    if (wanted("remote"))
        figure("remote_commits_seen", static_cast<double>(remote.size()), "of 100");
    if (!remote.empty()) {
        figure("remote_p50", bench::percentile(remote, 0.5), "ms");
        figure("remote_p99", bench::percentile(remote, 0.99), "ms");
        figure("remote_max", bench::percentile(remote, 1.0), "ms");
    }

    small.store.reset();
    large.store.reset();
    sqlite3_close(small.plain);
    sqlite3_close(large.plain);
    std::error_code ignored;
    std::filesystem::remove_all(benchFolder(), ignored);
    return 0;
}
