#pragma once
// Line icons of the super administrator's home, drawn with QPainter so they follow any colour and size.

#include <QColor>
#include <QPixmap>

namespace torvel::admin_icons {

enum class Glyph {
    Fitness,     // a dumbbell
    Person,      // head and shoulders
    Coach,       // a figure with raised arms
    Group,       // three heads
    Shop,        // a shop front with an awning
    Assignment,  // a clipboard
    Menu,        // fork and knife
    Medication,  // a capsule
    Dashboard,   // four tiles
    Receipt,     // a bill with lines
    Campaign,    // a loudspeaker
    Search,
    SearchOff,  // a crossed-out magnifier
    Mail,
    Copy,
    Edit,    // a pencil
    Delete,  // a bin
    Add,
    Clock,
    Bell,      // notifications on
    BellOff,   // a crossed-out bell
    Touch,     // a pointing finger
    AddImage,  // a picture with a plus
    Close,     // a cross
    Calendar,
};

QPixmap glyph(Glyph which, const QColor& color, int size, qreal devicePixelRatio = 1.0);

}  // namespace torvel::admin_icons
