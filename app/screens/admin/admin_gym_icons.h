#pragma once
// The gym screens' older names for the administration's line icons. The icons are one set, drawn in
// admin_home_icons; new code includes that header and calls admin_icons directly.

#include "app/screens/admin/admin_home_icons.h"

namespace torvel::gym_icons {

using Glyph = admin_icons::Glyph;

inline QPixmap pixmap(Glyph glyph, const QColor& color, int size, qreal devicePixelRatio = 2.0) {
    return admin_icons::glyph(glyph, color, size, devicePixelRatio);
}
inline QIcon icon(Glyph glyph, const QColor& color, int size) {
    return admin_icons::icon(glyph, color, size);
}

}  // namespace torvel::gym_icons
