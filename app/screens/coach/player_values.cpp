/*
 * Turns the loose values of stored documents into text, and reads hand-typed or stored text back
 * as numbers. Formatting keeps whole numbers and reals apart by the ".0" suffix. Parsing is
 * strict: a regular expression first checks the shape of the whole text, then Qt converts it.
 * Lookups return a shared null or an empty text instead of failing when a key is missing.
 */
#include "app/screens/coach/player_values.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace torvel::coach {

using platform::engine::EncodableMap;
using platform::engine::EncodableValue;

QString realText(double value) {
    // Infinities and NaN come back as Qt prints them, with no ".0" added.
    if (!std::isfinite(value))
        return QString::number(value);
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Shortest form prints the real 80 as "80", so ".0" is added; "72.5" and exponent forms such
    // as "1e+20" are left as they are.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString valueText(const EncodableValue& value) {
    if (value.isNull())
        return QStringLiteral("0");
    if (const auto* whole = value.getIf<std::int64_t>())
        return QString::number(*whole);
    if (const auto* real = value.getIf<double>())
        return realText(*real);
    if (const auto* text = value.getIf<std::string>())
        return QString::fromStdString(*text);
    if (const auto* flag = value.getIf<bool>())
        return *flag ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

std::optional<qint64> parseWhole(const QString& text) {
    // An empty text, blanks, a comma or a decimal point fail here; a digit run too long for 64
    // bits passes the pattern, but then toLongLong reports failure and gives no value.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<double> parseReal(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

const EncodableValue& valueAt(const EncodableMap& map, const char* key) {
    // A static null, so the returned reference stays valid after the call for a missing key.
    static const EncodableValue kNull;
    const auto found = map.find(EncodableValue(key));
    return found == map.end() ? kNull : found->second;
}

QString textAt(const EncodableMap& map, const char* key) {
    // Numbers and flags under the key give an empty text here; valueText is the reading that turns
    // them into text.
    const auto* text = valueAt(map, key).getIf<std::string>();
    return text != nullptr ? QString::fromStdString(*text) : QString();
}

}  // namespace torvel::coach
