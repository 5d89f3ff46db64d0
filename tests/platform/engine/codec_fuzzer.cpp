// Feeds arbitrary bytes to the message decoder: it must answer with a value or CodecError, and whatever
// what it decodes must decode again, unchanged, from its own encoding.

#include <cstdlib>

#include "platform/engine/message_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::engine;
    try {
        EncodableValue value = decodeMessage(data, size);
        if (!(decodeMessage(encodeMessage(value)) == value))
            std::abort();
    } catch (const CodecError&) {
    }
    return 0;
}
