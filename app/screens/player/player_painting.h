#pragma once
// What the player app paints by hand and keeps as pixmaps: the blur, the advertisement card's picture, the
// workout card's dot grid and the soft shadows and glows of its cards.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QSize>

namespace torvel::player {

// A Gaussian blur of standard deviation `sigma` pixels in both directions (three box passes, edges
// clamped). An image of any format comes back as premultiplied ARGB32; a sigma below 0.5 changes nothing.
QImage gaussianBlur(const QImage& image, double sigma);

struct AdCardLook {
    QSize size;           // the card in logical pixels
    qreal ratio = 1.0;    // device pixels per logical pixel
    double radius = 0.0;  // corner radius, logical
    double blur = 10.0;   // the backdrop's blur, logical
    double veil = 0.2;    // opacity of the black veil over the blurred backdrop
};

// The picture of one advertisement card, composed once per picture and card size: the picture stretched to
// cover the card and blurred, a black veil over it, and the whole picture fitted on top, all inside the
// card's rounded corners. The carousel keeps these and only copies them while it pages.
QPixmap composeAdCard(const QPixmap& picture, const AdCardLook& look);

// The dot grid of the workout cards: dots every 8 × scale in both directions, from the top left corner,
// where the column and row numbers are both even or both odd (a checkerboard), each of radius 0.8 × scale.
QList<QPointF> meshDots(const QSizeF& size, double scale);
// The dot grid drawn in `color` on a transparent pixmap; pixmaps are kept per size, colour, scale and
// pixel ratio, so a card repainting every frame only copies one.
QPixmap meshPixmap(const QSize& size, const QColor& color, double scale, qreal ratio);

// The soft shadow (or glow) of a rounded box of `size`: `color` spread by `spread` pixels and blurred by
// `sigma`, on a pixmap that reaches `margin` pixels beyond the box on every side (its top left corner lies
// at -margin, -margin from the box's). Kept per size, look and pixel ratio.
struct Shadow {
    QPixmap pixmap;
    int margin = 0;
};
Shadow boxShadow(const QSize& size, double radius, const QColor& color, double sigma, double spread,
                 qreal ratio);

}  // namespace torvel::player
