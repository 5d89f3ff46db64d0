/*
 * Paints every seed picture with QPainter onto an in-memory QImage and returns it as PNG bytes, so
 * no file is read or written. Each public function makes an image of a fixed size, fills a
 * background, lays shapes over it and writes white text in the theme's font, then passes the image
 * to png(). drawDumbbell is shared by the logo and the poster, and family() gives all of them the
 * same typeface.
 */
#include "tools/screens/pictures.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "platform/toolkit/theme.h"

namespace torvel::screens {

namespace {

// The QBuffer writes into `bytes`, which grows as the PNG encoder writes, so the returned array
// holds the whole encoded image.
QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A pixel size, not a point size, keeps the text the same on every image whatever the screen's
// resolution. The weight passes through a cast, so callers can hand in a QFont::Weight value as an
// int.
QFont family(int pixelSize, int weight) {
    QFont font(QString::fromLatin1(platform::toolkit::Theme::kFontFamily));
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// Every part is a fraction of `box`, so the figure scales with it. The bar spans 64% of the width
// at 12% of the height; two plates are 18% wide and 60% tall at each end; two full-height collars
// sit 4% inside the 10% and 72% marks. For the logo's 260×110 box at x 126, the bar starts at 126
// + 0.18·260 = 172.8 and is 166.4 wide and 13.2 tall.
void drawDumbbell(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double h = box.height();
    const double w = box.width();
    painter.drawRoundedRect(QRectF(box.left() + w * 0.18, box.center().y() - h * 0.06, w * 0.64, h * 0.12), 4,
                            4);
    for (double x : {0.0, 0.82}) {
        painter.drawRoundedRect(QRectF(box.left() + w * x, box.top() + h * 0.2, w * 0.18, h * 0.6), 8, 8);
    }
    for (double x : {0.1, 0.72}) {
        painter.drawRoundedRect(QRectF(box.left() + w * x + w * 0.04, box.top(), w * 0.1, h), 6, 6);
    }
}

}  // namespace

QByteArray gymLogoPng(const QString& initials, const QColor& primary, const QColor& accent) {
    // A transparent premultiplied image keeps the corners outside the badge clear. The 480-pixel
    // circle sits 16 pixels in from each edge, so half of the 18-pixel outline (9 pixels) still
    // falls inside the image.
    QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(200, 180), 360);
    glow.setColorAt(0, primary.lighter(135));
    glow.setColorAt(1, primary.darker(130));
    painter.setBrush(glow);
    painter.setPen(QPen(accent, 18));
    painter.drawEllipse(QRectF(16, 16, 480, 480));
    // The dumbbell sits in the upper half of the badge. The initials are centred in the band from
    // y 240 to 440, so the two do not overlap.
    drawDumbbell(painter, QRectF(126, 110, 260, 110), accent);
    painter.setPen(Qt::white);
    painter.setFont(family(150, QFont::Bold));
    painter.drawText(QRectF(0, 240, 512, 200), Qt::AlignCenter, initials);
    return png(image);
}

QByteArray portraitPng(const QString& name, const QColor& color) {
    // An opaque format is enough here, because the gradient fills every pixel before anything else
    // is drawn.
    QImage image(320, 320, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 320, 320);
    background.setColorAt(0, color.lighter(170));
    background.setColorAt(1, color.lighter(120));
    painter.fillRect(image.rect(), background);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color.darker(115));
    painter.drawEllipse(QRectF(100, 60, 120, 130));
    QPainterPath shoulders;
    shoulders.addRoundedRect(QRectF(40, 200, 240, 200), 110, 110);
    painter.drawPath(shoulders);
    painter.setPen(Qt::white);
    painter.setFont(family(64, QFont::Bold));
    // Only the first character of the name is drawn, centred in the head's ellipse. An empty name
    // draws no letter.
    painter.drawText(QRectF(100, 60, 120, 130), Qt::AlignCenter, name.left(1));
    return png(image);
}

QByteArray posterPng(const QString& headline, const QString& line, const QColor& from, const QColor& to) {
    // The headline wraps within the 1080-pixel band, so a long headline takes more lines instead
    // of being cut off at the sides. The second line below it does not wrap.
    QImage image(1200, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 1200, 600);
    background.setColorAt(0, from);
    background.setColorAt(1, to);
    painter.fillRect(image.rect(), background);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 36));
    painter.drawEllipse(QPointF(1040, 110), 260, 260);
    painter.drawEllipse(QPointF(140, 560), 200, 200);
    // The dumbbell is painted in a translucent white so that the gradient shows through it, in the
    // same way as the two circles above.
    drawDumbbell(painter, QRectF(860, 380, 260, 110), QColor(255, 255, 255, 200));
    painter.setPen(Qt::white);
    painter.setFont(family(96, QFont::Bold));
    painter.drawText(QRectF(60, 120, 1080, 200), Qt::AlignCenter | Qt::TextWordWrap, headline);
    painter.setFont(family(48, QFont::Medium));
    painter.drawText(QRectF(60, 330, 1080, 90), Qt::AlignCenter, line);
    return png(image);
}

}  // namespace torvel::screens
