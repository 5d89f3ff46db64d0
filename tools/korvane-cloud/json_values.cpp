/*
 * Converts between JSON text and the engine's encodable values in both directions. Reading hands
 * the text to nlohmann's SAX parser with a DocumentBuilder as the handler. Each scalar event is
 * added to the innermost open list or map, and each start event pushes a container onto a stack.
 * Each end event pops that container, turns a one-key "$timestamp" or "$bytes" object into its
 * typed value, and adds it to its parent. The first refusal is kept and stops the parse. Writing
 * walks a value recursively with toJson, producing the same one-key objects the reader recognises.
 */
#include "tools/korvane-cloud/json_values.h"

#include <QByteArray>
#include <QDateTime>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/engine/message_codec.h"

using platform::engine::Bytes;
using platform::engine::EncodableList;
using platform::engine::EncodableMap;
using platform::engine::EncodableValue;
using platform::engine::Timestamp;

namespace {

// Builds the document while the parser reads it (nlohmann's SAX interface), with no recursion, refusing what
// the store could not keep as written: whole numbers outside the 64-bit range (the parser would wrap them
// or turn them into reals), reals outside the double range, nesting deeper than a stored document may, and
// fields of the document without a name.
class DocumentBuilder {
  public:
    using Json = nlohmann::ordered_json;

    // Any recorded refusal voids the whole document, even one the parser finished; otherwise the
    // root is moved out.
    std::optional<EncodableValue> result() {
        if (!m_error.empty())
            return std::nullopt;
        return std::move(m_root);
    }
    const std::string& error() const { return m_error; }

    bool null() { return add(EncodableValue()); }
    bool boolean(bool value) { return add(EncodableValue(value)); }
    bool number_integer(Json::number_integer_t value) { return add(EncodableValue(std::int64_t{value})); }
    // Values above 9223372036854775807, such as 9223372036854775808, are refused rather than cast,
    // because the cast would wrap them to a negative number.
    bool number_unsigned(Json::number_unsigned_t value) {
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return outOfRange(std::to_string(value));
        return add(EncodableValue(static_cast<std::int64_t>(value)));
    }
    // text is the number as written, so 18446744073709551616 has no '.', 'e' or 'E' and is refused
    // as a whole number outside the 64-bit range, not stored as a real.
    bool number_float(Json::number_float_t value, const std::string& text) {
        // The parser hands whole numbers it cannot hold as integers over as reals.
        if (text.find_first_of(".eE") == std::string::npos)
            return outOfRange(text);
        if (!std::isfinite(value))
            return refuse("the number " + text + " is outside the range of a real number");
        return add(EncodableValue(value));
    }
    bool string(std::string& value) { return add(EncodableValue(std::move(value))); }
    bool binary(Json::binary_t&) { return refuse("binary values are not JSON"); }

    bool start_object(std::size_t) { return open(EncodableValue(EncodableMap())); }
    // A stack size of 1 means the key belongs to the outermost object, so empty names inside
    // nested objects are kept; the key waits in the innermost container until add() places the
    // next value under it.
    bool key(std::string& key) {
        // The store keeps no field without a name at the document's first level.
        if (key.empty() && m_open.size() == 1)
            return refuse("a field of the document has an empty name; empty field names are refused");
        m_open.back().key = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(EncodableValue(EncodableList())); }
    bool end_array() { return close(); }

    // Returning false stops the parse; 406 is the parser's number-overflow error id, and that case
    // is reported with the offending token.
    bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& error) {
        constexpr int kNumberOverflow = 406;
        if (error.id == kNumberOverflow)
            return refuse("the number " + token + " is outside the range of a real number");
        return refuse(std::string("the document is not valid JSON: ") + error.what());
    }

  private:
    // One entry per list or object still being read; the m_open stack stands in for recursion.
    struct Open {
        EncodableValue container;
        std::string key;  // the key the next value of a map goes under
    };

    // Keeps only the first message, and always returns false so each callback can return its
    // result directly and stop the parser.
    bool refuse(std::string error) {
        if (m_error.empty())
            m_error = std::move(error);
        return false;
    }
    bool outOfRange(const std::string& text) {
        return refuse("the whole number " + text +
                      " is outside the 64-bit range (-9223372036854775808 to 9223372036854775807)");
    }

