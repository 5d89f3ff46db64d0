#pragma once
// Line icons of the gym details and the gym form, painted so they take any colour and size.

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace torvel::gym_icons {

enum class Glyph {
    Back,      // an arrow pointing to where the reader came from (mirror it for right to left)
    Tune,      // three sliders
    Store,     // a shop front
    Copy,      // two overlapping sheets
    Location,  // a map pin
    Verified,  // a tick in a badge
    People,    // two heads
    Person,    // one head
    Fitness,   // a dumbbell
    Diet,      // a plate with a fork
    Pill,      // a capsule
    Branch,    // a building
    Add,       // a plus
    Delete,    // a bin
    Edit,      // a pencil
    AddPhoto,  // a camera with a plus
    Palette,   // a painter's palette
    Eye,       // an open eye
    EyeOff,    // a crossed eye
    Phone,     // a handset
};

QPixmap pixmap(Glyph glyph, const QColor& color, int size, qreal devicePixelRatio = 2.0);
QIcon icon(Glyph glyph, const QColor& color, int size);

}  // namespace torvel::gym_icons
