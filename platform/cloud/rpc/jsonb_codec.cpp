/*
 * Converts store values to and from the JSON text of a jsonb column, and measures the bytes the
 * database's binary form of such text takes. Encoding recurses through append, appendMap and
 * appendDouble into one growing string and returns the first StoreError met. Decoding parses with
 * nlohmann::json and walks the tree through decode and decodeTagged, which throw Damaged for
 * anything they cannot read; decodeJsonbDocument turns that, and parse errors, into data-loss
 * results. Measuring uses JsonbReader, which keeps only sizes and keys in a JsonbNode tree, and
 * layOut then walks that tree to sum aligned offsets.
 */
#include "platform/cloud/rpc/jsonb_codec.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/cloud/store/document_codec.h"

namespace platform::cloud {

namespace {

// The five reserved keys. The decoder reads any one-key object whose key is one of these as a
// tagged value, so the writer must wrap maps that have the same shape (see appendMap).
constexpr std::string_view kTimestampTag = "__ts__";
constexpr std::string_view kBytesTag = "__bytes__";
constexpr std::string_view kDoubleTag = "__double__";
constexpr std::string_view kTextTag = "__text__";
constexpr std::string_view kMapTag = "__map__";

// Both sides call this, so the encoder's decision to wrap and the decoder's detection of tags
// agree on exactly the same set of keys.
bool isTag(std::string_view key) {
    return key == kTimestampTag || key == kBytesTag || key == kDoubleTag || key == kTextTag || key == kMapTag;
}

// The standard base64 alphabet in index order; the value lambda in unbase64 is its inverse.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Padded base64: each group of 3 input bytes becomes 4 characters, and a short final group is
// padded with '='. Example: the 2 bytes 0x61 0x62 give chunk 0x616200, which is emitted as 'Y',
// 'W', 'I' and one '='. Empty input gives an empty string.
std::string base64(const unsigned char* data, std::size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        // Bytes past the end stay as zero bits in the chunk, and the two pushes below print '='
        // instead of characters drawn from those bits.
        std::uint32_t chunk = std::uint32_t{data[i]} << 16;
        if (i + 1 < size)
            chunk |= std::uint32_t{data[i + 1]} << 8;
        if (i + 2 < size)
            chunk |= data[i + 2];
        out.push_back(kBase64[(chunk >> 18) & 63]);
        out.push_back(kBase64[(chunk >> 12) & 63]);
        out.push_back(i + 1 < size ? kBase64[(chunk >> 6) & 63] : '=');
        out.push_back(i + 2 < size ? kBase64[chunk & 63] : '=');
    }
    return out;
}

// Inverse of base64. Returns nullopt for a length that is not a multiple of four, for a character
// outside the alphabet, and for padding anywhere but the final group. Empty text decodes to empty
// output.
std::optional<std::string> unbase64(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); i += 4) {
        // Counts the '=' characters in the last two positions of the group. For "YQ==" padding is
        // 2, so that group emits only one byte, 0x61.
        int padding = (text[i + 3] == '=') + (text[i + 2] == '=');
        if (padding > 0 && i + 4 != text.size())
            return std::nullopt;
        std::uint32_t chunk = 0;
        for (int k = 0; k < 4; ++k) {
            // Padded positions contribute zero bits and are not looked up, because '=' is not in
            // the alphabet and would fail the check below.
            int v = k >= 4 - padding ? 0 : value(text[i + k]);
            if (v < 0)
                return std::nullopt;
            chunk = (chunk << 6) | static_cast<std::uint32_t>(v);
        }
        out.push_back(static_cast<char>((chunk >> 16) & 0xFF));
        if (padding < 2)
            out.push_back(static_cast<char>((chunk >> 8) & 0xFF));
        if (padding < 1)
            out.push_back(static_cast<char>(chunk & 0xFF));
    }
    return out;
}

