/*
 * Client side of the document store: it turns queries, document paths and write batches into
 * EncodableValue maps, sends them over the store's method channel and decodes the answers into
 * DocumentSnapshot and QuerySnapshot values. A live listen gets its own message channel from
 * nextListenChannel. Listeners installs a handler on that channel, asks the native half to start
 * with kListen, and later stops by clearing the handler and sending kCancel. A query listener
 * keeps the current result in a KeptResult, so events that carry only changes are applied to that
 * list. Every set, update or remove goes through a WriteBatch, whose commit sends all its writes
 * in one kCommit call.
 */
#include "platform/plugins/cloud_store/client/document_store.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <map>

#include "platform/engine/method_channel.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "platform/plugins/cloud_store/cloud_store_protocol.h"
#include "platform/plugins/common/module_messenger.h"

namespace cloud {

namespace protocol = platform::plugins::cloud_store_protocol;
using platform::engine::MethodChannel;
using platform::engine::WriteSentinel;

namespace {

// A new channel object is built on every call, over the module's messenger, so nothing about the
// channel is held between calls.
MethodChannel storeChannel() {
    return MethodChannel(platform::plugins::moduleMessenger(), platform::plugins::kCloudStoreChannel);
}

// Any Source other than Server or Cache, including Default, maps to the default name.
const char* sourceName(Source source) {
    switch (source) {
        case Source::Server:
            return protocol::kSourceServer;
        case Source::Cache:
            return protocol::kSourceCache;
        default:
            return protocol::kSourceDefault;
    }
}

// Wraps a literal so it can be used directly as an EncodableMap key.
EncodableValue key(const char* text) {
    return EncodableValue(text);
}

// The value at a dotted field path, or null when the document lacks it.
const EncodableValue* findPath(const EncodableMap& data, const std::string& fieldPath) {
    // Walks one map level per dot-separated segment. For "a.b" on {a:{b:1}}, the first pass looks
    // up "a" (dot 1) and descends into its map with start 2. The second pass finds no dot; substr
    // clamps the wrapped length to the string's end, looks up "b" and returns the 1. Null is
    // returned if a segment is absent or if a value on the way down is not a map.
    const EncodableMap* level = &data;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = fieldPath.find('.', start);
        auto found = level->find(EncodableValue(fieldPath.substr(start, dot - start)));
        if (found == level->end())
            return nullptr;
        if (dot == std::string::npos)
            return &found->second;
        level = found->second.getIf<EncodableMap>();
        if (level == nullptr)
            return nullptr;
        start = dot + 1;
    }
}

// A missing key or a non-bool value reads as false.
bool boolAt(const EncodableValue& map, const char* name) {
    const EncodableValue& value = map[name];
    return value.is<bool>() && value.as<bool>();
}

// A missing or non-string value reads as an empty string.
std::string textAt(const EncodableValue& map, const char* name) {
    const EncodableValue& value = map[name];
    return value.is<std::string>() ? value.as<std::string>() : std::string();
}

// When the event has no "metadata", both flags come out false.
SnapshotMetadata metadataFrom(const EncodableValue& value) {
    return SnapshotMetadata{boolAt(value, "hasPendingWrites"), boolAt(value, "isFromCache")};
}

// Only path, id, exists and data are sent. Timestamps and metadata are left out when a snapshot is
// used as a query cursor.
EncodableValue snapshotToValue(const DocumentSnapshot& document) {
    return EncodableValue(EncodableMap{{key("path"), EncodableValue(document.path)},
                                       {key("id"), EncodableValue(document.id)},
                                       {key("exists"), EncodableValue(document.exists)},
                                       {key("data"), EncodableValue(document.data)}});
}

// "users/abc" gives "abc". A path with no slash comes back whole, and a trailing slash gives "".
std::string lastSegment(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Twenty characters, each chosen by bounded(62), which yields 0..61 and so covers exactly the 62
// letters and digits (the array's 63rd byte is the terminator).
std::string generatedId() {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string id;
    for (int i = 0; i < 20; ++i)
        id += kAlphabet[QRandomGenerator::system()->bounded(62)];
    return id;
}

// Arguments are built outside the coroutines: string literals inside an awaited expression trip up the
// compiler's coroutine frames.
EncodableValue queryArguments(const EncodableMap& description, Source source) {
    return EncodableValue(EncodableMap{{key("query"), EncodableValue(description)},
                                       {key("source"), EncodableValue(sourceName(source))}});
}

EncodableValue documentArguments(const std::string& path, Source source) {
    return EncodableValue(EncodableMap{{key("path"), EncodableValue(path)},
                                       {key("source"), EncodableValue(sourceName(source))}});
}

EncodableValue commitArguments(const EncodableList& writes) {
    return EncodableValue(EncodableMap{{key("writes"), EncodableValue(writes)}});
}

// The counter keeps names distinct within the process and the random suffix is added after it, for
// example prefix + "3_" + 20 characters.
std::string nextListenChannel() {
    static std::uint64_t counter = 0;
    return protocol::kListenChannelPrefix + std::to_string(++counter) + "_" + generatedId();
}

}  // namespace

// ---- Snapshots ----

const EncodableValue& DocumentSnapshot::get(const std::string& fieldPath) const {
    // A static null is returned for a missing path, so the returned reference stays valid after
    // the call.
    static const EncodableValue kNull;
    const EncodableValue* found = findPath(data, fieldPath);
    return found ? *found : kNull;
}

// True even when the field exists but holds null, whereas get() returns null in that case and for
// an absent field alike.
bool DocumentSnapshot::has(const std::string& fieldPath) const {
    return findPath(data, fieldPath) != nullptr;
}

// When there is no string "id", the id is taken from the path's last segment. A missing "data"
// leaves the map empty, and timestamps are set only when the value is a Timestamp.
DocumentSnapshot documentFromValue(const EncodableValue& value) {
    DocumentSnapshot document;
    document.path = textAt(value, "path");
    document.id = value["id"].is<std::string>() ? textAt(value, "id") : lastSegment(document.path);
    document.exists = boolAt(value, "exists");
    if (const auto* data = value["data"].getIf<EncodableMap>())
        document.data = *data;
    if (const auto* time = value["createTime"].getIf<Timestamp>())
        document.createTime = *time;
    if (const auto* time = value["updateTime"].getIf<Timestamp>())
        document.updateTime = *time;
    document.metadata = metadataFrom(value["metadata"]);
    return document;
}

namespace {

// A live query's first event (see the protocol): rows [path, createTime, updateTime, data] in order, each
// an addition at its own index. The rows' texts and data are moved out of the event.
QuerySnapshot snapshotFromRows(EncodableList& rows, const SnapshotMetadata& metadata,
                               std::vector<DocumentSnapshot>* current) {
    QuerySnapshot snapshot;
    snapshot.metadata = metadata;
    std::vector<DocumentSnapshot>& fresh = snapshot.documents;
    fresh.reserve(rows.size());
    for (auto& item : rows) {
        auto* row = item.getIf<EncodableList>();
        // A row that is not a four-element list is skipped, so the indices given to the changes
        // count only the rows that were kept.
        if (row == nullptr || row->size() != 4)
            continue;
        DocumentSnapshot document;
        if (auto* path = (*row)[0].getIf<std::string>())
            document.path = std::move(*path);
        // Rows carry no id, so it always comes from the path.
        document.id = lastSegment(document.path);
        document.exists = true;
        if (const auto* time = (*row)[1].getIf<Timestamp>())
            document.createTime = *time;
        if (const auto* time = (*row)[2].getIf<Timestamp>())
            document.updateTime = *time;
        if (auto* data = (*row)[3].getIf<EncodableMap>())
            document.data = std::move(*data);
        // Every document takes the event's metadata.
        document.metadata = metadata;
        fresh.push_back(std::move(document));
    }
    // Each change holds its own copy of its document, with oldIndex -1 and newIndex equal to its
    // place in the result.
    snapshot.changes.reserve(fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i)
        snapshot.changes.push_back(
            DocumentChange{DocumentChange::Type::Added, fresh[i], -1, static_cast<int>(i)});
    // The kept list receives a copy, so later edits to it do not touch this snapshot's documents.
    if (current)
        *current = fresh;
    return snapshot;
}

// A snapshot of the whole result ("documents") or of changes to the list a listener keeps (`current`); with
// `take`, the snapshot's documents are that list itself, moved out of `current`, instead of a copy.
QuerySnapshot snapshotFromChanges(const EncodableValue& value, std::vector<DocumentSnapshot>* current,
                                  bool take = false) {
    QuerySnapshot snapshot;
    snapshot.metadata = metadataFrom(value["metadata"]);
    std::vector<DocumentSnapshot> fresh;
    const auto* documents = value["documents"].getIf<EncodableList>();
    if (documents) {
        fresh.reserve(documents->size());
        for (const auto& item : *documents)
            fresh.push_back(documentFromValue(item));
    }
    // A later event of a listener carries only the changes: they apply, in order, to the list it keeps.
    std::vector<DocumentSnapshot> kept;
    // An event with "documents", or a call with no kept list, has its changes refer to the fresh
    // list. Otherwise the changes are applied in place to *current.
    std::vector<DocumentSnapshot>& list = documents || !current ? fresh : *current;
    if (const auto* changes = value["changes"].getIf<EncodableList>()) {
        snapshot.changes.reserve(changes->size());
        for (const auto& item : *changes) {
            DocumentChange change;
            std::string type = textAt(item, "type");
            // A missing or unknown type counts as Added.
            change.type = type == "removed"    ? DocumentChange::Type::Removed
                          : type == "modified" ? DocumentChange::Type::Modified
                                               : DocumentChange::Type::Added;
            if (item["oldIndex"].is<std::int64_t>())
                change.oldIndex = static_cast<int>(item["oldIndex"].as<std::int64_t>());
            if (item["newIndex"].is<std::int64_t>())
                change.newIndex = static_cast<int>(item["newIndex"].as<std::int64_t>());
            auto within = [](int index, std::size_t size) {
                return index >= 0 && static_cast<std::size_t>(index) < size;
            };
            // A document sent with the change wins. A removal in a change-only event takes the
            // document from the kept list at oldIndex, and this lookup must happen before the
            // erase below, which drops it.
            if (!item["document"].isNull()) {
                change.document = documentFromValue(item["document"]);
            } else if (change.type == DocumentChange::Type::Removed && !documents &&
                       within(change.oldIndex, list.size())) {
                change.document = list[static_cast<std::size_t>(change.oldIndex)];
            } else if (documents && within(change.newIndex, fresh.size())) {
                change.document = fresh[static_cast<std::size_t>(change.newIndex)];
            }
            // A modify or remove erases at oldIndex, then an add or modify inserts at newIndex
            // clamped to the list. For example, [A,B,C] with a modify from 2 to 0 becomes [A,B],
            // then [C',A,B]. A newIndex of 7 on two items appends, and -1 inserts at the front.
            if (!documents && current) {
                if (change.type != DocumentChange::Type::Added && within(change.oldIndex, list.size()))
                    list.erase(list.begin() + change.oldIndex);
                if (change.type != DocumentChange::Type::Removed)
                    list.insert(
                        list.begin() + std::clamp<int>(change.newIndex, 0, static_cast<int>(list.size())),
                        change.document);
            }
            // Each change's document takes the metadata of the event it arrived in.
            change.document.metadata = snapshot.metadata;
            snapshot.changes.push_back(std::move(change));
        }
    }
    // All documents in the resulting list, kept or fresh, take this event's metadata too.
    for (auto& document : list)
        document.metadata = snapshot.metadata;
    // With take, a full result is not copied into *current. The caller gets the list back through
    // the snapshot instead.
    if (current && documents && !take)
        *current = fresh;
    // With a full result, the snapshot takes the fresh list. Otherwise it gets the kept list moved
    // out (take) or a copy of it.
    if (documents || !current)
        snapshot.documents = std::move(fresh);
    else
        snapshot.documents = take ? std::move(*current) : *current;
    return snapshot;
}

}  // namespace

QuerySnapshot querySnapshotFromValue(const EncodableValue& value, std::vector<DocumentSnapshot>* current) {
    // The value is const, so the rows are copied before snapshotFromRows moves their strings and
    // data out.
    if (const auto* rows = value["rows"].getIf<EncodableList>()) {
        EncodableList copy = *rows;
        return snapshotFromRows(copy, metadataFrom(value["metadata"]), current);
    }
    return snapshotFromChanges(value, current);
}

// ---- The result a live query keeps ----

namespace {

// Decoding a large first result leaves much freed memory behind that the allocator would keep. It goes back
// to the system once the results that arrived together have been handed out and drawn: one pass over the
// heaps for them all, which otherwise holds up the store's thread (its heap is locked meanwhile) and the
// next result.
void trimSoon() {
#if defined(__GLIBC__)
    static bool due = false;
    // With no application object there is no event loop to defer to, so memory is trimmed at once.
    if (QCoreApplication::instance() == nullptr) {
        ::malloc_trim(0);
        return;
    }
    // Calls made before the deferred trim runs all share that one trim.
    if (std::exchange(due, true))
        return;
    // A zero-delay single shot runs once control returns to the event loop, after the results
    // already queued have been delivered.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        due = false;
        ::malloc_trim(0);
    });
#endif
}

