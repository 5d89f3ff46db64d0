/*
 * Translates store values, documents, queries, writes, change batches and commit replies to and
 * from their torvel::rpc protobuf messages. Encoding fills a message the caller owns and cannot
 * fail. Decoding returns a StoreResult and refuses, as invalid-argument, enum numbers the protocol
 * does not define, nanoseconds outside 0..999999999, repeated map keys and containers nested past
 * kMaxValueDepth. Value decoding runs through decodeAt, decodeListAt and decodeMapAt, which pass a
 * nesting level down so that the depth check falls on containers. Enums cross by plain casts,
 * which rely on both sides numbering their values alike.
 */
#include "platform/cloud/rpc/record_codec.h"

#include "platform/engine/message_codec.h"

namespace platform::cloud::rpc {

namespace {

// The protocol's enums number their values as the store's do.
static_assert(static_cast<int>(FilterOp::ArrayContainsAny) == torvel::rpc::Filter::ARRAY_CONTAINS_ANY);
// Each check pins only the last value of its enum; the casts in this file assume that every value
// before it matches as well.
static_assert(static_cast<int>(Write::Kind::Verify) == torvel::rpc::Write::VERIFY);
static_assert(static_cast<int>(WriteSentinel::Kind::BelowField) == torvel::rpc::Sentinel::BELOW_FIELD);

// Every refusal in this file uses the invalid-argument code.
StoreError refused(const std::string& what) {
    return storeError("invalid-argument", what);
}

StoreResult<EncodableValue> decodeAt(const torvel::rpc::Value& value, int level);

// Decodes entries in order and stops at the first key or value that fails. level is this map's own
// depth, and decodeValue starts at 1. Keys are decoded one level down, just like values.
StoreResult<EncodableMap> decodeMapAt(const torvel::rpc::ValueMap& map, int level) {
    if (level > kMaxValueDepth)
        return refused("Values nest at most " + std::to_string(kMaxValueDepth) + " levels deep.");
    EncodableMap decoded;
    for (const auto& entry : map.entries()) {
        if (!entry.has_key() || !entry.has_value())
            return refused("A map entry lacks its key or its value.");
        auto key = decodeAt(entry.key(), level + 1);
        if (!key)
            return key.error();
        auto item = decodeAt(entry.value(), level + 1);
        if (!item)
            return item.error();
        // emplace reports false when the key is already present, so two entries whose keys decode
        // equal are refused instead of one overwriting the other.
        if (!decoded.emplace(std::move(key).value(), std::move(item).value()).second)
            return refused("A map holds one key twice.");
    }
    return decoded;
}

// Follows the same level rule as decodeMapAt; an empty field gives an empty list.
StoreResult<EncodableList> decodeListAt(const google::protobuf::RepeatedPtrField<torvel::rpc::Value>& values,
                                        int level) {
    if (level > kMaxValueDepth)
        return refused("Values nest at most " + std::to_string(kMaxValueDepth) + " levels deep.");
    EncodableList decoded;
    decoded.reserve(static_cast<std::size_t>(values.size()));
    for (const auto& value : values) {
        auto item = decodeAt(value, level + 1);
        if (!item)
            return item.error();
        decoded.push_back(std::move(item).value());
    }
    return decoded;
}

// Scalars never fail on depth. Containers pass their own level to decodeListAt or decodeMapAt,
// which check it.
StoreResult<EncodableValue> decodeAt(const torvel::rpc::Value& value, int level) {
    using Kind = torvel::rpc::Value::KindCase;
    switch (value.kind_case()) {
        case Kind::kNullValue:
            return EncodableValue();
        case Kind::kBoolValue:
            return EncodableValue(value.bool_value());
        case Kind::kIntValue:
            return EncodableValue(static_cast<std::int64_t>(value.int_value()));
        case Kind::kDoubleValue:
            return EncodableValue(value.double_value());
        case Kind::kStringValue:
            return EncodableValue(value.string_value());
        // Text that was not valid UTF-8 travels in string_bytes_value and comes back as a string,
        // not as Bytes.
        case Kind::kStringBytesValue:
            return EncodableValue(value.string_bytes_value());
        case Kind::kBytesValue: {
            const std::string& bytes = value.bytes_value();
            return EncodableValue(Bytes(bytes.begin(), bytes.end()));
        }
        // Nanoseconds outside 0..999999999 fail the whole value.
        case Kind::kTimestampValue: {
            auto time = decodeTimestamp(value.timestamp_value());
            if (!time)
                return time.error();
            return EncodableValue(*time);
        }
        case Kind::kListValue: {
            auto list = decodeListAt(value.list_value().values(), level);
            if (!list)
                return list.error();
            return EncodableValue(std::move(list).value());
        }
        case Kind::kMapValue: {
            auto map = decodeMapAt(value.map_value(), level);
            if (!map)
                return map.error();
            return EncodableValue(std::move(map).value());
        }
        case Kind::kSentinelValue: {
            const auto& sentinel = value.sentinel_value();
            if (!torvel::rpc::Sentinel_Kind_IsValid(sentinel.kind()))
                return refused("Unknown write sentinel " + std::to_string(sentinel.kind()) + ".");
            // Operands are checked against the depth as a list at the sentinel's own level.
            auto operands = decodeListAt(sentinel.operands(), level);
            if (!operands)
                return operands.error();
            return EncodableValue(WriteSentinel{static_cast<WriteSentinel::Kind>(sentinel.kind()),
                                                std::move(operands).value()});
        }
        // A Value with no kind set, or with a case the switch does not name, ends in the refusal
        // below.
        case Kind::KIND_NOT_SET:
            break;
    }
    return refused("A value of no kind this side knows.");
}

// A document's id is the last segment of its path.
std::string idOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// keys must hold a value; encodeQuery calls this only after checking that it does.
void encodeKeys(const std::optional<std::vector<std::string>>& keys, torvel::rpc::Keys* out) {
    for (const auto& key : *keys)
        out->add_keys(key);
}

}  // namespace

// Sets exactly one kind on out for each variant alternative; lists, maps and sentinel operands
// recurse. Nothing here limits depth, so only decoding enforces kMaxValueDepth.
void encodeValue(const EncodableValue& value, torvel::rpc::Value& out) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out.set_null_value(true);
            } else if constexpr (std::is_same_v<T, bool>) {
                out.set_bool_value(v);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                out.set_int_value(v);
            } else if constexpr (std::is_same_v<T, double>) {
                out.set_double_value(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                // Non-UTF-8 text goes to string_bytes_value, and decodeAt turns both fields back
                // into a string, so the bytes survive the round trip.
                if (engine::isValidUtf8(v))
                    out.set_string_value(v);
                else
                    out.set_string_bytes_value(v);
            } else if constexpr (std::is_same_v<T, Bytes>) {
                out.set_bytes_value(std::string(v.begin(), v.end()));
            } else if constexpr (std::is_same_v<T, Timestamp>) {
                encodeTimestamp(v, *out.mutable_timestamp_value());
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                auto* list = out.mutable_list_value();
                for (const auto& item : v)
                    encodeValue(item, *list->add_values());
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                encodeMap(v, *out.mutable_map_value());
            } else if constexpr (std::is_same_v<T, WriteSentinel>) {
                auto* sentinel = out.mutable_sentinel_value();
                // The kind crosses by its number, as the static_asserts above expect.
                sentinel->set_kind(static_cast<torvel::rpc::Sentinel::Kind>(v.kind));
                for (const auto& operand : v.operands)
                    encodeValue(operand, *sentinel->add_operands());
            }
        },
        value.variant());
}

