/*
 * Converts colours to and from the stored "0x" hexadecimal text, giving the caller's fallback for
 * any text that does not parse.
 */
#include "app/models/color_text.h"

namespace torvel::models {

namespace {
bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
}  // namespace

QString toColorText(const QColor& color) {
    return QStringLiteral("0x%1").arg(static_cast<quint32>(color.rgba()), 8, 16, QLatin1Char('0'));
}

QColor colorFromText(const QString& text, const QColor& fallback) {
    // A length of 3 to 10 allows one to eight digits after the prefix, so the value always fits in
    // 32 bits.
    if (text.size() < 3 || text.size() > 10 || text[0] != u'0' || (text[1] != u'x' && text[1] != u'X'))
        return fallback;
    const QStringView digits = QStringView(text).mid(2);
    for (QChar c : digits) {
        if (!isHexDigit(c))
            return fallback;
    }
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    // Short texts leave alpha at zero: "0xfff" gives 0x00000fff, a fully transparent colour.
    return ok ? QColor::fromRgba(value) : fallback;
}

QColor colorFromText(const std::optional<QString>& text, const QColor& fallback) {
    return text ? colorFromText(*text, fallback) : fallback;
}

}  // namespace torvel::models