// The result a live query's listener keeps, to which later events apply their changes. Each snapshot handed
// out borrows the list rather than copying it, and gives it back once its callback returns. An event that
// arrives inside that callback (a nested event loop) starts from a copy of the borrowed list; the list it
// leaves is the one kept, and the older one is dropped when its callback returns.
class KeptResult {
  public:
    // The size of a first result from which freed memory is handed back after delivery.
    static constexpr std::size_t kLargeResult = 1000;

    // A "rows" event is decoded straight from the moved-in value, with no kept list; lend then
    // moves its documents into m_documents.
    QuerySnapshot take(EncodableValue&& value) {
        if (auto* map = value.getIf<EncodableMap>()) {
            auto rows = map->find(EncodableValue("rows"));
            if (rows != map->end() && rows->second.is<EncodableList>()) {
                return snapshotFromRows(rows->second.as<EncodableList>(), metadataFrom(value["metadata"]),
                                        nullptr);
            }
        }
        // When this runs inside a callback, the kept list is on loan to the outer snapshot, so the
        // changes start from a copy of the borrowed list.
        if (m_lent != nullptr)
            m_documents = *m_lent;
        // With take, the snapshot owns the updated list until lend gives it back.
        return snapshotFromChanges(value, &m_documents, true);
    }

    void lend(QuerySnapshot& snapshot, const std::function<void(const QuerySnapshot&)>& callback) {
        // The generation tells whether another event was lent while this callback ran. If it was,
        // this snapshot's list is older and is dropped instead of being kept.
        const std::uint64_t generation = ++m_generation;
        // The loan is recorded for nested events and the outer loan is restored once the callback
        // returns.
        const std::vector<DocumentSnapshot>* outer = std::exchange(m_lent, &snapshot.documents);
        if (callback)
            callback(snapshot);
        m_lent = outer;
        if (m_generation == generation)
            m_documents = std::move(snapshot.documents);
        // Only after the first event is lent: a large result also frees the snapshot's change
        // copies and schedules a trim.
        if (generation == 1 && m_documents.size() >= kLargeResult) {
            snapshot = {};
            trimSoon();
        }
    }

