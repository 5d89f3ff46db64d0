#pragma once
// Sizes on screen: every logical size a screen gives (a Part's size, a radius, a padding) is multiplied by
// the window's scale factor here, and only here.

#include "platform/toolkit/theme.h"

namespace torvel::kit {

// `logical` pixels at `scale`, rounded; a size that is not zero never rounds to zero.
int px(double logical, double scale);

// The spacing grid and the radii of the theme, scaled.
inline int space(int steps, double scale) {
    return px(4.0 * steps, scale);
}
inline int radiusSmall(double scale) {
    return px(platform::toolkit::Theme::kRadiusSmall, scale);
}
inline int radiusMedium(double scale) {
    return px(platform::toolkit::Theme::kRadiusMedium, scale);
}
inline int radiusLarge(double scale) {
    return px(platform::toolkit::Theme::kRadiusLarge, scale);
}

// How many columns a list of cards takes at `width`: one below `twoFrom`, two below `threeFrom`, three from
// there on. The directories and grids of cards use it so that all of them switch at the same widths.
int columnsFor(double width, double twoFrom = 600.0, double threeFrom = 1100.0);

}  // namespace torvel::kit
