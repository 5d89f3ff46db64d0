// Opening files that are not a healthy store gives a clear error, never a crash or a silent reset; a new
// store is made only where no file exists, and only its owner may read it.

#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <thread>

#include "tests/platform/cloud/store/store_fixture.h"

namespace platform::cloud::testing {
namespace {

// Opening with WriteOnly empties any existing file first, so the file holds exactly these bytes. A
// failed ASSERT here ends only this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Goes straight to SQLite, around DocumentStore, so tests can build or edit files the store would
// never write. sqlite3_open creates the file if it is missing. Any SQLite error text is added to
// the failure output.
void runSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// One file the store must refuse: name becomes the test name, prepare writes the file at the given
// path, and code is the error code open() must return.
struct BadFileCase {
    const char* name;
    std::function<void(const QString& path)> prepare;
    const char* code;
};

// Each case gets its own temporary folder, which is removed with the fixture, so cases never see
// each other's files.
class BadFiles : public ::testing::TestWithParam<BadFileCase> {
  protected:
    QTemporaryDir m_dir;
};

// The bytes are read before open() so the test can prove a refused file is left exactly as it was.
// When the path cannot be opened as a file, as in the folder case, both reads are skipped.
TEST_P(BadFiles, AreRefusedWithAClearError) {
    QString path = m_dir.filePath("store.db");
    GetParam().prepare(path);
    QByteArray before;
    if (QFile file(path); file.open(QIODevice::ReadOnly)) {
        before = file.readAll();
    }

    auto opened = DocumentStore::open(path.toStdString());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().code, GetParam().code);
    // The message must name the failing path, so the user can tell which file is meant.
    EXPECT_NE(opened.error().message.find(path.toStdString()), std::string::npos) << opened.error().message;
    if (QFile file(path); file.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(file.readAll(), before) << "the file was changed";
    }
}

const BadFileCase kBadFiles[] = {
    {"TextFile",
     [](const QString& path) { writeFile(path, QByteArray("this is not a database\n").repeated(300)); },
     "data-loss"},
    {"DamagedHeader",
     [](const QString& path) {
         // A real SQLite file is made first, then its first 100 bytes are overwritten. That span
         // is the SQLite file header, so the file no longer reads as a database.
         runSql(path.toStdString(), "CREATE TABLE t(x); INSERT INTO t VALUES(1);");
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         file.seek(0);
         file.write(QByteArray(100, '\x5A'));
     },
     "data-loss"},
    {"DatabaseOfAnotherProgram",
     [](const QString& path) { runSql(path.toStdString(), "CREATE TABLE notes(x);"); },
     "failed-precondition"},
    {"NewerSchemaVersion", [](const QString& path) { runSql(path.toStdString(), "PRAGMA user_version=99;"); },
     "failed-precondition"},
    {"FolderInsteadOfFile", [](const QString& path) { QDir().mkpath(path); }, "unavailable"},
    {"EmptyFile", [](const QString& path) { writeFile(path, QByteArray()); }, "data-loss"},
    {"DamagedPage",
     [](const QString& path) {
         {
             // The store is opened in an inner scope so it is closed before the raw edit below.
             // Two hundred documents of 100 characters each make the file large enough that a
             // middle page holds data, not the header or schema.
             auto store = DocumentStore::open(path.toStdString());
             ASSERT_TRUE(store.ok()) << store.error().message;
             std::vector<Write> writes;
             for (int i = 0; i < 200; ++i) {
                 writes.push_back(
                     Write::set("t/d" + std::to_string(i),
                                EncodableMap{{EncodableValue("text"), std::string(100, 'a' + i % 26)},
                                             {EncodableValue("n"), i}}));
             }
             ASSERT_TRUE((*store)->commit(writes).ok());
         }
         // The header and the schema stay intact; one page in the middle of the data does not.
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         // 16 pages of 4096 bytes, the SQLite default page size, ensure the middle page sits well
         // away from the first pages.
         ASSERT_GE(file.size(), 16 * 4096);
         // The offset is rounded down to a page boundary. For a file of 20 pages: 81920 / 4096 =
         // 20, / 2 = 10, * 4096 = 40960, so exactly page 10 is overwritten.
         file.seek(file.size() / 4096 / 2 * 4096);
         file.write(QByteArray(4096, '\x5A'));
     },
     "data-loss"},
};

// The name generator gives each case a readable test name, such as .../TextFile, instead of a
// number.
INSTANTIATE_TEST_SUITE_P(Cases, BadFiles, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// None of the parent folders exist. open() must report unavailable rather than create them.
TEST(MissingFolder, IsUnavailable) {
    QTemporaryDir dir;
    auto opened = DocumentStore::open(dir.filePath("no/such/folder/store.db").toStdString());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().code, "unavailable");
}

TEST(NewStore, FilesAreReadableByTheOwnerOnly) {
    QTemporaryDir dir;
    // With a umask of 022 a plain new file would get 0644, so a 0600 result must come from the
    // store itself, not from the process mask.
    const mode_t previous = ::umask(022);
    std::string path = dir.filePath("store.db").toStdString();
    {
        // The umask is restored right after open(), before any ASSERT can leave the test early
        // with the mask still changed.
        auto store = DocumentStore::open(path);
        ::umask(previous);
        ASSERT_TRUE(store.ok()) << store.error().message;
        // A write makes SQLite create the -wal and -shm side files, so all three files exist and
        // their modes can be checked.
        ASSERT_TRUE((*store)->set("t/a", EncodableMap{{EncodableValue("v"), 1}}).ok());
        for (const char* suffix : {"", "-wal", "-shm"}) {
            struct stat info {};
            ASSERT_EQ(::stat((path + suffix).c_str(), &info), 0) << suffix;
            EXPECT_EQ(info.st_mode & 0777, 0600u) << "store.db" << suffix;
        }
    }
    // This runs after the store is destroyed at the end of the scope, so the side files must have
    // been removed on close.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"store.db"})
        << "nothing else is left behind";
}

// Six threads race to create the same missing file. If any opener replaced a file another had
// already made, documents would be lost, and the final count would fall below six.
TEST(NewStore, IsMadeOnceWhenSeveralOpenItTogether) {
    QTemporaryDir dir;
    std::string path = dir.filePath("store.db").toStdString();
    constexpr int kOpeners = 6;
    std::vector<std::unique_ptr<DocumentStore>> stores(kOpeners);
    std::vector<std::string> errors(kOpeners);
    std::vector<std::thread> threads;
    for (int i = 0; i < kOpeners; ++i) {
        // Each thread writes only its own slots in stores and errors, and join() comes before any
        // read, so the vectors need no lock.
        threads.emplace_back([&, i] {
            auto store = DocumentStore::open(path);
            if (!store) {
                errors[i] = store.error().message;
                return;
            }
            stores[i] = std::move(store).value();
            auto written = stores[i]->set("t/d" + std::to_string(i), EncodableMap{{EncodableValue("i"), i}});
            if (!written)
                errors[i] = written.error().message;
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < kOpeners; ++i)
        EXPECT_EQ(errors[i], "") << "opener " << i;
    ASSERT_TRUE(stores[0]);
    // One store sees all six documents, so every opener worked on the same file.
    EXPECT_EQ(*stores[0]->count(Query::collection("t")), kOpeners);
}

class DamagedRows : public StoreTest {};

TEST_F(DamagedRows, ReadsReportDataLoss) {
    // The store is closed before the raw SQL edit, so its connection does not hold the file. The
    // body is replaced with three arbitrary bytes.
    ASSERT_TRUE(m_store->set("t/a", EncodableMap{{EncodableValue("v"), 1}}).ok());
    m_store->close();
    runSql(databasePath(), "UPDATE documents SET body = x'0D0E0F' WHERE path = 't/a';");
    // The header and schema are intact, so reopening succeeds. The damage must show up only when
    // the row is read.
    reopen();
    auto read = m_store->getDocument("t/a");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().code, "data-loss");
    // A query must also fail on the damaged row rather than skip it and return a short result.
    auto query = m_store->runQuery(Query::collection("t"));
    ASSERT_FALSE(query.ok());
    EXPECT_EQ(query.error().code, "data-loss");
}

// Nothing was ever written to t/a. The test shows that a closed store refuses the call with
// failed-precondition, not a not-found result or a crash.
TEST_F(DamagedRows, ClosedStoreRefusesCalls) {
    m_store->close();
    auto read = m_store->getDocument("t/a");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().code, "failed-precondition");
}

// Files written by earlier versions of the schema, made by undoing what each later version added.
struct OlderSchemaCase {
    const char* name;
    const char* downgrade;
};

// Combines the StoreTest fixture (m_store, seed, reopen, databasePath) with one downgrade script
// per case.
class OlderSchemas : public StoreTest, public ::testing::WithParamInterface<OlderSchemaCase> {};

// Opens a second SQLite connection next to the store's own. Returns the first column of the first
// row, or -1 when no row comes back.
int firstNumber(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    int number = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return number;
}

TEST_P(OlderSchemas, AreUpgradedAndAnswerGroupQueries) {
    auto measure = [](std::int64_t kg) { return EncodableMap{{EncodableValue("kg"), EncodableValue(kg)}}; };
    // Two of the three collections below belong to the measurements group. The t collection lies
    // outside it, so the group results cannot include it.
    seed("t", {{"a", measure(1)}});
    seed("players/p1/measurements", {{"m1", measure(70)}, {"m2", measure(71)}});
    seed("players/p2/measurements", {{"m3", measure(80)}});
    // Earlier versions gave every field index rows: make them, then forget which fields have them.
    for (const char* collection : {"t", "players/p1/measurements"})
        ASSERT_TRUE(m_store->runQuery(Query::collection(collection).where("kg", FilterOp::Greater, 0)).ok());
    m_store->close();
    runSql(databasePath(), GetParam().downgrade);
    reopen();
    // Two kg rows are expected, one each for t and players/p1/measurements, the collections
    // queried before the downgrade. p2 was never range-queried.
    EXPECT_EQ(firstNumber(databasePath(), "SELECT count(*) FROM indexed_fields WHERE field='kg'"), 2)
        << "the fields with rows are known again";
    EXPECT_EQ(
        firstNumber(databasePath(), "SELECT count(*) FROM sqlite_master WHERE name='field_index_by_group'"),
        0)
        << "the index every write paid for is still there";
    auto read = m_store->getDocument("t/a");
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read->exists);
    // Written after the upgrade: the group index made on first need holds old and new documents alike.
    seed("players/p3/measurements", {{"m4", measure(75)}});
    auto group = m_store->runQuery(
        Query::collectionGroup("measurements").where("kg", FilterOp::GreaterOrEqual, 71).orderBy("kg"));
    ASSERT_TRUE(group.ok()) << group.error().message;
    // The filter keeps kg 71, 75 and 80 and drops m1 at 70. Sorted by kg, that gives m2, m4, m3,
    // so m4, written after the upgrade, sits between older documents.
    EXPECT_EQ(idsOf(*group), (std::vector<std::string>{"m2", "m4", "m3"}));
    // The join has no conditions, so its count is 0 exactly when at least one of the four tables
    // is empty.
    EXPECT_EQ(firstNumber(
                  databasePath(),
                  "SELECT count(*) FROM pair_index JOIN pair_fields JOIN group_index JOIN group_collections"),
              0);
}

// First drops all five tables the later versions added and sets user_version 1. Second keeps the
// pair tables and sets 2. Both bring back field_index_by_group, which the upgrade must drop again.
const OlderSchemaCase kOlderSchemas[] = {
    {"First",
     "DROP TABLE pair_index; DROP TABLE pair_fields; DROP TABLE group_index; DROP TABLE group_collections;"
     "DROP TABLE indexed_fields;"
     "CREATE INDEX field_index_by_group ON field_index(collection_id, field, kind, value, path);"
     "PRAGMA user_version=1;"},
    {"Second",
     "DROP TABLE group_index; DROP TABLE group_collections; DROP TABLE indexed_fields;"
     "CREATE INDEX field_index_by_group ON field_index(collection_id, field, kind, value, path);"
     "PRAGMA user_version=2;"},
};

INSTANTIATE_TEST_SUITE_P(Versions, OlderSchemas, ::testing::ValuesIn(kOlderSchemas),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::cloud::testing
