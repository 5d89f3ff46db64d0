#include "tools/korvane-cloud/json_values.h"

#include <QByteArray>
#include <QDateTime>
#include <nlohmann/json.hpp>

using platform::engine::Bytes;
using platform::engine::EncodableList;
using platform::engine::EncodableMap;
using platform::engine::EncodableValue;
using platform::engine::Timestamp;

namespace {

EncodableValue fromJson(const nlohmann::ordered_json& json) {
    switch (json.type()) {
        case nlohmann::json::value_t::null:
            return EncodableValue();
        case nlohmann::json::value_t::boolean:
            return EncodableValue(json.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return EncodableValue(json.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            return EncodableValue(static_cast<std::int64_t>(json.get<std::uint64_t>()));
        case nlohmann::json::value_t::number_float:
            return EncodableValue(json.get<double>());
        case nlohmann::json::value_t::string:
            return EncodableValue(json.get<std::string>());
        case nlohmann::json::value_t::array: {
            EncodableList list;
            for (const auto& item : json)
                list.push_back(fromJson(item));
            return EncodableValue(std::move(list));
        }
        case nlohmann::json::value_t::object: {
            EncodableMap map;
            for (const auto& [key, item] : json.items())
                map[EncodableValue(key)] = fromJson(item);
            return EncodableValue(std::move(map));
        }
        default:
            return EncodableValue();
    }
}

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
        return nlohmann::ordered_json{{"$bytes", raw.toBase64().toStdString()}};
    }
    if (value.is<Timestamp>()) {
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
            object[key.is<std::string>() ? key.as<std::string>() : std::string("?")] = toJson(item);
        }
        return object;
    }
    return nullptr;
}

}  // namespace

std::optional<EncodableMap> mapFromJsonText(const QByteArray& text) {
    auto json = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return fromJson(json).as<EncodableMap>();
}

std::string toJsonText(const EncodableMap& map, bool indented) {
    return toJson(EncodableValue(map)).dump(indented ? 2 : -1) + (indented ? "\n" : "");
}
