/*
 * Wraps one stored map and a document name, and gives typed reads of single keys. Each getter
 * first calls value(), which treats a null value like a missing key, and returns the caller's
 * fallback when nothing is there. Otherwise it converts the value or throws RecordError through
 * wrongKind and fail, which build the message from m_what and the key. The optional and required
 * variants call value() themselves to decide, then hand off to the plain getter. The free encode
 * helpers turn Qt values back into store values for writers, and readingMoment picks the caller's
 * clock or the toolkit Clock.
 */
#include "app/models/document_reader.h"

#include "app/models/iso_date.h"
#include "app/models/record_error.h"
#include "platform/toolkit/clock.h"

#include <cmath>

namespace torvel::models {

using platform::engine::EncodableList;
using platform::engine::EncodableMap;
using platform::engine::EncodableValue;
using platform::engine::Timestamp;

// An empty std::function tests false, so a caller that passes {} gets the toolkit Clock, and a set
// function lets a caller fix the moment.
QDateTime readingMoment(const NowFunction& now) {
    return now ? now() : platform::toolkit::Clock::now();
}

DocumentReader::DocumentReader(const char* what, const EncodableMap& map) : m_what(what), m_map(map) {}

// The C string is wrapped in an EncodableValue so it can be looked up in the map. A key holding
// null counts as absent, so one fallback covers both cases for every getter.
const EncodableValue* DocumentReader::value(const char* key) const {
    const auto found = m_map.find(EncodableValue(key));
    if (found == m_map.end() || found->second.isNull())
        return nullptr;
    return &found->second;
}

void DocumentReader::fail(const char* key, const std::string& problem) const {
    // The message joins document name, quoted key and problem, e.g. what "PlayerModel" and key
    // "joinedAt" give: PlayerModel: "joinedAt" is missing, and the document cannot be read without
    // it.
    throw RecordError(std::string(m_what) + ": \"" + key + "\" " + problem);
}

void DocumentReader::wrongKind(const char* key, const char* expected, const EncodableValue& found) const {
    fail(key,
         std::string("holds a ") + platform::engine::kindName(found) + " where " + expected + " belongs");
}

QString DocumentReader::text(const char* key, const QString& fallback) const {
    const EncodableValue* found = value(key);
    if (!found)
        return fallback;
    if (const auto* text = found->getIf<std::string>())
        return QString::fromStdString(*text);
    // wrongKind is [[noreturn]] and always throws, so nothing follows it.
    wrongKind(key, "text", *found);
}

std::optional<QString> DocumentReader::optionalText(const char* key) const {
    if (!value(key))
        return std::nullopt;
    // The key was just found present, so text() never falls back here and its default fallback is
    // never used.
    return text(key);
}

bool DocumentReader::flag(const char* key, bool fallback) const {
    const EncodableValue* found = value(key);
    if (!found)
        return fallback;
    if (const auto* flag = found->getIf<bool>())
        return *flag;
    wrongKind(key, "a flag", *found);
}

qint64 DocumentReader::integer(const char* key, qint64 fallback) const {
    const EncodableValue* found = value(key);
    if (!found)
        return fallback;
    if (const auto* number = found->getIf<std::int64_t>())
        return *number;
    wrongKind(key, "a whole number", *found);
}

std::optional<qint64> DocumentReader::optionalInteger(const char* key) const {
    if (!value(key))
        return std::nullopt;
    // The 0 is never used, since value() has just shown the key is present.
    return integer(key, 0);
}

qint64 DocumentReader::truncatedNumber(const char* key, qint64 fallback) const {
    const EncodableValue* found = value(key);
    if (!found)
        return fallback;
    if (const auto* number = found->getIf<std::int64_t>())
        return *number;
    // A real is truncated toward zero: 3.9 gives 3 and -3.9 gives -3.
    if (const auto* number = found->getIf<double>()) {
        // 2^63 is exactly representable; every finite double below it in magnitude truncates into range.
        constexpr double kLimit = 9223372036854775808.0;
        // The lower test is inclusive because -2^63 is exactly qint64's minimum and casts without
        // overflow, while +2^63 is one past the maximum and must fail.
        if (!std::isfinite(*number) || *number >= kLimit || *number < -kLimit)
            fail(key, "holds " + std::to_string(*number) + ", which has no whole-number value");
        return static_cast<qint64>(*number);
    }
    wrongKind(key, "a number", *found);
}

double DocumentReader::real(const char* key, double fallback) const {
    const EncodableValue* found = value(key);
    if (!found)
        return fallback;
    if (const auto* number = found->getIf<double>())
        return *number;
    // Whole numbers beyond 2^53 in magnitude may be rounded to the nearest representable double.
    if (const auto* number = found->getIf<std::int64_t>())
        return static_cast<double>(*number);
    wrongKind(key, "a number", *found);
}

const EncodableList* DocumentReader::list(const char* key) const {
    const EncodableValue* found = value(key);
    if (!found)
        return nullptr;
    if (const auto* list = found->getIf<EncodableList>())
        return list;
    wrongKind(key, "a list", *found);
}

QStringList DocumentReader::textList(const char* key) const {
    QStringList texts;
    const EncodableList* elements = list(key);
    if (!elements)
        return texts;
    texts.reserve(static_cast<qsizetype>(elements->size()));
    // Any element that is not text aborts the whole read with its zero-based index, e.g. a number
    // third in the list reports "at position 2". No partial list is returned.
    for (std::size_t i = 0; i < elements->size(); ++i) {
        const auto* text = (*elements)[i].getIf<std::string>();
        if (!text)
            fail(key, "holds a " + std::string(platform::engine::kindName((*elements)[i])) + " at position " +
                          std::to_string(i) + " of a list of texts");
        texts.append(QString::fromStdString(*text));
    }
    return texts;
}

QDateTime DocumentReader::requiredDate(const char* key) const {
    // Presence is checked here because date() would quietly return its empty fallback for a
    // missing key. Once the key is known to be present, that fallback can no longer be reached.
    if (!value(key))
        fail(key, "is missing, and the document cannot be read without it");
    return date(key, {});
}

QDateTime DocumentReader::date(const char* key, const QDateTime& fallback) const {
    const EncodableValue* found = value(key);
    if (!found)
        return fallback;
    const auto* text = found->getIf<std::string>();
    if (!text)
        wrongKind(key, "an ISO date text", *found);
    // The parse is strict: text that parseIsoText rejects, e.g. "2024-02-30", throws instead of
    // falling back.
    const auto parsed = parseIsoText(QString::fromStdString(*text));
    if (!parsed)
        fail(key, "holds \"" + *text + "\", which is no ISO date");
    return *parsed;
}

QDateTime DocumentReader::lenientDate(const char* key, const QDateTime& fallback) const {
    const EncodableValue* found = value(key);
    if (!found)
        return fallback;
    // Unlike date(), a store Timestamp is accepted and shown in local time. Unreadable text or any
    // other kind gives the fallback instead of throwing.
    if (const auto* timestamp = found->getIf<Timestamp>())
        return timestampToLocal(*timestamp);
    if (const auto* text = found->getIf<std::string>())
        return parseIsoText(QString::fromStdString(*text)).value_or(fallback);
    return fallback;
}

EncodableValue encodeText(const QString& text) {
    return EncodableValue(text.toStdString());
}

EncodableValue encodeOptionalText(const std::optional<QString>& text) {
    // An empty optional becomes a default-constructed value, written as null, which value() later
    // reads back as missing.
    return text ? encodeText(*text) : EncodableValue();
}

EncodableValue encodeTextList(const QStringList& texts) {
    EncodableList list;
    list.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts)
        list.emplace_back(text.toStdString());
    return EncodableValue(std::move(list));
}

QDateTime timestampToLocal(const Timestamp& timestamp) {
    // The timestamp's milliseconds since the epoch are shown as local wall-clock time.
    return QDateTime::fromMSecsSinceEpoch(timestamp.toMilliseconds(), Qt::LocalTime);
}

}  // namespace torvel::models
