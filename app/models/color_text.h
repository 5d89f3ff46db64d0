#pragma once
// Colours are stored as "0x" followed by the 32-bit ARGB value, alpha first, as exactly eight lower-case
// hexadecimal digits ("0xff2196f3").

#include <QColor>
#include <QString>
#include <optional>

namespace torvel::models {

QString toColorText(const QColor& color);

// The colour a text names, or `fallback` when the text is missing, empty, lacks the "0x" prefix, holds
// anything but one to eight hexadecimal digits after it, or is otherwise unreadable.
QColor colorFromText(const QString& text, const QColor& fallback);
QColor colorFromText(const std::optional<QString>& text, const QColor& fallback);

}  // namespace torvel::models
