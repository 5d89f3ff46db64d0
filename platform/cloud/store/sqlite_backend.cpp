#include "platform/cloud/store/sqlite_backend.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <unordered_set>

#include "platform/cloud/store/document_codec.h"
#include "platform/cloud/store/document_path.h"
#include "platform/cloud/store/value_key.h"
#include "platform/cloud/store/write_apply.h"

namespace platform::cloud {

namespace {

// 1: documents, field index, change feed; 2: adds the pair index; 3: the field index holds only the fields
// some query has named (per collection id), and the copy keyed by collection id (for collection-group
// queries) becomes a table of its own, kept only for the ids queried as a group.
constexpr int kSchemaVersion = 3;
// An index range estimated above this many rows counts as "large": a query ordered on another field then
// walks that field's index in order and stops at its limit instead.
constexpr std::int64_t kLargeRange = 200;
// The change feed keeps this many entries; a watcher further behind re-reads everything.
constexpr std::int64_t kChangeFeedLength = 10000;
constexpr std::size_t kStatementCacheSize = 256;

constexpr const char* kSchema = R"sql(
CREATE TABLE documents(
  path TEXT PRIMARY KEY,
  parent TEXT NOT NULL,
  collection_id TEXT NOT NULL,
  body BLOB NOT NULL,
  create_seconds INTEGER NOT NULL,
  create_nanos INTEGER NOT NULL,
  update_seconds INTEGER NOT NULL,
  update_nanos INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX documents_by_parent ON documents(parent, path);
CREATE INDEX documents_by_group ON documents(collection_id, path);
CREATE TABLE field_index(
  parent TEXT NOT NULL,
  collection_id TEXT NOT NULL,
  field TEXT NOT NULL,
  kind INTEGER NOT NULL,
  value BLOB NOT NULL,
  path TEXT NOT NULL,
  PRIMARY KEY(parent, field, kind, value, path)) WITHOUT ROWID;
CREATE INDEX field_index_by_document ON field_index(path, field, kind, value);
CREATE TABLE indexed_fields(
  collection_id TEXT NOT NULL,
  field TEXT NOT NULL,
  PRIMARY KEY(collection_id, field)) WITHOUT ROWID;
CREATE TABLE group_collections(collection_id TEXT PRIMARY KEY) WITHOUT ROWID;
CREATE TABLE group_index(
  collection_id TEXT NOT NULL,
  field TEXT NOT NULL,
  kind INTEGER NOT NULL,
  value BLOB NOT NULL,
  path TEXT NOT NULL,
  PRIMARY KEY(collection_id, field, kind, value, path)) WITHOUT ROWID;
CREATE TABLE pair_fields(
  collection_id TEXT NOT NULL,
  eq_field TEXT NOT NULL,
  order_field TEXT NOT NULL,
  PRIMARY KEY(collection_id, eq_field, order_field)) WITHOUT ROWID;
CREATE TABLE pair_index(
  parent TEXT NOT NULL,
  collection_id TEXT NOT NULL,
  eq_field TEXT NOT NULL,
  eq_value BLOB NOT NULL,
  order_field TEXT NOT NULL,
  order_value BLOB NOT NULL,
  path TEXT NOT NULL,
  PRIMARY KEY(parent, eq_field, eq_value, order_field, order_value, path)) WITHOUT ROWID;
CREATE INDEX pair_index_by_group ON pair_index(collection_id, eq_field, eq_value, order_field, order_value, path);
CREATE TABLE changes(sequence INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL);
CREATE TABLE store_meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;
)sql";

// From version 1 or 2 to this one: every field stored so far has its rows already.
constexpr const char* kSchemaUpgrade = R"sql(
CREATE TABLE IF NOT EXISTS indexed_fields(
  collection_id TEXT NOT NULL,
  field TEXT NOT NULL,
  PRIMARY KEY(collection_id, field)) WITHOUT ROWID;
INSERT OR IGNORE INTO indexed_fields(collection_id, field) SELECT DISTINCT collection_id, field FROM field_index;
DROP INDEX IF EXISTS field_index_by_group;
CREATE TABLE IF NOT EXISTS group_collections(collection_id TEXT PRIMARY KEY) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS group_index(
  collection_id TEXT NOT NULL,
  field TEXT NOT NULL,
  kind INTEGER NOT NULL,
  value BLOB NOT NULL,
  path TEXT NOT NULL,
  PRIMARY KEY(collection_id, field, kind, value, path)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS pair_fields(
  collection_id TEXT NOT NULL,
  eq_field TEXT NOT NULL,
  order_field TEXT NOT NULL,
  PRIMARY KEY(collection_id, eq_field, order_field)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS pair_index(
  parent TEXT NOT NULL,
  collection_id TEXT NOT NULL,
  eq_field TEXT NOT NULL,
  eq_value BLOB NOT NULL,
  order_field TEXT NOT NULL,
  order_value BLOB NOT NULL,
  path TEXT NOT NULL,
  PRIMARY KEY(parent, eq_field, eq_value, order_field, order_value, path)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS pair_index_by_group
  ON pair_index(collection_id, eq_field, eq_value, order_field, order_value, path);
)sql";

// Index rows of a field: kind 0 holds the field's value, kind 1 each distinct element of a list.
enum IndexKind { kValueEntry = 0, kElementEntry = 1 };

struct IndexEntry {
    std::string field;
    int kind;
    std::string value;
    bool operator<(const IndexEntry& other) const {
        return std::tie(field, kind, value) < std::tie(other.field, other.kind, other.value);
    }
};

// The rows of the fields in `fields` only.
std::set<IndexEntry> indexEntries(const EncodableMap& data, const std::set<std::string>& fields) {
    std::set<IndexEntry> entries;
    for (const auto& [key, value] : data) {
        const auto& field = key.as<std::string>();
        if (!fields.count(field))
            continue;
        entries.insert(IndexEntry{field, kValueEntry, encodeValueKey(value)});
        if (const auto* list = value.getIf<EncodableList>()) {
            for (const auto& item : *list)
                entries.insert(IndexEntry{field, kElementEntry, encodeValueKey(item)});
        }
    }
    return entries;
}

// Rows of the pair index: the value of an equality field together with the value of a field to order or
// range on, for documents holding both.
struct PairEntry {
    std::string eqField;
    std::string eqValue;
    std::string orderField;
    std::string orderValue;
    bool operator<(const PairEntry& other) const {
        return std::tie(eqField, eqValue, orderField, orderValue) <
               std::tie(other.eqField, other.eqValue, other.orderField, other.orderValue);
    }
};

// Binds one pair row to an insert of (parent, collection_id, eq_field, eq_value, order_field, order_value,
// path). The values must outlive the statement's step.
void bindPairRow(sqlite3_stmt* statement, const std::string& parent, const std::string& collectionId,
                 const PairEntry& entry, const std::string& path) {
    auto text = [statement](int index, const std::string& value) {
        sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    };
    auto blob = [statement](int index, const std::string& value) {
        sqlite3_bind_blob(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    };
    text(1, parent);
    text(2, collectionId);
    text(3, entry.eqField);
    blob(4, entry.eqValue);
    text(5, entry.orderField);
    blob(6, entry.orderValue);
    text(7, path);
}

using PairFields = std::vector<std::pair<std::string, std::string>>;

std::set<PairEntry> pairEntries(const EncodableMap& data, const PairFields& fields) {
    std::set<PairEntry> entries;
    for (const auto& [eqField, orderField] : fields) {
        auto eq = data.find(EncodableValue(eqField));
        auto order = data.find(EncodableValue(orderField));
        if (eq == data.end() || order == data.end())
            continue;
        entries.insert(
            PairEntry{eqField, encodeValueKey(eq->second), orderField, encodeValueKey(order->second)});
    }
    return entries;
}

bool isTopLevel(const std::string& field) {
    return field != kDocumentIdField && field.find('.') == std::string::npos;
}

bool isRange(FilterOp op) {
    return op == FilterOp::Less || op == FilterOp::LessOrEqual || op == FilterOp::Greater ||
           op == FilterOp::GreaterOrEqual;
}

bool canDrive(const Filter& filter) {
    return isTopLevel(filter.field) && filter.op != FilterOp::NotEqual && filter.op != FilterOp::NotIn;
}

// Reads a statement's row into a snapshot: columns path, body, create s/ns, update s/ns from `first`. With
// `fields`, only those top-level fields of the body are built.
StoreResult<DocumentSnapshot> readDocument(sqlite3_stmt* statement, int first,
                                           const std::vector<std::string>* fields = nullptr) {
    DocumentSnapshot document;
    document.path = reinterpret_cast<const char*>(sqlite3_column_text(statement, first));
    document.id = document.path.substr(document.path.rfind('/') + 1);
    auto* body = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, first + 1));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, first + 1));
    auto data = fields ? decodeDocumentFields(body, size, *fields) : decodeDocument(body, size);
    if (!data)
        return data.error();
    document.exists = true;
    document.data = std::move(data).value();
    document.createTime = Timestamp{sqlite3_column_int64(statement, first + 2),
                                    static_cast<std::int32_t>(sqlite3_column_int(statement, first + 3))};
    document.updateTime = Timestamp{sqlite3_column_int64(statement, first + 4),
                                    static_cast<std::int32_t>(sqlite3_column_int(statement, first + 5))};
    return document;
}

// Resets a cached statement when a scope ends, so it never holds a read transaction open.
class StatementUse {
  public:
    explicit StatementUse(sqlite3_stmt* statement) : m_statement(statement) {}
    ~StatementUse() {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

  private:
    sqlite3_stmt* m_statement;
};

// Makes a new store where no file exists. It is built under a temporary name beside `path`, readable by its
// owner only (SQLite gives the -wal and -shm files the database file's mode), already in WAL mode with the
// schema in place, and then given its name in one step that never replaces a file made meanwhile by another
// process. So no one ever finds a half-made store at `path`, and an empty file there is always damage.
StoreStatus createStore(const std::string& path) {
    auto unavailable = [&](const std::string& detail) {
        return storeError("unavailable", "Cannot create the document store at \"" + path + "\": " + detail);
    };
    std::string temporary = path + ".new-XXXXXX";
    int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        return unavailable(std::strerror(errno));
    ::close(descriptor);

    std::string failure;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
        SQLITE_OK) {
        std::string sql = std::string("BEGIN;") + kSchema +
                          "PRAGMA user_version=" + std::to_string(kSchemaVersion) +
                          "; COMMIT; PRAGMA journal_mode=WAL;";
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            failure = sqlite3_errmsg(db);
    } else {
        failure = db ? sqlite3_errmsg(db) : "out of memory";
    }
    // Closing the only connection folds the log back into the file.
    if (sqlite3_close(db) != SQLITE_OK && failure.empty())
        failure = "the new file could not be closed";

