#pragma once
// The gym screens' older names for the administration's line icons. The icons are one set, drawn in
// admin_home_icons; new code includes that header and calls app_icons directly.

#include "app/utils/app_icons.h"

namespace torvel::gym_icons {

using Glyph = app_icons::Glyph;

inline QPixmap pixmap(Glyph glyph, const QColor& color, int size, qreal devicePixelRatio = 2.0) {
    return app_icons::glyph(glyph, color, size, devicePixelRatio);
}
inline QIcon icon(Glyph glyph, const QColor& color, int size) {
    return app_icons::icon(glyph, color, size);
}

}  // namespace torvel::gym_icons