  private:
    std::vector<DocumentSnapshot> m_documents;
    const std::vector<DocumentSnapshot>* m_lent = nullptr;
    std::uint64_t m_generation = 0;
};

}  // namespace

// ---- Sentinels ----

namespace FieldValue {
EncodableValue serverTimestamp() {
    // A marker placed in write data instead of a plain value, encoded as a WriteSentinel with its
    // arguments.
    return EncodableValue(WriteSentinel{WriteSentinel::Kind::ServerTimestamp, {}});
}
EncodableValue increment(std::int64_t by) {
    return EncodableValue(WriteSentinel{WriteSentinel::Kind::Increment, {EncodableValue(by)}});
}
EncodableValue increment(double by) {
    return EncodableValue(WriteSentinel{WriteSentinel::Kind::Increment, {EncodableValue(by)}});
}
EncodableValue deleteField() {
    return EncodableValue(WriteSentinel{WriteSentinel::Kind::DeleteField, {}});
}
EncodableValue arrayUnion(EncodableList elements) {
    return EncodableValue(WriteSentinel{WriteSentinel::Kind::ArrayUnion, std::move(elements)});
}
EncodableValue arrayRemove(EncodableList elements) {
    return EncodableValue(WriteSentinel{WriteSentinel::Kind::ArrayRemove, std::move(elements)});
}
EncodableValue belowField(const std::string& limitField, std::int64_t whenMissing) {
    // The arguments are carried in the order limit field, then the value to use when it is
    // missing.
    return EncodableValue(WriteSentinel{WriteSentinel::Kind::BelowField,
                                        {EncodableValue(limitField), EncodableValue(whenMissing)}});
}
}  // namespace FieldValue

