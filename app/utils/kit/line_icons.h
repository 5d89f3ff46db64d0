#pragma once
// The one way the program draws its line icons: on a 24 × 24 grid, scaled to the asked size, with a pen of
// the icon's colour two grid units wide, round ends and joins and no fill. An icon set names its glyphs and
// hands each one's drawing to `lineIcon`; the set never sets up a pen or a pixmap of its own.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <functional>

class QPainter;

namespace torvel::kit {

// Paints one glyph on the grid; the painter's pen is set up as above, the brush is empty, and `color` is
// the icon's colour for the parts the glyph fills.
using GlyphDrawing = std::function<void(QPainter& painter, const QColor& color)>;

// The glyph as a transparent square pixmap of `size` logical pixels at `ratio` device pixels per pixel.
QPixmap lineIcon(const QColor& color, int size, qreal ratio, const GlyphDrawing& draw);
// The same at 1× and 2× in one icon, for buttons and field actions.
QIcon lineIconSet(const QColor& color, int size, const GlyphDrawing& draw);

// A glyph centred on a disc of `diameter` logical pixels filled with `color` at `tint` opacity; the glyph
// (drawn by the caller in any colour) takes `share` of the diameter.
QPixmap glyphOnDisc(const QColor& color, int diameter, qreal ratio,
                    const std::function<QPixmap(int size, qreal ratio)>& glyph, double tint = 0.12,
                    double share = 0.55);

}  // namespace torvel::kit
