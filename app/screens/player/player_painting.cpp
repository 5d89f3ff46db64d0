/*
 * Image helpers for player screens: a Gaussian blur approximated by three box blurs, an ad card
 * that lays a fitted picture over its own blurred and darkened cover, and a cached dot mesh and
 * box shadow. gaussianBlur copies premultiplied ARGB pixels into a padding-free buffer and
 * alternates row and column passes. composeAdCard and boxShadow pass it sigma multiplied by the
 * device ratio, so the blur stays constant in logical pixels. meshPixmap and boxShadow keep
 * results in static QCache instances keyed by every argument, so a repeated call returns stored
 * pixels without painting.
 */
#include "app/screens/player/player_painting.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "app/utils/kit/colors.h"

namespace torvel::player {

namespace {

// Widths of three boxes whose repeated averaging comes closest to a Gaussian of `sigma`.
std::array<int, 3> boxesFor(double sigma) {
    const int passes = 3;
    // Ideal width of one box so three passes add up to variance sigma squared, a box of width w
    // having variance (w*w-1)/12.
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    // Rounded down to an odd width so each box is centred on a pixel.
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // How many passes use the smaller width so the total variance comes closest to sigma squared.
    // Example sigma 2: ideal sqrt(17) about 4.12, lower 3, upper 5, count (48-27-36-9)/(-16) =
    // 1.5, rounded to 2, so the boxes are 3, 3, 5.
    const double lowerCount =
        (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
        (-4.0 * lower - 4.0);
    const int m = int(std::lround(lowerCount));
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i)
        widths[i] = i < m ? lower : upper;
    return widths;
}

// One box pass along lines of `count` pixels `step` apart, `lines` lines `lineStep` apart; clamped edges.
void boxPass(const quint32* in, quint32* out, int count, int step, int lines, int lineStep, int radius) {
    // The window sum of width pixels is divided with rounding to nearest by adding half first.
    const int width = 2 * radius + 1;
    const int half = width / 2;
    for (int line = 0; line < lines; ++line) {
        const quint32* src = in + std::ptrdiff_t(line) * lineStep;
        quint32* dst = out + std::ptrdiff_t(line) * lineStep;
        // Indices outside the line repeat the edge pixel, so borders are not darkened by missing
        // neighbours.
        auto at = [&](int i) { return src[std::ptrdiff_t(std::clamp(i, 0, count - 1)) * step]; };
        std::array<int, 4> sum{};
        // The four 8-bit channels are summed separately; with premultiplied pixels the plain
        // average stays correct at transparent edges.
        auto add = [&](quint32 p, int sign) {
            sum[0] += sign * int(p >> 24);
            sum[1] += sign * int((p >> 16) & 0xff);
            sum[2] += sign * int((p >> 8) & 0xff);
            sum[3] += sign * int(p & 0xff);
        };
        // Primes the window centred on pixel 0; e.g. radius 1 sums at(-1), at(0), at(1), with
        // at(-1) clamped to pixel 0.
        for (int i = -radius; i <= radius; ++i)
            add(at(i), 1);
        for (int i = 0; i < count; ++i) {
            quint32 p = 0;
            for (int c = 0; c < 4; ++c)
                p = (p << 8) | quint32((sum[c] + half) / width);
            dst[std::ptrdiff_t(i) * step] = p;
            // Slides the window one pixel by dropping its left end and adding the next on the
            // right, so each pixel costs the same whatever the radius.
            add(at(i - radius), -1);
            add(at(i + radius + 1), 1);
        }
    }
}

}  // namespace

QImage gaussianBlur(const QImage& image, double sigma) {
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Always returns a premultiplied ARGB32 copy; sigma below 0.5 or a null image only skips the
    // blur.
    if (sigma < 0.5 || result.isNull())
        return result;
    const int w = result.width();
    const int h = result.height();
    // Lines are contiguous: keep the pixels in one buffer without the image's row padding.
    std::vector<quint32> a(std::size_t(w) * h);
    std::vector<quint32> b(a.size());
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const quint32*>(result.constScanLine(y));
        std::copy(row, row + w, a.begin() + std::ptrdiff_t(y) * w);
    }
    // Each box blurs rows from a into b and then columns from b back into a, so a holds the result
    // after every box; box 5 gives radius 2.
    for (const int box : boxesFor(sigma)) {
        const int radius = (box - 1) / 2;
        boxPass(a.data(), b.data(), w, 1, h, w, radius);  // along rows
        boxPass(b.data(), a.data(), h, w, w, 1, radius);  // along columns
    }
    for (int y = 0; y < h; ++y)
        std::copy(a.begin() + std::ptrdiff_t(y) * w, a.begin() + std::ptrdiff_t(y + 1) * w,
                  reinterpret_cast<quint32*>(result.scanLine(y)));
    return result;
}

