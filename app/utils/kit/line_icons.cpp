#include "app/utils/kit/line_icons.h"

#include <QPainter>

#include "app/utils/kit/colors.h"
#include "app/utils/painted_icons.h"

namespace torvel::kit {

QPixmap lineIcon(const QColor& color, int size, qreal ratio, const GlyphDrawing& draw) {
    return icons::paintOnGrid(size, ratio, [&](QPainter& p) {
        p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        draw(p, color);
    });
}

QIcon lineIconSet(const QColor& color, int size, const GlyphDrawing& draw) {
    QIcon icon;
    icon.addPixmap(lineIcon(color, size, 1.0, draw));
    icon.addPixmap(lineIcon(color, size, 2.0, draw));
    return icon;
}

QPixmap glyphOnDisc(const QColor& color, int diameter, qreal ratio,
                    const std::function<QPixmap(int size, qreal ratio)>& glyph, double tint, double share) {
    const int pixels = qMax(1, qRound(diameter * ratio));
    QPixmap disc(pixels, pixels);
    disc.setDevicePixelRatio(ratio);
    disc.fill(Qt::transparent);
    QPainter p(&disc);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(color, tint));
    p.drawEllipse(QRectF(0, 0, diameter, diameter));
    const int size = qMax(1, qRound(diameter * share));
    const double offset = (diameter - size) / 2.0;
    p.drawPixmap(QPointF(offset, offset), glyph(size, ratio));
    return disc;
}

}  // namespace torvel::kit
