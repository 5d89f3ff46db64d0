/*
 * Draws the app's line icons from one switch; each glyph is a few strokes on a 24 × 24 grid, using
 * a pen set before draw is called. Only small parts, such as weights, knobs and paint dots, are
 * filled with the glyph colour. drawGlyph paints straight onto a prepared painter. glyph and icon
 * wrap the same drawing in a callback from drawing() and hand it to the kit: glyph renders one
 * pixmap and keeps it in the process-wide QPixmapCache, and icon builds a QIcon. Search and
 * SearchOff share their drawing, as do Bell and BellOff; the Off form adds a diagonal slash.
 */
#include "app/utils/app_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include "app/utils/kit/line_icons.h"

namespace torvel::app_icons {

namespace {

// Draws on the 24 × 24 grid with the kit's pen already set.
void draw(QPainter& p, Glyph which, const QColor& color) {
    switch (which) {
        case Glyph::Fitness:
            // A bar from x 7 to 17 at mid-height carries two weights filled with the glyph colour.
            // The end caps drawn after them are lines, which the brush does not affect.
            p.drawLine(QPointF(7, 12), QPointF(17, 12));
            p.setBrush(color);
            p.drawRoundedRect(QRectF(3.5, 7, 3, 10), 1, 1);
            p.drawRoundedRect(QRectF(17.5, 7, 3, 10), 1, 1);
            p.drawLine(QPointF(2, 10), QPointF(2, 14));
            p.drawLine(QPointF(22, 10), QPointF(22, 14));
            break;
        case Glyph::Person:
            p.drawEllipse(QPointF(12, 8), 4, 4);
            // drawArc takes angles in sixteenths of a degree. Start 0 with a span of 180 × 16
            // draws the upper half of the 16 × 12 box, a shoulder line from y 15 down to the box's
            // middle at y 21.
            p.drawArc(QRectF(4, 15, 16, 12), 0, 180 * 16);
            break;
        case Glyph::Coach:
            // A stick figure: the head at the top, arms raised from y 10 to (6, 6) and (18, 6),
            // and legs from y 15 to the bottom.
            p.drawEllipse(QPointF(12, 5), 2.2, 2.2);
            p.drawLine(QPointF(12, 8.5), QPointF(12, 15));
            p.drawLine(QPointF(12, 10), QPointF(6, 6));
            p.drawLine(QPointF(12, 10), QPointF(18, 6));
            p.drawLine(QPointF(12, 15), QPointF(8, 21));
            p.drawLine(QPointF(12, 15), QPointF(16, 21));
            break;
        case Glyph::Group:
            p.drawEllipse(QPointF(12, 8), 3, 3);
            p.drawArc(QRectF(6.5, 13.5, 11, 10), 0, 180 * 16);
            p.drawEllipse(QPointF(5, 10), 2.2, 2.2);
            p.drawEllipse(QPointF(19, 10), 2.2, 2.2);
            // The side figures' shoulders stop short of the middle. The left arc runs from 30° to
            // 180° and the right one from 0° to 150°, so neither reaches into the central figure.
            p.drawArc(QRectF(1, 14.5, 7, 7), 30 * 16, 150 * 16);
            p.drawArc(QRectF(16, 14.5, 7, 7), 0, 150 * 16);
            break;
        case Glyph::Shop: {
            p.drawRect(QRectF(4.5, 11, 15, 9));
            QPainterPath awning;
            // A closed trapezoid for the awning, wider at its base (x 3 to 21) than at its top (x
            // 5 to 19), drawn above the shop's box and door.
            awning.moveTo(3, 10.5);
            awning.lineTo(5, 4.5);
            awning.lineTo(19, 4.5);
            awning.lineTo(21, 10.5);
            awning.closeSubpath();
            p.drawPath(awning);
            p.drawRect(QRectF(10, 14.5, 4, 5.5));
            break;
        }
        case Glyph::Assignment:
            p.drawRoundedRect(QRectF(5, 4.5, 14, 17), 2, 2);
            // A small clip sits over the top edge of the board; the last text line is shorter than
            // the two above it.
            p.drawRoundedRect(QRectF(9, 2.5, 6, 3.5), 1, 1);
            p.drawLine(QPointF(8.5, 11), QPointF(15.5, 11));
            p.drawLine(QPointF(8.5, 14.5), QPointF(15.5, 14.5));
            p.drawLine(QPointF(8.5, 18), QPointF(13, 18));
            break;
        case Glyph::Menu:
            // A fork and a knife. Three tines at x 4.5, 7 and 9.5 are joined by the lower half of
            // an arc (start 180°, span 180°); the knife at x 17 has a rounded blade.
            p.drawLine(QPointF(7, 3), QPointF(7, 21));
            p.drawLine(QPointF(4.5, 3), QPointF(4.5, 8));
            p.drawLine(QPointF(9.5, 3), QPointF(9.5, 8));
            p.drawArc(QRectF(4.5, 5, 5, 5), 180 * 16, 180 * 16);
            p.drawLine(QPointF(17, 13), QPointF(17, 21));
            p.drawRoundedRect(QRectF(14.5, 3, 5, 10), 2.5, 2.5);
            break;
        case Glyph::Medication:
            // save and restore keep the rotation from leaking into the caller's painter. Rotating
            // by −45° in y-down coordinates tilts the capsule from lower left to upper right. Its
            // corner radius of 4 is half its height of 8, so both ends are fully round.
            p.save();
            p.translate(12, 12);
            p.rotate(-45);
            p.drawRoundedRect(QRectF(-9, -4, 18, 8), 4, 4);
            p.drawLine(QPointF(0, -4), QPointF(0, 4));
            p.restore();
            break;
        case Glyph::Dashboard:
            // Four tiles 7 wide; the tall and short ones swap places between the two columns.
            p.drawRoundedRect(QRectF(3.5, 3.5, 7, 9), 1.5, 1.5);
            p.drawRoundedRect(QRectF(13.5, 3.5, 7, 5), 1.5, 1.5);
            p.drawRoundedRect(QRectF(3.5, 15.5, 7, 5), 1.5, 1.5);
            p.drawRoundedRect(QRectF(13.5, 11.5, 7, 9), 1.5, 1.5);
            break;
        case Glyph::Receipt: {
            QPainterPath bill;
            // The bottom edge zigzags between y 20 and 21.5.
            bill.moveTo(5, 2.5);
            bill.lineTo(19, 2.5);
            bill.lineTo(19, 21.5);
            bill.lineTo(16.5, 20);
            bill.lineTo(14, 21.5);
            bill.lineTo(12, 20);
            bill.lineTo(10, 21.5);
            bill.lineTo(7.5, 20);
            bill.lineTo(5, 21.5);
            bill.closeSubpath();
            p.drawPath(bill);
            p.drawLine(QPointF(8.5, 8), QPointF(15.5, 8));
            p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
            p.drawLine(QPointF(8.5, 16), QPointF(12.5, 16));
            break;
        }
        case Glyph::Campaign: {
            QPainterPath horn;
            // A horn widening from x 8 to 15 in front of a box at the mouthpiece, with a handle
            // below and an arc from −60° to +60° in front of the opening.
            horn.moveTo(3.5, 9.5);
            horn.lineTo(8, 9.5);
            horn.lineTo(15, 5);
            horn.lineTo(15, 19);
            horn.lineTo(8, 14.5);
            horn.lineTo(3.5, 14.5);
            horn.closeSubpath();
            p.drawPath(horn);
            p.drawLine(QPointF(7, 14.5), QPointF(8.5, 20));
            p.drawArc(QRectF(15.5, 8, 5, 8), -60 * 16, 120 * 16);
            break;
        }
        case Glyph::Search:
        case Glyph::SearchOff:
            // The handle starts at (14.5, 14.5), just outside the lens: with radius 6, the lens
            // edge at 45° lies about 4.2 from its centre at 10 on each axis. SearchOff adds a
            // slash across the whole grid.
            p.drawEllipse(QPointF(10, 10), 6, 6);
            p.drawLine(QPointF(14.5, 14.5), QPointF(20.5, 20.5));
            if (which == Glyph::SearchOff)
                p.drawLine(QPointF(3, 3), QPointF(21, 21));
            break;
        case Glyph::Mail:
            p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
            p.drawPolyline(QPolygonF({QPointF(3.5, 7), QPointF(12, 13), QPointF(20.5, 7)}));
            break;
        case Glyph::Copy:
            p.drawRoundedRect(QRectF(8.5, 7.5, 11, 13.5), 1.5, 1.5);
            p.drawPolyline(QPolygonF({QPointF(5, 16.5), QPointF(5, 3.5), QPointF(15, 3.5)}));
            break;
        case Glyph::Edit: {
            QPainterPath pencil;
            // The pencil's tip is at the lower left and its body runs to the upper right; the
            // separate line crosses it near its upper end.
            pencil.moveTo(4, 20);
            pencil.lineTo(5, 15.5);
            pencil.lineTo(15.5, 5);
            pencil.lineTo(19, 8.5);
            pencil.lineTo(8.5, 19);
            pencil.closeSubpath();
            p.drawPath(pencil);
            p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
            break;
        }
        case Glyph::Delete:
            // A lid line, a handle above it, a can that narrows towards the bottom, and two
            // grooves.
            p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
            p.drawPolyline(
                QPolygonF({QPointF(9, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(15, 6.5)}));
            p.drawPolyline(
                QPolygonF({QPointF(6, 6.5), QPointF(7, 20.5), QPointF(17, 20.5), QPointF(18, 6.5)}));
            p.drawLine(QPointF(10, 10), QPointF(10, 17));
            p.drawLine(QPointF(14, 10), QPointF(14, 17));
            break;
        case Glyph::Add:
            p.drawLine(QPointF(12, 5), QPointF(12, 19));
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
            break;
        case Glyph::Clock:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
            break;
        case Glyph::Bell:
        case Glyph::BellOff: {
            QPainterPath bell;
            // The outline starts on the bottom rim and traces both sides up to the top at (12,
            // 4.5) with four cubic curves. The clapper is the lower half of a small arc just under
            // the rim.
            bell.moveTo(5, 17);
            bell.lineTo(19, 17);
            bell.cubicTo(17.5, 15.5, 17.5, 13, 17.5, 10.5);
            bell.cubicTo(17.5, 7, 15, 4.5, 12, 4.5);
            bell.cubicTo(9, 4.5, 6.5, 7, 6.5, 10.5);
            bell.cubicTo(6.5, 13, 6.5, 15.5, 5, 17);
            p.drawPath(bell);
            p.drawArc(QRectF(10, 17.5, 4, 3.5), 180 * 16, 180 * 16);
            if (which == Glyph::BellOff)
                p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
            break;
        }
        case Glyph::Touch:
            // A raised finger from y 3 to 14, with the rest of the hand as an open polyline around
            // it.
            p.drawRoundedRect(QRectF(9, 3, 4, 11), 2, 2);
            p.drawPolyline(QPolygonF({QPointF(13, 10), QPointF(17.5, 11), QPointF(18.5, 14), QPointF(17, 21),
                                      QPointF(10, 21), QPointF(6, 15.5), QPointF(9, 13)}));
            break;
        case Glyph::AddImage:
            p.drawRoundedRect(QRectF(3, 5, 14, 14), 2, 2);
            // A hill line inside the picture frame, and a plus at the top right, outside the
            // frame.
            p.drawPolyline(QPolygonF({QPointF(3.5, 16), QPointF(8, 11.5), QPointF(12, 15.5),
                                      QPointF(14, 13.5), QPointF(16.5, 16)}));
            p.drawLine(QPointF(19.5, 2.5), QPointF(19.5, 8.5));
            p.drawLine(QPointF(16.5, 5.5), QPointF(22.5, 5.5));
            break;
        case Glyph::Close:
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        case Glyph::Calendar:
            p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
            p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
            p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
            p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
            break;
        case Glyph::Back:
            p.drawLine(QPointF(19, 12), QPointF(5, 12));
            p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
            break;
        case Glyph::Tune:
            for (int i = 0; i < 3; ++i) {
                // Three sliders at y 6, 12 and 18, with knobs at x 8, 15 and 13 (8 + 5 for the
                // last row).
                const double y = 6 + i * 6;
                const double knob = i == 1 ? 15 : 8;
                p.drawLine(QPointF(3, y), QPointF(21, y));
                // The brush is set only for the knob and reset straight after, so the painter ends
                // with no brush.
                p.setBrush(color);
                p.drawEllipse(QPointF(knob + (i == 2 ? 5 : 0), y), 2.2, 2.2);
                p.setBrush(Qt::NoBrush);
            }
            break;
        case Glyph::Location: {
            QPainterPath pin;
            pin.moveTo(12, 22);
            pin.cubicTo(6, 15, 5, 12, 5, 9.5);
            // Starting from the circle's left point (start 180°), a sweep of −180° runs over the
            // top to its right point at (19, 9.5). The two cubics bring the outline back down to
            // the tip at (12, 22).
            pin.arcTo(QRectF(5, 2.5, 14, 14), 180, -180);
            pin.cubicTo(19, 12, 18, 15, 12, 22);
            p.drawPath(pin);
            p.drawEllipse(QPointF(12, 9.5), 2.5, 2.5);
            break;
        }
        case Glyph::Verified:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(11, 15.5), QPointF(16.5, 9.5)}));
            break;
        case Glyph::People:
            p.drawEllipse(QPointF(9, 8), 3, 3);
            p.drawArc(QRectF(3, 14, 12, 10), 0, 180 * 16);
            p.drawEllipse(QPointF(17, 9), 2.5, 2.5);
            p.drawArc(QRectF(14, 15, 8, 8), 0, 180 * 16);
            break;
        case Glyph::Diet:
            p.drawEllipse(QPointF(13, 12), 7, 7);
            p.drawEllipse(QPointF(13, 12), 3.5, 3.5);
            p.drawLine(QPointF(3, 4), QPointF(3, 20));
            break;
        case Glyph::Branch:
            p.drawRect(QRectF(5, 4, 14, 17));
            for (int row = 0; row < 3; ++row) {
                // The windows are drawn as points, so their size follows the pen's width: two
                // columns at x 9 and 15, with rows at y 8, 12 and 16.
                p.drawPoint(QPointF(9, 8 + row * 4));
                p.drawPoint(QPointF(15, 8 + row * 4));
            }
            break;
        case Glyph::AddPhoto:
            p.drawRoundedRect(QRectF(2, 7, 16, 13), 2, 2);
            p.drawPolyline(QPolygonF({QPointF(6, 7), QPointF(8, 4), QPointF(12, 4), QPointF(14, 7)}));
            p.drawEllipse(QPointF(10, 13.5), 3.2, 3.2);
            p.drawLine(QPointF(20, 2), QPointF(20, 8));
            p.drawLine(QPointF(17, 5), QPointF(23, 5));
            break;
        case Glyph::Palette: {
            QPainterPath shape;
            shape.addEllipse(QPointF(12, 12), 9, 9);
            p.drawPath(shape);
            // Three filled dots, then the brush is reset so the thumb hole at (14, 16) stays
            // hollow.
            p.setBrush(color);
            p.drawEllipse(QPointF(8, 10), 1.3, 1.3);
            p.drawEllipse(QPointF(12, 7), 1.3, 1.3);
            p.drawEllipse(QPointF(16, 10), 1.3, 1.3);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(14, 16), 2, 2);
            break;
        }
        case Glyph::Phone:
            p.drawRoundedRect(QRectF(7, 2.5, 10, 19), 2, 2);
            p.drawLine(QPointF(11, 18.5), QPointF(13, 18.5));
            break;
        case Glyph::ProgramSheet: {
            QPainterPath page;
            page.moveTo(6, 3);
            page.lineTo(14, 3);
            page.lineTo(19, 8);
            page.lineTo(19, 21);
            page.lineTo(6, 21);
            page.closeSubpath();
            p.drawPath(page);
            // The folded corner runs from (14, 3) to (19, 8); below it, a down arrow in the page
            // spans y 10.5 to 17.5.
            p.drawPolyline(QPolygonF{QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)});
            p.drawLine(QPointF(12.5, 10.5), QPointF(12.5, 17.5));
            p.drawPolyline(QPolygonF{QPointF(9.5, 14.5), QPointF(12.5, 17.5), QPointF(15.5, 14.5)});
            break;
        }
    }
}

