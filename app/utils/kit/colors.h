#pragma once
// The named colours the screens use: the Material swatches by hue and shade (green 800, grey 300, the red
// accent …), the page greys, and the helpers that turn a colour into style-sheet text. A screen names a
// colour here; it never writes a hex or rgb literal of its own.

#include <QColor>
#include <QString>

namespace torvel::kit {

enum class Hue {
    Red,
    Pink,
    Purple,
    DeepPurple,
    Indigo,
    Blue,
    LightBlue,
    Cyan,
    Teal,
    Green,
    LightGreen,
    Lime,
    Yellow,
    Amber,
    Orange,
    DeepOrange,
    Brown,
    Grey,
    BlueGrey,
};

// The shade of a hue: 50, 100, 200 … 900. Any other shade reads as 500.
QColor swatch(Hue hue, int shade = 500);
// The accent shades 100, 200, 400 and 700 of the hues that have them (not brown, grey, blue grey); others
// fall back to the plain swatch of the same number.
QColor accent(Hue hue, int shade = 200);

inline QColor red(int shade = 500) {
    return swatch(Hue::Red, shade);
}
inline QColor pink(int shade = 500) {
    return swatch(Hue::Pink, shade);
}
inline QColor purple(int shade = 500) {
    return swatch(Hue::Purple, shade);
}
inline QColor deepPurple(int shade = 500) {
    return swatch(Hue::DeepPurple, shade);
}
inline QColor indigo(int shade = 500) {
    return swatch(Hue::Indigo, shade);
}
inline QColor blue(int shade = 500) {
    return swatch(Hue::Blue, shade);
}
inline QColor lightBlue(int shade = 500) {
    return swatch(Hue::LightBlue, shade);
}
inline QColor cyan(int shade = 500) {
    return swatch(Hue::Cyan, shade);
}
inline QColor teal(int shade = 500) {
    return swatch(Hue::Teal, shade);
}
inline QColor green(int shade = 500) {
    return swatch(Hue::Green, shade);
}
inline QColor lightGreen(int shade = 500) {
    return swatch(Hue::LightGreen, shade);
}
inline QColor lime(int shade = 500) {
    return swatch(Hue::Lime, shade);
}
inline QColor yellow(int shade = 500) {
    return swatch(Hue::Yellow, shade);
}
inline QColor amber(int shade = 500) {
    return swatch(Hue::Amber, shade);
}
inline QColor orange(int shade = 500) {
    return swatch(Hue::Orange, shade);
}
inline QColor deepOrange(int shade = 500) {
    return swatch(Hue::DeepOrange, shade);
}
inline QColor brown(int shade = 500) {
    return swatch(Hue::Brown, shade);
}
inline QColor grey(int shade = 500) {
    return swatch(Hue::Grey, shade);
}
inline QColor blueGrey(int shade = 500) {
    return swatch(Hue::BlueGrey, shade);
}
inline QColor redAccent(int shade = 200) {
    return accent(Hue::Red, shade);
}
inline QColor orangeAccent(int shade = 200) {
    return accent(Hue::Orange, shade);
}
inline QColor greenAccent(int shade = 200) {
    return accent(Hue::Green, shade);
}
inline QColor blueAccent(int shade = 200) {
    return accent(Hue::Blue, shade);
}

inline QColor white() {
    return QColor(0xFF, 0xFF, 0xFF);
}
inline QColor black() {
    return QColor(0x00, 0x00, 0x00);
}
inline QColor transparent() {
    return QColor(0, 0, 0, 0);
}
// The light grey-blue behind the administration pages' cards.
QColor pageBackground();
// The near-black of dark cards and sheets.
QColor darkSurface();

// `color` with its opacity set to `alpha` (0 … 1).
QColor withAlpha(QColor color, double alpha);
// White or black with the given opacity: the overlays on coloured bars and dark pages.
inline QColor whiteAlpha(double alpha) {
    return withAlpha(white(), alpha);
}
inline QColor blackAlpha(double alpha) {
    return withAlpha(black(), alpha);
}
// Style-sheet text of a colour: "#rrggbb" when opaque, "rgba(r,g,b,a)" otherwise.
QString css(const QColor& color);
// Style-sheet text of `color` at the opacity `alpha`.
QString css(const QColor& color, double alpha);

// The opaque colour `top` shows when laid over the opaque `bottom`: the two mixed by `top`'s opacity.
QColor laidOver(const QColor& top, const QColor& bottom);

// The shade of a title bar colour that white text reads on at 4.5:1: the colour itself when it already does,
// otherwise the same hue darkened step by step.
QColor readableUnderWhite(const QColor& background);
// The contrast ratio of two opaque colours (1 … 21).
double contrastRatio(const QColor& a, const QColor& b);
// A text colour that reads on `background` at `minimum`:1 or better, for light and dark backgrounds alike:
// `preferred` when it already does, otherwise the same hue lightened or darkened toward the side with more
// room (at worst white or black). Opacity of `preferred` is kept.
QColor readableOn(const QColor& background, const QColor& preferred, double minimum = 4.5);

// The dark grey track of a progress bar on a black page (the splash screen's).
QColor darkTrack();
// The dark entrance pages (splash, sign-in, the video notice): a field's fill, its outline, faint text on
// black, the grey of the icons inside the fields.
QColor darkFieldFill();
QColor darkOutline();
QColor darkFaintText();
QColor darkIconGrey();
// Red 600 dimmed on a black page: the sign-in button while it waits.
QColor dimmedRed();

}  // namespace torvel::kit
