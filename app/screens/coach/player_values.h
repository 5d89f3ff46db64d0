#pragma once
// How the coach's player pages read loose values of stored documents: a value turned to text and
// parsed again, as numbers typed by hand or written by older versions may be stored as text.

#include <QString>
#include <optional>

#include "platform/engine/encodable_value.h"

namespace torvel::coach {

// "80" for the integer 80, "80.0" for the real 80, "80.5" for the text "80.5", "0" for a missing value,
// "true"/"false" for flags; anything else gives an empty text.
QString valueText(const platform::engine::EncodableValue& value);
// A real in its shortest decimal form, a whole value with ".0" (80 → "80.0", 72.5 → "72.5").
QString realText(double value);

// Strict readings of a typed or stored text: the whole text must be the number (no blanks, no comma).
std::optional<qint64> parseWhole(const QString& text);
std::optional<double> parseReal(const QString& text);

// The text under `key` of a document map, or an empty text when missing or of another kind.
QString textAt(const platform::engine::EncodableMap& map, const char* key);
// The value under `key`, or null.
const platform::engine::EncodableValue& valueAt(const platform::engine::EncodableMap& map, const char* key);

}  // namespace torvel::coach