    // With nothing open, the value is the document itself; in a list it is appended, and in a map
    // it goes under the last key read, so a repeated key replaces the earlier value.
    bool add(EncodableValue value) {
        if (m_open.empty()) {
            m_root = std::move(value);
            return true;
        }
        Open& parent = m_open.back();
        if (auto* list = parent.container.getIf<EncodableList>())
            list->push_back(std::move(value));
        else
            parent.container.as<EncodableMap>()[EncodableValue(parent.key)] = std::move(value);
        return true;
    }
    bool open(EncodableValue container) {
        // The size counts the containers already open, the document included, so with a limit of N
        // the (N+1)th nested level is refused.
        if (m_open.size() >= static_cast<std::size_t>(platform::engine::kMaxNestingDepth)) {
            return refuse("the document nests lists and objects deeper than " +
                          std::to_string(platform::engine::kMaxNestingDepth) + " levels");
        }
        m_open.push_back({std::move(container), {}});
        return true;
    }
    bool close() {
        // The container is popped before it is added, so it lands in its parent or becomes the
        // root; a bad typed form stops the parse.
        EncodableValue done = std::move(m_open.back().container);
        m_open.pop_back();
        if (!readTyped(done))
            return false;
        return add(std::move(done));
    }

    // The forms this tool writes for values JSON has no type for are read back as those values: an
    // object whose only key is "$timestamp" (ISO 8601 text) or "$bytes" (base64).
    bool readTyped(EncodableValue& value) {
        const auto* map = value.getIf<EncodableMap>();
        // Only a map with exactly one string key and a string value can be a typed form;
        // {"$bytes": 5} and {"$bytes": "AA==", "x": 1} stay ordinary maps.
        if (map == nullptr || map->size() != 1 || !map->begin()->first.is<std::string>() ||
            !map->begin()->second.is<std::string>())
            return true;
        const std::string& key = map->begin()->first.as<std::string>();
        const QString text = QString::fromStdString(map->begin()->second.as<std::string>());
        if (key == "$timestamp") {
            const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (!time.isValid())
                return refuse("\"" + text.toStdString() + "\" is not an ISO 8601 date and time");
            // The instant is kept as milliseconds since the epoch; any offset written in the text
            // only decides which instant that is.
            value = EncodableValue(Timestamp::fromMilliseconds(time.toMSecsSinceEpoch()));
        } else if (key == "$bytes") {
            auto decoded =
                QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return refuse("the $bytes value is not base64");
            value = EncodableValue(Bytes(decoded.decoded.begin(), decoded.decoded.end()));
        }
        return true;
    }

    std::vector<Open> m_open;
    EncodableValue m_root;
    std::string m_error;
};

nlohmann::ordered_json toJson(const EncodableValue& value) {
    if (value.isNull())
        return nullptr;
    if (value.is<bool>())
        return value.as<bool>();
    if (value.is<std::int64_t>())
        return value.as<std::int64_t>();
    if (value.is<double>())
        return value.as<double>();
    if (value.is<std::string>())
        return value.as<std::string>();
    if (value.is<Bytes>()) {
        const Bytes& bytes = value.as<Bytes>();
        QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        // This is the shape readTyped turns back into bytes.
        return nlohmann::ordered_json{{"$bytes", raw.toBase64().toStdString()}};
    }
    if (value.is<Timestamp>()) {
        // Printed in UTC, so the text reads back to the same millisecond count whatever the local
        // time zone.
        QDateTime time = QDateTime::fromMSecsSinceEpoch(value.as<Timestamp>().toMilliseconds(), Qt::UTC);
        return nlohmann::ordered_json{{"$timestamp", time.toString(Qt::ISODateWithMs).toStdString()}};
    }
    if (value.is<EncodableList>()) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& item : value.as<EncodableList>())
            list.push_back(toJson(item));
        return list;
    }
    if (value.is<EncodableMap>()) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const auto& [key, item] : value.as<EncodableMap>()) {
            // A key that is not a string is written as "?", so several such keys end up as one
            // field.
            object[key.is<std::string>() ? key.as<std::string>() : std::string("?")] = toJson(item);
        }
        return object;
    }
    // Any other kind of value is written as null.
    return nullptr;
}

}  // namespace

std::optional<EncodableMap> mapFromJsonText(const QByteArray& text, std::string* error) {
    DocumentBuilder builder;
    // The parser's own return value is not needed: the builder has already recorded any syntax
    // error or refusal.
    nlohmann::ordered_json::sax_parse(text.constBegin(), text.constEnd(), &builder);
    std::optional<EncodableValue> value = builder.result();
    // A top-level array or scalar parses but is refused here; error may be null when the caller
    // wants no message.
    if (!value || !value->is<EncodableMap>()) {
        if (error)
            *error = value ? "the document must be a JSON object" : builder.error();
        return std::nullopt;
    }
    return std::move(value->as<EncodableMap>());
}

std::string toJsonText(const EncodableMap& map, bool indented) {
    // Indented output uses two spaces and ends with a newline; compact output has no trailing
    // newline, so callers can put it on a line with other text.
    return toJson(EncodableValue(map)).dump(indented ? 2 : -1) + (indented ? "\n" : "");
}
