/*
 * Looks up named colours in a fixed table of swatches, indexed by `Hue` and by shade. It computes
 * contrast from relative luminance on the sRGB curve. Text colours are then adjusted until they
 * reach a required contrast ratio. Colours are written as style-sheet text, opaque ones as names
 * and translucent ones as rgba. The lookups and helpers keep no state, and the table's rows must
 * stay in the order of the `Hue` enumerators.
 */
#include "app/utils/kit/colors.h"

#include <QtGlobal>
#include <array>
#include <cmath>
#include <utility>

namespace torvel::kit {

namespace {

struct Swatch {
    std::array<quint32, 10> shades;  // 50, 100, 200 … 900
    std::array<quint32, 4> accents;  // A100, A200, A400, A700; 0 where the hue has none
};

// The Material colour swatches, in the order of `Hue`.
constexpr std::array<Swatch, 19> kSwatches{{
    {{0xFFEBEE, 0xFFCDD2, 0xEF9A9A, 0xE57373, 0xEF5350, 0xF44336, 0xE53935, 0xD32F2F, 0xC62828, 0xB71C1C},
     {0xFF8A80, 0xFF5252, 0xFF1744, 0xD50000}},
    {{0xFCE4EC, 0xF8BBD0, 0xF48FB1, 0xF06292, 0xEC407A, 0xE91E63, 0xD81B60, 0xC2185B, 0xAD1457, 0x880E4F},
     {0xFF80AB, 0xFF4081, 0xF50057, 0xC51162}},
    {{0xF3E5F5, 0xE1BEE7, 0xCE93D8, 0xBA68C8, 0xAB47BC, 0x9C27B0, 0x8E24AA, 0x7B1FA2, 0x6A1B9A, 0x4A148C},
     {0xEA80FC, 0xE040FB, 0xD500F9, 0xAA00FF}},
    {{0xEDE7F6, 0xD1C4E9, 0xB39DDB, 0x9575CD, 0x7E57C2, 0x673AB7, 0x5E35B1, 0x512DA8, 0x4527A0, 0x311B92},
     {0xB388FF, 0x7C4DFF, 0x651FFF, 0x6200EA}},
    {{0xE8EAF6, 0xC5CAE9, 0x9FA8DA, 0x7986CB, 0x5C6BC0, 0x3F51B5, 0x3949AB, 0x303F9F, 0x283593, 0x1A237E},
     {0x8C9EFF, 0x536DFE, 0x3D5AFE, 0x304FFE}},
    {{0xE3F2FD, 0xBBDEFB, 0x90CAF9, 0x64B5F6, 0x42A5F5, 0x2196F3, 0x1E88E5, 0x1976D2, 0x1565C0, 0x0D47A1},
     {0x82B1FF, 0x448AFF, 0x2979FF, 0x2962FF}},
    {{0xE1F5FE, 0xB3E5FC, 0x81D4FA, 0x4FC3F7, 0x29B6F6, 0x03A9F4, 0x039BE5, 0x0288D1, 0x0277BD, 0x01579B},
     {0x80D8FF, 0x40C4FF, 0x00B0FF, 0x0091EA}},
    {{0xE0F7FA, 0xB2EBF2, 0x80DEEA, 0x4DD0E1, 0x26C6DA, 0x00BCD4, 0x00ACC1, 0x0097A7, 0x00838F, 0x006064},
     {0x84FFFF, 0x18FFFF, 0x00E5FF, 0x00B8D4}},
    {{0xE0F2F1, 0xB2DFDB, 0x80CBC4, 0x4DB6AC, 0x26A69A, 0x009688, 0x00897B, 0x00796B, 0x00695C, 0x004D40},
     {0xA7FFEB, 0x64FFDA, 0x1DE9B6, 0x00BFA5}},
    {{0xE8F5E9, 0xC8E6C9, 0xA5D6A7, 0x81C784, 0x66BB6A, 0x4CAF50, 0x43A047, 0x388E3C, 0x2E7D32, 0x1B5E20},
     {0xB9F6CA, 0x69F0AE, 0x00E676, 0x00C853}},
    {{0xF1F8E9, 0xDCEDC8, 0xC5E1A5, 0xAED581, 0x9CCC65, 0x8BC34A, 0x7CB342, 0x689F38, 0x558B2F, 0x33691E},
     {0xCCFF90, 0xB2FF59, 0x76FF03, 0x64DD17}},
    {{0xF9FBE7, 0xF0F4C3, 0xE6EE9C, 0xDCE775, 0xD4E157, 0xCDDC39, 0xC0CA33, 0xAFB42B, 0x9E9D24, 0x827717},
     {0xF4FF81, 0xEEFF41, 0xC6FF00, 0xAEEA00}},
    {{0xFFFDE7, 0xFFF9C4, 0xFFF59D, 0xFFF176, 0xFFEE58, 0xFFEB3B, 0xFDD835, 0xFBC02D, 0xF9A825, 0xF57F17},
     {0xFFFF8D, 0xFFFF00, 0xFFEA00, 0xFFD600}},
    {{0xFFF8E1, 0xFFECB3, 0xFFE082, 0xFFD54F, 0xFFCA28, 0xFFC107, 0xFFB300, 0xFFA000, 0xFF8F00, 0xFF6F00},
     {0xFFE57F, 0xFFD740, 0xFFC400, 0xFFAB00}},
    {{0xFFF3E0, 0xFFE0B2, 0xFFCC80, 0xFFB74D, 0xFFA726, 0xFF9800, 0xFB8C00, 0xF57C00, 0xEF6C00, 0xE65100},
     {0xFFD180, 0xFFAB40, 0xFF9100, 0xFF6D00}},
    {{0xFBE9E7, 0xFFCCBC, 0xFFAB91, 0xFF8A65, 0xFF7043, 0xFF5722, 0xF4511E, 0xE64A19, 0xD84315, 0xBF360C},
     {0xFF9E80, 0xFF6E40, 0xFF3D00, 0xDD2C00}},
    {{0xEFEBE9, 0xD7CCC8, 0xBCAAA4, 0xA1887F, 0x8D6E63, 0x795548, 0x6D4C41, 0x5D4037, 0x4E342E, 0x3E2723},
     {0, 0, 0, 0}},
    {{0xFAFAFA, 0xF5F5F5, 0xEEEEEE, 0xE0E0E0, 0xBDBDBD, 0x9E9E9E, 0x757575, 0x616161, 0x424242, 0x212121},
     {0, 0, 0, 0}},
    {{0xECEFF1, 0xCFD8DC, 0xB0BEC5, 0x90A4AE, 0x78909C, 0x607D8B, 0x546E7A, 0x455A64, 0x37474F, 0x263238},
     {0, 0, 0, 0}},
}};

// Maps a shade number to its column: 50 gives 0, 100 to 900 in hundreds give 1 to 9, and anything
// else, such as 250 or 0, gives 5, the 500 shade.
int shadeIndex(int shade) {
    if (shade == 50)
        return 0;
    if (shade >= 100 && shade <= 900 && shade % 100 == 0)
        return shade / 100;
    return 5;
}

// The table holds bare RGB, so the alpha byte is forced to fully opaque here.
QColor fromRgb(quint32 rgb) {
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

// Undoes the sRGB transfer curve: a channel of 255 gives 1.0, and 0 gives 0.
double channel(double value) {
    value /= 255.0;
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// Relative luminance from 0 for black to 1 for white; green weighs most.
double luminance(const QColor& c) {
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

}  // namespace

QColor swatch(Hue hue, int shade) {
    return fromRgb(kSwatches[static_cast<size_t>(hue)].shades[static_cast<size_t>(shadeIndex(shade))]);
}

// Only 100, 200, 400 and 700 name accent columns. Any other shade, or a zero entry in the table,
// falls back to the plain swatch: accent(Hue::Grey, 200) is grey 200.
QColor accent(Hue hue, int shade) {
    const auto& accents = kSwatches[static_cast<size_t>(hue)].accents;
    const int index = shade == 100 ? 0 : shade == 200 ? 1 : shade == 400 ? 2 : shade == 700 ? 3 : -1;
    if (index < 0 || accents[static_cast<size_t>(index)] == 0)
        return swatch(hue, shade);
    return fromRgb(accents[static_cast<size_t>(index)]);
}

QColor pageBackground() {
    return QColor(0xF4, 0xF6, 0xFA);
}

QColor darkSurface() {
    return blueGrey(900);
}

// Takes the colour by value and clamps the opacity, so 1.5 becomes fully opaque and -1 fully
// transparent.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(qBound(0.0, alpha, 1.0));
    return color;
}

// Only exactly 255 counts as opaque; any lower alpha is written as rgba with three decimals, for
// instance 0.500.
QString css(const QColor& color) {
    if (color.alpha() == 255)
        return color.name();
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

QString css(const QColor& color, double alpha) {
    return css(withAlpha(color, alpha));
}

// `bottom`'s own opacity is ignored and the result is always opaque: white at 0.5 over black gives
// mid grey.
QColor laidOver(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a),
                            top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

// Order-free ratio of the lighter luminance to the darker, each plus 0.05: white and black give
// 1.05 / 0.05 = 21, and two equal colours give 1.
double contrastRatio(const QColor& a, const QColor& b) {
    double la = luminance(a), lb = luminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// The result is always opaque. Each step darkens by a factor of 1.06; after 40 steps the shade
// reached is returned even if it still falls short of 4.5.
QColor readableUnderWhite(const QColor& background) {
    QColor shade = background;
    shade.setAlpha(255);
    for (int step = 0; step < 40 && contrastRatio(shade, white()) < 4.5; ++step)
        shade = shade.darker(106);
    return shade;
}

// Contrast is measured with both colours made opaque, since the ratio needs opaque colours.
QColor readableOn(const QColor& background, const QColor& preferred, double minimum) {
    QColor back = background;
    back.setAlpha(255);
    QColor text = preferred;
    const int alpha = text.alpha();
    text.setAlpha(255);
    // The original `preferred` is returned here, with its opacity unchanged.
    if (contrastRatio(back, text) >= minimum)
        return preferred;
    // Move toward white on dark backgrounds and toward black on light ones, keeping the hue while it can.
    const bool darkBackground = contrastRatio(back, white()) >= contrastRatio(back, black());
    const QColor end = darkBackground ? white() : black();
    // Twenty 5 % steps toward the end colour. The first mix that reaches `minimum` is returned;
    // step 20 is the end colour itself and is returned even if still short.
    for (int step = 1; step <= 20; ++step) {
        const double t = step / 20.0;
        QColor mixed = QColor::fromRgbF(text.redF() + (end.redF() - text.redF()) * t,
                                        text.greenF() + (end.greenF() - text.greenF()) * t,
                                        text.blueF() + (end.blueF() - text.blueF()) * t);
        if (contrastRatio(back, mixed) >= minimum || step == 20) {
            mixed.setAlpha(alpha);
            return mixed;
        }
    }
    return end;
}

QColor darkTrack() {
    return QColor(0x3A, 0x3A, 0x3C);
}

QColor darkFieldFill() {
    return QColor(0x1C, 0x1C, 0x1E);
}

QColor darkOutline() {
    return QColor(0x3A, 0x3A, 0x3C);
}

QColor darkFaintText() {
    return QColor(0x6E, 0x6E, 0x73);
}

QColor darkIconGrey() {
    return QColor(0x9E, 0x9E, 0xA3);
}

QColor dimmedRed() {
    return QColor(0x8E, 0x2A, 0x28);
}

}  // namespace torvel::kit