    if (failure.empty() &&
        ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system that cannot rename this way: a hard link gives the same guarantee.
            if (::link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST)
                failure = std::strerror(errno);
        } else if (errno != EEXIST) {
            failure = std::strerror(errno);
        }
    }
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        ::unlink((temporary + suffix).c_str());
    if (!failure.empty())
        return unavailable(failure);
    return Done{};
}

}  // namespace

struct SqliteBackend::Bind {
    enum class Type { Text, Blob, Integer } type;
    std::string text;
    std::int64_t integer = 0;
    static Bind textOf(std::string value) { return Bind{Type::Text, std::move(value)}; }
    static Bind blobOf(std::string value) { return Bind{Type::Blob, std::move(value)}; }
    static Bind integerOf(std::int64_t value) { return Bind{Type::Integer, {}, value}; }
};

struct SqliteBackend::Plan {
    std::string sql;
    std::vector<Bind> binds;
    bool inOrder = false;    // rows arrive in the query's order: stop at the limit
    bool mayRepeat = false;  // a list-element range may yield one document twice
    bool countOnly = false;  // the statement answers a count by itself
    bool exact = false;      // every row it returns matches, in order and within the cursors
};

namespace {

using Bind = SqliteBackend::Bind;

void bindAll(sqlite3_stmt* statement, const std::vector<Bind>& binds) {
    for (std::size_t i = 0; i < binds.size(); ++i) {
        const Bind& bind = binds[i];
        int index = static_cast<int>(i) + 1;
        switch (bind.type) {
            case Bind::Type::Text:
                sqlite3_bind_text(statement, index, bind.text.data(), static_cast<int>(bind.text.size()),
                                  SQLITE_TRANSIENT);
                break;
            case Bind::Type::Blob:
                sqlite3_bind_blob(statement, index, bind.text.data(), static_cast<int>(bind.text.size()),
                                  SQLITE_TRANSIENT);
                break;
            case Bind::Type::Integer:
                sqlite3_bind_int64(statement, index, bind.integer);
                break;
        }
    }
}

// Bounds on one column of value keys, narrowed by every range filter and cursor on its field, so that
// SQLite gets exactly one lower and one upper bound and reads only the rows between them. Ranges stay within
// the value's class: numbers only match numbers, strings strings. NaN lies outside every range: the number
// class starts with its key, so a range of numbers starts just above it, and a range around NaN matches
// nothing.
struct KeyRange {
    std::optional<std::pair<std::string, bool>> lower;  // key, inclusive
    std::optional<std::pair<std::string, bool>> upper;
    bool empty = false;

    void addLower(std::string key, bool inclusive) {
        if (!lower || key > lower->first || (key == lower->first && !inclusive))
            lower = {std::move(key), inclusive};
    }
    void addUpper(std::string key, bool inclusive) {
        if (!upper || key < upper->first || (key == upper->first && !inclusive))
            upper = {std::move(key), inclusive};
    }
    void add(const Filter& filter) {
        if (const auto* number = filter.value.getIf<double>(); number && std::isnan(*number)) {
            empty = true;
            return;
        }
        ValueClass cls = valueClass(filter.value);
        std::string key = encodeValueKey(filter.value);
        if (filter.op == FilterOp::Less || filter.op == FilterOp::LessOrEqual) {
            addUpper(std::move(key), filter.op == FilterOp::LessOrEqual);
            if (cls == ValueClass::Number)
                addLower(encodeValueKey(std::numeric_limits<double>::quiet_NaN()), false);
            else
                addLower(classLowerBound(cls), true);
        } else {
            addLower(std::move(key), filter.op == FilterOp::GreaterOrEqual);
            addUpper(classUpperBound(cls), false);
        }
    }
    // The condition, without a leading AND.
    void emit(const std::string& column, std::string& sql, std::vector<SqliteBackend::Bind>& binds) const {
        if (empty) {
            sql += "0";
            return;
        }
        const char* joiner = "";
        if (lower) {
            sql += column + (lower->second ? ">=?" : ">?");
            binds.push_back(SqliteBackend::Bind::blobOf(lower->first));
            joiner = " AND ";
        }
        if (upper) {
            sql += joiner + column + (upper->second ? "<=?" : "<?");
            binds.push_back(SqliteBackend::Bind::blobOf(upper->first));
        }
        if (!lower && !upper)
            sql += "1";
    }
};

// The condition a filter puts on one index row (alias `alias`), with its binds.
void filterCondition(const Filter& filter, const std::string& alias, std::string& sql,
                     std::vector<Bind>& binds, const std::vector<const Filter*>& folded = {}) {
    auto in = [&](const EncodableList& values) {
        sql += " IN (";
        for (std::size_t i = 0; i < values.size(); ++i) {
            sql += i ? ",?" : "?";
            binds.push_back(Bind::blobOf(encodeValueKey(values[i])));
        }
        sql += ")";
    };
    sql += alias + ".field=?";
    binds.push_back(Bind::textOf(filter.field));
    bool element = filter.op == FilterOp::ArrayContains || filter.op == FilterOp::ArrayContainsAny;
    sql += element ? " AND " + alias + ".kind=1" : " AND " + alias + ".kind=0";
    sql += " AND " + alias + ".value";
    switch (filter.op) {
        case FilterOp::Equal:
        case FilterOp::ArrayContains:
            sql += "=?";
            binds.push_back(Bind::blobOf(encodeValueKey(filter.value)));
            break;
        case FilterOp::NotEqual:
            sql += "<>?";
            binds.push_back(Bind::blobOf(encodeValueKey(filter.value)));
            break;
        case FilterOp::In:
        case FilterOp::ArrayContainsAny:
            in(filter.value.as<EncodableList>());
            break;
        case FilterOp::NotIn:
            sql += " NOT";
            in(filter.value.as<EncodableList>());
            break;
        case FilterOp::Less:
        case FilterOp::LessOrEqual:
        case FilterOp::Greater:
        case FilterOp::GreaterOrEqual:
            sql.resize(sql.size() - (alias.size() + 6));  // the range writes its own column name
            KeyRange range;
            range.add(filter);
            for (const Filter* other : folded)
                range.add(*other);
            range.emit(alias + ".value", sql, binds);
            break;
    }
}

// A filter whose answer is the comparison of index keys: equal keys for equal values (1 and 1.0 alike),
// ranges within one class of values, list elements by their own rows.
bool decidedByKeys(const Filter& filter) {
    if (!isTopLevel(filter.field))
        return false;
    auto isNaN = [](const EncodableValue& value) {
        const auto* number = value.getIf<double>();
        return number && std::isnan(*number);
    };
    switch (filter.op) {
        case FilterOp::Equal:
        case FilterOp::ArrayContains:
            return !isNaN(filter.value);
        case FilterOp::In:
        case FilterOp::ArrayContainsAny: {
            const auto& values = filter.value.as<EncodableList>();
            return std::none_of(values.begin(), values.end(), isNaN);
        }
        case FilterOp::Less:
        case FilterOp::LessOrEqual:
        case FilterOp::Greater:
        case FilterOp::GreaterOrEqual:
            return true;
        case FilterOp::NotEqual:
        case FilterOp::NotIn:
            return false;
    }
    return false;
}

// An index probe on the document at `pathColumn`: cheap through field_index_by_document.
void probe(const Filter& filter, const std::string& pathColumn, std::string& sql, std::vector<Bind>& binds) {
    sql += " AND EXISTS(SELECT 1 FROM field_index x WHERE x.path=" + pathColumn + " AND ";
    filterCondition(filter, "x", sql, binds);
    sql += ")";
}

void presenceProbe(const std::string& field, const std::string& pathColumn, std::string& sql,
                   std::vector<Bind>& binds) {
    sql +=
        " AND EXISTS(SELECT 1 FROM field_index x WHERE x.path=" + pathColumn + " AND x.field=? AND x.kind=0)";
    binds.push_back(Bind::textOf(field));
}

// The other range filters on the field of a range filter: they bound the same index range, so a scan driven
// by one reads only the rows between all of them (a <= x < b reads the 20 rows in between, not everything
// from a to the end of the value class).
std::vector<const Filter*> foldedBounds(const PreparedQuery& query, const Filter& filter) {
    std::vector<const Filter*> bounds;
    if (!isRange(filter.op) || !isTopLevel(filter.field))
        return bounds;
    for (const auto& other : query.filters) {
        if (&other != &filter && other.field == filter.field && isRange(other.op))
            bounds.push_back(&other);
    }
    return bounds;
}

}  // namespace

