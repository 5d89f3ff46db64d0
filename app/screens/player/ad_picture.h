#pragma once
// The picture of one advertisement card, composed once per picture and card size: the picture stretched to
// cover the card and blurred, a black veil over it, and the whole picture fitted on top, all inside the
// card's rounded corners. The carousel keeps these and only copies them while it pages.

#include <QImage>
#include <QPixmap>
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

QPixmap composeAdCard(const QPixmap& picture, const AdCardLook& look);

}  // namespace torvel::player
