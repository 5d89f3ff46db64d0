/*
 * Draws the kit's line glyphs and turns them into pixmaps, icons and labels. lineIcon gives a
 * drawing callback a painter from icons::paintOnGrid, with a 2.0-wide round-capped pen and no
 * brush. lineIconSet bakes 1x and 2x pixmaps into one QIcon, and glyphOnDisc centres a glyph
 * pixmap on a translucent disc. drawLineGlyph holds each LineGlyph's strokes, and lineGlyph and
 * lineGlyphIcon pass it as the callback. GlyphLabel pairs such a glyph with a wrapping plain-text
 * label and paints the glyph again whenever its colour, font or painter changes.
 */
#include "app/utils/kit/line_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "app/utils/kit/colors.h"
#include "app/utils/painted_icons.h"

namespace torvel::kit {

QPixmap lineIcon(const QColor& color, int size, qreal ratio, const GlyphDrawing& draw) {
    return icons::paintOnGrid(size, ratio, [&](QPainter& p) {
        // Every glyph strokes with this pen; the callback also gets the colour so a glyph can fill
        // with it.
        p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        draw(p, color);
    });
}

QIcon lineIconSet(const QColor& color, int size, const GlyphDrawing& draw) {
    QIcon icon;
    // Two densities in one icon let Qt pick the sharper pixmap on a high-density screen.
    icon.addPixmap(lineIcon(color, size, 1.0, draw));
    icon.addPixmap(lineIcon(color, size, 2.0, draw));
    return icon;
}

QPixmap glyphOnDisc(const QColor& color, int diameter, qreal ratio,
                    const std::function<QPixmap(int size, qreal ratio)>& glyph, double tint, double share) {
    // The disc is sized in device pixels, at least 1: diameter 40 at ratio 2 gives 80 by 80, which
    // the device pixel ratio then draws at 40 logical pixels.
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
    // The glyph's side is `share` of the diameter, centred on the disc: diameter 40 and share 0.5
    // give a 20 px glyph offset by 10.
    const int size = qMax(1, qRound(diameter * share));
    const double offset = (diameter - size) / 2.0;
    // The glyph is rendered at the disc's own ratio, so both have the same density.
    p.drawPixmap(QPointF(offset, offset), glyph(size, ratio));
    return disc;
}

}  // namespace torvel::kit