// ---- Listeners ----

class Listeners {
  public:
    // Gets the event's value to keep what it wants of it.
    using Handler = std::function<void(EncodableValue&)>;

    static ListenerRegistration start(QObject* context, const char* targetKey, EncodableValue target,
                                      Handler onValue, ErrorCallback onError) {
        std::string channel = nextListenChannel();
        auto* messenger = platform::plugins::moduleMessenger();
        // The guard turns null when the context is destroyed. hasContext separates that case from
        // a listen started without any context.
        QPointer<QObject> guard = context;
        bool hasContext = context != nullptr;
        messenger->setMessageHandler(
            channel, [guard, hasContext, onValue, onError](const Bytes& message, auto) {
                // Events that arrive after the context is gone are dropped.
                if (hasContext && !guard)
                    return;
                auto response = platform::engine::decodeEnvelope(&message);
                if (response.ok) {
                    if (onValue)
                        onValue(response.value);
                } else if (onError) {
                    onError(CloudError(response.code, response.message, response.details));
                }
            });
        // The channel is marked active before kListen is sent, so a refusal answer can find it and
        // stop it.
        active()[channel] = true;
        if (context != nullptr) {
            // Destroying the context stops the listener.
            QObject::connect(context, &QObject::destroyed, [channel] { stop(channel); });
        }
        storeChannel().invokeMethod(
            protocol::kListen,
            EncodableValue(
                EncodableMap{{key("channel"), EncodableValue(channel)}, {key(targetKey), std::move(target)}}),
            [channel, guard, hasContext, onError](platform::engine::MethodResponse response) {
                // Success needs nothing. If the listen was already stopped, a late refusal is not
                // reported.
                if (response.ok || !isActive(channel))
                    return;
                // On refusal the listener stops itself, then reports the error without details,
                // unless its context is gone.
                stop(channel);
                if (onError && (!hasContext || guard))
                    onError(CloudError(response.code, response.message));
            });
        // The registration holds only the channel name; removing it or destroying it calls stop.
        return ListenerRegistration(channel);
    }

