/*
 * The native half of the document-store channel turns each method call's arguments into backend
 * queries and writes, and encodes the backend's answers back into channel values. One-shot reads,
 * counts, commits and refused-save requests are handed to the worker together with the pending
 * result. Live listeners are kept in `m_listeners` under the listener channel name the module
 * supplies. Their callbacks send encoded envelopes through a UI-thread sender. A query listener
 * sends its whole result once as compact rows, then only its changes. Every call fails
 * "unavailable" while the backend is not open, and argument errors raised here are thrown as
 * ChannelError, which `handle` reports as the call's error.
 */
#include "platform/plugins/cloud_store/cloud_store_plugin.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/cloud/backend/embedded_backend.h"
#include "platform/engine/engine.h"
#include "platform/engine/message_codec.h"
#include "platform/plugins/cloud_store/cloud_store_protocol.h"
#include "platform/plugins/common/serial_worker.h"
#include "platform/plugins/common/ui_thread_sender.h"

namespace platform::plugins {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
namespace protocol = cloud_store_protocol;

namespace {

EncodableValue key(const char* name) {
    return EncodableValue(name);
}

// Gives an empty string when the entry is missing or is not text, so callers get "" instead of an
// exception. `queryFrom` rejects an empty source, but the other callers pass "" on to the backend
// or to error messages.
std::string textAt(const EncodableValue& map, const char* name) {
    const EncodableValue& value = map[name];
    return value.is<std::string>() ? value.as<std::string>() : std::string();
}

[[noreturn]] void fail(const cloud::StoreError& error) {
    throw ChannelError(error.code, error.message);
}

// Unwraps a StoreResult or throws its error as a ChannelError with the backend's code and message.
// The result is moved so the value leaves it without a copy.
template <typename T>
T valueOf(cloud::StoreResult<T>&& result) {
    if (!result)
        fail(result.error());
    return std::move(result).value();
}

EncodableValue metadataValue(const cloud::SnapshotMetadata& metadata) {
    return EncodableValue(EncodableMap{{key("hasPendingWrites"), EncodableValue(metadata.hasPendingWrites)},
                                       {key("isFromCache"), EncodableValue(metadata.isFromCache)}});
}

// The top-level fields a query asks for (its "fields"), none when it asks for whole documents.
using FieldList = std::optional<std::vector<EncodableValue>>;

// Gives nullopt when "fields" is missing or is not a list. An empty list gives an empty vector,
// and `dataOf` then returns documents with no fields at all.
FieldList fieldsOf(const EncodableValue& description) {
    const auto* fields = description["fields"].getIf<EncodableList>();
    if (fields == nullptr)
        return std::nullopt;
    return std::vector<EncodableValue>(fields->begin(), fields->end());
}

// Keeps only listed top-level keys that the document really has. For example, fields ["name",
// "age"] on data {name, email} give {name}. Listed fields the document lacks are skipped, not sent
// as null.
EncodableMap dataOf(const cloud::DocumentSnapshot& document, const FieldList& fields) {
    if (!fields)
        return document.data;
    EncodableMap data;
    for (const auto& field : *fields) {
        if (auto found = document.data.find(field); found != document.data.end())
            data.emplace(found->first, found->second);
    }
    return data;
}

EncodableValue documentValue(const cloud::DocumentSnapshot& document,
                             const cloud::SnapshotMetadata& metadata = {}, const FieldList& fields = {}) {
    return EncodableValue(EncodableMap{{key("path"), EncodableValue(document.path)},
                                       {key("id"), EncodableValue(document.id)},
                                       {key("exists"), EncodableValue(document.exists)},
                                       {key("data"), EncodableValue(dataOf(document, fields))},
                                       {key("createTime"), EncodableValue(document.createTime)},
                                       {key("updateTime"), EncodableValue(document.updateTime)},
                                       {key("metadata"), metadataValue(metadata)}});
}

// A query snapshot for the channel. With `documents` the whole result travels; without, only the changes,
// and the documents of removals (and of the additions `documents` holds) stay behind: see the protocol.
EncodableValue queryValue(const std::vector<cloud::DocumentSnapshot>* documents,
                          const std::vector<cloud::DocumentChange>& changes,
                          const cloud::SnapshotMetadata& metadata, const FieldList& fields = {}) {
    // Metadata is always sent. "documents" is present only when the caller passes the full result,
    // which `handle` does for one-shot queries.
    EncodableMap value{{key("metadata"), metadataValue(metadata)}};
    if (documents) {
        EncodableList documentList;
        documentList.reserve(documents->size());
        for (const auto& document : *documents)
            documentList.push_back(documentValue(document, metadata, fields));
        value.emplace(key("documents"), EncodableValue(std::move(documentList)));
    }
    EncodableList changeList;
    changeList.reserve(changes.size());
    for (const auto& change : changes) {
        const char* type = change.type == cloud::DocumentChange::Type::Added      ? "added"
                           : change.type == cloud::DocumentChange::Type::Modified ? "modified"
                                                                                  : "removed";
        EncodableMap entry{{key("type"), EncodableValue(type)},
                           {key("oldIndex"), EncodableValue(change.oldIndex)},
                           {key("newIndex"), EncodableValue(change.newIndex)}};
        // A removal never carries its document. An addition omits it only when the full
        // `documents` list travels too, because the module can find it there. A modification
        // always carries it. Without `documents`, as in listener events after the first, additions
        // and modifications both carry their documents.
        bool known = change.type == cloud::DocumentChange::Type::Removed ||
                     (documents && change.type == cloud::DocumentChange::Type::Added);
        if (!known)
            entry.emplace(key("document"), documentValue(change.document, metadata, fields));
        changeList.push_back(EncodableValue(std::move(entry)));
    }
    value.emplace(key("changes"), EncodableValue(std::move(changeList)));
    return EncodableValue(std::move(value));
}

// The first event of a live query: the whole result as rows [path, createTime, updateTime, data], in
// order. Every member of a first result is an addition at its own index, so no change entries travel, and
// what every document shares (it exists, its id ends its path, the metadata) travels once or not at all.
// The envelope is written straight from the documents: a first result can hold many thousands, and building
// the value first would copy each of them once more only to take the copies apart again.
engine::Bytes firstQueryEnvelope(const std::vector<cloud::DocumentSnapshot>& documents,
                                 const cloud::SnapshotMetadata& metadata, const FieldList& fields) {
    // With no field list every field is wanted. Otherwise each field is looked up by linear search
    // in the list.
    auto wanted = [&fields](const EncodableValue& field) {
        return !fields || std::find(fields->begin(), fields->end(), field) != fields->end();
    };
    engine::Bytes out;
    // Only a size guess to cut reallocations; the buffer still grows when documents are larger.
    out.reserve(64 + documents.size() * 128);
    // Same [0, payload] shape as `successEnvelope`, written by hand: a two-element list whose
    // leading 0 marks success.
    engine::encodeListStart(2, out);
    engine::encodeMessageTo(EncodableValue(std::int64_t{0}), out);
    // The header declares exactly two entries, so exactly the "metadata" and "rows" pairs below
    // must follow.
    engine::encodeMapStart(2, out);
    engine::encodeMessageTo(key("metadata"), out);
    engine::encodeMessageTo(metadataValue(metadata), out);
    engine::encodeMessageTo(key("rows"), out);
    // The count written here must equal the number of rows written by the loop below, one per
    // document.
    engine::encodeListStart(documents.size(), out);
    for (const auto& document : documents) {
        // Each row has four elements: path, createTime, updateTime and data. The id and the exists
        // flag do not travel.
        engine::encodeListStart(4, out);
        engine::encodeTextTo(document.path, out);
        engine::encodeMessageTo(EncodableValue(document.createTime), out);
        engine::encodeMessageTo(EncodableValue(document.updateTime), out);
        const auto& data = document.data;
        // The map header needs its entry count before the entries. It is counted with the same
        // `wanted` filter as the loop below, so the two agree. For example, data {a, b, c} with
        // fields [a, c] declares 2 and then writes a and c.
        engine::encodeMapStart(
            static_cast<std::size_t>(std::count_if(data.begin(), data.end(),
                                                   [&](const auto& entry) { return wanted(entry.first); })),
            out);
        for (const auto& [field, value] : data) {
            if (!wanted(field))
                continue;
            engine::encodeMessageTo(field, out);
            engine::encodeMessageTo(value, out);
        }
    }
    return out;
}

// The success envelope of an event, built around the value rather than from a copy of it.
engine::Bytes successEnvelope(EncodableValue value) {
    // The value is moved into the list, so it is not copied before encoding.
    EncodableList envelope;
    envelope.reserve(2);
    envelope.emplace_back(std::int64_t{0});
    envelope.push_back(std::move(value));
    return engine::encodeMessage(EncodableValue(std::move(envelope)));
}

// The index of the matching name is cast to FilterOp, so `protocol::kOpNames` must list the names
// in the enum's order. An unknown name throws "invalid-argument".
cloud::FilterOp filterOp(const std::string& name) {
    for (std::size_t i = 0; i < std::size(protocol::kOpNames); ++i) {
        if (name == protocol::kOpNames[i])
            return static_cast<cloud::FilterOp>(i);
    }
    throw ChannelError("invalid-argument", "unknown filter operator \"" + name + "\"");
}

// The document comes from the module, not the store: `exists` is forced true, the timestamps keep
// their defaults, and data is taken only when it is a map.
cloud::DocumentSnapshot cursorDocument(const EncodableValue& value) {
    cloud::DocumentSnapshot document;
    document.path = textAt(value, "path");
    document.id = textAt(value, "id");
    document.exists = true;
    if (const auto* data = value["data"].getIf<EncodableMap>())
        document.data = *data;
    return document;
}

// A null cursor leaves the query unchanged. "inclusive" counts as true unless it is a bool false.
// A "document" cursor wins over "values", and missing or non-list values give an empty list.
cloud::Query withCursor(cloud::Query query, const EncodableValue& cursor, bool start) {
    if (cursor.isNull())
        return query;
    bool inclusive = !cursor["inclusive"].is<bool>() || cursor["inclusive"].as<bool>();
    if (!cursor["document"].isNull()) {
        cloud::DocumentSnapshot document = cursorDocument(cursor["document"]);
        if (start)
            return inclusive ? query.startAt(document) : query.startAfter(document);
        return inclusive ? query.endAt(document) : query.endBefore(document);
    }
    EncodableList values;
    if (const auto* list = cursor["values"].getIf<EncodableList>())
        values = *list;
    if (start)
        return inclusive ? query.startAt(values) : query.startAfter(values);
    return inclusive ? query.endAt(values) : query.endBefore(values);
}

// Rebuilds the query in a fixed order: filters, orders, selected fields, start cursor, end cursor,
// then limit. Any malformed filter or order throws "invalid-argument" before anything reaches the
// backend.
cloud::Query queryFrom(const EncodableValue& description) {
    std::string source = textAt(description, "source");
    if (source.empty())
        throw ChannelError("invalid-argument", "a query needs a collection");
    // Only a bool true makes a collection-group query; a missing or non-bool "group" means a plain
    // collection.
    bool group = description["group"].is<bool>() && description["group"].as<bool>();
    cloud::Query query = group ? cloud::Query::collectionGroup(source) : cloud::Query::collection(source);
    if (const auto* filters = description["filters"].getIf<EncodableList>()) {
        for (const auto& filter : *filters) {
            const auto* parts = filter.getIf<EncodableList>();
            if (parts == nullptr || parts->size() != 3 || !(*parts)[0].is<std::string>() ||
                !(*parts)[1].is<std::string>()) {
                throw ChannelError("invalid-argument", "a filter is [field, operator, value]");
            }
            query = query.where((*parts)[0].as<std::string>(), filterOp((*parts)[1].as<std::string>()),
                                (*parts)[2]);
        }
    }
    if (const auto* orders = description["orderBy"].getIf<EncodableList>()) {
        for (const auto& order : *orders) {
            const auto* parts = order.getIf<EncodableList>();
            if (parts == nullptr || parts->size() != 2 || !(*parts)[0].is<std::string>()) {
                throw ChannelError("invalid-argument", "an order is [field, direction]");
            }
            // Any direction other than the text "desc", including a missing or non-text one, sorts
            // ascending.
            bool descending = (*parts)[1] == EncodableValue("desc");
            query = query.orderBy((*parts)[0].as<std::string>(),
                                  descending ? cloud::Direction::Descending : cloud::Direction::Ascending);
        }
    }
    // Non-text names are dropped silently. A list with no usable names still calls `select`, with
    // an empty list.
    if (const auto* fields = description["fields"].getIf<EncodableList>()) {
        std::vector<std::string> names;
        for (const auto& field : *fields) {
            if (field.is<std::string>())
                names.push_back(field.as<std::string>());
        }
        query = query.select(std::move(names));
    }
    query = withCursor(query, description["start"], true);
    query = withCursor(query, description["end"], false);
    // A limit applies only when it is an int64. It counts from the end only when "limitToLast" is
    // a bool true.
    if (description["limit"].is<std::int64_t>()) {
        std::int64_t limit = description["limit"].as<std::int64_t>();
        bool last = description["limitToLast"].is<bool>() && description["limitToLast"].as<bool>();
        query = last ? query.limitToLast(limit) : query.limit(limit);
    }
    return query;
}

EncodableValue syncValue(const cloud::SyncStatus& status) {
    return EncodableValue(
        EncodableMap{{key("online"), EncodableValue(status.online)},
                     {key("waiting"), EncodableValue(status.waiting)},
                     {key("refused"), EncodableValue(status.refused)},
                     {key("lastSent"), status.lastSent ? EncodableValue(*status.lastSent) : EncodableValue()},
                     {key("sessionEnded"), EncodableValue(status.sessionEnded)}});
}

const char* writeKindName(cloud::Write::Kind kind) {
    switch (kind) {
        case cloud::Write::Kind::Set:
            return "set";
        case cloud::Write::Kind::Update:
            return "update";
        case cloud::Write::Kind::Delete:
            return "delete";
        case cloud::Write::Kind::Verify:
            return "verify";
    }
    // Reached only by a value outside the four named kinds, which then travels as "".
    return "";
}

EncodableValue refusedValue(const cloud::RefusedSave& save) {
    EncodableList writes;
    writes.reserve(save.writes.size());
    for (const auto& write : save.writes) {
        // Each write carries its merge flag alongside kind, path and data.
        writes.push_back(EncodableValue(EncodableMap{{key("kind"), EncodableValue(writeKindName(write.kind))},
                                                     {key("path"), EncodableValue(write.path)},
                                                     {key("data"), EncodableValue(write.data)},
                                                     {key("merge"), EncodableValue(write.merge)}}));
    }
    return EncodableValue(EncodableMap{{key("id"), EncodableValue(save.id)},
                                       {key("refusedAt"), EncodableValue(save.refusedAt)},
                                       {key("code"), EncodableValue(save.code)},
                                       {key("message"), EncodableValue(save.message)},
                                       {key("writes"), EncodableValue(std::move(writes))}});
}

// Keeps the order of the list. A missing or non-text kind becomes "", which is then rejected as an
// unknown write. Missing data becomes an empty map, and merge is set only by a bool true. One bad
// entry throws before the writes are returned, so nothing from that call is committed.
std::vector<cloud::Write> writesFrom(const EncodableValue& arguments) {
    const auto* list = arguments["writes"].getIf<EncodableList>();
    if (list == nullptr)
        throw ChannelError("invalid-argument", "a commit needs its writes");
    std::vector<cloud::Write> writes;
    for (const auto& item : *list) {
        std::string kind = textAt(item, "kind");
        std::string path = textAt(item, "path");
        EncodableMap data;
        if (const auto* map = item["data"].getIf<EncodableMap>())
            data = *map;
        if (kind == "set") {
            writes.push_back(cloud::Write::set(path, std::move(data),
                                               item["merge"].is<bool>() && item["merge"].as<bool>()));
        } else if (kind == "update") {
            writes.push_back(cloud::Write::update(path, std::move(data)));
        } else if (kind == "delete") {
            writes.push_back(cloud::Write::remove(path));
        } else if (kind == "verify") {
            writes.push_back(cloud::Write::verify(path, std::move(data)));
        } else {
            throw ChannelError("invalid-argument", "unknown write \"" + kind + "\"");
        }
    }
    return writes;
}

}  // namespace

CloudStorePlugin::CloudStorePlugin(engine::BinaryMessenger* messenger,
                                   std::shared_ptr<cloud::EmbeddedBackend> backend)
    : m_messenger(messenger),
      m_channel(messenger, kCloudStoreChannel),
      m_backend(std::move(backend)),
      m_worker(std::make_unique<SerialWorker>()),
      m_events(std::make_unique<QObject>()) {
    // The handler captures `this`; the destructor clears it before any member goes away.
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handle(call, std::move(result));
        });
}

