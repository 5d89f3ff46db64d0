#pragma once
// The program's line icons (the administration's, the gym owner's, and those the coach's screens share),
// one set drawn with the design kit's line-icon painter so they take any colour and size.

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;

namespace torvel::app_icons {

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
    Copy,    // two overlapping sheets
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
    Back,          // an arrow pointing to where the reader came from (mirror it for right to left)
    Tune,          // three sliders
    Location,      // a map pin
    Verified,      // a tick in a badge
    People,        // two heads
    Diet,          // a plate with a fork
    Branch,        // a building
    AddPhoto,      // a camera with a plus
    Palette,       // a painter's palette
    Phone,         // a handset
    ProgramSheet,  // a page with a folded corner and an arrow down into it
    // Other names of the same drawings.
    Store = Shop,
    Pill = Medication,
};

QPixmap glyph(Glyph which, const QColor& color, int size, qreal devicePixelRatio = 1.0);
// Draws the glyph on a painter set up by the kit's line-icon painter (24 × 24 grid, pen in `color`), for
// icon sets that add glyphs of their own to these.
void drawGlyph(QPainter& painter, Glyph which, const QColor& color);
// The glyph at 1× and 2× in one icon.
QIcon icon(Glyph which, const QColor& color, int size);

}  // namespace torvel::app_icons
