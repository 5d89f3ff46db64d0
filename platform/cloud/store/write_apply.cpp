/*
 * Computes what one write makes of one document. applyWrite takes the stored fields (nullopt when
 * the document is absent) and returns the new fields, nullopt for a deletion, or an error. It
 * checks nesting depth and UTF-8 before calling applyFields, which dispatches by write kind, and
 * checks nesting again afterwards. Sets and updates place each value through applyValue, which
 * resolves write sentinels such as increments and array unions against the field's current value
 * through resolveSentinel. Verify writes compare fields found by valueAt or run limit checks
 * through checkBelow. Storage is never touched here: the caller supplies the existing document and
 * the commit time.
 */
#include "platform/cloud/store/write_apply.h"

#include <algorithm>
#include <limits>

#include "platform/cloud/store/document_codec.h"
#include "platform/cloud/store/document_path.h"
#include "platform/cloud/store/value_key.h"
#include "platform/engine/message_codec.h"

namespace platform::cloud {

namespace {

using SentinelKind = WriteSentinel::Kind;

// Sentinels are resolved only where they stand as a field's value. This refuses a list holding one
// at any depth, whether the list is given directly or as union or remove operands.
std::optional<StoreError> checkListItems(const EncodableList& items) {
    for (const auto& item : items) {
        if (holdsSentinel(item))
            return storeError("invalid-argument", "Lists cannot hold write sentinels.");
    }
    return std::nullopt;
}

EncodableValue addNumbers(const EncodableValue& base, const EncodableValue& by) {
    const auto* a = base.getIf<std::int64_t>();
    const auto* b = by.getIf<std::int64_t>();
    if (a && b) {
        std::int64_t sum;
        // Integer sums saturate: INT64_MAX + 1 gives INT64_MAX and INT64_MIN + (-1) gives
        // INT64_MIN. The sign of `by` tells which end was passed.
        if (__builtin_add_overflow(*a, *b, &sum)) {
            sum =
                *b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
        }
        return sum;
    }
    // Once either side is a double the sum is a double: 2 + 0.5 gives 2.5, and 2 + 1.0 gives the
    // double 3.0.
    auto asDouble = [](const EncodableValue& v) {
        return v.is<double>() ? v.as<double>() : static_cast<double>(v.as<std::int64_t>());
    };
    return asDouble(base) + asDouble(by);
}

bool isNumber(const EncodableValue& value) {
    return value.is<std::int64_t>() || value.is<double>();
}

// Resolves a sentinel against what the field holds now (nullptr when missing). nullopt means "delete".
StoreResult<std::optional<EncodableValue>> resolveSentinel(const WriteSentinel& sentinel,
                                                           const EncodableValue* current,
                                                           Timestamp commitTime, bool allowDelete) {
    switch (sentinel.kind) {
        case SentinelKind::ServerTimestamp:
            // The write's single commitTime is used, so every server timestamp in one write
            // resolves to the same instant.
            return std::optional<EncodableValue>(commitTime);
        case SentinelKind::DeleteField:
            // allowDelete is true only at the leaf of an update and throughout a merging set. A
            // plain set, or a map replaced whole, has no existing field to delete.
            if (!allowDelete) {
                return storeError(
                    "invalid-argument",
                    "A field can be deleted only by an update or a merging set, at its own path.");
            }
            return std::optional<EncodableValue>();
        case SentinelKind::Increment: {
            if (sentinel.operands.size() != 1 || !isNumber(sentinel.operands[0])) {
                return storeError("invalid-argument", "An increment takes one int or double operand.");
            }
            // A missing or non-numeric field counts as 0, so the result takes the operand's kind.
            if (!current || !isNumber(*current))
                return std::optional<EncodableValue>(sentinel.operands[0]);
            // Example: a field holding 5 incremented by 2 gives 7, and the same field incremented
            // by 0.5 gives the double 5.5.
            return std::optional<EncodableValue>(addNumbers(*current, sentinel.operands[0]));
        }
        case SentinelKind::BelowField:
            return storeError("invalid-argument", "A limit can be checked only by a verify write.");
        case SentinelKind::ArrayUnion:
        case SentinelKind::ArrayRemove: {
            if (auto error = checkListItems(sentinel.operands))
                return *error;
            EncodableList list;
            // A missing field, or one holding anything but a list, is treated as an empty list, so
            // a union leaves just the operands' distinct items.
            if (current) {
                if (const auto* existing = current->getIf<EncodableList>())
                    list = *existing;
            }
            if (sentinel.kind == SentinelKind::ArrayUnion) {
                // Membership uses store order, so 1 and 1.0 count as one item. For example, [1, 2]
                // united with [1.0, 3] gives [1, 2, 3]: existing order is kept and new items are
                // appended.
                for (const auto& item : sentinel.operands) {
                    bool present = std::any_of(list.begin(), list.end(),
                                               [&](const auto& held) { return storeEquals(held, item); });
                    if (!present)
                        list.push_back(item);
                }
            } else {
                // Every held item equal to any operand is removed, repeats included: [1, 2, 1]
                // minus [1.0] gives [2].
                std::erase_if(list, [&](const EncodableValue& held) {
                    return std::any_of(sentinel.operands.begin(), sentinel.operands.end(),
                                       [&](const auto& item) { return storeEquals(held, item); });
                });
            }
            return std::optional<EncodableValue>(EncodableValue(std::move(list)));
        }
    }
    return storeError("invalid-argument", "Unknown write sentinel.");
}

// Writes `value` under `key` of `target`. With `mergeMaps`, a map merges into what is there field by field;
// without, it replaces it (its own sentinels resolved against nothing).
std::optional<StoreError> applyValue(EncodableMap& target, const std::string& key,
                                     const EncodableValue& value, Timestamp commitTime, bool mergeMaps,
                                     bool allowDelete) {
    EncodableValue mapKey(key);
    // The sentinel is resolved against the field now under `key` in `target`. For merges and
    // updates that is the existing document or its nested map.
    if (const auto* sentinel = value.getIf<WriteSentinel>()) {
        auto found = target.find(mapKey);
        auto resolved = resolveSentinel(*sentinel, found == target.end() ? nullptr : &found->second,
                                        commitTime, allowDelete);
        if (!resolved)
            return resolved.error();
        // An empty resolved value comes only from DeleteField and erases the key; erasing a key
        // that is absent does nothing.
        if (*resolved) {
            target[mapKey] = std::move(**resolved);
        } else {
            target.erase(mapKey);
        }
        return std::nullopt;
    }
    if (const auto* map = value.getIf<EncodableMap>()) {
        EncodableMap merged;
        // Without mergeMaps the nested map starts empty, so an existing map is replaced entirely.
        // Its nested sentinels then see no current value: an increment, for instance, yields just
        // its operand.
        if (mergeMaps) {
            auto found = target.find(mapKey);
            if (found != target.end() && found->second.is<EncodableMap>())
                merged = found->second.as<EncodableMap>();
        }
        for (const auto& [subKey, subValue] : *map) {
            const auto* name = subKey.getIf<std::string>();
            if (!name)
                return storeError("invalid-argument", "Document fields must have text names.");
            // mergeMaps is passed as allowDelete too, so deleteField is accepted inside nested
            // maps only during a merge.
            if (auto error = applyValue(merged, *name, subValue, commitTime, mergeMaps, mergeMaps))
                return error;
        }
        target[mapKey] = std::move(merged);
        return std::nullopt;
    }
    if (const auto* list = value.getIf<EncodableList>()) {
        if (auto error = checkListItems(*list))
            return error;
    }
    // Anything else, meaning scalars and lists free of sentinels, replaces the field as given.
    target[mapKey] = value;
    return std::nullopt;
}

// The value at a dotted field path of a document, nullptr when it lacks it.
const EncodableValue* valueAt(const std::optional<EncodableMap>& document,
                              const std::vector<std::string>& parts) {
    // An absent document has no fields. A non-map met before the last part ends the walk with
    // nullptr, so "a.b" finds nothing when a holds 5; an empty path also yields nullptr.
    const EncodableMap* level = document ? &*document : nullptr;
    for (std::size_t i = 0; level != nullptr && i < parts.size(); ++i) {
        auto it = level->find(EncodableValue(parts[i]));
        if (it == level->end())
            return nullptr;
        if (i + 1 == parts.size())
            return &it->second;
        level = it->second.getIf<EncodableMap>();
    }
    return nullptr;
}

bool numberBelow(const EncodableValue& value, const EncodableValue& limit) {
    const auto* a = value.getIf<std::int64_t>();
    const auto* b = limit.getIf<std::int64_t>();
    // Two integers compare exactly. If either side is a double, both are compared as doubles.
    if (a && b)
        return *a < *b;
    auto asDouble = [](const EncodableValue& v) {
        return v.is<double>() ? v.as<double>() : static_cast<double>(v.as<std::int64_t>());
    };
    return asDouble(value) < asDouble(limit);
}

// Gives the text of a number for the refusal message; std::to_string prints a double with six
// decimals.
std::string shownNumber(const EncodableValue& value) {
    if (const auto* whole = value.getIf<std::int64_t>())
        return std::to_string(*whole);
    if (const auto* real = value.getIf<double>())
        return std::to_string(*real);
    return "no number";
}

// A limit check: the counter at `fieldPath` (0 when missing) is a number below the one at the limit's field
// path (its fallback when missing), in the document as it stands now.
std::optional<StoreError> checkBelow(const std::optional<EncodableMap>& existing, const std::string& path,
                                     const std::string& fieldPath, const WriteSentinel& limit) {
    // The operands must be exactly the limit's path and its fallback. limitParts stays empty
    // unless there are two operands, so operands[1] is read only once that size is known.
    const auto* limitPath = limit.operands.size() == 2 ? limit.operands[0].getIf<std::string>() : nullptr;
    auto limitParts = limitPath ? splitFieldPath(*limitPath) : std::vector<std::string>{};
    if (limitParts.empty() || !isNumber(limit.operands[1])) {
        return storeError(
            "invalid-argument",
            "A limit check takes the limit's field path and the number it counts as when missing.");
    }
    const EncodableValue* counter = valueAt(existing, splitFieldPath(fieldPath));
    const EncodableValue* held = valueAt(existing, limitParts);
    // A missing or null counter counts as 0, and a missing or null limit counts as the fallback.
    // Example: counter 4 against limit 5 passes; counter 5 fails, and so does a counter holding
    // text.
    const EncodableValue count = counter && !counter->isNull() ? *counter : EncodableValue(std::int64_t{0});
    const EncodableValue& most = held && !held->isNull() ? *held : limit.operands[1];
    if (isNumber(count) && isNumber(most) && numberBelow(count, most))
        return std::nullopt;
    // The desktop tells a refused plan with the maximum it reads from these words.
    return storeError("failed-precondition", "The document \"" + path + "\" holds " + shownNumber(count) +
                                                 " at \"" + fieldPath + "\", which is not below " +
                                                 shownNumber(most) + " at \"" + *limitPath + "\".");
}

// Whether a document's fields nest within what the stored form reads back (the document is the first level).
bool fieldsNestWithinLimit(const EncodableMap& fields) {
    // Each top-level value is allowed one level fewer than kMaxDocumentNesting, because the
    // document map itself takes the first level.
    return std::all_of(fields.begin(), fields.end(),
                       [](const auto& entry) { return nestsWithin(entry.second, kMaxDocumentNesting - 1); });
}

StoreError tooDeep(const std::string& path) {
    return storeError("invalid-argument", "The document \"" + path +
                                              "\" would nest lists and maps more than " +
                                              std::to_string(kMaxDocumentNesting) +
                                              " levels deep (the document itself being the first).");
}

StoreResult<std::optional<EncodableMap>> applyFields(const std::optional<EncodableMap>& existing,
                                                     const Write& write, Timestamp commitTime) {
    switch (write.kind) {
        case Write::Kind::Delete:
            // An empty optional tells the caller the document no longer exists.
            return std::optional<EncodableMap>();
        case Write::Kind::Verify: {
            for (const auto& [key, expected] : write.data) {
                const auto* fieldPath = key.getIf<std::string>();
                auto parts = fieldPath ? splitFieldPath(*fieldPath) : std::vector<std::string>{};
                if (parts.empty())
                    return storeError("invalid-argument", "A check needs dotted field paths as keys.");
                const auto* limit = expected.getIf<WriteSentinel>();
                // A limit check takes the place of the equality test for this key only; the
                // remaining keys are still checked.
                if (limit && limit->kind == SentinelKind::BelowField) {
                    if (auto error = checkBelow(existing, write.path, *fieldPath, *limit))
                        return *error;
                    continue;
                }
                if (holdsSentinel(expected))
                    return storeError("invalid-argument", "A check compares plain values only.");
                const EncodableValue* found = valueAt(existing, parts);
                // A null stored value and a missing one count as the same, and both match only an
                // expected null; a stored non-null value never matches an expected null. Other
                // values are compared with engine::compareValues, not with store order.
                const bool absent = found == nullptr || found->isNull();
                const bool same = absent ? expected.isNull()
                                         : !expected.isNull() && engine::compareValues(*found, expected) == 0;
                if (!same) {
                    return storeError("aborted", "The document \"" + write.path + "\" changed at \"" +
                                                     *fieldPath + "\" since it was read.");
                }
            }
            // Checks change nothing, so the document comes back as it was, still absent if it was
            // absent. A verify on a missing document therefore succeeds only when every expected
            // value is null or its limit check passes.
            return existing;
        }
        case Write::Kind::Set: {
            // A merging set starts from the existing fields (or from nothing when the document is
            // absent) and merges maps key by key. A plain set starts empty, so it drops every
            // field it does not name.
            EncodableMap result = write.merge && existing ? *existing : EncodableMap{};
            for (const auto& [key, value] : write.data) {
                const auto* name = key.getIf<std::string>();
                if (!name || name->empty())
                    return storeError("invalid-argument", "Document fields must have text names.");
                if (auto error = applyValue(result, *name, value, commitTime, write.merge, write.merge))
                    return *error;
            }
            return std::optional<EncodableMap>(std::move(result));
        }
        case Write::Kind::Update: {
            // Unlike a set, an update never creates a document.
            if (!existing)
                return storeError("not-found", "No document to update at \"" + write.path + "\".");
            EncodableMap result = *existing;
            for (const auto& [key, value] : write.data) {
                const auto* fieldPath = key.getIf<std::string>();
                auto parts = fieldPath ? splitFieldPath(*fieldPath) : std::vector<std::string>{};
                if (parts.empty())
                    return storeError("invalid-argument", "An update needs dotted field paths as keys.");
                // Walk to the parent map, creating maps (and replacing non-maps) on the way.
                EncodableMap* target = &result;
                // Example: {a: 5} updated at "a.b" to 1 becomes {a: {b: 1}}; operator[] inserts
                // each missing level before it is checked for being a map.
                for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
                    EncodableValue& next = (*target)[EncodableValue(parts[i])];
                    if (!next.is<EncodableMap>())
                        next = EncodableMap{};
                    target = &next.as<EncodableMap>();
                }
                // The leaf is written without merging, so a map value overwrites whatever map
                // stood at that path; deleteField is allowed here.
                if (auto error = applyValue(*target, parts.back(), value, commitTime, false, true))
                    return *error;
            }
            return std::optional<EncodableMap>(std::move(result));
        }
    }
    return storeError("invalid-argument", "Unknown write.");
}

}  // namespace