    static void stop(const std::string& channel) {
        // A repeated stop, whether from the registration, the context or a refusal, does nothing
        // after the first.
        if (!isActive(channel))
            return;
        active().erase(channel);
        // Nothing is left to cancel once the module's messenger is gone (a listen refused as it closes).
        auto* messenger = platform::plugins::moduleMessengerIfSet();
        if (messenger == nullptr)
            return;
        // Clearing the handler drops any events still in flight. The cancel is sent with no reply
        // handler.
        messenger->setMessageHandler(channel, nullptr);
        MethodChannel(messenger, platform::plugins::kCloudStoreChannel)
            .invokeMethod(protocol::kCancel,
                          EncodableValue(EncodableMap{{key("channel"), EncodableValue(channel)}}), nullptr);
    }

    static bool isActive(const std::string& channel) { return active().count(channel) != 0; }

  private:
    // Function-local static map. Only whether a name is present matters; the bool is never read.
    static std::map<std::string, bool>& active() {
        static std::map<std::string, bool> channels;
        return channels;
    }
};

ListenerRegistration::~ListenerRegistration() {
    // Dropping a registration stops its listener.
    remove();
}

ListenerRegistration::ListenerRegistration(ListenerRegistration&& other) noexcept
    : m_channel(std::exchange(other.m_channel, std::string())) {}

ListenerRegistration& ListenerRegistration::operator=(ListenerRegistration&& other) noexcept {
    if (this != &other) {
        // Any listener this registration already held is stopped before it takes the other's.
        remove();
        m_channel = std::exchange(other.m_channel, std::string());
    }
    return *this;
}

void ListenerRegistration::remove() {
    if (m_channel.empty())
        return;
    Listeners::stop(m_channel);
    m_channel.clear();
}

bool ListenerRegistration::active() const {
    // This becomes false once the listener has stopped, including after the native half refused
    // the listen.
    return !m_channel.empty() && Listeners::isActive(m_channel);
}

// ---- Queries ----

Query Query::where(const std::string& field, Op op, EncodableValue value) const {
    // Each call works on a copy, so the original Query is unchanged. Filters accumulate as [field,
    // op name, value], with the op name looked up by the enum's numeric value.
    EncodableMap description = m_description;
    EncodableList filters;
    if (const auto* existing = description[key("filters")].getIf<EncodableList>())
        filters = *existing;
    filters.push_back(EncodableValue(EncodableList{
        EncodableValue(field), EncodableValue(protocol::kOpNames[static_cast<int>(op)]), std::move(value)}));
    description[key("filters")] = EncodableValue(std::move(filters));
    return Query(std::move(description));
}

