/*
 * Draws the gym screens' line icons with QPainter. draw() strokes each glyph in grid units with a
 * 2-unit round pen in the asked colour, and fills only where a case sets a brush. pixmap() passes
 * draw() to icons::paintOnGrid for one size and pixel ratio, and icon() puts pixmaps at ratios 1
 * and 2 of the same glyph into one QIcon.
 */
#include "app/screens/admin/admin_gym_icons.h"

#include <QPainter>
#include <QPainterPath>

#include "app/utils/painted_icons.h"

namespace torvel::gym_icons {

namespace {

// Everything is drawn on a 24 × 24 grid and scaled to the asked size.
void draw(QPainter& p, Glyph glyph, const QColor& color) {
    // Every case starts from this pen and an empty brush, so a case that fills a part must set the
    // brush itself.
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
        case Glyph::Back:
            p.drawLine(QPointF(19, 12), QPointF(5, 12));
            p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
            break;
        case Glyph::Tune:
            for (int i = 0; i < 3; ++i) {
                const double y = 6 + i * 6;
                const double knob = i == 1 ? 15 : 8;
                p.drawLine(QPointF(3, y), QPointF(21, y));
                p.setBrush(color);
                p.drawEllipse(QPointF(knob + (i == 2 ? 5 : 0), y), 2.2, 2.2);
                p.setBrush(Qt::NoBrush);
            }
            break;
        case Glyph::Store:
            p.drawRect(QRectF(4, 10, 16, 10));
            p.drawPolyline(QPolygonF({QPointF(3, 10), QPointF(5, 4), QPointF(19, 4), QPointF(21, 10)}));
            p.drawRect(QRectF(10, 14, 4, 6));
            break;
        case Glyph::Copy:
            p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
            p.drawPolyline(
                QPolygonF({QPointF(5, 16), QPointF(4, 16), QPointF(4, 3), QPointF(15, 3), QPointF(15, 4)}));
            break;
        case Glyph::Location: {
            // The outline runs from the tip at (12, 22) up the left side. It goes over the top as
            // the upper half of the 14-unit circle centred on (12, 9.5) and comes back down to the
            // tip. The inner ring shares that centre.
            QPainterPath pin;
            pin.moveTo(12, 22);
            pin.cubicTo(6, 15, 5, 12, 5, 9.5);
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
            // drawArc counts angles in sixteenths of a degree, so 180 * 16 from angle 0 draws the
            // upper half of the box: shoulders below each head, the second figure smaller.
            p.drawArc(QRectF(3, 14, 12, 10), 0, 180 * 16);
            p.drawEllipse(QPointF(17, 9), 2.5, 2.5);
            p.drawArc(QRectF(14, 15, 8, 8), 0, 180 * 16);
            break;
        case Glyph::Person:
            p.drawEllipse(QPointF(12, 8), 4, 4);
            p.drawArc(QRectF(4, 15, 16, 12), 0, 180 * 16);
            break;
        case Glyph::Fitness:
            p.drawLine(QPointF(7, 12), QPointF(17, 12));
            // The brush is not cleared in this case; the plates and end caps are filled, and the
            // bar drawn before is a plain line.
            p.setBrush(color);
            p.drawRoundedRect(QRectF(4, 7, 3, 10), 1, 1);
            p.drawRoundedRect(QRectF(17, 7, 3, 10), 1, 1);
            p.drawRoundedRect(QRectF(2, 9.5, 2, 5), 1, 1);
            p.drawRoundedRect(QRectF(20, 9.5, 2, 5), 1, 1);
            break;
        case Glyph::Diet:
            p.drawEllipse(QPointF(13, 12), 7, 7);
            p.drawEllipse(QPointF(13, 12), 3.5, 3.5);
            p.drawLine(QPointF(3, 4), QPointF(3, 20));
            break;
        case Glyph::Pill:
            // save and restore keep the move to (12, 12) and the −45° turn inside this case. The
            // 18 × 8 box, whose corner radius of 4 makes fully round ends, and its middle divider
            // are drawn tilted, rising to the right.
            p.save();
            p.translate(12, 12);
            p.rotate(-45);
            p.drawRoundedRect(QRectF(-9, -4, 18, 8), 4, 4);
            p.drawLine(QPointF(0, -4), QPointF(0, 4));
            p.restore();
            break;
        case Glyph::Branch:
            p.drawRect(QRectF(5, 4, 14, 17));
            // Six dots from the round-capped pen: columns at x 9 and 15, rows at y 8, 12 and 16.
            for (int row = 0; row < 3; ++row) {
                p.drawPoint(QPointF(9, 8 + row * 4));
                p.drawPoint(QPointF(15, 8 + row * 4));
            }
            break;
        case Glyph::Add:
            p.drawLine(QPointF(12, 5), QPointF(12, 19));
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
            break;
        case Glyph::Delete:
            p.drawLine(QPointF(4, 6), QPointF(20, 6));
            p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(9, 3.5), QPointF(15, 3.5), QPointF(15, 6)}));
            p.drawPolyline(QPolygonF({QPointF(6, 6), QPointF(7, 20.5), QPointF(17, 20.5), QPointF(18, 6)}));
            p.drawLine(QPointF(10.5, 10), QPointF(10.5, 17));
            p.drawLine(QPointF(13.5, 10), QPointF(13.5, 17));
            break;
        case Glyph::Edit:
            p.drawPolygon(
                QPolygonF({QPointF(4, 20), QPointF(5, 15), QPointF(15, 5), QPointF(19, 9), QPointF(9, 19)}));
            p.drawLine(QPointF(13, 7), QPointF(17, 11));
            break;
        case Glyph::AddPhoto:
            p.drawRoundedRect(QRectF(2, 7, 16, 13), 2, 2);
            p.drawPolyline(QPolygonF({QPointF(6, 7), QPointF(8, 4), QPointF(12, 4), QPointF(14, 7)}));
            p.drawEllipse(QPointF(10, 13.5), 3.2, 3.2);
            // The plus is centred on (20, 5) and reaches x 23, outside the camera body.
            p.drawLine(QPointF(20, 2), QPointF(20, 8));
            p.drawLine(QPointF(17, 5), QPointF(23, 5));
            break;
        case Glyph::Palette: {
            QPainterPath shape;
            shape.addEllipse(QPointF(12, 12), 9, 9);
            p.drawPath(shape);
            // The three small dots are filled; the brush is cleared again so the fourth circle is
            // an outline.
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
        case Glyph::Eye:
        case Glyph::EyeOff: {
            QPainterPath eye;
            // Two quadratic curves with control points (12, 2) and (12, 22) close an almond from
            // (2, 12) to (22, 12). EyeOff draws the same shape plus a diagonal slash.
            eye.moveTo(2, 12);
            eye.quadTo(12, 2, 22, 12);
            eye.quadTo(12, 22, 2, 12);
            p.drawPath(eye);
            p.drawEllipse(QPointF(12, 12), 3, 3);
            if (glyph == Glyph::EyeOff)
                p.drawLine(QPointF(4, 4), QPointF(20, 20));
            break;
        }
    }
}

}  // namespace

QPixmap pixmap(Glyph glyph, const QColor& color, int size, qreal devicePixelRatio) {
    return icons::paintOnGrid(size, devicePixelRatio, [&](QPainter& p) { draw(p, glyph, color); });
}

// Both pixmaps share one logical size; the ratio 2 one gives the icon a sharper image for
// high-density screens.
QIcon icon(Glyph glyph, const QColor& color, int size) {
    QIcon result;
    result.addPixmap(pixmap(glyph, color, size, 1.0));
    result.addPixmap(pixmap(glyph, color, size, 2.0));
    return result;
}

}  // namespace torvel::gym_icons
