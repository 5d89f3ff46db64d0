#include "platform/cloud/rpc/jsonb_codec.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/cloud/store/document_codec.h"

namespace platform::cloud {

namespace {

constexpr std::string_view kTimestampTag = "__ts__";
constexpr std::string_view kBytesTag = "__bytes__";
constexpr std::string_view kDoubleTag = "__double__";
constexpr std::string_view kTextTag = "__text__";
constexpr std::string_view kMapTag = "__map__";

bool isTag(std::string_view key) {
    return key == kTimestampTag || key == kBytesTag || key == kDoubleTag || key == kTextTag || key == kMapTag;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const unsigned char* data, std::size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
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
        int padding = (text[i + 3] == '=') + (text[i + 2] == '=');
        if (padding > 0 && i + 4 != text.size())
            return std::nullopt;
        std::uint32_t chunk = 0;
        for (int k = 0; k < 4; ++k) {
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

void appendDouble(std::string& out, double value) {
    if (std::isnan(value) || std::isinf(value) || (value == 0.0 && std::signbit(value))) {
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
    if (std::fabs(value) >= 9007199254740992.0) {
        // Whole numbers beyond 2^53: every digit, so that the server compares them with ints exactly.
        int length = std::snprintf(buffer.data(), buffer.size(), "%.0f", value);
        out.append(buffer.data(), static_cast<std::size_t>(length));
        out += ".0";
        return;
    }
    auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    std::string_view digits(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    out += digits;
    if (digits.find('.') == std::string_view::npos)
        out += ".0";
}

std::optional<StoreError> append(std::string& out, const EncodableValue& value);

std::optional<StoreError> appendMap(std::string& out, const EncodableMap& map) {
    bool wrap = map.size() == 1 && map.begin()->first.is<std::string>() &&
                isTag(map.begin()->first.as<std::string>());
    if (wrap)
        out += "{\"__map__\":";
    out.push_back('{');
    bool first = true;
    for (const auto& [key, item] : map) {
        const auto* name = key.getIf<std::string>();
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

std::optional<StoreError> append(std::string& out, const EncodableValue& value) {
    switch (value.index()) {
        case 0:
            out += "null";
            return std::nullopt;
        case 1:
            out += value.as<bool>() ? "true" : "false";
            return std::nullopt;
        case 2:
            out += std::to_string(value.as<std::int64_t>());
            return std::nullopt;
        case 3:
            appendDouble(out, value.as<double>());
            return std::nullopt;
        case 4: {
            const auto& text = value.as<std::string>();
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
                if (auto error = append(out, item))
                    return error;
            }
            out.push_back(']');
            return std::nullopt;
        }
        case 8:
            return appendMap(out, value.as<EncodableMap>());
    }
    return storeError("invalid-argument", "A write sentinel cannot be stored as a value.");
}

using Json = nlohmann::json;

struct Damaged {};

EncodableValue decode(const Json& json, int depth);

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
    return std::move(*raw);
}

EncodableValue decode(const Json& json, int depth) {
    if (depth > kMaxDocumentNesting + 2)
        throw Damaged{};
    switch (json.type()) {
        case Json::value_t::null:
            return EncodableValue();
        case Json::value_t::boolean:
            return json.get<bool>();
        case Json::value_t::number_integer:
            return json.get<std::int64_t>();
        case Json::value_t::number_unsigned: {
            auto value = json.get<std::uint64_t>();
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                throw Damaged{};
            return static_cast<std::int64_t>(value);
        }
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
            if (json.size() == 1 && isTag(json.begin().key()))
                return decodeTagged(json.begin().key(), json.begin().value(), depth);
            EncodableMap map;
            for (const auto& [key, item] : json.items())
                map.emplace(EncodableValue(key), decode(item, depth + 1));
            return map;
        }
        default:
            throw Damaged{};
    }
}

}  // namespace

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
        int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (length == 0 || c > 0xF4 || i + length > size)
            return false;
        for (int k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
        }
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

StoreResult<std::string> encodeJsonbValue(const EncodableValue& value) {
    std::string out;
    if (auto error = append(out, value))
        return *error;
    return out;
}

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

}  // namespace platform::cloud
