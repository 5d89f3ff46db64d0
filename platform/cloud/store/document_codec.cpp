/*
 * Encodes and decodes stored document bodies with the engine's message codec, and checks values
 * before they are stored. The two checkers walk a value recursively and treat a write sentinel's
 * operands like a list. Both decoders turn a codec exception into a "data-loss" error. They then
 * pass the decoded map through one shared check of its top level.
 */
#include "platform/cloud/store/document_codec.h"

#include <algorithm>

#include "platform/engine/message_codec.h"

namespace platform::cloud {

// Scalars pass at any depth. A container needs a level left, and each item, map key and map value
// is checked with one level fewer. Example: {"a": [1]} passes with 2 (map at 2, list at 1, the 1
// at 0). It fails with 1, because the list meets 0.
bool nestsWithin(const EncodableValue& value, int levels) {
    const EncodableList* items = value.getIf<EncodableList>();
    if (const auto* sentinel = value.getIf<WriteSentinel>())
        items = &sentinel->operands;
    const auto* map = value.getIf<EncodableMap>();
    if (!items && !map)
        return true;
    if (levels <= 0)
        return false;
    if (items) {
        return std::all_of(items->begin(), items->end(),
                           [&](const EncodableValue& item) { return nestsWithin(item, levels - 1); });
    }
    return std::all_of(map->begin(), map->end(), [&](const auto& entry) {
        return nestsWithin(entry.first, levels - 1) && nestsWithin(entry.second, levels - 1);
    });
}

// Unlike nestsWithin this has no depth bound: it recurses as deep as the value nests. Anything
// that is neither text nor a container, such as a number, passes.
bool textIsUtf8(const EncodableValue& value) {
    if (const auto* text = value.getIf<std::string>())
        return engine::isValidUtf8(*text);
    const EncodableList* items = value.getIf<EncodableList>();
    if (const auto* sentinel = value.getIf<WriteSentinel>())
        items = &sentinel->operands;
    if (items)
        return std::all_of(items->begin(), items->end(),
                           [](const EncodableValue& item) { return textIsUtf8(item); });
    if (const auto* map = value.getIf<EncodableMap>()) {
        return std::all_of(map->begin(), map->end(), [](const auto& entry) {
            return textIsUtf8(entry.first) && textIsUtf8(entry.second);
        });
    }
    return true;
}

Bytes encodeDocument(const EncodableMap& data) {
    return engine::encodeMessage(EncodableValue(data));
}

namespace {

// Only the top level is checked: each key must be text and no value may be a sentinel. Nested
// values are returned as decoded.
StoreResult<EncodableMap> checkedDocument(EncodableValue value) {
    auto* map = value.getIf<EncodableMap>();
    if (!map)
        return storeError("data-loss", "A stored document is not a map.");
    for (const auto& [key, item] : *map) {
        if (!key.is<std::string>())
            return storeError("data-loss", "A stored document has a key that is not text.");
        if (item.is<WriteSentinel>())
            return storeError("data-loss", "A stored document holds an unresolved sentinel.");
    }
    return std::move(*map);
}

StoreError damaged(const engine::CodecError& error) {
    return storeError("data-loss", std::string("A stored document is damaged: ") + error.what());
}

}  // namespace

StoreResult<EncodableMap> decodeDocument(const std::uint8_t* data, std::size_t size) {
    try {
        return checkedDocument(engine::decodeMessage(data, size));
    } catch (const engine::CodecError& error) {
        return damaged(error);
    }
}

StoreResult<EncodableMap> decodeDocumentFields(const std::uint8_t* data, std::size_t size,
                                               const std::vector<std::string>& fields) {
    try {
        // A key is built when it is not text, so that checkedDocument then reports it as
        // data-loss, or when it is one of `fields`. With `fields` empty, only such non-text keys
        // are built.
        return checkedDocument(engine::decodeMapMessage(data, size, [&fields](const EncodableValue& key) {
            const auto* name = key.getIf<std::string>();
            return name == nullptr || std::find(fields.begin(), fields.end(), *name) != fields.end();
        }));
    } catch (const engine::CodecError& error) {
        return damaged(error);
    }
}

}  // namespace platform::cloud
