#pragma once
// The line glyphs of the coach's workspace, drawn on the kit's 24 × 24 grid.

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace torvel::coach_icons {

enum class Glyph {
    Bell,
    Dashboard,  // four tiles
    Group,      // three heads
    Video,      // stacked frames with a play mark
    Person,     // head and shoulders
    Search,
    Phone,  // a handset
    Edit,   // a pencil
    Check,  // a tick in a circle
    Camera,
    Fitness,     // a dumbbell
    Assignment,  // a clipboard
    Menu,        // fork and knife
    Medication,  // a capsule
    Language,    // a globe
    Lock,
    Code,      // angle brackets
    Privacy,   // a shield
    Delete,    // a bin
    Hand,      // a raised hand
    Logout,    // a door with an arrow
    Apps,      // nine dots
    Forward,   // a chevron towards the reading end (mirror it for right to left)
    Warning,   // a triangle with an exclamation mark
    Copy,      // two sheets
    Message,   // a speech bubble
    Location,  // a map pin
    Print,     // a printer with its sheet
    Photo,     // a framed landscape
    Flag,      // a flag on its pole
    History,   // a clock face with a turning arrow
};

QPixmap glyph(Glyph which, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon icon(Glyph which, const QColor& color, int size);

}  // namespace torvel::coach_icons
