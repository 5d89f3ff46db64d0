/*
 * Maps a window width to a scale factor and a tablet flag. Each width band divides by its own
 * reference width and clamps to its own range.
 */
#include "app/utils/responsive_layout.h"

#include <QWidget>
#include <algorithm>

namespace torvel {

double ScaleContext::scaleFor(double width) {
    if (width < kTabletMinWidth)
        return std::clamp(width / 400.0, 0.85, 1.2);
    if (width < kDesktopMinWidth)
        return std::clamp(width / 800.0, 0.9, 1.15);
    return std::clamp(width / 1440.0, 1.0, 1.3);
}

bool ScaleContext::isTabletWidth(double width) {
    return width >= kTabletMinWidth && width < kDesktopMinWidth;
}

ScaleContext ScaleContext::forWidth(double width) {
    return ScaleContext{width, scaleFor(width), isTabletWidth(width)};
}

ScaleContext ScaleContext::of(const QWidget* widget) {
    // Without a widget the width is 0, which falls in the narrowest band and scales at 0.85.
    if (widget == nullptr)
        return forWidth(0.0);
    const QWidget* window = widget->window();
    return forWidth(window != nullptr ? window->width() : widget->width());
}

}  // namespace torvel