QPixmap composeAdCard(const QPixmap& picture, const AdCardLook& look) {
    // Card size in physical pixels, e.g. 300x180 at ratio 2 gives 600x360; an empty size or a null
    // picture yields a null pixmap.
    const QSize device = (QSizeF(look.size) * look.ratio).toSize();
    if (device.isEmpty() || picture.isNull())
        return {};
    // The backdrop: the picture covering the card, cropped to it, blurred, then veiled.
    QImage backdrop(device, QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(kit::black());
    {
        const QPixmap cover =
            picture.scaled(device, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QPainter painter(&backdrop);
        painter.drawPixmap((device.width() - cover.width()) / 2, (device.height() - cover.height()) / 2,
                           cover);
    }
    // look.blur is in logical pixels and is scaled to device pixels here.
    backdrop = gaussianBlur(backdrop, look.blur * look.ratio);

    QImage card(device, QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    const double radius = look.radius * look.ratio;
    corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(device)), radius, radius);
    // Everything painted after this is clipped to the rounded card, so the corners stay
    // transparent.
    painter.setClipPath(corners);
    painter.drawImage(0, 0, backdrop);
    painter.fillRect(card.rect(), kit::blackAlpha(look.veil));
    // The whole picture, fitted inside the card with its aspect ratio kept, is centred over the
    // veiled backdrop; the bands it leaves show the blur.
    const QPixmap fit = picture.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawPixmap((device.width() - fit.width()) / 2, (device.height() - fit.height()) / 2, fit);
    painter.end();
    QPixmap out = QPixmap::fromImage(std::move(card));
    // With the ratio set, the pixmap paints at look.size in logical pixels.
    out.setDevicePixelRatio(look.ratio);
    return out;
}

// Points on an 8*scale grid where row and column parity match, a checkerboard of dots: at scale 1
// the first row has x 0, 16, 32 and the second 8, 24, 40. A non-positive scale yields no dots.
QList<QPointF> meshDots(const QSizeF& size, double scale) {
    QList<QPointF> dots;
    const double step = 8.0 * scale;
    if (step <= 0.0)
        return dots;
    for (double y = 0.0; y < size.height(); y += step) {
        const bool oddRow = int(std::floor(y / step)) % 2 != 0;
        for (double x = 0.0; x < size.width(); x += step) {
            const bool oddColumn = int(std::floor(x / step)) % 2 != 0;
            if (oddRow == oddColumn)
                dots.append(QPointF(x, y));
        }
    }
    return dots;
}

QPixmap meshPixmap(const QSize& size, const QColor& color, double scale, qreal ratio) {
    // Holds up to 24 pixmaps, each insert costing 1, keyed by size, colour, scale and ratio.
    static QCache<QString, QPixmap> kept(24);
    const QString key = QStringLiteral("%1x%2 %3 %4 %5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(color.rgba())
                            .arg(scale)
                            .arg(ratio);
    if (const QPixmap* found = kept.object(key))
        return *found;
    QPixmap pixmap((QSizeF(size) * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double radius = 0.8 * scale;
    for (const QPointF& dot : meshDots(QSizeF(size), scale))
        painter.drawEllipse(dot, radius, radius);
    painter.end();
    // The cache takes a heap copy and deletes it on eviction; the caller gets its own pixmap.
    kept.insert(key, new QPixmap(pixmap));
    return pixmap;
}

Shadow boxShadow(const QSize& size, double radius, const QColor& color, double sigma, double spread,
                 qreal ratio) {
    static QCache<QString, Shadow> kept(16);
    const QString key = QStringLiteral("%1x%2 %3 %4 %5 %6 %7")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(radius)
                            .arg(color.rgba())
                            .arg(sigma)
                            .arg(spread)
                            .arg(ratio);
    if (const Shadow* found = kept.object(key))
        return *found;
    Shadow shadow;
    // The margin holds 3 sigma of blur plus any positive spread, e.g. sigma 4 and spread 2 give
    // 14.
    shadow.margin = int(std::ceil(3.0 * sigma + std::max(0.0, spread)));
    const QSize outer = size + QSize(2 * shadow.margin, 2 * shadow.margin);
    QImage image((QSizeF(outer) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Drawn in logical coordinates (the painter is scaled by ratio) and grown by spread on
        // every side; a negative spread shrinks the box.
        const QRectF box = QRectF(shadow.margin, shadow.margin, size.width(), size.height())
                               .adjusted(-spread, -spread, spread, spread);
        // The corner radius grows with the spread and never goes below 0.
        const double corner = std::max(0.0, radius + spread);
        painter.drawRoundedRect(box, corner, corner);
    }
    // The image is in device pixels, so sigma is multiplied by the ratio before blurring.
    shadow.pixmap = QPixmap::fromImage(gaussianBlur(image, sigma * ratio));
    shadow.pixmap.setDevicePixelRatio(ratio);
    kept.insert(key, new Shadow(shadow));
    return shadow;
}

}  // namespace torvel::player