StoreResult<EncodableValue> decodeValue(const torvel::rpc::Value& value) {
    return decodeAt(value, 1);
}

// Appends entries in the map's iteration order, encoding each key as a full Value.
void encodeMap(const EncodableMap& map, torvel::rpc::ValueMap& out) {
    for (const auto& [key, item] : map) {
        auto* entry = out.add_entries();
        encodeValue(key, *entry->mutable_key());
        encodeValue(item, *entry->mutable_value());
    }
}

StoreResult<EncodableMap> decodeMap(const torvel::rpc::ValueMap& map) {
    return decodeMapAt(map, 1);
}

// No range check is made on the way out; decodeTimestamp applies it on the way in.
void encodeTimestamp(const Timestamp& time, torvel::rpc::Timestamp& out) {
    out.set_seconds(time.seconds);
    out.set_nanoseconds(time.nanoseconds);
}

StoreResult<Timestamp> decodeTimestamp(const torvel::rpc::Timestamp& time) {
    if (time.nanoseconds() < 0 || time.nanoseconds() > 999'999'999)
        return refused("A timestamp's nanoseconds lie in 0..999999999.");
    return Timestamp{time.seconds(), time.nanoseconds()};
}

// The id is not sent; decodeDocument derives it from the path.
void encodeDocument(const DocumentSnapshot& document, torvel::rpc::Document& out) {
    out.set_path(document.path);
    out.set_exists(document.exists);
    encodeMap(document.data, *out.mutable_data());
    encodeTimestamp(document.createTime, *out.mutable_create_time());
    encodeTimestamp(document.updateTime, *out.mutable_update_time());
}

// Returns the first error among data, create time and update time, checked in that order.
StoreResult<DocumentSnapshot> decodeDocument(const torvel::rpc::Document& document) {
    DocumentSnapshot decoded;
    decoded.path = document.path();
    decoded.id = idOf(decoded.path);
    decoded.exists = document.exists();
    auto data = decodeMap(document.data());
    if (!data)
        return data.error();
    decoded.data = std::move(data).value();
    auto created = decodeTimestamp(document.create_time());
    if (!created)
        return created.error();
    auto updated = decodeTimestamp(document.update_time());
    if (!updated)
        return updated.error();
    decoded.createTime = *created;
    decoded.updateTime = *updated;
    return decoded;
}

