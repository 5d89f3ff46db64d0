#include "app/screens/coach/coach_icons.h"

#include <QPainter>
#include <QPainterPath>

#include "app/utils/kit/line_icons.h"

namespace torvel::coach_icons {

namespace {

void draw(Glyph which, QPainter& p, const QColor& color) {
    switch (which) {
        case Glyph::Bell: {
            QPainterPath bell;
            bell.moveTo(5, 17);
            bell.lineTo(19, 17);
            bell.cubicTo(17.5, 15.5, 17.5, 13, 17.5, 10.5);
            bell.cubicTo(17.5, 7, 15, 4.5, 12, 4.5);
            bell.cubicTo(9, 4.5, 6.5, 7, 6.5, 10.5);
            bell.cubicTo(6.5, 13, 6.5, 15.5, 5, 17);
            p.drawPath(bell);
            p.drawArc(QRectF(10, 17.5, 4, 3.5), 180 * 16, 180 * 16);
            break;
        }
        case Glyph::Dashboard:
            p.drawRoundedRect(QRectF(4, 4, 7, 9), 1, 1);
            p.drawRoundedRect(QRectF(13, 4, 7, 5), 1, 1);
            p.drawRoundedRect(QRectF(4, 15, 7, 5), 1, 1);
            p.drawRoundedRect(QRectF(13, 11, 7, 9), 1, 1);
            break;
        case Glyph::Group:
            p.drawEllipse(QPointF(12, 8), 3, 3);
            p.drawArc(QRectF(6, 13, 12, 10), 0, 180 * 16);
            p.drawEllipse(QPointF(5.5, 10), 2, 2);
            p.drawEllipse(QPointF(18.5, 10), 2, 2);
            break;
        case Glyph::Video:
            p.drawRoundedRect(QRectF(6, 6, 14, 12), 2, 2);
            p.drawLine(QPointF(3, 9), QPointF(3, 21));
            p.drawLine(QPointF(3, 21), QPointF(16, 21));
            p.setBrush(color);
            p.drawPolygon(QPolygonF({QPointF(11, 9.5), QPointF(16, 12), QPointF(11, 14.5)}));
            break;
        case Glyph::Person:
            p.drawEllipse(QPointF(12, 8), 4, 4);
            p.drawArc(QRectF(4, 14, 16, 12), 0, 180 * 16);
            break;
        case Glyph::Search:
            p.drawEllipse(QPointF(10, 10), 6, 6);
            p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
            break;
        case Glyph::Phone: {
            QPainterPath handset;
            handset.moveTo(6, 4);
            handset.lineTo(9, 4);
            handset.lineTo(10.5, 8);
            handset.lineTo(8.5, 9.5);
            handset.cubicTo(9.5, 12, 12, 14.5, 14.5, 15.5);
            handset.lineTo(16, 13.5);
            handset.lineTo(20, 15);
            handset.lineTo(20, 18);
            handset.cubicTo(20, 19, 19, 20, 18, 20);
            handset.cubicTo(10, 19.5, 4.5, 14, 4, 6);
            handset.cubicTo(4, 5, 5, 4, 6, 4);
            p.drawPath(handset);
            break;
        }
        case Glyph::Edit:
            p.drawLine(QPointF(4, 20), QPointF(8, 19));
            p.drawLine(QPointF(4, 20), QPointF(5, 16));
            p.drawLine(QPointF(5, 16), QPointF(16, 5));
            p.drawLine(QPointF(8, 19), QPointF(19, 8));
            p.drawLine(QPointF(16, 5), QPointF(19, 8));
            break;
        case Glyph::Check:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(11, 15.5), QPointF(16.5, 9)}));
            break;
        case Glyph::Camera:
            p.drawRoundedRect(QRectF(3, 7, 18, 13), 2, 2);
            p.drawLine(QPointF(8, 7), QPointF(9.5, 4.5));
            p.drawLine(QPointF(9.5, 4.5), QPointF(14.5, 4.5));
            p.drawLine(QPointF(14.5, 4.5), QPointF(16, 7));
            p.drawEllipse(QPointF(12, 13.5), 3.5, 3.5);
            break;
        case Glyph::Fitness:
            p.drawLine(QPointF(7, 12), QPointF(17, 12));
            p.drawRoundedRect(QRectF(4, 7, 3, 10), 1, 1);
            p.drawRoundedRect(QRectF(17, 7, 3, 10), 1, 1);
            p.drawLine(QPointF(2, 10), QPointF(2, 14));
            p.drawLine(QPointF(22, 10), QPointF(22, 14));
            break;
        case Glyph::Assignment:
            p.drawRoundedRect(QRectF(5, 5, 14, 16), 2, 2);
            p.drawRoundedRect(QRectF(9, 3, 6, 4), 1, 1);
            p.drawLine(QPointF(8, 11), QPointF(16, 11));
            p.drawLine(QPointF(8, 15), QPointF(14, 15));
            break;
        case Glyph::Menu:
            p.drawLine(QPointF(7, 3), QPointF(7, 21));
            p.drawLine(QPointF(4.5, 3), QPointF(4.5, 8));
            p.drawLine(QPointF(9.5, 3), QPointF(9.5, 8));
            p.drawArc(QRectF(4.5, 5, 5, 5), 180 * 16, 180 * 16);
            p.drawLine(QPointF(17, 13), QPointF(17, 21));
            p.drawEllipse(QRectF(14.5, 3, 5, 10));
            break;
        case Glyph::Medication:
            p.save();
            p.translate(12, 12);
            p.rotate(-45);
            p.drawRoundedRect(QRectF(-9, -4, 18, 8), 4, 4);
            p.drawLine(QPointF(0, -4), QPointF(0, 4));
            p.restore();
            break;
        case Glyph::Language:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawEllipse(QRectF(8, 3, 8, 18));
            p.drawLine(QPointF(3, 12), QPointF(21, 12));
            break;
        case Glyph::Lock:
            p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
            p.drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
            p.drawLine(QPointF(8, 9), QPointF(8, 11));
            p.drawLine(QPointF(16, 9), QPointF(16, 11));
            break;
        case Glyph::Code:
            p.drawPolyline(QPolygonF({QPointF(8, 7), QPointF(3, 12), QPointF(8, 17)}));
            p.drawPolyline(QPolygonF({QPointF(16, 7), QPointF(21, 12), QPointF(16, 17)}));
            p.drawLine(QPointF(13.5, 5), QPointF(10.5, 19));
            break;
        case Glyph::Privacy: {
            QPainterPath shield;
            shield.moveTo(12, 3);
            shield.lineTo(20, 6);
            shield.cubicTo(20, 13, 17, 18, 12, 21);
            shield.cubicTo(7, 18, 4, 13, 4, 6);
            shield.closeSubpath();
            p.drawPath(shield);
            p.drawLine(QPointF(12, 9), QPointF(12, 13));
            p.drawPoint(QPointF(12, 16.5));
            break;
        }
        case Glyph::Delete:
            p.drawLine(QPointF(4, 6), QPointF(20, 6));
            p.drawLine(QPointF(9, 6), QPointF(10, 3.5));
            p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
            p.drawLine(QPointF(14, 3.5), QPointF(15, 6));
            p.drawRoundedRect(QRectF(6, 6, 12, 15), 2, 2);
            p.drawLine(QPointF(10, 10), QPointF(10, 17));
            p.drawLine(QPointF(14, 10), QPointF(14, 17));
            break;
        case Glyph::Hand:
            p.drawLine(QPointF(8, 13), QPointF(8, 5));
            p.drawLine(QPointF(11, 12), QPointF(11, 3));
            p.drawLine(QPointF(14, 12), QPointF(14, 4));
            p.drawLine(QPointF(17, 13), QPointF(17, 6));
            p.drawArc(QRectF(5, 8, 12, 14), 180 * 16, 180 * 16);
            p.drawLine(QPointF(8, 13), QPointF(5, 11));
            p.drawLine(QPointF(17, 13), QPointF(17, 15));
            break;
        case Glyph::Logout:
            p.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(5, 4), QPointF(5, 20), QPointF(13, 20)}));
            p.drawLine(QPointF(10, 12), QPointF(21, 12));
            p.drawPolyline(QPolygonF({QPointF(17, 8), QPointF(21, 12), QPointF(17, 16)}));
            break;
        case Glyph::Apps:
            p.setBrush(color);
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    p.drawEllipse(QPointF(6 + 6 * column, 6 + 6 * row), 1.2, 1.2);
            break;
        case Glyph::Forward:
            p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
            break;
        case Glyph::Warning:
            p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(22, 20), QPointF(2, 20)}));
            p.drawLine(QPointF(12, 9), QPointF(12, 14));
            p.drawPoint(QPointF(12, 17));
            break;
        case Glyph::Copy:
            p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
            p.drawPolyline(
                QPolygonF({QPointF(16, 8), QPointF(16, 4), QPointF(4, 4), QPointF(4, 17), QPointF(8, 17)}));
            break;
        case Glyph::Message: {
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
            p.drawPath(bubble);
            p.drawPolyline(QPolygonF({QPointF(7, 17), QPointF(7, 21), QPointF(11, 17)}));
            break;
        }
        case Glyph::Location: {
            QPainterPath pin;
            pin.moveTo(12, 21);
            pin.cubicTo(7, 15, 5, 12, 5, 9);
            pin.cubicTo(5, 5, 8, 3, 12, 3);
            pin.cubicTo(16, 3, 19, 5, 19, 9);
            pin.cubicTo(19, 12, 17, 15, 12, 21);
            p.drawPath(pin);
            p.drawEllipse(QPointF(12, 9), 2.5, 2.5);
            break;
        }
    }
}

}  // namespace

QPixmap glyph(Glyph which, const QColor& color, int size, qreal devicePixelRatio) {
    return kit::lineIcon(color, size, devicePixelRatio,
                         [which](QPainter& p, const QColor& c) { draw(which, p, c); });
}

QIcon icon(Glyph which, const QColor& color, int size) {
    return kit::lineIconSet(color, size, [which](QPainter& p, const QColor& c) { draw(which, p, c); });
}

}  // namespace torvel::coach_icons
