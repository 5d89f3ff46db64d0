/*
 * Writes a colour as "#RRGGBB" with zero-padded, upper-case components, so (255, 10, 0) gives
 * "#FF0A00".
 */
#include "utils/util.h"

namespace bodychart {

QString HexColor::toHex(const QColor& color) {
    auto component = [](int value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')); };
    return (QStringLiteral("#") + component(color.red()) + component(color.green()) + component(color.blue()))
        .toUpper();
}

}  // namespace bodychart