// Writes a double as a JSON number that always carries a decimal point or, for values JSON cannot
// express, as a tagged string. Examples: 3.0 gives "3.0", 0.25 gives "0.25", and -0.0 gives
// {"__double__":"-0"}.
void appendDouble(std::string& out, double value) {
    // Negative zero is tagged as well, because a plain "0.0" would read back as positive zero.
    if (std::isnan(value) || std::isinf(value) || (value == 0.0 && std::signbit(value))) {
        // The order of the tests matters: NaN comes first, then zero, which can only be negative
        // at this point, and then the sign picks the infinity.
        const char* name = std::isnan(value) ? "NaN"
                           : value == 0.0    ? "-0"
                           : value > 0       ? "Infinity"
                                             : "-Infinity";
        out += "{\"__double__\":\"";
        out += name;
        out += "\"}";
        return;
    }
    std::array<char, 1100> buffer{};
    // Example: 1e16 prints as "10000000000000000" and then gets ".0" appended.
    if (std::fabs(value) >= 9007199254740992.0) {
        // Whole numbers beyond 2^53: every digit, so that the server compares them with ints exactly.
        int length = std::snprintf(buffer.data(), buffer.size(), "%.0f", value);
        out.append(buffer.data(), static_cast<std::size_t>(length));
        out += ".0";
        return;
    }
    // Fixed notation with no precision gives the shortest digits that read back to the same
    // double, and never an exponent.
    auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    std::string_view digits(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    out += digits;
    // to_chars writes a whole value such as 3.0 as "3". The suffix keeps it apart from the int 3,
    // since nlohmann reads "3.0" back as a float.
    if (digits.find('.') == std::string_view::npos)
        out += ".0";
}

std::optional<StoreError> append(std::string& out, const EncodableValue& value);

// A map with exactly one entry whose key is a reserved tag would otherwise read back as a tagged
// value, so it is wrapped. For example, {"__ts__": 5} becomes {"__map__":{"__ts__":5}}. A map with
// any other number of keys cannot be taken for a tag and is written unwrapped.
std::optional<StoreError> appendMap(std::string& out, const EncodableMap& map) {
    bool wrap = map.size() == 1 && map.begin()->first.is<std::string>() &&
                isTag(map.begin()->first.as<std::string>());
    if (wrap)
        out += "{\"__map__\":";
    out.push_back('{');
    bool first = true;
    for (const auto& [key, item] : map) {
        const auto* name = key.getIf<std::string>();
        // Only string keys that jsonb can hold are accepted. A key that is not a string, or that
        // has a zero byte or bad UTF-8, fails the whole encode.
        if (!name || !jsonbCanHoldText(*name))
            return storeError("invalid-argument", "The shared store takes field names of UTF-8 text only.");
        if (!first)
            out.push_back(',');
        first = false;
        appendJsonString(out, *name);
        out.push_back(':');
        if (auto error = append(out, item))
            return error;
    }
    out.push_back('}');
    if (wrap)
        out.push_back('}');
    return std::nullopt;
}

// Appends one value according to the index of its variant alternative. Returns an error only for a
// key rejected somewhere inside, or for an alternative index the switch does not handle.
std::optional<StoreError> append(std::string& out, const EncodableValue& value) {
    switch (value.index()) {
        case 0:
            out += "null";
            return std::nullopt;
        case 1:
            out += value.as<bool>() ? "true" : "false";
            return std::nullopt;
        case 2:
            // An int is written in plain decimal with no point, so nlohmann reads it back as an
            // integer.
            out += std::to_string(value.as<std::int64_t>());
            return std::nullopt;
        case 3:
            appendDouble(out, value.as<double>());
            return std::nullopt;
        case 4: {
            const auto& text = value.as<std::string>();
            // Text that jsonb cannot hold (a zero byte or invalid UTF-8) is base64-encoded under
            // the __text__ tag, so its exact bytes come back as a string.
            if (jsonbCanHoldText(text)) {
                appendJsonString(out, text);
            } else {
                out += "{\"__text__\":\"";
                out += base64(reinterpret_cast<const unsigned char*>(text.data()), text.size());
                out += "\"}";
            }
            return std::nullopt;
        }
        case 5: {
            const auto& bytes = value.as<Bytes>();
            out += "{\"__bytes__\":\"";
            out += base64(bytes.data(), bytes.size());
            out += "\"}";
            return std::nullopt;
        }
        case 6: {
            const auto& time = value.as<Timestamp>();
            // Seconds and nanoseconds go out as two JSON integers. decodeTagged checks on the way
            // back that the nanoseconds lie in 0..999999999.
            out += "{\"__ts__\":[" + std::to_string(time.seconds) + "," + std::to_string(time.nanoseconds) +
                   "]}";
            return std::nullopt;
        }
        case 7: {
            out.push_back('[');
            bool first = true;
            for (const auto& item : value.as<EncodableList>()) {
                if (!first)
                    out.push_back(',');
                first = false;
                // An error from any element stops the list at once and is passed up.
                if (auto error = append(out, item))
                    return error;
            }
            out.push_back(']');
            return std::nullopt;
        }
        case 8:
            return appendMap(out, value.as<EncodableMap>());
    }
    // Reached for any alternative index the switch does not name.
    return storeError("invalid-argument", "A write sentinel cannot be stored as a value.");
}

using Json = nlohmann::json;

// decode and decodeTagged throw this for any value they cannot turn back into an EncodableValue.
// Only decodeJsonbDocument catches it.
struct Damaged {};

EncodableValue decode(const Json& json, int depth);

// Rebuilds the value behind a reserved key. __map__ needs an object, and its keys are taken
// literally, without tag detection, which undoes the wrapping done by appendMap. __ts__ needs an
// array of two integers. The other tags need a string: __double__ one of four names, and __bytes__
// or __text__ valid base64.
EncodableValue decodeTagged(std::string_view tag, const Json& body, int depth) {
    if (tag == kMapTag) {
        if (!body.is_object())
            throw Damaged{};
        EncodableMap map;
        for (const auto& [key, item] : body.items())
            map.emplace(EncodableValue(key), decode(item, depth + 1));
        return map;
    }
    if (tag == kTimestampTag) {
        if (!body.is_array() || body.size() != 2 || !body[0].is_number_integer() ||
            !body[1].is_number_integer())
            throw Damaged{};
        auto nanos = body[1].get<std::int64_t>();
        if (nanos < 0 || nanos > 999'999'999)
            throw Damaged{};
        return Timestamp{body[0].get<std::int64_t>(), static_cast<std::int32_t>(nanos)};
    }
    if (!body.is_string())
        throw Damaged{};
    const auto& text = body.get_ref<const std::string&>();
    if (tag == kDoubleTag) {
        if (text == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (text == "Infinity")
            return std::numeric_limits<double>::infinity();
        if (text == "-Infinity")
            return -std::numeric_limits<double>::infinity();
        if (text == "-0")
            return -0.0;
        throw Damaged{};
    }
    auto raw = unbase64(text);
    if (!raw)
        throw Damaged{};
    if (tag == kBytesTag)
        return Bytes(raw->begin(), raw->end());
    // Only __text__ reaches this point, because isTag is checked before the call; its decoded
    // bytes become a string again.
    return std::move(*raw);
}

// Turns a parsed JSON value back into an EncodableValue and throws Damaged for anything out of
// range. depth rises by one for each list or map entered.
EncodableValue decode(const Json& json, int depth) {
    // Depth counts from 1 at the document's fields; anything nested deeper than the limit plus two
    // throws.
    if (depth > kMaxDocumentNesting + 2)
        throw Damaged{};
    switch (json.type()) {
        case Json::value_t::null:
            return EncodableValue();
        case Json::value_t::boolean:
            return json.get<bool>();
        case Json::value_t::number_integer:
            return json.get<std::int64_t>();
        // nlohmann keeps non-negative integers as unsigned. A value above the int64 maximum, such
        // as 9223372036854775808, cannot become an int64 and is refused.
        case Json::value_t::number_unsigned: {
            auto value = json.get<std::uint64_t>();
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                throw Damaged{};
            return static_cast<std::int64_t>(value);
        }
        // Reached for numbers written with a point or an exponent, such as the "3.0" that
        // appendDouble produces.
        case Json::value_t::number_float:
            return json.get<double>();
        case Json::value_t::string:
            return json.get<std::string>();
        case Json::value_t::array: {
            EncodableList list;
            list.reserve(json.size());
            for (const auto& item : json)
                list.push_back(decode(item, depth + 1));
            return list;
        }
        case Json::value_t::object: {
            // Any one-key object whose key is reserved is read as a tagged value, which is why
            // appendMap wraps maps of that shape.
            if (json.size() == 1 && isTag(json.begin().key()))
                return decodeTagged(json.begin().key(), json.begin().value(), depth);
            EncodableMap map;
            for (const auto& [key, item] : json.items())
                map.emplace(EncodableValue(key), decode(item, depth + 1));
            return map;
        }
        // Any other nlohmann type, such as binary, is refused.
        default:
            throw Damaged{};
    }
}

}  // namespace

// Checks that text is well-formed UTF-8 without zero bytes, which is what a jsonb string can hold.
// Lead bytes from 0x80 to 0xC1 and above 0xF4 are rejected; empty text passes.
bool jsonbCanHoldText(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        unsigned char c = bytes[i];
        if (c == 0)
            return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // 0xC0 and 0xC1 map to length 0 because they can only start overlong two-byte forms;
        // continuation bytes 0x80..0xBF also land on 0.
        int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        // Also rejects a sequence that is cut off by the end of the text.
        if (length == 0 || c > 0xF4 || i + length > size)
            return false;
        for (int k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
        }
        // Length is at least 2 here, so bytes[i + 1] lies inside the text. The limits on the
        // second byte reject overlong three- and four-byte forms (E0, F0), UTF-16 surrogates
        // U+D800..U+DFFF (ED) and code points above U+10FFFF (F4).
        unsigned char next = bytes[i + 1];
        if ((c == 0xE0 && next < 0xA0) || (c == 0xED && next >= 0xA0) || (c == 0xF0 && next < 0x90) ||
            (c == 0xF4 && next >= 0x90))
            return false;
        i += length;
    }
    return true;
}

void appendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                    out += escaped;
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

// Passes append's error through unchanged; on success the text is a single JSON value.
StoreResult<std::string> encodeJsonbValue(const EncodableValue& value) {
    std::string out;
    if (auto error = append(out, value))
        return *error;
    return out;
}

// Keys are checked exactly as in appendMap. decodeJsonbDocument reads the top object's keys
// straight as fields without tag detection, which matches this layout.
StoreResult<std::string> encodeJsonbDocument(const EncodableMap& data) {
    std::string out;
    // The document itself is never wrapped: its keys are fields, whatever their names.
    out.push_back('{');
    bool first = true;
    for (const auto& [key, item] : data) {
        const auto* name = key.getIf<std::string>();
        if (!name || !jsonbCanHoldText(*name))
            return storeError("invalid-argument", "The shared store takes field names of UTF-8 text only.");
        if (!first)
            out.push_back(',');
        first = false;
        appendJsonString(out, *name);
        out.push_back(':');
        if (auto error = append(out, item))
            return *error;
    }
    out.push_back('}');
    return out;
}

// nlohmann's parse and type errors both derive from Json::exception and become data-loss with the
// library's message. Damaged from the value walk becomes data-loss with a fixed message. Top-level
// fields start at depth 1.
StoreResult<EncodableMap> decodeJsonbDocument(std::string_view text) {
    try {
        Json json = Json::parse(text.begin(), text.end());
        if (!json.is_object())
            return storeError("data-loss", "A stored document is not a map.");
        EncodableMap map;
        for (const auto& [key, item] : json.items())
            map.emplace(EncodableValue(key), decode(item, 1));
        return map;
    } catch (const Damaged&) {
        return storeError("data-loss", "A stored document holds a value this program cannot read.");
    } catch (const Json::exception& error) {
        return storeError("data-loss", std::string("A stored document is damaged: ") + error.what());
    }
}