CloudStorePlugin::~CloudStorePlugin() {
    // Detaching the handler first stops new calls from arriving. Listeners are then cleared before
    // the worker and `m_events` are released, since listener callbacks send through a sender bound
    // to `m_events`.
    m_channel.setMethodCallHandler(nullptr);
    m_listeners.clear();  // waits for a callback that is running
    m_worker.reset();
    m_events.reset();
}

void CloudStorePlugin::handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    // Checked before any method is looked at, so even "cancel" and unknown methods get
    // "unavailable" while the backend is closed.
    if (!m_backend->isOpen()) {
        result->error("unavailable", m_backend->openError().toStdString());
        return;
    }
    const EncodableValue arguments = call.arguments;
    // The lambdas capture the shared pointer by value, so each one keeps the backend alive while
    // it runs, even after this call returns.
    auto backend = m_backend;
    const std::string& method = call.method;
    try {
        if (method == protocol::kGetDocument) {
            std::string path = textAt(arguments, "path");
            m_worker->answer(std::move(result), [backend, path] {
                auto read = valueOf(backend->documents().readDocument(path));
                return documentValue(read.document, read.metadata);
            });
        } else if (method == protocol::kRunQuery) {
            // The query is parsed here, not in the lambda, so a malformed query throws into the
            // catch below and never reaches the worker.
            cloud::Query query = queryFrom(arguments["query"]);
            FieldList fields = fieldsOf(arguments["query"]);
            m_worker->answer(std::move(result), [backend, query, fields] {
                auto read = valueOf(backend->documents().readQuery(query));
                // A one-shot result sends all documents and no changes.
                return queryValue(&read.documents, {}, read.metadata, fields);
            });
        } else if (method == protocol::kCount) {
            cloud::Query query = queryFrom(arguments["query"]);
            m_worker->answer(std::move(result), [backend, query] {
                return EncodableValue(valueOf(backend->documents().count(query)));
            });
        } else if (method == protocol::kCommit) {
            // Parsed up front, so a bad write fails the call before any commit is queued.
            std::vector<cloud::Write> writes = writesFrom(arguments);
            m_worker->answer(std::move(result), [backend, writes] {
                valueOf(backend->documents().commit(writes));
                return EncodableValue();
            });
        } else if (method == protocol::kRefusedSaves) {
            m_worker->answer(std::move(result), [backend] {
                EncodableList saves;
                for (const auto& save : valueOf(backend->documents().refusedSaves()))
                    saves.push_back(refusedValue(save));
                return EncodableValue(std::move(saves));
            });
        } else if (method == protocol::kForgetRefusedSave) {
            const EncodableValue& id = arguments["id"];
            // An id that is missing or not an int64 is rejected here rather than passed to the
            // backend.
            if (!id.is<std::int64_t>())
                throw ChannelError("invalid-argument", "a refused save is named by its id");
            m_worker->answer(std::move(result), [backend, id = id.as<std::int64_t>()] {
                valueOf(backend->documents().forgetRefusedSave(id));
                return EncodableValue();
            });
        } else if (method == protocol::kListen) {
            listen(arguments, std::move(result));
        } else if (method == protocol::kCancel) {
            // Cancelling a channel with no listener does nothing and still succeeds.
            cancel(textAt(arguments, "channel"));
            result->success();
        } else {
            result->notImplemented(method);
        }
    } catch (const ChannelError& e) {
        // Catches the ChannelErrors raised while parsing arguments in this function and in
        // `listen`.
        result->error(e.code(), e.what());
    }
}

