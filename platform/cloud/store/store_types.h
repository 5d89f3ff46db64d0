#pragma once
// The plain records the document store hands out and takes in: errors, results, snapshots and writes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/encodable_value.h"

namespace platform::cloud {

using engine::Bytes;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::Timestamp;
using engine::WriteSentinel;

// Codes follow the usual cloud vocabulary ("invalid-argument", "not-found", "data-loss", ...), so the
// plug-in layer can pass them to the app unchanged.
struct StoreError {
    std::string code;
    std::string message;
};

// A value or an error; never both.
template <typename T>
class [[nodiscard]] StoreResult {
  public:
    StoreResult(T value) : m_value(std::move(value)) {}
    StoreResult(StoreError error) : m_error(std::move(error)) {}
    // The result of a kind convertible to this one (a derived backend's pointer for its base's, say).
    template <typename U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U&&, T>) StoreResult(StoreResult<U>&& other) {
        if (other.ok())
            m_value.emplace(std::move(other).value());
        else
            m_error = other.error();
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *m_value; }
    T& value() & { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const T& operator*() const& { return *m_value; }
    T& operator*() & { return *m_value; }
    const T* operator->() const { return &*m_value; }
    T* operator->() { return &*m_value; }
    const StoreError& error() const { return m_error; }

  private:
    std::optional<T> m_value;
    StoreError m_error;
};

struct Done {};
using StoreStatus = StoreResult<Done>;

inline StoreError storeError(std::string code, std::string message) {
    return StoreError{std::move(code), std::move(message)};
}

struct DocumentSnapshot {
    std::string path;  // "players/abc"
    std::string id;    // "abc"
    bool exists = false;
    EncodableMap data;
    Timestamp createTime;
    Timestamp updateTime;

    // The value at a dotted field path ("a.b.c"), or nullptr when the document lacks it.
    const EncodableValue* field(const std::string& fieldPath) const;
};

// For the embedded engine both flags are always false: a commit is durable in the database file before any
// listener hears of it, and every read comes from that file, which is the source of truth. The shared
// backend's offline cache (CachedBackend) sets them.
struct SnapshotMetadata {
    bool hasPendingWrites = false;
    bool isFromCache = false;
    bool operator==(const SnapshotMetadata&) const = default;
};

struct DocumentChange {
    enum class Type { Added, Modified, Removed };
    Type type = Type::Added;
    DocumentSnapshot document;
    int oldIndex = -1;  // -1 for an added document
    int newIndex = -1;  // -1 for a removed document
};

struct QuerySnapshot {
    std::vector<DocumentSnapshot> documents;
    std::vector<DocumentChange> changes;
    SnapshotMetadata metadata;
};

struct DocumentListenSnapshot {
    DocumentSnapshot document;
    SnapshotMetadata metadata;
};

struct Write {
    // Verify writes nothing: the commit goes ahead only while the document holds, at each dotted field path
    // of `data`, a value equal to the one given (null: the field is absent or null), and fails "aborted"
    // otherwise. A read followed by a batch that verifies what it read is thereby one atomic step. A value
    // given as field_value::belowField() checks a limit instead, as the document stands when the batch is
    // applied, and fails "failed-precondition" when it is reached.
    enum class Kind { Set, Update, Delete, Verify };
    Kind kind = Kind::Set;
    std::string path;
    EncodableMap data;   // Set: the document; Update and Verify: dotted field paths to values
    bool merge = false;  // Set only

    static Write set(std::string path, EncodableMap data, bool merge = false) {
        return Write{Kind::Set, std::move(path), std::move(data), merge};
    }
    static Write update(std::string path, EncodableMap fields) {
        return Write{Kind::Update, std::move(path), std::move(fields), false};
    }
    static Write remove(std::string path) { return Write{Kind::Delete, std::move(path), {}, false}; }
    static Write verify(std::string path, EncodableMap fields) {
        return Write{Kind::Verify, std::move(path), std::move(fields), false};
    }
};

constexpr std::size_t kMaxWritesPerBatch = 500;
constexpr std::size_t kMaxMembershipValues = 10;

// Sentinel helpers, so callers need not spell the variant out.
namespace field_value {
inline EncodableValue serverTimestamp() {
    return WriteSentinel{WriteSentinel::Kind::ServerTimestamp, {}};
}
inline EncodableValue increment(EncodableValue by) {
    return WriteSentinel{WriteSentinel::Kind::Increment, {by}};
}
inline EncodableValue deleteField() {
    return WriteSentinel{WriteSentinel::Kind::DeleteField, {}};
}
inline EncodableValue arrayUnion(EncodableList items) {
    return WriteSentinel{WriteSentinel::Kind::ArrayUnion, std::move(items)};
}
inline EncodableValue arrayRemove(EncodableList items) {
    return WriteSentinel{WriteSentinel::Kind::ArrayRemove, std::move(items)};
}
// In a verify write only: the field (0 when missing) is a number below the one at `limitField` of the same
// document (`whenMissing` when that is missing). A counter and its maximum checked this way, together with
// an increment of the counter in the same batch, hold whatever other batches landed in between.
inline EncodableValue belowField(std::string limitField, EncodableValue whenMissing) {
    return WriteSentinel{WriteSentinel::Kind::BelowField,
                         {EncodableValue(std::move(limitField)), whenMissing}};
}
}  // namespace field_value

}  // namespace platform::cloud