namespace torvel::kit {

// Strokes use the pen the caller set; the shapes share one drawing box whose centre, (12, 12), is
// where Link and Snow rotate.
void drawLineGlyph(QPainter& p, LineGlyph which, const QColor& color) {
    switch (which) {
        case LineGlyph::Note: {
            QPainterPath page;
            page.moveTo(5, 3);
            page.lineTo(15, 3);
            page.lineTo(19, 7);
            page.lineTo(19, 21);
            page.lineTo(5, 21);
            page.closeSubpath();
            p.drawPath(page);
            p.drawLine(QPointF(8.5, 10), QPointF(15.5, 10));
            p.drawLine(QPointF(8.5, 13.5), QPointF(15.5, 13.5));
            p.drawLine(QPointF(8.5, 17), QPointF(12.5, 17));
            break;
        }
        case LineGlyph::Link:
        case LineGlyph::Unlink: {
            // Link and Unlink draw the same two rounded links; Unlink moves them 2.5 apart along
            // the tilted axis and adds two short strokes at opposite corners.
            const bool apart = which == LineGlyph::Unlink;
            // save and restore keep the 45-degree turn to the links, so the Unlink strokes are
            // drawn untilted.
            p.save();
            p.translate(12, 12);
            p.rotate(-45);
            const double gap = apart ? 2.5 : 0.0;
            p.drawRoundedRect(QRectF(-10 - gap, -3.5, 11, 7), 3.5, 3.5);
            p.drawRoundedRect(QRectF(-1 + gap, -3.5, 11, 7), 3.5, 3.5);
            p.restore();
            if (apart) {
                p.drawLine(QPointF(4, 4), QPointF(6, 6));
                p.drawLine(QPointF(18, 18), QPointF(20, 20));
            }
            break;
        }
        case LineGlyph::Swap:
            p.drawLine(QPointF(4, 8), QPointF(19, 8));
            p.drawPolyline(QPolygonF({QPointF(15, 4), QPointF(19, 8), QPointF(15, 12)}));
            p.drawLine(QPointF(20, 16), QPointF(5, 16));
            p.drawPolyline(QPolygonF({QPointF(9, 12), QPointF(5, 16), QPointF(9, 20)}));
            break;
        case LineGlyph::Tick:
            p.drawPolyline(QPolygonF({QPointF(4.5, 12.5), QPointF(9.5, 17.5), QPointF(19.5, 6.5)}));
            break;
        case LineGlyph::Play:
            // Play is filled with the callback's colour as well as stroked.
            p.setBrush(color);
            p.drawPolygon(QPolygonF({QPointF(7, 4.5), QPointF(19, 12), QPointF(7, 19.5)}));
            break;
        case LineGlyph::Video:
            p.drawRoundedRect(QRectF(2.5, 6.5, 13, 11), 2, 2);
            p.drawPolygon(
                QPolygonF({QPointF(15.5, 10.5), QPointF(21.5, 7), QPointF(21.5, 17), QPointF(15.5, 13.5)}));
            break;
        case LineGlyph::Lock:
            p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
            // Arc angles are in sixteenths of a degree: 0 to 180 * 16 is the upper half, the
            // lock's shackle.
            p.drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
            p.drawLine(QPointF(8, 9), QPointF(8, 11));
            p.drawLine(QPointF(16, 9), QPointF(16, 11));
            p.drawLine(QPointF(12, 15), QPointF(12, 17));
            break;
        case LineGlyph::Hand:
            p.drawLine(QPointF(8, 13), QPointF(8, 5));
            p.drawLine(QPointF(11, 12), QPointF(11, 3));
            p.drawLine(QPointF(14, 12), QPointF(14, 4));
            p.drawLine(QPointF(17, 13), QPointF(17, 6));
            // Starting at 180 degrees and sweeping 180 gives the lower half of the ellipse, the
            // hand's palm.
            p.drawArc(QRectF(5, 8, 12, 14), 180 * 16, 180 * 16);
            p.drawLine(QPointF(8, 13), QPointF(5, 11));
            p.drawLine(QPointF(17, 13), QPointF(17, 15));
            break;
        case LineGlyph::Info:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
            p.drawPoint(QPointF(12, 7.5));
            break;
        case LineGlyph::Shield: {
            QPainterPath shield;
            shield.moveTo(12, 3);
            shield.lineTo(19.5, 6);
            shield.cubicTo(19.5, 13, 16.5, 18, 12, 21);
            shield.cubicTo(7.5, 18, 4.5, 13, 4.5, 6);
            shield.closeSubpath();
            p.drawPath(shield);
            p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
            break;
        }
        case LineGlyph::Weight:
            p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 4, 4);
            // A 120-degree arc from 30 degrees draws the top of the dial, and the line below is
            // its needle.
            p.drawArc(QRectF(7, 6.5, 10, 10), 30 * 16, 120 * 16);
            p.drawLine(QPointF(12, 11.5), QPointF(14, 8.5));
            break;
        case LineGlyph::Height:
            p.drawLine(QPointF(7, 3), QPointF(17, 3));
            p.drawLine(QPointF(7, 21), QPointF(17, 21));
            p.drawLine(QPointF(12, 6), QPointF(12, 18));
            p.drawPolyline(QPolygonF({QPointF(9, 9), QPointF(12, 6), QPointF(15, 9)}));
            p.drawPolyline(QPolygonF({QPointF(9, 15), QPointF(12, 18), QPointF(15, 15)}));
            break;
        case LineGlyph::Close:
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        case LineGlyph::Calendar:
            p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
            p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
            p.drawLine(QPointF(8, 3), QPointF(8, 7));
            p.drawLine(QPointF(16, 3), QPointF(16, 7));
            p.drawPoint(QPointF(8, 14.5));
            p.drawPoint(QPointF(12, 14.5));
            p.drawPoint(QPointF(16, 14.5));
            break;
        case LineGlyph::Search:
            p.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
            p.drawLine(QPointF(15.5, 15.5), QPointF(20.5, 20.5));
            break;
        case LineGlyph::Snow:
            // Three lines turned 60 degrees apart give six arms, and each line's two ends get a
            // pair of short branches.
            for (int arm = 0; arm < 3; ++arm) {
                p.save();
                p.translate(12, 12);
                p.rotate(60.0 * arm);
                p.drawLine(QPointF(0, -9), QPointF(0, 9));
                for (const double end : {-1.0, 1.0}) {
                    p.drawLine(QPointF(0, end * 5.5), QPointF(-2.5, end * 8));
                    p.drawLine(QPointF(0, end * 5.5), QPointF(2.5, end * 8));
                }
                p.restore();
            }
            break;
        case LineGlyph::Open:
            p.drawPolyline(QPolygonF({QPointF(11, 4.5), QPointF(4.5, 4.5), QPointF(4.5, 19.5),
                                      QPointF(19.5, 19.5), QPointF(19.5, 13)}));
            p.drawLine(QPointF(11, 13), QPointF(19.5, 4.5));
            p.drawPolyline(QPolygonF({QPointF(14, 4.5), QPointF(19.5, 4.5), QPointF(19.5, 10)}));
            break;
        case LineGlyph::CloudOff: {
            QPainterPath cloud;
            cloud.moveTo(7, 18.5);
            cloud.cubicTo(3.5, 18.5, 2.5, 14, 5.5, 12.5);
            cloud.cubicTo(5.5, 8, 10.5, 5.5, 13.5, 8.5);
            cloud.cubicTo(16.5, 6.5, 20, 9, 19, 12.5);
            cloud.cubicTo(22, 13.5, 21, 18.5, 17.5, 18.5);
            cloud.closeSubpath();
            p.drawPath(cloud);
            p.drawLine(QPointF(4, 4), QPointF(20, 20));
            break;
        }
    }
}

