#pragma once
// The binary form of channel values. Every kind round-trips bit for bit (doubles by their bits, so -0.0
// and NaN payloads survive); the decoder takes untrusted bytes and answers malformed, truncated or
// over-deep input with CodecError, never by reading out of bounds.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/engine/encodable_value.h"

namespace platform::engine {

class CodecError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Lists, maps and sentinels nest at most this deep in a decoded message.
constexpr int kMaxNestingDepth = 128;

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF): the
// decoder refuses text that is not.
bool isValidUtf8(const std::uint8_t* text, std::size_t size);
inline bool isValidUtf8(std::string_view text) {
    return isValidUtf8(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

Bytes encodeMessage(const EncodableValue& value);
void encodeMessageTo(const EncodableValue& value, Bytes& out);
// For writers of large messages that do without building the value first: the start of a list of `size`
// items, or of a map of `size` entries, whose items (a map's key, value, key, value, ...) are then appended
// one by one, each as encodeMessageTo or these write it. The bytes are those of encodeMessage.
void encodeListStart(std::size_t size, Bytes& out);
void encodeMapStart(std::size_t size, Bytes& out);
void encodeTextTo(std::string_view text, Bytes& out);

// Throws CodecError when the bytes are not exactly one well-formed value.
EncodableValue decodeMessage(const std::uint8_t* data, std::size_t size);
inline EncodableValue decodeMessage(const Bytes& bytes) {
    return decodeMessage(bytes.data(), bytes.size());
}

// Decodes a message that holds one map, building only the entries whose key `keep` accepts: the others are
// checked as decodeMessage checks them, but not built. Throws CodecError as decodeMessage does, and when the
// value is not a map.
EncodableValue decodeMapMessage(const std::uint8_t* data, std::size_t size,
                                const std::function<bool(const EncodableValue& key)>& keep);

}  // namespace platform::engine