void CloudStorePlugin::listen(const EncodableValue& arguments, std::unique_ptr<engine::MethodResult> result) {
    std::string channel = textAt(arguments, "channel");
    // `rfind(prefix, 0)` matches only at position 0, so this is a prefix test on the channel name.
    if (channel.rfind(protocol::kListenChannelPrefix, 0) != 0) {
        result->error("invalid-argument", "a listener needs its own channel");
        return;
    }
    // A second listen on the same channel replaces the first instead of running both.
    cancel(channel);

    // Snapshots arrive on the store's thread; they travel to the module from the UI thread.
    auto deliver = uiThreadSender(m_events.get(), m_messenger, channel);
    // Listener errors travel as error envelopes on the listener's channel, not as the result of
    // this call.
    auto onError = [deliver](const cloud::StoreError& error) {
        deliver(engine::encodeErrorEnvelope(error.code, error.message, EncodableValue()));
    };

    // A default only; each of the four branches below assigns its own registration.
    cloud::StoreResult<cloud::ListenerRegistration> registration = cloud::storeError("invalid-argument", "");
    // The branch is chosen in this order: document path, then sync status, then count query, then
    // plain query. Arguments that hold both "path" and "query" therefore listen to the document.
    if (arguments["path"].is<std::string>()) {
        registration = m_backend->documents().listenDocument(
            arguments["path"].as<std::string>(),
            [deliver](const cloud::DocumentListenSnapshot& snapshot) {
                deliver(engine::encodeSuccessEnvelope(documentValue(snapshot.document, snapshot.metadata)));
            },
            onError);
    } else if (arguments["sync"].is<bool>() && arguments["sync"].as<bool>()) {
        // The sync-status listener takes no error callback.
        registration = m_backend->documents().listenSyncStatus([deliver](const cloud::SyncStatus& status) {
            deliver(engine::encodeSuccessEnvelope(syncValue(status)));
        });
    } else if (arguments["query"]["count"].is<bool>() && arguments["query"]["count"].as<bool>()) {
        registration = m_backend->documents().listenCount(
            queryFrom(arguments["query"]),
            [deliver](std::int64_t count) { deliver(engine::encodeSuccessEnvelope(EncodableValue(count))); },
            onError);
    } else {
        cloud::Query query = queryFrom(arguments["query"]);
        registration = m_backend->documents().listenQuery(
            query,
            // The first snapshot travels as compact rows; after it only the changes travel (and are encoded).
            [deliver, first = std::make_shared<bool>(true),
             fields = fieldsOf(arguments["query"])](const cloud::QuerySnapshot& snapshot) {
                deliver(*first ? firstQueryEnvelope(snapshot.documents, snapshot.metadata, fields)
                               : successEnvelope(
                                     queryValue(nullptr, snapshot.changes, snapshot.metadata, fields)));
                *first = false;
            },
            onError, cloud::QueryListenOptions{.firstChanges = false, .keepDocuments = false});
    }
    // A refused registration is reported as this call's error, and nothing is stored under the
    // channel.
    if (!registration) {
        result->error(registration.error().code, registration.error().message);
        return;
    }
    // The channel was cancelled above, so this store never drops a live registration without
    // removing it.
    m_listeners[channel] = std::make_unique<cloud::ListenerRegistration>(std::move(registration).value());
    result->success();
}

void CloudStorePlugin::cancel(const std::string& channel) {
    auto found = m_listeners.find(channel);
    if (found == m_listeners.end())
        return;
    // Stops the listener before its registration is destroyed by the erase.
    found->second->remove();
    m_listeners.erase(found);
}

void registerCloudStorePlugin(engine::PluginRegistrar* registrar) {
    // The backend is opened from the engine's assets path and shared with the plugin, which holds
    // it by shared_ptr.
    auto backend = cloud::EmbeddedBackend::shared(QString::fromStdString(registrar->engine()->assetsPath()));
    registrar->addPlugin(std::make_unique<CloudStorePlugin>(registrar->messenger(), std::move(backend)));
}

}  // namespace platform::plugins
