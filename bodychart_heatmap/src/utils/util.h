#pragma once
// Colour text as the chart's documents write it.

#include <QColor>
#include <QString>

namespace bodychart {

struct HexColor {
    // "#" and the red, green and blue components as two upper-case hexadecimal digits each; alpha is dropped.
    static QString toHex(const QColor& color);
};

}  // namespace bodychart