namespace {

// A value of JSON text as jsonb lays it out: scalars with the bytes they take, containers with their members.
struct JsonbNode {
    // Empty covers true, false and null, which take no bytes beyond their container's entry word.
    enum class Kind { Empty, Text, Number, Array, Object } kind = Kind::Empty;
    std::size_t bytes = 0;                                   // a text's or a number's own bytes
    std::vector<std::pair<std::string, JsonbNode>> members;  // an object's keys (an array's empty) and values
};

// Reads JSON text into JsonbNodes; nullopt for text that is not JSON.
class JsonbReader {
  public:
    explicit JsonbReader(std::string_view text) : m_text(text) {}

    // Parses the whole text as one JSON value; any non-space characters after it make the parse
    // fail.
    std::optional<JsonbNode> document() {
        auto root = value(0);
        skipSpace();
        if (!root || m_at != m_text.size())
            return std::nullopt;
        return root;
    }

  private:
    void skipSpace() {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }
    // Skips whitespace before looking for c, so callers need not call skipSpace first.
    bool take(char c) {
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // Matches a literal at the cursor without skipping whitespace, because value has already
    // skipped it.
    bool word(std::string_view expected) {
        if (m_text.substr(m_at, expected.size()) != expected)
            return false;
        m_at += expected.size();
        return true;
    }

    // Reads one value at the cursor and advances past it. Returns nullopt for malformed text or
    // for nesting past the limit; each container recurses with depth + 1.
    std::optional<JsonbNode> value(int depth) {
        if (depth > kMaxDocumentNesting + 4)
            return std::nullopt;
        skipSpace();
        if (m_at >= m_text.size())
            return std::nullopt;
        JsonbNode node;
        const char c = m_text[m_at];
        if (c == '{' || c == '[') {
            const bool object = c == '{';
            ++m_at;
            node.kind = object ? JsonbNode::Kind::Object : JsonbNode::Kind::Array;
            // A closing bracket right after the opening one means an empty container with no
            // members.
            if (take(object ? '}' : ']'))
                return node;
            do {
                // Array members keep an empty key, and layOut never reads array keys.
                std::string key;
                if (object) {
                    skipSpace();
                    auto read = text();
                    if (!read || !take(':'))
                        return std::nullopt;
                    key = std::move(*read);
                }
                auto member = value(depth + 1);
                if (!member)
                    return std::nullopt;
                node.members.emplace_back(std::move(key), std::move(*member));
            } while (take(','));
            // After the last member the closing bracket is required, so "[1 2]" fails here.
            if (!take(object ? '}' : ']'))
                return std::nullopt;
            return node;
        }
        if (c == '"') {
            auto read = text();
            if (!read)
                return std::nullopt;
            node.kind = JsonbNode::Kind::Text;
            node.bytes = read->size();
            return node;
        }
        // true, false and null keep kind Empty and zero bytes.
        if (word("true") || word("false") || word("null"))
            return node;
        // Anything else must be a number, so text such as "tru" or a lone '-' fails here.
        auto bytes = number();
        if (!bytes)
            return std::nullopt;
        node.kind = JsonbNode::Kind::Number;
        node.bytes = *bytes;
        return node;
    }

    // A string literal, unescaped.
    std::optional<std::string> text() {
        if (m_at >= m_text.size() || m_text[m_at] != '"')
            return std::nullopt;
        ++m_at;
        std::string out;
        while (m_at < m_text.size() && m_text[m_at] != '"') {
            char c = m_text[m_at++];
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (m_at >= m_text.size())
                return std::nullopt;
            c = m_text[m_at++];
            if (c != 'u') {
                out.push_back(c);  // one byte, whichever escape it is
                continue;
            }
            auto unit = hex4();
            if (!unit)
                return std::nullopt;
            std::uint32_t point = *unit;
            if (point >= 0xD800 && point < 0xDC00 && m_text.substr(m_at, 2) == "\\u") {
                m_at += 2;
                auto low = hex4();
                if (!low)
                    return std::nullopt;
                // Every code point from 0x10000 upward takes four UTF-8 bytes, so the exact value
                // is not needed.
                point = 0x10000;  // a pair: four bytes of UTF-8
            }
            out.append(point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4, '?');
        }
        if (m_at >= m_text.size())
            return std::nullopt;
        ++m_at;
        return out;
    }
    // Reads exactly four hex digits; from_chars accepts letters in either case, and fewer than
    // four digits fail.
    std::optional<std::uint32_t> hex4() {
        if (m_at + 4 > m_text.size())
            return std::nullopt;
        std::uint32_t unit = 0;
        auto [end, error] = std::from_chars(m_text.data() + m_at, m_text.data() + m_at + 4, unit, 16);
        if (error != std::errc() || end != m_text.data() + m_at + 4)
            return std::nullopt;
        m_at += 4;
        return unit;
    }

    // The bytes of the number at the cursor as a numeric datum: its header and its base-10000 digits, those
    // digits counted as the database counts them (leading and trailing zero groups dropped).
    std::optional<std::size_t> number() {
        // Decimal digits are grouped four at a time to match the base-10000 digits of the numeric
        // datum.
        constexpr int kGroup = 4;
        if (m_at < m_text.size() && m_text[m_at] == '-')
            ++m_at;
        std::string digits;
        // Ends as the power of ten of the leading digit: n digits before the point give n - 1, so
        // "123.4" gives weight 2 and scale 1.
        long long weight = -1;  // of the first decimal digit
        long long scale = 0;
        bool point = false;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c >= '0' && c <= '9') {
                digits.push_back(c);
                (point ? scale : weight)++;
            } else if (c == '.' && !point) {
                point = true;
            } else {
                break;
            }
            ++m_at;
        }
        if (digits.empty())
            return std::nullopt;
        // An exponent shifts the weight and shrinks the scale, so "1e-5" gives weight -5 and scale
        // 5. An exponent larger than one million in magnitude is refused.
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            const bool negative = m_at < m_text.size() && m_text[m_at] == '-';
            if (m_at < m_text.size() && (m_text[m_at] == '-' || m_text[m_at] == '+'))
                ++m_at;
            long long exponent = 0;
            auto [end, error] =
                std::from_chars(m_text.data() + m_at, m_text.data() + m_text.size(), exponent);
            if (error != std::errc() || exponent > 1'000'000)
                return std::nullopt;
            m_at = static_cast<std::size_t>(end - m_text.data());
            exponent = negative ? -exponent : exponent;
            weight += exponent;
            scale = std::max(0LL, scale - exponent);
        }
        // The decimal digits aligned on groups of four around the point.
        const long long groupWeight =
            weight >= 0 ? (weight + kGroup) / kGroup - 1 : -((-weight - 1) / kGroup + 1);
        // Zeros placed before the first digit so that it sits in its right place inside its group.
        // Traced for "12345.6": weight 4, group 1, lead 3, aligned "000123456", padded to
        // "000123456000", groups 0001 2345 6000, so 3 groups and 6 + 2 * 3 = 12 bytes.
        const long long lead = (groupWeight + 1) * kGroup - (weight + 1);
        std::string aligned(static_cast<std::size_t>(lead), '0');
        aligned += digits;
        aligned.append((kGroup - aligned.size() % kGroup) % kGroup, '0');
        std::size_t first = 0;
        std::size_t last = aligned.size() / kGroup;
        auto zero = [&](std::size_t group) { return aligned.compare(group * kGroup, kGroup, "0000") == 0; };
        long long shownWeight = groupWeight;
        // Each leading zero group lowers the shown weight. "0.5" aligns to "00005000", drops
        // "0000", and ends with weight -1 and one group, which gives 8 bytes.
        while (first < last && zero(first)) {
            ++first;
            --shownWeight;
        }
        while (last > first && zero(last - 1))
            --last;
        // Zero keeps no groups and weight 0, so "0" measures 6 bytes.
        if (first == last)
            shownWeight = 0;
        // The header takes 6 bytes when scale and weight fit the tested ranges, and 8 otherwise.
        const bool shortForm = scale <= 63 && shownWeight <= 63 && shownWeight >= -64;
        return (shortForm ? 6 : 8) + 2 * (last - first);
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

// Rounds offset up to a multiple of 4: 5 gives 8, and 8 stays 8.
std::size_t alignedTo4(std::size_t offset) {
    return (offset + 3) & ~std::size_t{3};
}

// Where a node laid out at `offset` of the datum ends: numbers and containers start on a 4-byte boundary;
// a container holds a header word and a word for each element (for each key and each value of an object),
// then an object's keys (ordered by length, then bytewise; the last of equal keys kept), then the values.
std::size_t layOut(JsonbNode& node, std::size_t offset) {
    // Object members are sorted in place, so measuring a node changes it.
    switch (node.kind) {
        case JsonbNode::Kind::Empty:
            return offset;
        case JsonbNode::Kind::Text:
            return offset + node.bytes;
        case JsonbNode::Kind::Number:
            return alignedTo4(offset) + node.bytes;
        case JsonbNode::Kind::Array:
            offset = alignedTo4(offset) + 4 + 4 * node.members.size();
            for (auto& [key, member] : node.members)
                offset = layOut(member, offset);
            return offset;
        case JsonbNode::Kind::Object:
            break;
    }
    auto& members = node.members;
    // stable_sort keeps source order among equal keys, so the key written last stays last in its
    // run and is the one kept below. Example: {"b":1,"aa":2,"b":3} sorts to b:1, b:3, aa:2; only
    // b:3 and aa:2 are kept, giving 3 key bytes and two values.
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
        return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
    });
    std::vector<JsonbNode*> values;
    // The 4 bytes are the header word. The 8 bytes per kept member added below are one entry word
    // for its key and one for its value.
    offset = alignedTo4(offset) + 4;
    std::size_t keys = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1].first == members[i].first)
            continue;  // the last of equal keys wins
        keys += members[i].first.size();
        values.push_back(&members[i].second);
    }
    offset += 8 * values.size() + keys;
    for (auto* value : values)
        offset = layOut(*value, offset);
    return offset;
}

}  // namespace

// Returns nullopt when the reader rejects the text. Otherwise it returns the end offset of the
// laid-out root, which starts after the four-byte length word.
std::optional<std::size_t> jsonbStoredBytes(std::string_view json) {
    auto root = JsonbReader(json).document();
    if (!root)
        return std::nullopt;
    constexpr std::size_t kHeader = 4;  // the datum's length word
    return layOut(*root, kHeader);
}

}  // namespace platform::cloud
