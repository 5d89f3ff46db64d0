#pragma once
// Readable failure output for Qt values, and the fixed reading moment the record tests use.

#include "platform/engine/encodable_value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QDateTime& time, std::ostream* out) {
    *out << (time.isValid() ? time.toString(Qt::ISODateWithMs).toStdString() : std::string("<invalid>"));
}

inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '[' << texts.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace torvel::models::test {

using platform::engine::EncodableList;
using platform::engine::EncodableMap;
using platform::engine::EncodableValue;
using platform::engine::Timestamp;

inline QDateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                       int millisecond = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, millisecond), Qt::LocalTime);
}

// The moment every record test reads its documents at.
inline QDateTime readingTime() {
    return local(2024, 5, 1, 9, 30, 15, 250);
}

inline QDateTime fixedNow() {
    return readingTime();
}

// A copy of `map` with `key` set to `value`, or removed when `value` is std::nullopt.
inline EncodableMap with(EncodableMap map, const char* key, std::optional<EncodableValue> value) {
    if (value)
        map[EncodableValue(key)] = *value;
    else
        map.erase(EncodableValue(key));
    return map;
}

inline EncodableValue texts(std::initializer_list<const char*> items) {
    EncodableList list;
    for (const char* item : items)
        list.emplace_back(item);
    return EncodableValue(std::move(list));
}

}  // namespace torvel::models::test
