#pragma once
// One size factor and two layout facts derived from the window's width, so that a screen reads well from a
// narrow window to a wide desktop. Screens multiply font sizes, icon sizes, paddings, radii and fixed
// extents by `scale`, and choose lists or grids by `isTablet` and `width`. Computed afresh on every call.

class QWidget;

namespace torvel {

struct ScaleContext {
    static constexpr double kTabletMinWidth = 600.0;
    static constexpr double kDesktopMinWidth = 1100.0;

    double width = 0.0;
    double scale = 1.0;
    bool isTablet = false;

    // The factor of the width band: below 600 w/400 within [0.85, 1.2]; below 1100 w/800 within
    // [0.9, 1.15]; from 1100 w/1440 within [1.0, 1.3].
    static double scaleFor(double width);
    // True exactly when 600 <= width < 1100.
    static bool isTabletWidth(double width);

    static ScaleContext forWidth(double width);
    // The facts of the window that holds `widget` (its own width when it has no window yet).
    static ScaleContext of(const QWidget* widget);
};

}  // namespace torvel
