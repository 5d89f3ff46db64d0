#pragma once
// Pieces of the archive cards: an unfolding card (a header button over a body that starts folded), the
// tinted meal row and the date chip.

#include <QColor>
#include <QString>

#include "app/utils/kit/line_icons.h"

class QFrame;
class QVBoxLayout;
class QWidget;

namespace torvel::player {

struct FoldingCard {
    QFrame* card;
    QVBoxLayout* body;
};
// `badge` draws the card's glyph (in `badgeColor`, on a faint disc of it).
FoldingCard foldingCard(const kit::GlyphLabel::GlyphPainter& badge, const QColor& badgeColor,
                        const QString& title, QWidget* subtitle, double scale, QWidget* parent);
// A labelled text on a 5 % tint of `color`, the label led by `glyph`; nothing for an empty text.
QWidget* mealItem(const kit::GlyphLabel::GlyphPainter& glyph, const QString& label, const QString& text,
                  const QColor& color, double scale);
// The dates of a plan after a calendar, on a tint of `color`.
QWidget* dateChip(const QString& text, const QColor& color, double scale);

}  // namespace torvel::player
