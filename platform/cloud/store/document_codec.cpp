#include "platform/cloud/store/document_codec.h"

#include "platform/engine/message_codec.h"

namespace platform::cloud {

Bytes encodeDocument(const EncodableMap& data) {
    return engine::encodeMessage(EncodableValue(data));
}

StoreResult<EncodableMap> decodeDocument(const std::uint8_t* data, std::size_t size) {
    EncodableValue value;
    try {
        value = engine::decodeMessage(data, size);
    } catch (const engine::CodecError& error) {
        return storeError("data-loss", std::string("A stored document is damaged: ") + error.what());
    }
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

}  // namespace platform::cloud
