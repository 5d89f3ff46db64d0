/*
 * Turns EncodableValue trees into a tagged byte form and back. Each value starts with a one-byte
 * tag, fixed-width numbers follow in little-endian order, and lengths and counts are base-128
 * varints. Encoding is a recursive visit of the variant. Decoding runs a Reader cursor over the
 * bytes, whose readValue and skipValue share the bounds, depth, UTF-8 and range checks and throw
 * CodecError at the first violation. The public decode entry points also demand that the value
 * fill the input exactly.
 */
#include "platform/engine/message_codec.h"

#include <bit>
#include <cstring>

namespace platform::engine {

namespace {

// Both encode and Reader switch on these values; any other tag byte fails decoding as unknown.
enum Tag : std::uint8_t {
    kNull = 0,
    kFalse = 1,
    kTrue = 2,
    kInt = 3,
    kDouble = 4,
    kString = 5,
    kBytes = 6,
    kTimestamp = 7,
    kList = 8,
    kMap = 9,
    kSentinel = 10,
};

// Seven bits per byte, low group first, with the high bit set on all but the last byte. Example:
// 300 becomes 0xAC 0x02 (0x2C with the continuation bit, then 300 >> 7 = 2); sizes under 128 take
// a single byte.
void putSize(Bytes& out, std::uint64_t size) {
    while (size >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(size | 0x80));
        size >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(size));
}

void putFixed(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void encode(const EncodableValue& value, Bytes& out) {
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out.push_back(kNull);
            } else if constexpr (std::is_same_v<T, bool>) {
                out.push_back(v ? kTrue : kFalse);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                out.push_back(kInt);
                // Signed integers go as their two's-complement bits, low byte first, so -1 becomes
                // eight 0xFF bytes and the decoder's cast restores it.
                putFixed(out, static_cast<std::uint64_t>(v), 8);
            } else if constexpr (std::is_same_v<T, double>) {
                out.push_back(kDouble);
                putFixed(out, std::bit_cast<std::uint64_t>(v), 8);
            } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>) {
                out.push_back(std::is_same_v<T, std::string> ? kString : kBytes);
                // Text and byte strings share one layout, a length followed by the raw bytes, and
                // differ only in the tag; text is not checked for UTF-8 here, only when decoded.
                putSize(out, v.size());
                out.insert(out.end(), v.begin(), v.end());
            } else if constexpr (std::is_same_v<T, Timestamp>) {
                out.push_back(kTimestamp);
                putFixed(out, static_cast<std::uint64_t>(v.seconds), 8);
                // Nanoseconds are written as their 32-bit pattern; the decoder reads them back as
                // signed and accepts only 0 through 999,999,999.
                putFixed(out, static_cast<std::uint32_t>(v.nanoseconds), 4);
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                out.push_back(kList);
                putSize(out, v.size());
                for (const auto& item : v)
                    encode(item, out);
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                out.push_back(kMap);
                // A map is its entry count followed by key and value alternately, in the map's own
                // iteration order.
                putSize(out, v.size());
                for (const auto& [key, item] : v) {
                    encode(key, out);
                    encode(item, out);
                }
            } else if constexpr (std::is_same_v<T, WriteSentinel>) {
                out.push_back(kSentinel);
                out.push_back(static_cast<std::uint8_t>(v.kind));
                putSize(out, v.operands.size());
                for (const auto& item : v.operands)
                    encode(item, out);
            }
        },
        value.variant());
}

