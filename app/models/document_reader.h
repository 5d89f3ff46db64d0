#pragma once
// Typed reads of single keys of a stored document. A missing key and a null value both give the fallback;
// a present value of another kind throws RecordError naming the document kind and the key, so a wrong
// value never turns silently into a default.

#include "platform/engine/encodable_value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace torvel::models {

// Where records take "the moment of reading" from; an empty function reads the toolkit's Clock.
using NowFunction = std::function<QDateTime()>;
QDateTime readingMoment(const NowFunction& now);

class DocumentReader {
  public:
    // `what` names the document in error messages ("players", "PlayerModel", ...). Both references must
    // outlive the reader.
    DocumentReader(const char* what, const platform::engine::EncodableMap& map);

    // The value under the key, or nullptr when the key is missing or holds null.
    const platform::engine::EncodableValue* value(const char* key) const;

    QString text(const char* key, const QString& fallback = {}) const;
    std::optional<QString> optionalText(const char* key) const;
    bool flag(const char* key, bool fallback) const;
    // A whole number; a real number fails.
    qint64 integer(const char* key, qint64 fallback) const;
    std::optional<qint64> optionalInteger(const char* key) const;
    // Any number, a real one truncated toward zero; NaN, infinity and reals beyond 64 bits fail.
    qint64 truncatedNumber(const char* key, qint64 fallback) const;
    // Any number as a real.
    double real(const char* key, double fallback) const;
    // A list whose every element is text; empty when missing.
    QStringList textList(const char* key) const;
    // The list under the key, or nullptr when missing; fails when the value is no list.
    const platform::engine::EncodableList* list(const char* key) const;

    // ISO text, parsed strictly; a missing key, another kind or unreadable text fails.
    QDateTime requiredDate(const char* key) const;
    // ISO text, parsed strictly, or `fallback` when missing; another kind or unreadable text fails.
    QDateTime date(const char* key, const QDateTime& fallback) const;
    // A store timestamp (in local time) or ISO text; anything else, and text that is no date, gives
    // `fallback`. Never fails.
    QDateTime lenientDate(const char* key, const QDateTime& fallback) const;

    [[noreturn]] void fail(const char* key, const std::string& problem) const;

  private:
    [[noreturn]] void wrongKind(const char* key, const char* expected,
                                const platform::engine::EncodableValue& found) const;

    const char* m_what;
    const platform::engine::EncodableMap& m_map;
};

// Conversions between the store's values and Qt's, for record writers.
platform::engine::EncodableValue encodeText(const QString& text);
platform::engine::EncodableValue encodeOptionalText(const std::optional<QString>& text);
platform::engine::EncodableValue encodeTextList(const QStringList& texts);
QDateTime timestampToLocal(const platform::engine::Timestamp& timestamp);

}  // namespace torvel::models