// Orderings accumulate in call order, each stored as [field, "asc"/"desc"].
Query Query::orderBy(const std::string& field, bool descending) const {
    EncodableMap description = m_description;
    EncodableList orders;
    if (const auto* existing = description[key("orderBy")].getIf<EncodableList>())
        orders = *existing;
    orders.push_back(
        EncodableValue(EncodableList{EncodableValue(field), EncodableValue(descending ? "desc" : "asc")}));
    description[key("orderBy")] = EncodableValue(std::move(orders));
    return Query(std::move(description));
}

// Replaces any earlier limit and clears limitToLast, so whichever of limit and limitToLast is
// called last decides.
Query Query::limit(std::int64_t count) const {
    EncodableMap description = m_description;
    description[key("limit")] = EncodableValue(count);
    description[key("limitToLast")] = EncodableValue(false);
    return Query(std::move(description));
}

// Replaces any earlier field list.
Query Query::select(std::vector<std::string> fields) const {
    EncodableMap description = m_description;
    EncodableList names;
    names.reserve(fields.size());
    for (auto& field : fields)
        names.push_back(EncodableValue(std::move(field)));
    description[key("fields")] = EncodableValue(std::move(names));
    return Query(std::move(description));
}

Query Query::limitToLast(std::int64_t count) const {
    EncodableMap description = m_description;
    description[key("limit")] = EncodableValue(count);
    description[key("limitToLast")] = EncodableValue(true);
    return Query(std::move(description));
}

// name is "start" or "end", so a later start cursor replaces an earlier one. A document cursor
// carries an empty value list.
Query Query::withCursor(const char* name, EncodableList values, bool inclusive,
                        const DocumentSnapshot* document) const {
    EncodableMap description = m_description;
    EncodableMap cursor{{key("values"), EncodableValue(std::move(values))},
                        {key("inclusive"), EncodableValue(inclusive)}};
    if (document != nullptr)
        cursor[key("document")] = snapshotToValue(*document);
    description[key(name)] = EncodableValue(std::move(cursor));
    return Query(std::move(description));
}

Query Query::startAt(EncodableList values) const {
    return withCursor("start", std::move(values), true, nullptr);
}
Query Query::startAfter(EncodableList values) const {
    return withCursor("start", std::move(values), false, nullptr);
}
Query Query::endAt(EncodableList values) const {
    return withCursor("end", std::move(values), true, nullptr);
}
Query Query::endBefore(EncodableList values) const {
    return withCursor("end", std::move(values), false, nullptr);
}
Query Query::startAfterDocument(const DocumentSnapshot& document) const {
    return withCursor("start", {}, false, &document);
}
Query Query::startAtDocument(const DocumentSnapshot& document) const {
    return withCursor("start", {}, true, &document);
}

QCoro::Task<QuerySnapshot> Query::get(Source source) const {
    EncodableValue arguments = queryArguments(m_description, source);
    EncodableValue answer =
        co_await platform::engine::callMethod(storeChannel(), protocol::kRunQuery, arguments);
    co_return querySnapshotFromValue(answer);
}

// An answer that is not an integer reads as 0.
QCoro::Task<std::int64_t> Query::count() const {
    EncodableValue arguments = queryArguments(m_description, Source::Default);
    EncodableValue answer =
        co_await platform::engine::callMethod(storeChannel(), protocol::kCount, arguments);
    co_return answer.is<std::int64_t>() ? answer.as<std::int64_t>() : 0;
}

ListenerRegistration Query::listen(QObject* context, std::function<void(const QuerySnapshot&)> onSnapshot,
                                   ErrorCallback onError) const {
    // Each listen call gets its own KeptResult, held by the handler and shared across its events.
    return Listeners::start(
        context, "query", EncodableValue(m_description),
        [onSnapshot, kept = std::make_shared<KeptResult>()](EncodableValue& value) {
            QuerySnapshot snapshot = kept->take(std::move(value));
            kept->lend(snapshot, onSnapshot);
        },
        std::move(onError));
}