class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    // `depth` counts enclosing containers; only lists, maps and sentinels check it, so scalars
    // never fail on depth.
    EncodableValue readValue(int depth) {
        std::uint8_t tag = readByte();
        switch (tag) {
            case kNull:
                return EncodableValue();
            case kFalse:
                return EncodableValue(false);
            case kTrue:
                return EncodableValue(true);
            case kInt:
                return EncodableValue(static_cast<std::int64_t>(readFixed(8)));
            case kDouble:
                return EncodableValue(std::bit_cast<double>(readFixed(8)));
            case kString: {
                std::size_t n = readSize();
                // take does no bounds check of its own; readSize has already thrown unless n bytes
                // remain.
                const std::uint8_t* p = take(n);
                if (!isValidUtf8(p, n))
                    throw CodecError("text is not valid UTF-8");
                return EncodableValue(std::string(reinterpret_cast<const char*>(p), n));
            }
            case kBytes: {
                std::size_t n = readSize();
                const std::uint8_t* p = take(n);
                return EncodableValue(Bytes(p, p + n));
            }
            case kTimestamp: {
                auto seconds = static_cast<std::int64_t>(readFixed(8));
                auto nanos = static_cast<std::int32_t>(static_cast<std::uint32_t>(readFixed(4)));
                if (nanos < 0 || nanos > 999'999'999)
                    throw CodecError("timestamp nanoseconds out of range");
                return EncodableValue(Timestamp{seconds, nanos});
            }
            case kList: {
                checkDepth(depth);
                std::size_t n = readSize();
                EncodableList list;
                // Reserving no more than the bytes left keeps an oversized count from allocating
                // before any element is read.
                list.reserve(std::min<std::size_t>(n, remaining()));
                for (std::size_t i = 0; i < n; ++i)
                    list.push_back(readValue(depth + 1));
                return EncodableValue(std::move(list));
            }
            case kMap: {
                checkDepth(depth);
                std::size_t n = readSize();
                EncodableMap map;
                for (std::size_t i = 0; i < n; ++i) {
                    EncodableValue key = readValue(depth + 1);
                    EncodableValue item = readValue(depth + 1);
                    // emplace reports false for a key already present, so a repeated key is
                    // refused rather than letting the later value win.
                    if (!map.emplace(std::move(key), std::move(item)).second)
                        throw CodecError("duplicate map key");
                }
                return EncodableValue(std::move(map));
            }
            case kSentinel: {
                checkDepth(depth);
                std::uint8_t kind = readByte();
                // A kind byte above BelowField's value is refused before any operand is read.
                if (kind > static_cast<std::uint8_t>(WriteSentinel::Kind::BelowField)) {
                    throw CodecError("unknown sentinel kind");
                }
                std::size_t n = readSize();
                WriteSentinel sentinel{static_cast<WriteSentinel::Kind>(kind), {}};
                for (std::size_t i = 0; i < n; ++i)
                    sentinel.operands.push_back(readValue(depth + 1));
                return EncodableValue(std::move(sentinel));
            }
            default:
                throw CodecError("unknown value tag " + std::to_string(tag));
        }
    }

    // Reads past one value, checking it as readValue would, without building it.
    void skipValue(int depth) {
        std::uint8_t tag = readByte();
        switch (tag) {
            case kNull:
            case kFalse:
            case kTrue:
                return;
            case kInt:
            case kDouble:
                take(checked(8));
                return;
            case kString: {
                std::size_t n = readSize();
                if (!isValidUtf8(take(n), n))
                    throw CodecError("text is not valid UTF-8");
                return;
            }
            case kBytes:
                take(readSize());
                return;
            case kTimestamp: {
                take(checked(8));
                auto nanos = static_cast<std::int32_t>(static_cast<std::uint32_t>(readFixed(4)));
                if (nanos < 0 || nanos > 999'999'999)
                    throw CodecError("timestamp nanoseconds out of range");
                return;
            }
            case kList:
            case kMap: {
                checkDepth(depth);
                std::size_t n = readSize();
                // A map of n entries is 2n values in a row, key and value alternately, so both are
                // skipped the same way.
                for (std::size_t i = 0; i < (tag == kMap ? 2 * n : n); ++i)
                    skipValue(depth + 1);
                return;
            }
            case kSentinel: {
                checkDepth(depth);
                if (readByte() > static_cast<std::uint8_t>(WriteSentinel::Kind::BelowField))
                    throw CodecError("unknown sentinel kind");
                std::size_t n = readSize();
                for (std::size_t i = 0; i < n; ++i)
                    skipValue(depth + 1);
                return;
            }
            default:
                throw CodecError("unknown value tag " + std::to_string(tag));
        }
    }

    // A map at the top, with only the entries `keep` accepts.
    EncodableValue readMapKeeping(const std::function<bool(const EncodableValue&)>& keep) {
        if (readByte() != kMap)
            throw CodecError("the message is not a map");
        std::size_t n = readSize();
        EncodableMap map;
        for (std::size_t i = 0; i < n; ++i) {
            // Keys are always built, since keep needs them; nesting starts at depth 1 because the
            // map itself is the top level.
            EncodableValue key = readValue(1);
            if (!keep(key)) {
                // A rejected entry's value is still checked for tags, bounds, UTF-8, timestamp
                // range and depth; it is only not built.
                skipValue(1);
                continue;
            }
            EncodableValue item = readValue(1);
            if (!map.emplace(std::move(key), std::move(item)).second)
                throw CodecError("duplicate map key");
        }
        return EncodableValue(std::move(map));
    }

    bool atEnd() const { return m_pos == m_size; }

  private:
    std::size_t remaining() const { return m_size - m_pos; }

    void checkDepth(int depth) {
        if (depth >= kMaxNestingDepth)
            throw CodecError("values nest too deep");
    }

    std::uint8_t readByte() {
        if (remaining() < 1)
            throw CodecError("message is truncated");
        return m_data[m_pos++];
    }

    std::uint64_t readFixed(int bytes) {
        if (remaining() < static_cast<std::size_t>(bytes))
            throw CodecError("message is truncated");
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<std::uint64_t>(m_data[m_pos++]) << (8 * i);
        return value;
    }

    // A size can never exceed the bytes left, since every element takes at least one byte.
    std::size_t readSize() {
        std::uint64_t size = 0;
        // At most ten groups of seven bits are read before shift passes 63; an eleventh
        // continuation byte is refused as malformed.
        for (int shift = 0;; shift += 7) {
            if (shift > 63)
                throw CodecError("size is malformed");
            std::uint8_t byte = readByte();
            size |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                break;
        }
        // This bound also covers counts, because each list item, map key or value and operand
        // takes at least one byte; take relies on it for string and byte lengths.
        if (size > remaining())
            throw CodecError("message is truncated");
        return static_cast<std::size_t>(size);
    }

    std::size_t checked(std::size_t n) {
        if (remaining() < n)
            throw CodecError("message is truncated");
        return n;
    }

    const std::uint8_t* take(std::size_t n) {
        const std::uint8_t* p = m_data + m_pos;
        m_pos += n;
        return p;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

}  // namespace

