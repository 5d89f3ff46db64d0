/*
 * Draws a source picture cut to a circle of a given size on a transparent square, over an optional
 * backing colour.
 */
#include "app/utils/kit/round_picture.h"

#include <QPainter>
#include <QPainterPath>

namespace torvel::kit {

QPixmap roundPicture(const QPixmap& source, int size, const QColor& backing) {
    QPixmap out(size, size);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, size, size));
    painter.setClipPath(clip);
    if (backing.alpha() > 0)
        painter.fillRect(out.rect(), backing);
    // The scaled source covers the square: at size 64 a 200 × 100 source becomes 128 × 64, and the
    // clip drops the rest.
    if (!source.isNull())
        painter.drawPixmap(
            0, 0, source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    return out;
}

}  // namespace torvel::kit