SqliteBackend::SqliteBackend(sqlite3* db, SqliteBackendOptions options)
    : m_db(db), m_options(std::move(options)) {}

SqliteBackend::~SqliteBackend() {
    for (auto& [sql, statement] : m_statements)
        sqlite3_finalize(statement);
    sqlite3_close_v2(m_db);
}

StoreError SqliteBackend::lastError(const std::string& what) const {
    int code = sqlite3_errcode(m_db) & 0xFF;
    std::string detail = std::string(sqlite3_errmsg(m_db));
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
        return storeError("data-loss",
                          what + ": the database file is damaged or not a database (" + detail + ").");
    }
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return storeError("aborted", what + ": " + detail);
    if (code == SQLITE_CANTOPEN || code == SQLITE_PERM || code == SQLITE_READONLY || code == SQLITE_IOERR ||
        code == SQLITE_FULL) {
        return storeError("unavailable", what + ": " + detail);
    }
    return storeError("internal", what + ": " + detail);
}

StoreStatus SqliteBackend::exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return lastError(sql);
    return Done{};
}

StoreResult<sqlite3_stmt*> SqliteBackend::prepare(const std::string& sql) {
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return found->second;
    if (m_statements.size() >= kStatementCacheSize) {
        for (auto& [text, statement] : m_statements)
            sqlite3_finalize(statement);
        m_statements.clear();
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr) != SQLITE_OK) {
        return lastError("Preparing a statement");
    }
    m_statements.emplace(sql, statement);
    return statement;
}

StoreResult<std::unique_ptr<SqliteBackend>> SqliteBackend::open(const std::string& path,
                                                                SqliteBackendOptions options) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            return storeError("unavailable",
                              "Cannot open the document store at \"" + path + "\": " + std::strerror(errno));
        }
        if (auto created = createStore(path); !created)
            return created.error();
    } else if (S_ISREG(info.st_mode) && info.st_size == 0) {
        return storeError("data-loss",
                          "Cannot open the document store at \"" + path +
                              "\": the file is empty, so whatever it held is lost. Only a missing "
                              "file is made into a new store: restore this one from a backup, or "
                              "remove it to start with an empty store.");
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<SqliteBackend> backend(new SqliteBackend(db, std::move(options)));
    if (rc != SQLITE_OK) {
        return storeError("unavailable", "Cannot open the document store at \"" + path +
                                             "\": " + (db ? sqlite3_errmsg(db) : "out of memory"));
    }
    auto status = backend->initialise(path);
    if (!status)
        return status.error();
    return backend;
}

StoreStatus SqliteBackend::initialise(const std::string& path) {
    sqlite3_busy_timeout(m_db, 10000);
    auto fail = [&](const StoreError& error) {
        return storeError(error.code, "Cannot open the document store at \"" + path + "\": " + error.message);
    };
    // Reads the schema's version and size; the first access to the file, so a damaged header shows here.
    auto inspect = [&](std::int64_t& userVersion, std::int64_t& tableCount) -> StoreStatus {
        for (auto [sql, out] : {std::pair{"PRAGMA user_version", &userVersion},
                                std::pair{"SELECT count(*) FROM sqlite_master", &tableCount}}) {
            auto statement = prepare(sql);
            if (!statement)
                return statement.error();
            StatementUse use(*statement);
            if (sqlite3_step(*statement) != SQLITE_ROW)
                return lastError("Reading the schema");
            *out = sqlite3_column_int64(*statement, 0);
        }
        if (userVersion == 0 && tableCount != 0) {
            return storeError("failed-precondition", "the file is a database of another program.");
        }
        if (userVersion < 0 || userVersion > kSchemaVersion) {
            return storeError("failed-precondition",
                              "the database has schema version " + std::to_string(userVersion) +
                                  ", this program reads " + std::to_string(kSchemaVersion) + ".");
        }
        return Done{};
    };
    std::int64_t userVersion = 0;
    std::int64_t tableCount = 0;
    // Checked before anything is written, so a file that is not ours is left exactly as it was.
    if (auto status = inspect(userVersion, tableCount); !status)
        return fail(status.error());
    if (m_options.checkFile) {
        if (auto status = quickCheck(); !status)
            return fail(status.error());
    }
    if (auto status = exec("PRAGMA journal_mode=WAL"); !status)
        return fail(status.error());
    // NORMAL is durable against a crash of the program in WAL mode; only a power cut may lose the last
    // commits.
    if (auto status = exec("PRAGMA synchronous=NORMAL"); !status)
        return fail(status.error());
    if (userVersion != kSchemaVersion) {
        // Another process may be creating or upgrading the schema at the same moment: decide inside a write
        // transaction.
        if (auto status = exec("BEGIN IMMEDIATE"); !status)
            return fail(status.error());
        auto rollback = [&](const StoreError& error) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return fail(error);
        };
        if (auto status = inspect(userVersion, tableCount); !status)
            return rollback(status.error());
        if (userVersion != kSchemaVersion) {
            if (auto status = exec(userVersion == 0 ? kSchema : kSchemaUpgrade); !status)
                return rollback(status.error());
            std::string setVersion = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
            if (auto status = exec(setVersion.c_str()); !status)
                return rollback(status.error());
        }
        if (auto status = exec("COMMIT"); !status)
            return rollback(status.error());
    }
    mayHaveChanged();
    return Done{};
}

StoreStatus SqliteBackend::quickCheck() {
    // SQLite 3.40 reports a NULL in every row of a WITHOUT ROWID table whose NOT NULL column is declared
    // before the key's columns, as collection_id is in both index tables; a commit always writes that column,
    // so those reports are passed over and the check reads on for real ones.
    static const std::set<std::string> kFalseReports = {"NULL value in field_index.collection_id",
                                                        "NULL value in pair_index.collection_id"};
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA quick_check(2147483647)", -1, &statement, nullptr) != SQLITE_OK)
        return lastError("Checking the file");
    std::string damage;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        std::string report = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (report != "ok" && !kFalseReports.count(report)) {
            damage = report;
            break;
        }
    }
    sqlite3_finalize(statement);
    if (!damage.empty())
        return storeError("data-loss",
                          "the database file is damaged (" + damage + "); restore it from a backup.");
    if (rc != SQLITE_DONE)
        return lastError("Checking the file");
    return Done{};
}