ListenerRegistration Query::listenCount(QObject* context, std::function<void(std::int64_t)> onCount,
                                        ErrorCallback onError) const {
    EncodableMap description = m_description;
    // The same listen request is used, with "count": true added. Events that are not integers are
    // ignored.
    description[EncodableValue("count")] = EncodableValue(true);
    return Listeners::start(
        context, "query", EncodableValue(std::move(description)),
        [onCount](EncodableValue& value) {
            if (onCount && value.is<std::int64_t>())
                onCount(value.as<std::int64_t>());
        },
        std::move(onError));
}

// ---- References ----

CollectionReference::CollectionReference(std::string path)
    : Query(EncodableMap{{EncodableValue("source"), EncodableValue(path)},
                         {EncodableValue("group"), EncodableValue(false)}}),
      m_path(std::move(path)) {}

std::string CollectionReference::id() const {
    return lastSegment(m_path);
}

// The id is appended to the path as given, without any checks.
DocumentReference CollectionReference::doc(const std::string& id) const {
    return DocumentReference(m_path + "/" + id);
}

DocumentReference CollectionReference::doc() const {
    // A random 20-character id generated on this side.
    return doc(generatedId());
}

QCoro::Task<DocumentReference> CollectionReference::add(EncodableMap data) const {
    // The id is chosen before the write, so the returned reference names the stored document.
    DocumentReference document = doc();
    co_await document.set(std::move(data));
    co_return document;
}

std::string DocumentReference::id() const {
    return lastSegment(m_path);
}

CollectionReference DocumentReference::collection(const std::string& id) const {
    return CollectionReference(m_path + "/" + id);
}

CollectionReference DocumentReference::parent() const {
    std::size_t slash = m_path.rfind('/');
    // A path with no slash gives a collection with an empty path.
    return CollectionReference(slash == std::string::npos ? std::string() : m_path.substr(0, slash));
}

QCoro::Task<DocumentSnapshot> DocumentReference::get(Source source) const {
    EncodableValue arguments = documentArguments(m_path, source);
    EncodableValue answer =
        co_await platform::engine::callMethod(storeChannel(), protocol::kGetDocument, arguments);
    co_return documentFromValue(answer);
}

QCoro::Task<> DocumentReference::set(EncodableMap data, bool merge) const {
    // A one-write batch, so single writes use the same commit path as batches.
    WriteBatch batch;
    batch.set(*this, std::move(data), merge);
    co_await batch.commit();
}

QCoro::Task<> DocumentReference::update(EncodableMap fields) const {
    WriteBatch batch;
    batch.update(*this, std::move(fields));
    co_await batch.commit();
}

QCoro::Task<> DocumentReference::remove() const {
    WriteBatch batch;
    batch.remove(*this);
    co_await batch.commit();
}

ListenerRegistration DocumentReference::listen(QObject* context,
                                               std::function<void(const DocumentSnapshot&)> onSnapshot,
                                               ErrorCallback onError) const {
    // Each event is decoded on its own; a document listen keeps no state between events.
    return Listeners::start(
        context, "path", EncodableValue(m_path),
        [onSnapshot](EncodableValue& value) {
            if (onSnapshot)
                onSnapshot(documentFromValue(value));
        },
        std::move(onError));
}

// ---- Batches ----

WriteBatch& WriteBatch::set(const DocumentReference& document, EncodableMap data, bool merge) {
    // Writes are recorded in call order and nothing is sent until commit.
    m_writes.push_back(EncodableValue(EncodableMap{{key("kind"), EncodableValue("set")},
                                                   {key("path"), EncodableValue(document.path())},
                                                   {key("data"), EncodableValue(std::move(data))},
                                                   {key("merge"), EncodableValue(merge)}}));
    return *this;
}

WriteBatch& WriteBatch::update(const DocumentReference& document, EncodableMap fields) {
    m_writes.push_back(EncodableValue(EncodableMap{{key("kind"), EncodableValue("update")},
                                                   {key("path"), EncodableValue(document.path())},
                                                   {key("data"), EncodableValue(std::move(fields))}}));
    return *this;
}

WriteBatch& WriteBatch::remove(const DocumentReference& document) {
    m_writes.push_back(EncodableValue(EncodableMap{{key("kind"), EncodableValue("delete")},
                                                   {key("path"), EncodableValue(document.path())}}));
    return *this;
}

