// Feeds arbitrary bytes to the message decoder: it must answer with a value or CodecError, and whatever
// what it decodes must decode again, unchanged, from its own encoding. A map read that keeps only some
// entries must fail on the same input, or give those entries of what the whole read gives.

#include <cstdlib>
#include <optional>

#include "platform/engine/message_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::engine;
    const auto keep = [](const EncodableValue& key) {
        const auto* text = key.getIf<std::string>();
        return text == nullptr || text->size() % 2 == 0;
    };
    std::optional<EncodableValue> whole;
    try {
        EncodableValue value = decodeMessage(data, size);
        if (!(decodeMessage(encodeMessage(value)) == value))
            std::abort();
        whole = std::move(value);
    } catch (const CodecError&) {
    }
    try {
        EncodableValue part = decodeMapMessage(data, size, keep);
        if (whole && whole->is<EncodableMap>()) {
            EncodableMap expected;
            for (const auto& [key, item] : whole->as<EncodableMap>()) {
                if (keep(key))
                    expected.emplace(key, item);
            }
            if (!(part == EncodableValue(expected)))
                std::abort();
        }
    } catch (const CodecError&) {
        // Only a map read may pass over what the whole read refuses: a repeated key inside a value it skips.
        if (whole && whole->is<EncodableMap>())
            std::abort();
    }
    return 0;
}
