#pragma once
// The stored form of a document body: the channel codec's bytes of one map with text keys.

#include "platform/cloud/store/store_types.h"

namespace platform::cloud {

Bytes encodeDocument(const EncodableMap& data);
// Fails with "data-loss" when the bytes are not a well-formed map with text keys (a damaged row), never
// by reading outside the buffer.
StoreResult<EncodableMap> decodeDocument(const std::uint8_t* data, std::size_t size);

}  // namespace platform::cloud
