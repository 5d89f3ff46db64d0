#pragma once
// The module's document-store client: references, queries, batches and live snapshots, answered by the
// store's native half over its channel. Every read and write is awaited on the UI thread; failures throw
// cloud::CloudError with the store's code ("not-found", "invalid-argument", "unavailable", ...).
//
//     auto snapshot = co_await cloud::Store::instance().collection("tenants")
//                         .where("email", cloud::Op::Equal, email).limit(1).get();

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/async_method_call.h"
#include "platform/engine/encodable_value.h"

namespace cloud {

using platform::engine::Bytes;
using platform::engine::EncodableList;
using platform::engine::EncodableMap;
using platform::engine::EncodableValue;
using platform::engine::Timestamp;
using CloudError = platform::engine::PlatformError;

enum class Op {
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    In,
    NotIn,
    ArrayContains,
    ArrayContainsAny
};
enum class Source { Default, Server, Cache };

struct SnapshotMetadata {
    bool hasPendingWrites = false;
    bool isFromCache = false;
};

struct DocumentSnapshot {
    std::string path;
    std::string id;
    bool exists = false;
    EncodableMap data;
    Timestamp createTime;
    Timestamp updateTime;
    SnapshotMetadata metadata;

    // The value at a dotted field path, or null when the document lacks it.
    const EncodableValue& get(const std::string& fieldPath) const;
    bool has(const std::string& fieldPath) const;
};

struct DocumentChange {
    enum class Type { Added, Modified, Removed };
    Type type = Type::Added;
    DocumentSnapshot document;
    int oldIndex = -1;  // -1 when added
    int newIndex = -1;  // -1 when removed
};

struct QuerySnapshot {
    std::vector<DocumentSnapshot> documents;
    std::vector<DocumentChange> changes;
    SnapshotMetadata metadata;

    std::size_t size() const { return documents.size(); }
    bool empty() const { return documents.empty(); }
};

// Where the saves stand that wait to reach the gym network's server (on one machine: online, none waiting).
struct SyncStatus {
    bool online = true;                 // the server answered when last asked
    std::int64_t waiting = 0;           // saves (batches) not yet on the server
    std::int64_t refused = 0;           // saves the server refused for good after they waited, kept to read
    std::optional<Timestamp> lastSent;  // when the last waiting save reached the server
    // The server said it no longer knows the signed-in session (signed out elsewhere, a new password, ended by
    // the operator): nothing reaches it until the server answers for the session again (it is asked now and
    // then) or he signs in again; what waits stays on this computer until then.
    bool sessionEnded = false;
};

// A save that waited and that the server then refused for good: what it would have written, and why.
struct RefusedSave {
    struct Write {
        std::string kind;  // "set", "update", "delete" or "verify"
        std::string path;
        EncodableMap data;
    };
    std::int64_t id = 0;
    Timestamp refusedAt;
    std::string code;  // the store's code: "permission-denied", "failed-precondition", ...
    std::string message;
    std::vector<Write> writes;
};

// Write sentinels resolved by the store when it applies the write.
namespace FieldValue {
EncodableValue serverTimestamp();
EncodableValue increment(std::int64_t by);
EncodableValue increment(double by);
EncodableValue deleteField();
EncodableValue arrayUnion(EncodableList elements);
EncodableValue arrayRemove(EncodableList elements);
// In WriteBatch::verify only: the field (0 when missing) holds a number below the one at `limitField` of the
// same document (`whenMissing` when that is missing), as the document stands when the batch is applied.
EncodableValue belowField(const std::string& limitField, std::int64_t whenMissing);
}  // namespace FieldValue

// Stops its listener when removed or destroyed, and when its context object goes away.
class ListenerRegistration {
  public:
    ListenerRegistration() = default;
    ~ListenerRegistration();
    ListenerRegistration(ListenerRegistration&&) noexcept;
    ListenerRegistration& operator=(ListenerRegistration&&) noexcept;
    ListenerRegistration(const ListenerRegistration&) = delete;
    ListenerRegistration& operator=(const ListenerRegistration&) = delete;

    void remove();
    bool active() const;

  private:
    friend class Listeners;
    explicit ListenerRegistration(std::string channel) : m_channel(std::move(channel)) {}
    std::string m_channel;
};

using ErrorCallback = std::function<void(const CloudError& error)>;

class DocumentReference;

class Query {
  public:
    Query where(const std::string& field, Op op, EncodableValue value) const;
    Query orderBy(const std::string& field, bool descending = false) const;
    Query limit(std::int64_t count) const;
    Query limitToLast(std::int64_t count) const;
    // Only these top-level fields of each document travel in its `data` (filters and orders still see the
    // whole document): for readers that need a few small fields of many large documents.
    Query select(std::vector<std::string> fields) const;
    Query startAt(EncodableList values) const;
    Query startAfter(EncodableList values) const;
    Query endAt(EncodableList values) const;
    Query endBefore(EncodableList values) const;
    Query startAfterDocument(const DocumentSnapshot& document) const;
    Query startAtDocument(const DocumentSnapshot& document) const;

