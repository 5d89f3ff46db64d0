/*
 * Composes the pictures of advertisement cards and supplies the blur they use. gaussianBlur copies
 * the image into a buffer with no row padding. It runs three box-filter passes, with widths
 * boxesFor derives from sigma, each once along rows and once along columns, then copies the result
 * back. composeAdCard draws a backdrop cropped to cover the card and blurs it at device
 * resolution. Inside the rounded-corner clip it then draws that backdrop, a black veil and the
 * aspect-fitted picture.
 */
#include "app/screens/player/ad_picture.h"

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
    // The ideal equal width is sqrt(12σ²/3 + 1). For example, σ = 2 gives sqrt(17) ≈ 4.12, so
    // lower is 3 and upper is 5.
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = int(std::floor(ideal));
    // Widths are kept odd, so each box has a centre pixel and an integer radius.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // This counts how many passes should take the lower width so the total variance nears σ². For
    // σ = 2: (48 − 27 − 36 − 9) / (−16) = 1.5, which rounds to 2, giving widths {3, 3, 5}.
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
    const int width = 2 * radius + 1;
    // half equals radius and is added before each division, so averages round to nearest: with
    // width 3 and a sum of 10, (10 + 1) / 3 gives 3.
    const int half = width / 2;
    for (int line = 0; line < lines; ++line) {
        const quint32* src = in + std::ptrdiff_t(line) * lineStep;
        quint32* dst = out + std::ptrdiff_t(line) * lineStep;
        // Indices beyond either end clamp to the first or last pixel, so the edge pixel repeats
        // outward.
        auto at = [&](int i) { return src[std::ptrdiff_t(std::clamp(i, 0, count - 1)) * step]; };
        std::array<int, 4> sum{};
        auto add = [&](quint32 p, int sign) {
            // The four bytes of each premultiplied ARGB32 word are summed separately, in int, so
            // no channel carries into another.
            sum[0] += sign * int(p >> 24);
            sum[1] += sign * int((p >> 16) & 0xff);
            sum[2] += sign * int((p >> 8) & 0xff);
            sum[3] += sign * int(p & 0xff);
        };
        // This primes the window for output pixel 0, covering indices −radius to radius.
        for (int i = -radius; i <= radius; ++i)
            add(at(i), 1);
        for (int i = 0; i < count; ++i) {
            quint32 p = 0;
            for (int c = 0; c < 4; ++c)
                p = (p << 8) | quint32((sum[c] + half) / width);
            dst[std::ptrdiff_t(i) * step] = p;
            // The window slides one pixel: the leftmost sample leaves and the next one on the
            // right enters.
            add(at(i - radius), -1);
            add(at(i + radius + 1), 1);
        }
    }
}

}  // namespace

QImage gaussianBlur(const QImage& image, double sigma) {
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A null image, or a sigma under 0.5, comes back only converted to the premultiplied format.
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
    for (const int box : boxesFor(sigma)) {
        // The radius comes from the odd width: a width of 5 gives a radius of 2.
        const int radius = (box - 1) / 2;
        // The row pass writes into b and the column pass writes back into a, so after each box the
        // result is in a again.
        boxPass(a.data(), b.data(), w, 1, h, w, radius);  // along rows
        boxPass(b.data(), a.data(), h, w, w, 1, radius);  // along columns
    }
    for (int y = 0; y < h; ++y)
        std::copy(a.begin() + std::ptrdiff_t(y) * w, a.begin() + std::ptrdiff_t(y + 1) * w,
                  reinterpret_cast<quint32*>(result.scanLine(y)));
    return result;
}

QPixmap composeAdCard(const QPixmap& picture, const AdCardLook& look) {
    // The card is composed in device pixels: a 300×190 card at ratio 2 becomes 600×380.
    const QSize device = (QSizeF(look.size) * look.ratio).toSize();
    if (device.isEmpty() || picture.isNull())
        return {};
    // The backdrop: the picture covering the card, cropped to it, blurred, then veiled.
    QImage backdrop(device, QImage::Format_ARGB32_Premultiplied);
    // A picture with transparent parts blurs over black rather than over the image's uninitialised
    // pixels.
    backdrop.fill(kit::black());
    {
        const QPixmap cover =
            picture.scaled(device, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QPainter painter(&backdrop);
        // Offsets are negative when the cover overflows, so the crop takes equal amounts from both
        // sides.
        painter.drawPixmap((device.width() - cover.width()) / 2, (device.height() - cover.height()) / 2,
                           cover);
    }
    // Blur and radius are scaled by the ratio, so the card looks the same at any pixel density.
    backdrop = gaussianBlur(backdrop, look.blur * look.ratio);

    QImage card(device, QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    const double radius = look.radius * look.ratio;
    corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(device)), radius, radius);
    painter.setClipPath(corners);
    painter.drawImage(0, 0, backdrop);
    painter.fillRect(card.rect(), kit::blackAlpha(look.veil));
    const QPixmap fit = picture.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawPixmap((device.width() - fit.width()) / 2, (device.height() - fit.height()) / 2, fit);
    painter.end();
    QPixmap out = QPixmap::fromImage(std::move(card));
    // With the ratio set, the pixmap draws at the card's logical size.
    out.setDevicePixelRatio(look.ratio);
    return out;
}

}  // namespace torvel::player