// Walks one encoded character at a time. The lead byte gives the number of continuation bytes (0
// to 3; any other pattern fails), and each continuation byte must look like 10xxxxxx. The decoded
// code point must be at least the smallest value that needs that length, at most U+10FFFF, and
// outside the surrogate range.
bool isValidUtf8(const std::uint8_t* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        std::uint8_t c = s[i];
        int extra = c < 0x80             ? 0
                    : (c & 0xE0) == 0xC0 ? 1
                    : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3
                                         : -1;
        // Since i < n, n - i cannot underflow; this rejects a sequence cut off by the end of the
        // buffer.
        if (extra < 0 || n - i < static_cast<std::size_t>(extra) + 1)
            return false;
        // Keeps the lead byte's payload bits: 0x1F for two-byte, 0x0F for three-byte and 0x07 for
        // four-byte forms. Example: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        std::uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Example: the overlong pair C0 80 decodes to 0, which is below kMinimum[1] = 0x80, and is
        // refused.
        static constexpr std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

void encodeMessageTo(const EncodableValue& value, Bytes& out) {
    encode(value, out);
}

// Writes only the header; the caller must then append exactly `size` encoded values (twice that
// for a map), or the bytes will not decode.
void encodeListStart(std::size_t size, Bytes& out) {
    out.push_back(kList);
    putSize(out, size);
}

void encodeMapStart(std::size_t size, Bytes& out) {
    out.push_back(kMap);
    putSize(out, size);
}

void encodeTextTo(std::string_view text, Bytes& out) {
    out.push_back(kString);
    putSize(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

Bytes encodeMessage(const EncodableValue& value) {
    Bytes out;
    encode(value, out);
    return out;
}

// A null pointer is accepted only with size 0; that empty input then fails in readByte as
// truncated, since every message holds at least a tag.
EncodableValue decodeMessage(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr && size != 0)
        throw CodecError("no message");
    Reader reader(data, size);
    EncodableValue value = reader.readValue(0);
    // Trailing bytes are refused, so one buffer holds exactly one value.
    if (!reader.atEnd())
        throw CodecError("bytes after the end of the value");
    return value;
}

EncodableValue decodeMapMessage(const std::uint8_t* data, std::size_t size,
                                const std::function<bool(const EncodableValue& key)>& keep) {
    if (data == nullptr && size != 0)
        throw CodecError("no message");
    Reader reader(data, size);
    EncodableValue value = reader.readMapKeeping(keep);
    if (!reader.atEnd())
        throw CodecError("bytes after the end of the value");
    return value;
}

}  // namespace platform::engine
