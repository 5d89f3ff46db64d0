/*
 * Paints line icons from shapes laid out on a 24-unit square grid. paintOnGrid makes a transparent
 * pixmap at the given size and pixel ratio and scales the painter so the grid fills it. The QIcon
 * makers paint each shape twice, at ratios 1 and 2, while backArrow, fitness and imageError return
 * one pixmap at the caller's ratio.
 */
#include "app/utils/painted_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace torvel::icons {

QPixmap paintOnGrid(int size, qreal ratio, const std::function<void(QPainter&)>& paint) {
    // Device pixels are the size times the ratio, rounded and at least 1; for example, size 20 at
    // ratio 2 gives a 40×40 pixmap that is 20×20 in logical pixels.
    const int pixels = qMax(1, qRound(size * ratio));
    QPixmap pixmap(pixels, pixels);
    pixmap.setDevicePixelRatio(ratio);
    // The pixmap is filled transparent first, since the contents of a new QPixmap are undefined.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // On a pixmap with a device pixel ratio the painter already works in logical units, so only
    // size/24 is added; at size 20 one grid unit is about 0.83 logical pixels.
    painter.scale(size / 24.0, size / 24.0);
    paint(painter);
    return pixmap;
}

namespace {

QPen line(const QColor& color, double width = 1.8) {
    // The width is in grid units, so the stroke grows with the icon; round caps and joins soften
    // line ends and corners.
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QIcon iconOf(int size, const std::function<void(QPainter&)>& paint) {
    QIcon icon;
    // Two pixmaps let QIcon pick the one that matches a screen's pixel ratio.
    icon.addPixmap(paintOnGrid(size, 1.0, paint));
    icon.addPixmap(paintOnGrid(size, 2.0, paint));
    return icon;
}

}  // namespace

QIcon mail(const QColor& color, int size) {
    return iconOf(size, [color](QPainter& p) {
        p.setPen(line(color));
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        QPainterPath flap;
        flap.moveTo(3.5, 7);
        // The flap is a V from near the top corners down to the point 12, 13.
        flap.lineTo(12, 13);
        flap.lineTo(20.5, 7);
        p.drawPath(flap);
    });
}

QIcon lock(const QColor& color, int size) {
    return iconOf(size, [color](QPainter& p) {
        p.setPen(line(color));
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        QPainterPath shackle;
        shackle.moveTo(8, 10.5);
        shackle.lineTo(8, 7.5);
        // The arc's rectangle is centred at 12, 7.5; starting at 180 degrees and sweeping -180, it
        // runs from the left point over the top to 16, 7.5.
        shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
        shackle.lineTo(16, 10.5);
        p.drawPath(shackle);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 15.5), 1.2, 1.2);
    });
}

QIcon eye(const QColor& color, int size, bool crossed) {
    return iconOf(size, [color, crossed](QPainter& p) {
        p.setPen(line(color));
        QPainterPath outline;
        outline.moveTo(2.5, 12);
        // Two quadratic curves, with control points above and below the centre, form the pointed
        // outline.
        outline.quadTo(12, 2.5, 21.5, 12);
        outline.quadTo(12, 21.5, 2.5, 12);
        p.drawPath(outline);
        p.drawEllipse(QPointF(12, 12), 3.2, 3.2);
        // When crossed, a diagonal runs from lower left to upper right across the whole shape.
        if (crossed)
            p.drawLine(QPointF(4, 20), QPointF(20, 4));
    });
}

QIcon language(const QColor& color, int size) {
    return iconOf(size, [color](QPainter& p) {
        p.setPen(line(color, 1.6));
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QRectF(8, 3, 8, 18));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        p.drawLine(QPointF(4.5, 7.5), QPointF(19.5, 7.5));
        p.drawLine(QPointF(4.5, 16.5), QPointF(19.5, 16.5));
    });
}

QIcon logout(const QColor& color, int size) {
    return iconOf(size, [color](QPainter& p) {
        p.setPen(line(color));
        QPainterPath door;
        door.moveTo(13, 4);
        door.lineTo(5, 4);
        door.lineTo(5, 20);
        door.lineTo(13, 20);
        p.drawPath(door);
        p.drawLine(QPointF(10, 12), QPointF(20, 12));
        QPainterPath head;
        head.moveTo(16.5, 8.5);
        head.lineTo(20, 12);
        head.lineTo(16.5, 15.5);
        p.drawPath(head);
    });
}

QPixmap backArrow(const QColor& color, int size, qreal ratio, bool rightToLeft) {
    return paintOnGrid(size, ratio, [color, rightToLeft](QPainter& p) {
        p.setPen(line(color, 2.2));
        const qreal tip = rightToLeft ? 19 : 5;
        const qreal tail = rightToLeft ? 5 : 19;
        // Mirrored about x = 12: the tip moves from 5 to 19 and the wings from 11.5 to 12.5, that
        // is 24 - 11.5.
        const qreal wing = rightToLeft ? 12.5 : 11.5;
        p.drawLine(QPointF(tip, 12), QPointF(tail, 12));
        p.drawPolyline(QPolygonF({QPointF(wing, 5), QPointF(tip, 12), QPointF(wing, 19)}));
    });
}

QPixmap fitness(const QColor& color, int size, qreal ratio) {
    return paintOnGrid(size, ratio, [color](QPainter& p) {
        // Only filled shapes, no outline: a centre bar, two tall plates and two shorter outer
        // ones, symmetric about x = 12.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(7.5, 11, 9, 2), 0.8, 0.8);
        p.drawRoundedRect(QRectF(4.5, 7, 3, 10), 1, 1);
        p.drawRoundedRect(QRectF(16.5, 7, 3, 10), 1, 1);
        p.drawRoundedRect(QRectF(2, 9, 2.5, 6), 1, 1);
        p.drawRoundedRect(QRectF(19.5, 9, 2.5, 6), 1, 1);
    });
}

QPixmap imageError(const QColor& color, int size, qreal ratio) {
    return paintOnGrid(size, ratio, [color](QPainter& p) {
        p.setPen(line(color, 2));
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        p.setBrush(color);
        // The pen is turned off so the dot is a plain filled circle.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 16.5), 1.3, 1.3);
    });
}

}  // namespace torvel::icons
