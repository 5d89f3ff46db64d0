// Feeds arbitrary bytes to the stored-document decoder: it must answer with a document or a "data-loss"
// error, and a decoded document must survive its own encoding unchanged.

#include <cstdlib>

#include "platform/cloud/store/document_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::cloud;
    auto decoded = decodeDocument(data, size);
    if (!decoded.ok()) {
        if (decoded.error().code != "data-loss")
            std::abort();
        return 0;
    }
    auto bytes = encodeDocument(*decoded);
    auto again = decodeDocument(bytes.data(), bytes.size());
    if (!again.ok() || !(EncodableValue(*again) == EncodableValue(*decoded)))
        std::abort();
    return 0;
}