    QCoro::Task<QuerySnapshot> get(Source source = Source::Default) const;
    QCoro::Task<std::int64_t> count() const;

    // The first snapshot, then one per change, until the registration goes or `context` is destroyed.
    [[nodiscard]] ListenerRegistration listen(QObject* context,
                                              std::function<void(const QuerySnapshot&)> onSnapshot,
                                              ErrorCallback onError = nullptr) const;
    // The number of matches, then again after each commit that changes it; no documents are held.
    [[nodiscard]] ListenerRegistration listenCount(QObject* context,
                                                   std::function<void(std::int64_t)> onCount,
                                                   ErrorCallback onError = nullptr) const;

    // The query as it travels on the channel.
    const EncodableMap& description() const { return m_description; }

  protected:
    explicit Query(EncodableMap description) : m_description(std::move(description)) {}
    Query withCursor(const char* key, EncodableList values, bool inclusive,
                     const DocumentSnapshot* document) const;
    EncodableMap m_description;
    friend class Store;
};

class CollectionReference : public Query {
  public:
    const std::string& path() const { return m_path; }
    std::string id() const;
    DocumentReference doc(const std::string& id) const;
    // A reference to a new document with a generated id (20 letters and digits).
    DocumentReference doc() const;
    QCoro::Task<DocumentReference> add(EncodableMap data) const;

  private:
    friend class Store;
    friend class DocumentReference;
    explicit CollectionReference(std::string path);
    std::string m_path;
};

class DocumentReference {
  public:
    const std::string& path() const { return m_path; }
    std::string id() const;
    CollectionReference collection(const std::string& id) const;
    CollectionReference parent() const;

    QCoro::Task<DocumentSnapshot> get(Source source = Source::Default) const;
    QCoro::Task<> set(EncodableMap data, bool merge = false) const;
    QCoro::Task<> update(EncodableMap fields) const;  // fails "not-found" when the document is missing
    QCoro::Task<> remove() const;

    [[nodiscard]] ListenerRegistration listen(QObject* context,
                                              std::function<void(const DocumentSnapshot&)> onSnapshot,
                                              ErrorCallback onError = nullptr) const;

  private:
    friend class Store;
    friend class CollectionReference;
    explicit DocumentReference(std::string path) : m_path(std::move(path)) {}
    std::string m_path;
};

// Writes applied together or not at all; at most 500.
class WriteBatch {
  public:
    WriteBatch& set(const DocumentReference& document, EncodableMap data, bool merge = false);
    WriteBatch& update(const DocumentReference& document, EncodableMap fields);
    WriteBatch& remove(const DocumentReference& document);
    // Commit only while `document` still holds these values at these dotted field paths (null: absent or
    // null); otherwise the commit fails with the code "aborted" and writes nothing. A value given as
    // FieldValue::belowField() checks a limit instead and fails "failed-precondition" when it is reached.
    // Counts as a write.
    WriteBatch& verify(const DocumentReference& document, EncodableMap fields);
    std::size_t size() const { return m_writes.size(); }
    QCoro::Task<> commit();

  private:
    EncodableList m_writes;
};

class Store {
  public:
    static Store& instance();

    CollectionReference collection(const std::string& path) const;
    DocumentReference doc(const std::string& path) const;
    Query collectionGroup(const std::string& collectionId) const;
    WriteBatch batch() const { return WriteBatch(); }

    // Where the saves waiting for the server stand: at once, then whenever that changes.
    [[nodiscard]] ListenerRegistration listenSyncStatus(QObject* context,
                                                        std::function<void(const SyncStatus&)> onStatus,
                                                        ErrorCallback onError = nullptr) const;
    // The saves the server refused for good after they waited, oldest first, until forgotten.
    QCoro::Task<std::vector<RefusedSave>> refusedSaves() const;
    QCoro::Task<> forgetRefusedSave(std::int64_t id) const;
};

// Conversions shared with the native half's tests.
DocumentSnapshot documentFromValue(const EncodableValue& value);
// A query snapshot from the channel. A listener passes the list it keeps (`current`): events after its first
// carry only changes, which are applied to that list.
QuerySnapshot querySnapshotFromValue(const EncodableValue& value,
                                     std::vector<DocumentSnapshot>* current = nullptr);

}  // namespace cloud
