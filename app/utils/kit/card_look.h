#pragma once
// One look for cards, whether a delegate paints them in a list or a widget carries them as a style sheet:
// the fill, the one-pixel border and the rounded corners of a `CardLook`, a soft shadow under painted cards,
// a faint wash while the pointer is over a card, and a border in the accent colour when it is selected or
// has keyboard focus.

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include "app/utils/kit/styles.h"

class QPainter;

namespace torvel::kit {

// What state a painted card is drawn in.
struct CardState {
    bool hovered = false;
    bool selected = false;  // outlined in the accent (the theme's primary when none is given)
    QColor accent;
};

// The fill of a card under the pointer: its background with a faint wash of `accent` (the theme's primary
// when invalid); on a transparent background, the wash alone.
QColor hoverFill(const QColor& background, const QColor& accent = QColor());

// Paints a card into `rect`: a soft shadow under it (when `shadow`), its fill and its border, in `state`.
// Answers the card's outline, for clipping what is drawn inside it.
QPainterPath paintCard(QPainter& painter, const QRectF& rect, const CardLook& look, double scale,
                       const CardState& state = {}, bool shadow = true);

// The style sheet of a widget card named `objectName` that reacts to the pointer and to the keyboard:
// `look` at rest, the hover wash of `accent` and a half-strength accent border under the pointer, and a
// two-pixel accent border while it has focus. Child labels stay transparent.
QString tappableCardStyle(const QString& objectName, const CardLook& look, const QColor& accent,
                          double scale);

}  // namespace torvel::kit
