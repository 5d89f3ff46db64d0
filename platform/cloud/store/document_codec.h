#pragma once
// The stored form of a document body: the channel codec's bytes of one map with text keys.

#include <string>
#include <vector>

#include "platform/cloud/store/store_types.h"
#include "platform/engine/message_codec.h"

namespace platform::cloud {

// Lists and maps nest at most this many levels in a stored document, the document itself being the first:
// the decoder reads nothing deeper back.
constexpr int kMaxDocumentNesting = engine::kMaxNestingDepth;

// Whether `value` nests lists and maps (and sentinels) at most `levels` deep; looks no deeper than that.
bool nestsWithin(const EncodableValue& value, int levels);

// Whether every text in `value` (map keys included, at any depth) is well-formed UTF-8, which is all the
// decoder reads back.
bool textIsUtf8(const EncodableValue& value);

Bytes encodeDocument(const EncodableMap& data);
// Fails with "data-loss" when the bytes are not a well-formed map with text keys (a damaged row), never
// by reading outside the buffer.
StoreResult<EncodableMap> decodeDocument(const std::uint8_t* data, std::size_t size);
// The same with only the named top-level fields built (the rest is checked and passed over): for reads
// that need only a few fields of large documents.
StoreResult<EncodableMap> decodeDocumentFields(const std::uint8_t* data, std::size_t size,
                                               const std::vector<std::string>& fields);

}  // namespace platform::cloud