// An unset limit, start keys, end keys or fields leaves the matching message field unset, so the
// receiver can tell "none" from an empty value; decodeQuery reads them back through has_ checks.
void encodeQuery(const PreparedQuery& query, torvel::rpc::PreparedQuery& out) {
    out.set_group(query.group);
    out.set_source(query.source);
    out.set_source_parent(query.sourceParent);
    for (const auto& filter : query.filters) {
        auto* encoded = out.add_filters();
        encoded->set_field(filter.field);
        encoded->set_op(static_cast<torvel::rpc::Filter::Op>(filter.op));
        encodeValue(filter.value, *encoded->mutable_value());
    }
    for (const auto& order : query.orderBys) {
        auto* encoded = out.add_order_bys();
        encoded->set_field(order.field);
        encoded->set_descending(order.direction == Direction::Descending);
    }
    if (query.limit)
        out.set_limit(*query.limit);
    out.set_reverse_result(query.reverseResult);
    if (query.startKeys)
        encodeKeys(query.startKeys, out.mutable_start_keys());
    out.set_start_inclusive(query.startInclusive);
    if (query.endKeys)
        encodeKeys(query.endKeys, out.mutable_end_keys());
    out.set_end_inclusive(query.endInclusive);
    if (query.fields) {
        auto* fields = out.mutable_fields();
        for (const auto& field : *query.fields)
            fields->add_fields(field);
    }
}

// Unknown filter operators are refused before their values are decoded. Order-bys need no check,
// since their direction is a bool.
StoreResult<PreparedQuery> decodeQuery(const torvel::rpc::PreparedQuery& query) {
    PreparedQuery decoded;
    decoded.group = query.group();
    decoded.source = query.source();
    decoded.sourceParent = query.source_parent();
    for (const auto& filter : query.filters()) {
        if (!torvel::rpc::Filter_Op_IsValid(filter.op()))
            return refused("Unknown filter operator " + std::to_string(filter.op()) + ".");
        auto value = decodeValue(filter.value());
        if (!value)
            return value.error();
        decoded.filters.push_back(
            Filter{filter.field(), static_cast<FilterOp>(filter.op()), std::move(value).value()});
    }
    for (const auto& order : query.order_bys()) {
        decoded.orderBys.push_back(
            OrderBy{order.field(), order.descending() ? Direction::Descending : Direction::Ascending});
    }
    if (query.has_limit())
        decoded.limit = query.limit();
    decoded.reverseResult = query.reverse_result();
    if (query.has_start_keys())
        decoded.startKeys.emplace(query.start_keys().keys().begin(), query.start_keys().keys().end());
    decoded.startInclusive = query.start_inclusive();
    if (query.has_end_keys())
        decoded.endKeys.emplace(query.end_keys().keys().begin(), query.end_keys().keys().end());
    decoded.endInclusive = query.end_inclusive();
    if (query.has_fields())
        decoded.fields.emplace(query.fields().fields().begin(), query.fields().fields().end());
    return decoded;
}

void encodeWrite(const Write& write, torvel::rpc::Write& out) {
    out.set_kind(static_cast<torvel::rpc::Write::Kind>(write.kind));
    out.set_path(write.path);
    encodeMap(write.data, *out.mutable_data());
    out.set_merge(write.merge);
}

// Unknown kinds are refused; path and merge are taken as they are.
StoreResult<Write> decodeWrite(const torvel::rpc::Write& write) {
    if (!torvel::rpc::Write_Kind_IsValid(write.kind()))
        return refused("Unknown kind of write " + std::to_string(write.kind()) + ".");
    auto data = decodeMap(write.data());
    if (!data)
        return data.error();
    return Write{static_cast<Write::Kind>(write.kind()), write.path(), std::move(data).value(),
                 write.merge()};
}

void encodeChanges(const ChangeBatch& batch, torvel::rpc::ChangesSinceReply& out) {
    out.set_last_sequence(batch.lastSequence);
    for (const auto& path : batch.paths)
        out.add_paths(path);
    out.set_complete(batch.complete);
}

// Never fails, because a change batch carries no values to validate.
ChangeBatch decodeChanges(const torvel::rpc::ChangesSinceReply& reply) {
    ChangeBatch batch;
    batch.lastSequence = reply.last_sequence();
    batch.paths.assign(reply.paths().begin(), reply.paths().end());
    batch.complete = reply.complete();
    return batch;
}

// applied false with nothing else set stands for no commit, and decodeCommit maps it back to an
// empty optional.
void encodeCommit(const std::optional<CommitResult>& result, torvel::rpc::CommitReply& out) {
    out.set_applied(result.has_value());
    if (!result)
        return;
    encodeTimestamp(result->commitTime, *out.mutable_commit_time());
    for (const auto& path : result->changedPaths)
        out.add_changed_paths(path);
}

// The commit time is validated only when applied is set.
StoreResult<std::optional<CommitResult>> decodeCommit(const torvel::rpc::CommitReply& reply) {
    if (!reply.applied())
        return std::optional<CommitResult>();
    auto time = decodeTimestamp(reply.commit_time());
    if (!time)
        return time.error();
    CommitResult result;
    result.commitTime = *time;
    result.changedPaths.assign(reply.changed_paths().begin(), reply.changed_paths().end());
    return std::optional(std::move(result));
}

}  // namespace platform::cloud::rpc