QPixmap lineGlyph(LineGlyph which, const QColor& color, int size, qreal ratio) {
    return lineIcon(color, size, ratio,
                    [which](QPainter& p, const QColor& ink) { drawLineGlyph(p, which, ink); });
}

QIcon lineGlyphIcon(LineGlyph which, const QColor& color, int size) {
    return lineIconSet(color, size,
                       [which](QPainter& p, const QColor& ink) { drawLineGlyph(p, which, ink); });
}

GlyphLabel::GlyphLabel(GlyphPainter glyph, const QString& text, QWidget* parent)
    : QWidget(parent), m_glyph(std::move(glyph)) {
    auto* row = new QHBoxLayout(this);
    // No margins, so the glyph and the text align with the widgets around the label.
    row->setContentsMargins(0, 0, 0, 0);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("glyph"));
    m_icon->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    m_label = new QLabel(text, this);
    m_label->setObjectName(QStringLiteral("glyphText"));
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    // Top alignment keeps the glyph beside the first line when the text wraps.
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_label, 1);
    // The glyph takes the label's palette text colour until setColor gives it another.
    m_color = m_label->palette().color(QPalette::WindowText);
    paintGlyph();
    // Font changes that reach the label by other routes, such as from its parent, also resize the
    // glyph.
    m_label->installEventFilter(this);
}

GlyphLabel::GlyphLabel(LineGlyph glyph, const QString& text, QWidget* parent)
    : GlyphLabel(painterOf(glyph), text, parent) {}

QString GlyphLabel::text() const {
    return m_label->text();
}

void GlyphLabel::setText(const QString& text) {
    m_label->setText(text);
}

void GlyphLabel::setGlyph(GlyphPainter glyph) {
    m_glyph = std::move(glyph);
    paintGlyph();
}

void GlyphLabel::setColor(const QColor& color) {
    m_color = color;
    // The colour goes into the label's style sheet, which also keeps the label without border or
    // background, and the glyph is painted again in it.
    m_label->setStyleSheet(
        QStringLiteral("color: %1; border: none; background: transparent;").arg(css(color)));
    paintGlyph();
}

void GlyphLabel::setPixelSize(int pixels) {
    QFont font = m_label->font();
    font.setPixelSize(pixels);
    m_label->setFont(font);
    paintGlyph();
}

bool GlyphLabel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_label && event->type() == QEvent::FontChange)
        paintGlyph();
    return QWidget::eventFilter(watched, event);
}

GlyphLabel::GlyphPainter GlyphLabel::painterOf(LineGlyph glyph) {
    return
        [glyph](const QColor& color, int size, qreal ratio) { return lineGlyph(glyph, color, size, ratio); };
}

void GlyphLabel::paintGlyph() {
    // With no painter the icon is hidden, and its spacing is left as it was.
    m_icon->setVisible(static_cast<bool>(m_glyph));
    if (!m_glyph)
        return;
    const QFontMetrics metrics(m_label->font());
    const int size = qMax(8, metrics.height() - 2);
    m_icon->setFixedSize(size, metrics.height());
    m_icon->setAlignment(Qt::AlignCenter);
    // The pixmap is drawn at ratio 2 or more, so it stays sharp on any screen.
    m_icon->setPixmap(m_glyph(m_color, size, qMax<qreal>(2.0, devicePixelRatioF())));
    // The gap grows with the glyph, never below 2: a 16 px glyph gives 5.
    layout()->setSpacing(qMax(2, size / 3));
}

}  // namespace torvel::kit

#include "moc_line_icons.cpp"
