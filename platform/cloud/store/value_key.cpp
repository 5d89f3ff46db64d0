/*
 * Encodes values and document paths as byte strings whose plain byte order is the store's query
 * order, so one key can sort index rows and in-memory documents alike. appendValueKey writes a
 * class byte from valueClass and then a body for that class, recursing into lists and maps;
 * numbers, timestamps and text go through the fixed-width and escaped helpers above it. The class
 * bounds give range limits that cover every key of one class, and compareStoreValues compares two
 * values by encoding both.
 */
#include "platform/cloud/store/value_key.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace platform::cloud {

namespace {

// Most significant byte first, so comparing the eight bytes in order gives the same result as
// comparing the integers.
void appendBigEndian(std::uint64_t bits, std::string& out) {
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

void appendSigned(std::int64_t value, std::string& out) {
    // Flipping the sign bit maps signed order onto unsigned order: INT64_MIN becomes 0, -1 becomes
    // 0x7FFF…FF and 0 becomes 0x8000…00.
    appendBigEndian(static_cast<std::uint64_t>(value) ^ (std::uint64_t{1} << 63), out);
}

// A double's bits reordered so that unsigned comparison follows numeric order.
void appendOrderedDouble(double value, std::string& out) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    // Negatives invert every bit, so a larger magnitude sorts lower; non-negatives only gain the
    // sign bit, which puts them above every negative. For example, 1.0 (0x3FF0…) becomes 0xBFF0…
    // and -1.0 (0xBFF0…) becomes 0x400F….
    bits = (bits & (std::uint64_t{1} << 63)) ? ~bits : bits | (std::uint64_t{1} << 63);
    appendBigEndian(bits, out);
}

// Zero bytes are escaped so that a terminator (00 01) sorts a prefix before its extensions.
void appendEscaped(const unsigned char* data, std::size_t size, std::string& out) {
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(static_cast<char>(data[i]));
        // Example: "a" is 61 00 01, "a\0" is 61 00 FF 00 01 and "ab" is 61 62 00 01, so "a" <
        // "a\0" < "ab", just as in the text.
        if (data[i] == 0)
            out.push_back(static_cast<char>(0xFF));
    }
    out.push_back('\0');
    out.push_back('\1');
}

// Numbers: the nearest double first, then how far an integer lies from it. Integers beyond 2^53 keep their
// exact order and an integer equal to a double gets the double's key (remainder 0).
void appendNumber(const EncodableValue& value, std::string& out) {
    if (const auto* d = value.getIf<double>()) {
        if (std::isnan(*d)) {
            // Nine zero bytes sort below the key of every other double, -infinity included, whose
            // key starts 00 0F.
            out.append(9, '\0');
            return;
        }
        // -0.0 is folded into 0.0 so both get one key. The 0x80 and seven zeros that follow are
        // exactly what appendSigned(0) writes, which is the remainder an equal integer would
        // carry.
        appendOrderedDouble(*d == 0.0 ? 0.0 : *d, out);
        out.push_back('\x80');
        out.append(7, '\0');
        return;
    }
    // Example: 2^53 + 1 rounds to the double 2^53 and keeps remainder 1, so it sorts just above
    // 2^53. The integer 1 gets exactly the key of 1.0. The 128-bit subtraction covers INT64_MAX,
    // whose nearest double is 2^63, outside int64.
    std::int64_t i = value.as<std::int64_t>();
    double nearest = static_cast<double>(i);
    auto remainder = static_cast<std::int64_t>(static_cast<__int128>(i) - static_cast<__int128>(nearest));
    appendOrderedDouble(nearest, out);
    appendSigned(remainder, out);
}

}  // namespace

ValueClass valueClass(const EncodableValue& value) {
    // Maps the alternative index of the value's variant onto its order class. Both numeric
    // alternatives share Number, and any index beyond those listed is Invalid.
    switch (value.index()) {
        case 0:
            return ValueClass::Null;
        case 1:
            return ValueClass::Boolean;
        case 2:
        case 3:
            return ValueClass::Number;
        case 4:
            return ValueClass::String;
        case 5:
            return ValueClass::Bytes;
        case 6:
            return ValueClass::Timestamp;
        case 7:
            return ValueClass::List;
        case 8:
            return ValueClass::Map;
    }
    return ValueClass::Invalid;
}

void appendValueKey(const EncodableValue& value, std::string& out) {
    ValueClass cls = valueClass(value);
    // The class byte comes first, so values of different classes are ordered by class before any
    // byte of their bodies is compared.
    out.push_back(static_cast<char>(cls));
    switch (cls) {
        case ValueClass::Null:
        case ValueClass::Invalid:
            break;
        case ValueClass::Boolean:
            out.push_back(value.as<bool>() ? '\1' : '\0');
            break;
        case ValueClass::Number:
            appendNumber(value, out);
            break;
        case ValueClass::Timestamp: {
            const auto& time = value.as<Timestamp>();
            appendSigned(time.seconds, out);
            // Seconds sort as sign-flipped signed values. The nanoseconds are widened and written
            // as eight more big-endian bytes.
            appendBigEndian(static_cast<std::uint32_t>(time.nanoseconds), out);
            break;
        }
        case ValueClass::String: {
            const auto& text = value.as<std::string>();
            appendEscaped(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
            break;
        }
        case ValueClass::Bytes: {
            const auto& bytes = value.as<Bytes>();
            appendEscaped(bytes.data(), bytes.size(), out);
            break;
        }
        case ValueClass::List:
            for (const auto& item : value.as<EncodableList>())
                appendValueKey(item, out);
            out.push_back('\0');  // below every class byte: a shorter list sorts first
            break;
        case ValueClass::Map:
            // Entries go in the map's iteration order, key then value, and end with the same zero
            // terminator as lists.
            for (const auto& [key, item] : value.as<EncodableMap>()) {
                appendValueKey(key, out);
                appendValueKey(item, out);
            }
            out.push_back('\0');
            break;
    }
}

std::string encodeValueKey(const EncodableValue& value) {
    std::string out;
    appendValueKey(value, out);
    return out;
}

std::string encodePathKey(const std::string& path) {
    std::string out;
    appendEscaped(reinterpret_cast<const unsigned char*>(path.data()), path.size(), out);
    return out;
}

std::string classLowerBound(ValueClass valueClass) {
    return std::string(1, static_cast<char>(valueClass));
}

std::string classUpperBound(ValueClass valueClass) {
    // Every key of a class begins with its class byte, so the next byte value is above all of
    // them.
    return std::string(1, static_cast<char>(static_cast<unsigned char>(valueClass) + 1));
}

int compareStoreValues(const EncodableValue& a, const EncodableValue& b) {
    // Both values are encoded in full and the keys compared byte by byte. The result is clamped to
    // -1, 0 or 1 because compare may return any int of the right sign.
    int c = encodeValueKey(a).compare(encodeValueKey(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace platform::cloud