WriteBatch& WriteBatch::verify(const DocumentReference& document, EncodableMap fields) {
    // Recorded like an update, but with kind "verify".
    m_writes.push_back(EncodableValue(EncodableMap{{key("kind"), EncodableValue("verify")},
                                                   {key("path"), EncodableValue(document.path())},
                                                   {key("data"), EncodableValue(std::move(fields))}}));
    return *this;
}

QCoro::Task<> WriteBatch::commit() {
    // m_writes is not cleared, so committing the same batch again sends the same writes again.
    EncodableValue arguments = commitArguments(m_writes);
    co_await platform::engine::callMethod(storeChannel(), protocol::kCommit, std::move(arguments));
}

// ---- The store ----

Store& Store::instance() {
    // A single function-local instance for the whole process.
    static Store store;
    return store;
}

CollectionReference Store::collection(const std::string& path) const {
    return CollectionReference(path);
}

DocumentReference Store::doc(const std::string& path) const {
    return DocumentReference(path);
}

Query Store::collectionGroup(const std::string& collectionId) const {
    // A collection group names a collection id rather than a path, and is marked with "group":
    // true.
    return Query(EncodableMap{{EncodableValue("source"), EncodableValue(collectionId)},
                              {EncodableValue("group"), EncodableValue(true)}});
}

namespace {

SyncStatus syncStatusFrom(const EncodableValue& value) {
    SyncStatus status;
    // A missing or non-bool "online" counts as online. Counts and lastSent are set only when
    // present with the right type.
    status.online = !value["online"].is<bool>() || value["online"].as<bool>();
    if (value["waiting"].is<std::int64_t>())
        status.waiting = value["waiting"].as<std::int64_t>();
    if (value["refused"].is<std::int64_t>())
        status.refused = value["refused"].as<std::int64_t>();
    if (const auto* sent = value["lastSent"].getIf<Timestamp>())
        status.lastSent = *sent;
    // "sessionEnded" reads as true only when it is present and true.
    status.sessionEnded = value["sessionEnded"].is<bool>() && value["sessionEnded"].as<bool>();
    return status;
}

RefusedSave refusedSaveFrom(const EncodableValue& value) {
    RefusedSave save;
    if (value["id"].is<std::int64_t>())
        save.id = value["id"].as<std::int64_t>();
    if (const auto* at = value["refusedAt"].getIf<Timestamp>())
        save.refusedAt = *at;
    save.code = textAt(value, "code");
    save.message = textAt(value, "message");
    if (const auto* writes = value["writes"].getIf<EncodableList>()) {
        for (const auto& item : *writes) {
            // Each write keeps kind and path as text, and its data only when that is a map.
            RefusedSave::Write write{textAt(item, "kind"), textAt(item, "path"), {}};
            if (const auto* data = item["data"].getIf<EncodableMap>())
                write.data = *data;
            save.writes.push_back(std::move(write));
        }
    }
    return save;
}

EncodableValue forgetArguments(std::int64_t id) {
    return EncodableValue(EncodableMap{{key("id"), EncodableValue(id)}});
}

}  // namespace

ListenerRegistration Store::listenSyncStatus(QObject* context,
                                             std::function<void(const SyncStatus&)> onStatus,
                                             ErrorCallback onError) const {
    return Listeners::start(
        context, "sync", EncodableValue(true),
        [onStatus](EncodableValue& value) {
            if (onStatus)
                onStatus(syncStatusFrom(value));
        },
        std::move(onError));
}

QCoro::Task<std::vector<RefusedSave>> Store::refusedSaves() const {
    // The request has no arguments; an answer that is not a list yields an empty vector.
    EncodableValue arguments{EncodableMap{}};
    EncodableValue answer =
        co_await platform::engine::callMethod(storeChannel(), protocol::kRefusedSaves, arguments);
    std::vector<RefusedSave> saves;
    if (const auto* list = answer.getIf<EncodableList>()) {
        for (const auto& item : *list)
            saves.push_back(refusedSaveFrom(item));
    }
    co_return saves;
}

QCoro::Task<> Store::forgetRefusedSave(std::int64_t id) const {
    // Removes the refused save whose id came from refusedSaves().
    EncodableValue arguments = forgetArguments(id);
    co_await platform::engine::callMethod(storeChannel(), protocol::kForgetRefusedSave, arguments);
}

}  // namespace cloud