// Recurses through list items and map values (not map keys), so a sentinel at any depth is found.
bool holdsSentinel(const EncodableValue& value) {
    if (value.is<WriteSentinel>())
        return true;
    if (const auto* list = value.getIf<EncodableList>())
        return std::any_of(list->begin(), list->end(), holdsSentinel);
    if (const auto* map = value.getIf<EncodableMap>()) {
        return std::any_of(map->begin(), map->end(),
                           [](const auto& entry) { return holdsSentinel(entry.second); });
    }
    return false;
}

StoreResult<std::optional<EncodableMap>> applyWrite(const std::optional<EncodableMap>& existing,
                                                    const Write& write, Timestamp commitTime) {
    // Data nested deeper than a document may be is refused before it is walked; what the write makes of the
    // document is checked again, since dotted paths and merges add levels of their own.
    if (write.kind != Write::Kind::Delete && !fieldsNestWithinLimit(write.data))
        return tooDeep(write.path);
    // Text the stored form could not read back would leave the document unreadable.
    if (!engine::isValidUtf8(write.path) || !textIsUtf8(EncodableValue(write.data))) {
        return storeError("invalid-argument",
                          "The write to \"" + write.path + "\" holds text that is not valid UTF-8.");
    }
    // existing is only read and applyFields builds a new map, so a write that fails partway leaves
    // nothing half-applied for the caller.
    auto result = applyFields(existing, write, commitTime);
    // Only a resulting document is checked again; a deletion (empty optional) and errors are
    // passed through unchanged.
    if (result && *result && !fieldsNestWithinLimit(**result))
        return tooDeep(write.path);
    return result;
}

}  // namespace platform::cloud