// Captures the glyph by value, so the kit can call the returned callback later with whatever
// painter and colour it sets up.
kit::GlyphDrawing drawing(Glyph which) {
    return [which](QPainter& p, const QColor& color) { draw(p, which, color); };
}

}  // namespace

void drawGlyph(QPainter& painter, Glyph which, const QColor& color) {
    // No pen or scale is set here, so the caller's painter must already be on the 24 × 24 grid
    // with its pen set, as draw expects.
    draw(painter, which, color);
}

QPixmap glyph(Glyph which, const QColor& color, int size, qreal devicePixelRatio) {
    // Drawn once per glyph, colour, size and pixel ratio: list delegates ask for the same few on every
    // frame.
    const QString key = QStringLiteral("app-icon/%1/%2/%3/%4")
                            .arg(static_cast<int>(which))
                            .arg(color.rgba())
                            .arg(size)
                            .arg(devicePixelRatio);
    QPixmap drawn;
    // QPixmapCache may drop entries at any time; a miss simply draws the pixmap again.
    if (QPixmapCache::find(key, &drawn))
        return drawn;
    drawn = kit::lineIcon(color, size, devicePixelRatio, drawing(which));
    QPixmapCache::insert(key, drawn);
    return drawn;
}

QIcon icon(Glyph which, const QColor& color, int size) {
    // Nothing is cached in this function; the same drawing callback goes to the kit's icon-set
    // builder.
    return kit::lineIconSet(color, size, drawing(which));
}

}  // namespace torvel::app_icons