StoreResult<DocumentSnapshot> SqliteBackend::getDocument(const std::string& path) {
    auto statement = prepare(
        "SELECT path, body, create_seconds, create_nanos, update_seconds, update_nanos FROM documents WHERE "
        "path=?");
    if (!statement)
        return statement.error();
    StatementUse use(*statement);
    sqlite3_bind_text(*statement, 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(*statement);
    if (rc == SQLITE_ROW)
        return readDocument(*statement, 0);
    if (rc != SQLITE_DONE)
        return lastError("Reading \"" + path + "\"");
    DocumentSnapshot missing;
    missing.path = path;
    missing.id = path.substr(path.rfind('/') + 1);
    return missing;
}

StoreResult<std::int64_t> SqliteBackend::estimate(const PreparedQuery& query, const Filter& filter) {
    std::string sql = query.group ? "SELECT count(*) FROM (SELECT 1 FROM group_index e WHERE e.collection_id"
                                  : "SELECT count(*) FROM (SELECT 1 FROM field_index e WHERE e.parent";
    sql += "=? AND ";
    std::vector<Bind> binds{Bind::textOf(query.source)};
    filterCondition(filter, "e", sql, binds, foldedBounds(query, filter));
    sql += " LIMIT " + std::to_string(kLargeRange + 1) + ")";
    auto statement = prepare(sql);
    if (!statement)
        return statement.error();
    StatementUse use(*statement);
    bindAll(*statement, binds);
    if (sqlite3_step(*statement) != SQLITE_ROW)
        return lastError("Estimating a query");
    return sqlite3_column_int64(*statement, 0);
}

bool SqliteBackend::pairIndexReady(const PreparedQuery& query, const std::string& eqField,
                                   const std::string& orderField, bool createIfMissing) {
    std::string collectionId = query.group ? query.source : query.source.substr(query.source.rfind('/') + 1);
    auto pair = std::make_tuple(collectionId, eqField, orderField);
    if (m_knownPairs.count(pair))
        return true;
    auto bindFields = [&](sqlite3_stmt* statement) {
        sqlite3_bind_text(statement, 1, collectionId.data(), static_cast<int>(collectionId.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, eqField.data(), static_cast<int>(eqField.size()), SQLITE_STATIC);
        sqlite3_bind_text(statement, 3, orderField.data(), static_cast<int>(orderField.size()),
                          SQLITE_STATIC);
    };
    {
        auto known =
            prepare("SELECT 1 FROM pair_fields WHERE collection_id=? AND eq_field=? AND order_field=?");
        if (!known)
            return false;
        StatementUse use(*known);
        bindFields(*known);
        if (sqlite3_step(*known) == SQLITE_ROW) {
            m_knownPairs.insert(pair);
            return true;
        }
    }
    if (!createIfMissing || sqlite3_get_autocommit(m_db) == 0)
        return false;
    // Declared and filled in one transaction, so every commit after it keeps the pair index complete.
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    auto declare =
        prepare("INSERT OR IGNORE INTO pair_fields(collection_id, eq_field, order_field) VALUES(?,?,?)");
    // Filled from the documents themselves, so the two fields need no rows of their own.
    auto documents = prepare("SELECT path, parent, body FROM documents WHERE collection_id=?");
    auto insert = prepare(
        "INSERT OR IGNORE INTO pair_index(parent, collection_id, eq_field, eq_value, order_field, "
        "order_value, path) VALUES(?,?,?,?,?,?,?)");
    bool ok = declare && documents && insert;
    if (ok) {
        StatementUse use(*declare);
        bindFields(*declare);
        ok = sqlite3_step(*declare) == SQLITE_DONE;
    }
    if (ok && sqlite3_changes(m_db) == 1) {
        auto text = [](sqlite3_stmt* statement, int index, const std::string& value) {
            sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        };
        const PairFields fields{{eqField, orderField}};
        StatementUse use(*documents);
        text(*documents, 1, collectionId);
        int rc = SQLITE_DONE;
        while (ok && (rc = sqlite3_step(*documents)) == SQLITE_ROW) {
            std::string path = reinterpret_cast<const char*>(sqlite3_column_text(*documents, 0));
            std::string parent = reinterpret_cast<const char*>(sqlite3_column_text(*documents, 1));
            auto* body = static_cast<const std::uint8_t*>(sqlite3_column_blob(*documents, 2));
            auto data = decodeDocument(body, static_cast<std::size_t>(sqlite3_column_bytes(*documents, 2)));
            ok = data.ok();  // else the query reads the documents and reports the damage
            for (const auto& entry : ok ? pairEntries(*data, fields) : std::set<PairEntry>{}) {
                StatementUse row(*insert);
                bindPairRow(*insert, parent, collectionId, entry, path);
                ok = ok && sqlite3_step(*insert) == SQLITE_DONE;
            }
        }
        ok = ok && rc == SQLITE_DONE;
    }
    if (!ok || !exec("COMMIT")) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    m_knownPairs.insert(pair);
    return true;
}

bool SqliteBackend::groupIndexReady(const std::string& collectionId) {
    if (m_knownGroups.count(collectionId))
        return true;
    auto bindId = [&](sqlite3_stmt* statement) {
        sqlite3_bind_text(statement, 1, collectionId.data(), static_cast<int>(collectionId.size()),
                          SQLITE_STATIC);
    };
    {
        auto known = prepare("SELECT 1 FROM group_collections WHERE collection_id=?");
        if (!known)
            return false;
        StatementUse use(*known);
        bindId(*known);
        if (sqlite3_step(*known) == SQLITE_ROW) {
            m_knownGroups.insert(collectionId);
            return true;
        }
    }
    if (sqlite3_get_autocommit(m_db) == 0)
        return false;
    // Declared and filled in one transaction, so every commit after it keeps the group index complete.
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    auto declare = prepare("INSERT OR IGNORE INTO group_collections(collection_id) VALUES(?)");
    auto fill = prepare(
        "INSERT OR IGNORE INTO group_index(collection_id, field, kind, value, path) "
        "SELECT d.collection_id, x.field, x.kind, x.value, x.path FROM documents d "
        "JOIN field_index x ON x.path=d.path WHERE d.collection_id=?");
    bool ok = declare && fill;
    if (ok) {
        StatementUse use(*declare);
        bindId(*declare);
        ok = sqlite3_step(*declare) == SQLITE_DONE;
    }
    if (ok && sqlite3_changes(m_db) == 1) {
        StatementUse use(*fill);
        bindId(*fill);
        ok = sqlite3_step(*fill) == SQLITE_DONE;
    }
    if (!ok || !exec("COMMIT")) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    m_knownGroups.insert(collectionId);
    return true;
}

bool SqliteBackend::fieldsIndexed(const std::string& collectionId, const std::set<std::string>& fields) {
    std::vector<std::string> missing;
    for (const auto& field : fields) {
        if (m_knownFields.count({collectionId, field}))
            continue;
        auto known = prepare("SELECT 1 FROM indexed_fields WHERE collection_id=? AND field=?");
        if (!known)
            return false;
        StatementUse use(*known);
        sqlite3_bind_text(*known, 1, collectionId.data(), static_cast<int>(collectionId.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(*known, 2, field.data(), static_cast<int>(field.size()), SQLITE_STATIC);
        if (sqlite3_step(*known) == SQLITE_ROW)
            m_knownFields.insert({collectionId, field});
        else
            missing.push_back(field);
    }
    if (missing.empty())
        return true;
    if (sqlite3_get_autocommit(m_db) == 0)
        return false;
    // Declared and filled from the stored documents in one transaction, so every commit after it keeps the
    // new rows complete.
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    auto rollback = [&] {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    auto declare = prepare("INSERT OR IGNORE INTO indexed_fields(collection_id, field) VALUES(?,?)");
    auto grouped = prepare("SELECT 1 FROM group_collections WHERE collection_id=?");
    auto documents = prepare("SELECT path, parent, body FROM documents WHERE collection_id=?");
    auto insertEntry = prepare(
        "INSERT OR IGNORE INTO field_index(parent, collection_id, field, kind, value, path) "
        "VALUES(?,?,?,?,?,?)");
    auto insertGroupEntry = prepare(
        "INSERT OR IGNORE INTO group_index(collection_id, field, kind, value, path) VALUES(?,?,?,?,?)");
    if (!declare || !grouped || !documents || !insertEntry || !insertGroupEntry)
        return rollback();
    auto text = [](sqlite3_stmt* statement, int index, const std::string& value) {
        sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    };
    std::set<std::string> added;  // declared meanwhile by another connection: filled by it
    for (const auto& field : missing) {
        StatementUse use(*declare);
        text(*declare, 1, collectionId);
        text(*declare, 2, field);
        if (sqlite3_step(*declare) != SQLITE_DONE)
            return rollback();
        if (sqlite3_changes(m_db) == 1)
            added.insert(field);
    }
    bool isGrouped = false;
    {
        StatementUse use(*grouped);
        text(*grouped, 1, collectionId);
        isGrouped = sqlite3_step(*grouped) == SQLITE_ROW;
    }
    if (!added.empty()) {
        StatementUse use(*documents);
        text(*documents, 1, collectionId);
        int rc;
        while ((rc = sqlite3_step(*documents)) == SQLITE_ROW) {
            std::string path = reinterpret_cast<const char*>(sqlite3_column_text(*documents, 0));
            std::string parent = reinterpret_cast<const char*>(sqlite3_column_text(*documents, 1));
            auto* body = static_cast<const std::uint8_t*>(sqlite3_column_blob(*documents, 2));
            auto data = decodeDocument(body, static_cast<std::size_t>(sqlite3_column_bytes(*documents, 2)));
            if (!data)
                return rollback();  // the query reads the documents instead and reports the damage
            for (const auto& entry : indexEntries(*data, added)) {
                for (auto* statement : {*insertEntry, *insertGroupEntry}) {
                    bool byGroup = statement == *insertGroupEntry;
                    if (byGroup && !isGrouped)
                        continue;
                    StatementUse insert(statement);
                    int column = 1;
                    text(statement, column++, byGroup ? collectionId : parent);
                    if (!byGroup)
                        text(statement, column++, collectionId);
                    text(statement, column++, entry.field);
                    sqlite3_bind_int(statement, column++, entry.kind);
                    sqlite3_bind_blob(statement, column++, entry.value.data(),
                                      static_cast<int>(entry.value.size()), SQLITE_STATIC);
                    text(statement, column, path);
                    if (sqlite3_step(statement) != SQLITE_DONE)
                        return rollback();
                }
            }
        }
        if (rc != SQLITE_DONE)
            return rollback();
    }
    if (!exec("COMMIT"))
        return rollback();
    for (const auto& field : missing)
        m_knownFields.insert({collectionId, field});
    return true;
}

// Picks how to find a query's candidates:
//  - from the pair index of an equality filter and the ordered (or, for a count, ranged) field;
//  - from the index range of its most selective equality, membership or range filter;
//  - walking the index of its first order-by field in order, stopping at the limit, when no filter narrows
//    the collection to a small range;
//  - walking the collection itself (no usable filter, or only the document name ordered).
// Every other top-level filter becomes an index probe on the candidate, so that documents are read only
// when they match; nested fields are checked in memory afterwards.
StoreResult<SqliteBackend::Plan> SqliteBackend::planQuery(const PreparedQuery& query, bool forCount) {
    const std::string scope = query.group ? "collection_id" : "parent";
    const std::string indexTable = query.group ? "group_index" : "field_index";
    const OrderBy& first = query.orderBys.front();
    bool simpleOrder = query.orderBys.size() == 2 && isTopLevel(first.field) &&
                       query.orderBys[1].direction == first.direction;
    bool nameOnly = query.orderBys.size() == 1;
    bool limited = query.limit.has_value() && !forCount;

    Plan plan;
    bool allInSql = query.filters.end() == std::find_if(query.filters.begin(), query.filters.end(),
                                                        [](const auto& f) { return !isTopLevel(f.field); });
    allInSql = allInSql && !query.startKeys && !query.endKeys &&
               std::all_of(query.orderBys.begin(), query.orderBys.end(), [](const OrderBy& order) {
                   return order.field == kDocumentIdField || isTopLevel(order.field);
               });
    plan.countOnly = forCount && allInSql;

    std::map<const Filter*, std::int64_t> sizes;
    auto sizeOf = [&](const Filter& filter) -> StoreResult<std::int64_t> {
        auto known = sizes.find(&filter);
        if (known != sizes.end())
            return known->second;
        auto size = estimate(query, filter);
        if (size)
            sizes[&filter] = *size;
        return size;
    };

    // An equality plus an order (for a page or its count) or a range (for a count) on another field: served
    // by a pair index.
    const Filter* pairEquality = nullptr;
    std::string pairField;
    for (const auto& filter : query.filters) {
        if (filter.op != FilterOp::Equal || !isTopLevel(filter.field))
            continue;
        if (simpleOrder && filter.field != first.field && (!forCount || plan.countOnly)) {
            pairField = first.field;
        } else if (plan.countOnly) {
            for (const auto& other : query.filters) {
                if (isRange(other.op) && isTopLevel(other.field) && other.field != filter.field)
                    pairField = other.field;
            }
        }
        if (pairField.empty())
            continue;
        // Made on first need whatever the collection's size: below a few hundred matches the page would
        // otherwise read and sort every match. The cost falls on writes: each document of the collection
        // that holds both fields gets one more index row per declared pair (one more B-tree insert when it
        // is added, a delete and an insert when either value changes).
        if (pairIndexReady(query, filter.field, pairField, true)) {
            pairEquality = &filter;
            break;
        }
        pairField.clear();
    }

    // The fields the plan reads index rows of get them on its first run (those a pair index serves need
    // none), and a group query the index keyed by collection id; should that fail (the database busy for
    // long), the query reads its documents instead.
    std::set<std::string> fields;
    for (const auto& filter : query.filters) {
        bool servedByPair =
            pairEquality && (&filter == pairEquality || (filter.field == pairField && isRange(filter.op)));
        if (isTopLevel(filter.field) && !servedByPair)
            fields.insert(filter.field);
    }
    for (const auto& order : query.orderBys) {
        if (isTopLevel(order.field) && !(pairEquality && order.field == pairField))
            fields.insert(order.field);
    }
    std::string collectionId = query.group ? query.source : query.source.substr(query.source.rfind('/') + 1);
    if (!fieldsIndexed(collectionId, fields) || (query.group && !groupIndexReady(query.source))) {
        Plan scan;
        scan.sql =
            "SELECT path, body, create_seconds, create_nanos, update_seconds, update_nanos FROM documents "
            "WHERE " +
            scope + "=?";
        scan.binds.push_back(Bind::textOf(query.source));
        return scan;
    }

    const Filter* driver = nullptr;
    std::int64_t driverEstimate = 0;
    // Sizes matter only to choose among several filters, or between a filter and walking an order.
    // Range filters on one field make one candidate: the first of them, with the others folded in.
    auto candidate = [&](const Filter& filter) {
        if (!canDrive(filter))
            return false;
        return !isRange(filter.op) ||
               std::none_of(query.filters.begin(), query.filters.end(), [&](const Filter& f) {
                   return &f < &filter && f.field == filter.field && isRange(f.op);
               });
    };
    bool needSizes = forCount || query.limit.has_value() ||
                     std::count_if(query.filters.begin(), query.filters.end(), candidate) > 1;
    for (const auto& filter : query.filters) {
        if (pairEquality || !candidate(filter))
            continue;
        auto size = needSizes ? sizeOf(filter) : StoreResult<std::int64_t>(0);
        if (!size)
            return size.error();
        if (!driver || *size < driverEstimate) {
            driver = &filter;
            driverEstimate = *size;
        }
    }

    bool walkOrder = !pairEquality && limited && simpleOrder && (!driver || driverEstimate > kLargeRange);
    bool walkNames = !pairEquality && limited && nameOnly && (!driver || driverEstimate > kLargeRange);
    if (walkOrder || walkNames || pairEquality)
        driver = nullptr;
    // A driving equality, membership or range on the first ordered field reads its index rows in the
    // query's order already (by value, then path): the rows need no sort, and a limit stops the scan.
    bool driverInOrder = driver && !plan.countOnly && simpleOrder && driver->field == first.field &&
                         (driver->op == FilterOp::Equal || driver->op == FilterOp::In || isRange(driver->op));
    std::vector<const Filter*> folded = driver ? foldedBounds(query, *driver) : std::vector<const Filter*>{};
    // Ordered by name only, the rows of one value of a driving equality come by path, which is the name's
    // order (a path's key is its bytes, escaped in an order-keeping way).
    bool nameInOrder = driver && !plan.countOnly && nameOnly &&
                       (driver->op == FilterOp::Equal || driver->op == FilterOp::ArrayContains);

    const char* columns = plan.countOnly
                              ? nullptr
                              : "d.path, d.body, d.create_seconds, d.create_nanos, d.update_seconds, "
                                "d.update_nanos";
    std::string& sql = plan.sql;
    std::string pathColumn;
    std::string walkColumn;  // the value column rows arrive ordered by, when they do
    bool ascending = first.direction == Direction::Ascending;
    if (pairEquality) {
        pathColumn = "e.path";
        walkColumn = "e.order_value";
        sql = plan.countOnly ? std::string("SELECT count(*) FROM pair_index e WHERE ")
                             : std::string("SELECT ") + columns +
                                   " FROM pair_index e JOIN documents d ON d.path=e.path WHERE ";
        sql += "e." + scope + "=? AND e.eq_field=? AND e.eq_value=? AND e.order_field=?";
        plan.binds.push_back(Bind::textOf(query.source));
        plan.binds.push_back(Bind::textOf(pairEquality->field));
        plan.binds.push_back(Bind::blobOf(encodeValueKey(pairEquality->value)));
        plan.binds.push_back(Bind::textOf(pairField));
    } else if (driver || walkOrder) {
        pathColumn = "e.path";
        bool element = driver && (driver->op == FilterOp::ArrayContainsAny);
        plan.mayRepeat = element;
        if (plan.countOnly) {
            sql = element ? "SELECT count(DISTINCT e.path)" : "SELECT count(*)";
            sql += " FROM " + indexTable + " e WHERE e." + scope + "=? AND ";
        } else {
            sql = std::string("SELECT ") + columns + " FROM " + indexTable +
                  " e JOIN documents d ON d.path=e.path WHERE e." + scope + "=? AND ";
        }
        plan.binds.push_back(Bind::textOf(query.source));
        if (driver) {
            if (driverInOrder && isRange(driver->op)) {
                // The walk below bounds the range, cursors included.
                sql += "e.field=? AND e.kind=0";
                plan.binds.push_back(Bind::textOf(driver->field));
            } else {
                filterCondition(*driver, "e", sql, plan.binds, folded);
            }
            if (driverInOrder)
                walkColumn = "e.value";
        } else {
            walkColumn = "e.value";
            sql += "e.field=? AND e.kind=0";
            plan.binds.push_back(Bind::textOf(first.field));
        }
    } else {
        pathColumn = "d.path";
        sql = plan.countOnly ? "SELECT count(*)" : std::string("SELECT ") + columns;
        sql += " FROM documents d WHERE d." + scope + "=?";
        plan.binds.push_back(Bind::textOf(query.source));
    }
    const std::string& walkedField = pairEquality ? pairField : first.field;
    if (!walkColumn.empty()) {
        // Exact bounds from range filters on the walked field, and the cursors' first values, folded
        // into one range.
        KeyRange range;
        for (const auto& filter : query.filters) {
            if (filter.field == walkedField && isRange(filter.op))
                range.add(filter);
        }
        // A cursor of one value is a bound on that value alone, exact; a longer one also bounds the names
        // of the documents holding its first value, which are checked row by row.
        if (!plan.countOnly && query.startKeys && !query.startKeys->empty()) {
            bool inclusive = query.startKeys->size() > 1 || query.startInclusive;
            if (ascending)
                range.addLower(query.startKeys->front(), inclusive);
            else
                range.addUpper(query.startKeys->front(), inclusive);
        }
        if (!plan.countOnly && query.endKeys && !query.endKeys->empty()) {
            bool inclusive = query.endKeys->size() > 1 || query.endInclusive;
            if (ascending)
                range.addUpper(query.endKeys->front(), inclusive);
            else
                range.addLower(query.endKeys->front(), inclusive);
        }
        sql += " AND ";
        range.emit(walkColumn, sql, plan.binds);
    }
    for (const auto& filter : query.filters) {
        if (&filter == driver || &filter == pairEquality || !isTopLevel(filter.field) ||
            std::find(folded.begin(), folded.end(), &filter) != folded.end())
            continue;
        if (!walkColumn.empty() && filter.field == walkedField && isRange(filter.op))
            continue;  // already exact bounds
        probe(filter, pathColumn, sql, plan.binds);
    }
    if (plan.countOnly) {
        // Ordered fields must be present even when no filter names them.
        for (const auto& order : query.orderBys) {
            bool filtered = std::any_of(query.filters.begin(), query.filters.end(),
                                        [&](const Filter& filter) { return filter.field == order.field; });
            if (order.field != kDocumentIdField && !filtered && order.field != pairField)
                presenceProbe(order.field, pathColumn, sql, plan.binds);
        }
    }
    if (!plan.countOnly && !walkColumn.empty() && (walkOrder || driverInOrder || pairEquality)) {
        const char* direction = ascending ? " ASC" : " DESC";
        sql += " ORDER BY " + walkColumn + direction + ", e.path" + direction;
        plan.inOrder = true;
    } else if (walkNames) {
        // A cursor's key for the name is the escaped path and a terminator; paths hold no zero bytes.
        auto bound = [&](const std::optional<std::vector<std::string>>& keys, bool lower) {
            if (!keys || keys->empty() || keys->front().size() < 2)
                return;
            sql += std::string(" AND d.path") + (lower == ascending ? ">=?" : "<=?");
            plan.binds.push_back(Bind::textOf(keys->front().substr(0, keys->front().size() - 2)));
        };
        bound(query.startKeys, true);
        bound(query.endKeys, false);
        sql += ascending ? " ORDER BY d.path ASC" : " ORDER BY d.path DESC";
        plan.inOrder = true;
    } else if (nameInOrder) {
        sql += ascending ? " ORDER BY e.path ASC" : " ORDER BY e.path DESC";
        plan.inOrder = true;
    }
    // Rows in order, every filter a condition of the statement whose index keys decide it exactly, and the
    // cursors (if any) exact bounds of the walk: the rows need no second look.
    auto exactBound = [&](const std::optional<std::vector<std::string>>& keys) {
        return !keys || (keys->size() == 1 && !walkColumn.empty());
    };
    plan.exact = plan.inOrder && exactBound(query.startKeys) && exactBound(query.endKeys) &&
                 std::all_of(query.filters.begin(), query.filters.end(), decidedByKeys);
    return plan;
}

StoreResult<std::vector<DocumentSnapshot>> SqliteBackend::runQuery(const PreparedQuery& query) {
    auto plan = planQuery(query, false);
    if (!plan)
        return plan.error();
    auto statement = prepare(plan->sql);
    if (!statement)
        return statement.error();
    StatementUse use(*statement);
    bindAll(*statement, plan->binds);
    std::vector<DocumentSnapshot> documents;
    std::unordered_set<std::string> seen;
    const std::size_t limit = query.limit ? static_cast<std::size_t>(*query.limit) : SIZE_MAX;
    if (plan->inOrder && limit == 0)
        return documents;
    // A query that selects fields reads only those and the ones its filters and orders look at.
    std::optional<std::vector<std::string>> read;
    if (query.fields) {
        read = *query.fields;
        auto add = [&](const std::string& path) {
            std::string top = path.substr(0, path.find('.'));
            if (path != kDocumentIdField && std::find(read->begin(), read->end(), top) == read->end())
                read->push_back(std::move(top));
        };
        for (const auto& filter : query.filters)
            add(filter.field);
        for (const auto& order : query.orderBys)
            add(order.field);
    }
    int rc;
    while ((rc = sqlite3_step(*statement)) == SQLITE_ROW) {
        auto document = readDocument(*statement, 0, read ? &*read : nullptr);
        if (!document)
            return document.error();
        if (plan->mayRepeat && !seen.insert(document->path).second)
            continue;
        if (!plan->inOrder) {
            documents.push_back(std::move(document).value());
            continue;
        }
        if (plan->exact) {
            documents.push_back(std::move(document).value());
            if (documents.size() >= limit)
                break;
            continue;
        }
        // Rows come in the query's order: check each and stop once the page is full or past the end.
        if (!query.matches(*document))
            continue;
        auto position = query.position(*document);
        if (!position)
            continue;
        if (query.pastEnd(*position))
            break;
        if (!query.withinCursors(*position))
            continue;
        documents.push_back(std::move(document).value());
        if (documents.size() >= limit)
            break;
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return lastError("Running a query");
    if (plan->inOrder) {
        if (query.reverseResult)
            std::reverse(documents.begin(), documents.end());
        return documents;
    }
    return evaluateQuery(query, std::move(documents));
}

StoreResult<std::int64_t> SqliteBackend::count(const PreparedQuery& query) {
    auto plan = planQuery(query, true);
    if (!plan)
        return plan.error();
    if (!plan->countOnly) {
        auto documents = runQuery(query);
        if (!documents)
            return documents.error();
        return static_cast<std::int64_t>(documents->size());
    }
    auto statement = prepare(plan->sql);
    if (!statement)
        return statement.error();
    StatementUse use(*statement);
    bindAll(*statement, plan->binds);
    if (sqlite3_step(*statement) != SQLITE_ROW)
        return lastError("Counting a query");
    std::int64_t total = sqlite3_column_int64(*statement, 0);
    return query.limit ? std::min(total, *query.limit) : total;
}

StoreResult<std::vector<std::string>> SqliteBackend::explainQueryPlan(const PreparedQuery& query) {
    auto plan = planQuery(query, false);
    if (!plan)
        return plan.error();
    sqlite3_stmt* statement = nullptr;
    std::string sql = "EXPLAIN QUERY PLAN " + plan->sql;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        return lastError("Explaining a query");
    }
    bindAll(statement, plan->binds);
    std::vector<std::string> lines;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        lines.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)));
    }
    sqlite3_finalize(statement);
    return lines;
}

StoreResult<CommitResult> SqliteBackend::commit(const std::vector<Write>& writes, Timestamp proposedTime) {
    if (writes.size() > kMaxWritesPerBatch) {
        return storeError("invalid-argument", "A batch holds at most 500 writes; this one has " +
                                                  std::to_string(writes.size()) + ".");
    }
    for (const auto& write : writes) {
        auto path = parseDocumentPath(write.path);
        if (!path)
            return path.error();
    }
    if (auto status = exec("BEGIN IMMEDIATE"); !status)
        return status.error();
    auto fail = [&](StoreError error) -> StoreResult<CommitResult> {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return error;
    };

    // Commit times only move forward, whatever the clocks of the processes sharing the file say.
    CommitResult result;
    result.commitTime = proposedTime;
    {
        auto last = prepare("SELECT value FROM store_meta WHERE key='last_commit'");
        if (!last)
            return fail(last.error());
        StatementUse use(*last);
        if (sqlite3_step(*last) == SQLITE_ROW) {
            std::int64_t lastNanos = sqlite3_column_int64(*last, 0);
            Timestamp previous{lastNanos / 1'000'000'000,
                               static_cast<std::int32_t>(lastNanos % 1'000'000'000)};
            if (!(previous < result.commitTime)) {
                std::int64_t next = lastNanos + 1;
                result.commitTime =
                    Timestamp{next / 1'000'000'000, static_cast<std::int32_t>(next % 1'000'000'000)};
            }
        }
    }

    auto load = prepare(
        "SELECT path, body, create_seconds, create_nanos, update_seconds, update_nanos FROM documents WHERE "
        "path=?");
    auto upsert = prepare(
        "INSERT OR REPLACE INTO documents(path, parent, collection_id, body, create_seconds, create_nanos, "
        "update_seconds, update_nanos) VALUES(?,?,?,?,?,?,?,?)");
    auto removeDocument = prepare("DELETE FROM documents WHERE path=?");
    auto removeEntry =
        prepare("DELETE FROM field_index WHERE parent=? AND field=? AND kind=? AND value=? AND path=?");
    auto insertEntry = prepare(
        "INSERT INTO field_index(parent, collection_id, field, kind, value, path) VALUES(?,?,?,?,?,?)");
    auto logChange = prepare("INSERT INTO changes(path) VALUES(?)");
    auto pairFields = prepare("SELECT eq_field, order_field FROM pair_fields WHERE collection_id=?");
    auto removePair = prepare(
        "DELETE FROM pair_index WHERE parent=? AND eq_field=? AND eq_value=? AND order_field=? AND "
        "order_value=? "
        "AND path=?");
    auto insertPair = prepare(
        "INSERT OR IGNORE INTO pair_index(parent, collection_id, eq_field, eq_value, order_field, "
        "order_value, path) "
        "VALUES(?,?,?,?,?,?,?)");
    // For a document whose body no longer decodes: its index rows found by path alone. The pair index is
    // keyed by collection first, so that search reads the collection's pair rows; it serves only this repair.
    auto removeEntries = prepare("DELETE FROM field_index WHERE path=?");
    auto removePairs = prepare("DELETE FROM pair_index WHERE parent=? AND path=?");
    auto grouped = prepare("SELECT 1 FROM group_collections WHERE collection_id=?");
    auto indexedFields = prepare("SELECT field FROM indexed_fields WHERE collection_id=?");
    auto removeGroupEntry = prepare(
        "DELETE FROM group_index WHERE collection_id=? AND field=? AND kind=? AND value=? AND path=?");
    auto insertGroupEntry =
        prepare("INSERT INTO group_index(collection_id, field, kind, value, path) VALUES(?,?,?,?,?)");
    auto removeGroupEntries = prepare("DELETE FROM group_index WHERE collection_id=? AND path=?");
    for (auto* statement : {&load, &upsert, &removeDocument, &removeEntry, &insertEntry, &logChange,
                            &pairFields, &removePair, &insertPair, &removeEntries, &removePairs, &grouped,
                            &removeGroupEntry, &insertGroupEntry, &removeGroupEntries, &indexedFields}) {
        if (!*statement)
            return fail(statement->error());
    }

    // What each collection id keeps, read once per commit: the fields with index rows, the pairs declared for
    // it, and whether it has a group index.
    struct CollectionIndexes {
        std::set<std::string> fields;
        PairFields pairs;
        bool grouped = false;
    };
    std::map<std::string, CollectionIndexes> indexesOf;
    auto indexesFor = [&](const std::string& collectionId) -> const CollectionIndexes& {
        auto known = indexesOf.find(collectionId);
        if (known != indexesOf.end())
            return known->second;
        CollectionIndexes indexes;
        auto bindId = [&](sqlite3_stmt* statement) {
            sqlite3_bind_text(statement, 1, collectionId.data(), static_cast<int>(collectionId.size()),
                              SQLITE_STATIC);
        };
        {
            StatementUse use(*pairFields);
            bindId(*pairFields);
            while (sqlite3_step(*pairFields) == SQLITE_ROW) {
                indexes.pairs.emplace_back(
                    reinterpret_cast<const char*>(sqlite3_column_text(*pairFields, 0)),
                    reinterpret_cast<const char*>(sqlite3_column_text(*pairFields, 1)));
            }
        }
        {
            StatementUse use(*grouped);
            bindId(*grouped);
            indexes.grouped = sqlite3_step(*grouped) == SQLITE_ROW;
        }
        {
            StatementUse use(*indexedFields);
            bindId(*indexedFields);
            while (sqlite3_step(*indexedFields) == SQLITE_ROW)
                indexes.fields.emplace(reinterpret_cast<const char*>(sqlite3_column_text(*indexedFields, 0)));
        }
        return indexesOf.emplace(collectionId, std::move(indexes)).first->second;
    };

    for (std::size_t i = 0; i < writes.size(); ++i) {
        const Write& write = writes[i];
        const std::string& path = write.path;
        std::string parent = documentParent(path);
        std::string collectionId = collectionIdOf(path);
        auto text = [](sqlite3_stmt* s, int index, const std::string& value) {
            sqlite3_bind_text(s, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        };

        auto logged = [&]() -> StoreStatus {
            StatementUse use(*logChange);
            text(*logChange, 1, path);
            if (sqlite3_step(*logChange) != SQLITE_DONE)
                return lastError("Logging a change");
            result.changedPaths.push_back(path);
            if (m_options.afterWriteApplied)
                m_options.afterWriteApplied(i);
            return Done{};
        };

        std::optional<DocumentSnapshot> existing;
        bool unreadable = false;
        {
            StatementUse use(*load);
            text(*load, 1, path);
            int rc = sqlite3_step(*load);
            if (rc == SQLITE_ROW) {
                auto document = readDocument(*load, 0);
                if (document)
                    existing = std::move(document).value();
                else if (write.kind == Write::Kind::Delete)
                    unreadable = true;
                else
                    return fail(document.error());
            } else if (rc != SQLITE_DONE) {
                return fail(lastError("Reading \"" + path + "\""));
            }
        }
        if (unreadable) {
            // A damaged document can still be deleted, so that it no longer blocks reads of its collection.
            for (auto* statement : {&removeEntries, &removePairs, &removeGroupEntries, &removeDocument}) {
                StatementUse use(**statement);
                if (statement == &removePairs || statement == &removeGroupEntries) {
                    text(**statement, 1, statement == &removePairs ? parent : collectionId);
                    text(**statement, 2, path);
                } else {
                    text(**statement, 1, path);
                }
                if (sqlite3_step(**statement) != SQLITE_DONE)
                    return fail(lastError("Deleting \"" + path + "\""));
            }
            if (auto status = logged(); !status)
                return fail(status.error());
            continue;
        }
        auto next = applyWrite(existing ? std::optional<EncodableMap>(existing->data) : std::nullopt, write,
                               result.commitTime);
        if (!next)
            return fail(next.error());
        if (write.kind == Write::Kind::Verify)
            continue;  // a check that holds changes nothing
        if (!existing && !*next)
            continue;  // deleting what is not there changes nothing

        const CollectionIndexes& indexes = indexesFor(collectionId);
        std::set<IndexEntry> oldEntries =
            existing ? indexEntries(existing->data, indexes.fields) : std::set<IndexEntry>{};
        std::set<IndexEntry> newEntries =
            *next ? indexEntries(**next, indexes.fields) : std::set<IndexEntry>{};
        // One row of the field index (keyed by parent) and, for a grouped collection id, of the group index.
        auto stepEntry = [&](sqlite3_stmt* statement, const IndexEntry& entry, bool byGroup, bool inserting) {
            StatementUse use(statement);
            int column = 1;
            text(statement, column++, byGroup ? collectionId : parent);
            if (inserting && !byGroup)
                text(statement, column++, collectionId);
            text(statement, column++, entry.field);
            sqlite3_bind_int(statement, column++, entry.kind);
            sqlite3_bind_blob(statement, column++, entry.value.data(), static_cast<int>(entry.value.size()),
                              SQLITE_STATIC);
            text(statement, column, path);
            return sqlite3_step(statement) == SQLITE_DONE;
        };
        for (const auto& entry : oldEntries) {
            if (newEntries.count(entry))
                continue;
            if (!stepEntry(*removeEntry, entry, false, false) ||
                (indexes.grouped && !stepEntry(*removeGroupEntry, entry, true, false)))
                return fail(lastError("Updating the index"));
        }
        for (const auto& entry : newEntries) {
            if (oldEntries.count(entry))
                continue;
            if (!stepEntry(*insertEntry, entry, false, true) ||
                (indexes.grouped && !stepEntry(*insertGroupEntry, entry, true, true)))
                return fail(lastError("Updating the index"));
        }
        const PairFields& pairs = indexes.pairs;
        if (!pairs.empty()) {
            auto oldPairs = existing ? pairEntries(existing->data, pairs) : std::set<PairEntry>{};
            auto newPairs = *next ? pairEntries(**next, pairs) : std::set<PairEntry>{};
            auto blob = [](sqlite3_stmt* s, int index, const std::string& value) {
                sqlite3_bind_blob(s, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
            };
            for (const auto& entry : oldPairs) {
                if (newPairs.count(entry))
                    continue;
                StatementUse use(*removePair);
                text(*removePair, 1, parent);
                text(*removePair, 2, entry.eqField);
                blob(*removePair, 3, entry.eqValue);
                text(*removePair, 4, entry.orderField);
                blob(*removePair, 5, entry.orderValue);
                text(*removePair, 6, path);
                if (sqlite3_step(*removePair) != SQLITE_DONE)
                    return fail(lastError("Updating the pair index"));
            }
            for (const auto& entry : newPairs) {
                if (oldPairs.count(entry))
                    continue;
                StatementUse use(*insertPair);
                bindPairRow(*insertPair, parent, collectionId, entry, path);
                if (sqlite3_step(*insertPair) != SQLITE_DONE)
                    return fail(lastError("Updating the pair index"));
            }
        }
        if (*next) {
            Bytes body = encodeDocument(**next);
            Timestamp created = existing ? existing->createTime : result.commitTime;
            StatementUse use(*upsert);
            text(*upsert, 1, path);
            text(*upsert, 2, parent);
            text(*upsert, 3, collectionId);
            sqlite3_bind_blob(*upsert, 4, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
            sqlite3_bind_int64(*upsert, 5, created.seconds);
            sqlite3_bind_int(*upsert, 6, created.nanoseconds);
            sqlite3_bind_int64(*upsert, 7, result.commitTime.seconds);
            sqlite3_bind_int(*upsert, 8, result.commitTime.nanoseconds);
            if (sqlite3_step(*upsert) != SQLITE_DONE)
                return fail(lastError("Writing \"" + path + "\""));
        } else {
            StatementUse use(*removeDocument);
            text(*removeDocument, 1, path);
            if (sqlite3_step(*removeDocument) != SQLITE_DONE)
                return fail(lastError("Deleting \"" + path + "\""));
        }
        if (auto status = logged(); !status)
            return fail(status.error());
    }

    std::int64_t commitNanos = result.commitTime.seconds * 1'000'000'000 + result.commitTime.nanoseconds;
    std::string meta = "INSERT OR REPLACE INTO store_meta(key, value) VALUES('last_commit', " +
                       std::to_string(commitNanos) + ")";
    if (auto status = exec(meta.c_str()); !status)
        return fail(status.error());
    if (!result.changedPaths.empty()) {
        std::string trim = "DELETE FROM changes WHERE sequence <= " +
                           std::to_string(sqlite3_last_insert_rowid(m_db) - kChangeFeedLength);
        if (auto status = exec(trim.c_str()); !status)
            return fail(status.error());
    }
    if (auto status = exec("COMMIT"); !status)
        return fail(status.error());
    return result;
}

StoreResult<std::int64_t> SqliteBackend::latestChange() {
    auto statement = prepare("SELECT coalesce(max(sequence), 0) FROM changes");
    if (!statement)
        return statement.error();
    StatementUse use(*statement);
    if (sqlite3_step(*statement) != SQLITE_ROW)
        return lastError("Reading the change feed");
    return sqlite3_column_int64(*statement, 0);
}

StoreResult<ChangeBatch> SqliteBackend::changesSince(std::int64_t sequence) {
    auto statement = prepare("SELECT sequence, path FROM changes WHERE sequence>? ORDER BY sequence");
    if (!statement)
        return statement.error();
    StatementUse use(*statement);
    sqlite3_bind_int64(*statement, 1, sequence);
    ChangeBatch batch;
    batch.lastSequence = sequence;
    int rc;
    while ((rc = sqlite3_step(*statement)) == SQLITE_ROW) {
        std::int64_t at = sqlite3_column_int64(*statement, 0);
        if (batch.paths.empty() && at != sequence + 1)
            batch.complete = false;
        batch.lastSequence = at;
        batch.paths.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(*statement, 1)));
    }
    if (rc != SQLITE_DONE)
        return lastError("Reading the change feed");
    return batch;
}

void SqliteBackend::onLogGrowth(std::function<void(int pages)> callback) {
    m_logGrowth = std::move(callback);
    sqlite3_wal_hook(
        m_db,
        [](void* self, sqlite3*, const char*, int pages) {
            static_cast<SqliteBackend*>(self)->m_logGrowth(pages);
            return SQLITE_OK;
        },
        this);
}

void SqliteBackend::checkpoint() {
    sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

// A deferred transaction takes its read snapshot at its first read, and keeps it until it ends.
StoreStatus SqliteBackend::beginSnapshot() {
    return exec("BEGIN");
}

void SqliteBackend::endSnapshot() {
    if (sqlite3_get_autocommit(m_db) == 0)
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
}

bool SqliteBackend::mayHaveChanged() {
    auto statement = prepare("PRAGMA data_version");
    if (!statement)
        return true;
    StatementUse use(*statement);
    if (sqlite3_step(*statement) != SQLITE_ROW)
        return true;
    std::int64_t version = sqlite3_column_int64(*statement, 0);
    bool changed = version != m_dataVersion;
    m_dataVersion = version;
    return changed;
}

}  // namespace platform::cloud
