#pragma once
// Style-sheet text for the few shapes every screen draws: a card, a pill button in one colour, a chip or
// badge, a page background, a text colour. Screens compose these instead of writing their own style sheets,
// so that a radius or a border changes in one place.

#include <QColor>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace torvel::kit {

struct CardLook {
    QColor background;   // defaults to the theme's surface
    QColor border;       // defaults to the outline variant; transparent for none
    double radius = 12;  // logical pixels
    double borderWidth = 1;
};

// "#name { background; border; border-radius }" for a QFrame (or any styled widget) named `objectName`.
QString cardStyle(const QString& objectName, const CardLook& look, double scale);
inline QString cardStyle(const QString& objectName, double scale) {
    return cardStyle(objectName, CardLook{}, scale);
}
// Gives `widget` a page background of `color` (the page's own object name keeps children unaffected).
void setPageBackground(QWidget* widget, const QColor& color);
// Sets the text colour of a label (and nothing else of its look).
void setTextColor(QWidget* label, const QColor& color);

// A fully rounded button filled with `color` and white text (or `text` when given), darker when pressed,
// grey when disabled.
QString filledButtonStyle(const QColor& color, double scale, const QColor& text = QColor());
// A button with `color` text on a faint wash of the same colour.
QString tonalButtonStyle(const QColor& color, double scale);
// A button outlined in `color`, with `color` text.
QString outlinedButtonStyle(const QColor& color, double scale);
// A flat button with `color` text and a faint wash on hover.
QString textButtonStyle(const QColor& color, double scale);

// A small rounded label: `color` text on a faint wash of `color` (a chip), or white on `color` (a badge).
// A chip given the `surface` it stands on writes in the shade of `color` that reads at 4.5:1 on its wash
// there.
void makeChip(QLabel* label, const QColor& color, double scale, const QColor& surface = QColor());
void makeBadge(QLabel* label, const QColor& color, double scale);

// A flat tool button on a coloured bar: `ink` text, a faint white wash on hover, nothing when disabled.
// Radius and padding are logical pixels.
QString barButtonStyle(const QColor& ink, double scale, double radius = 20, double paddingY = 6,
                       double paddingX = 6);

}  // namespace torvel::kit
