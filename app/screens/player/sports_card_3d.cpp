/*
 * Paints one training day as a cached face pixmap plus three pulsing chevrons, tilts it in
 * perspective while the left button drags across it, and runs the tap callback on a plain click or
 * on Return, Enter or Space. setContent, resizes, and font or layout-direction changes mark the
 * face stale. faceFor then repaints it through paintFace, and it also repaints when the pixel size
 * changes; each repaint rebuilds the chevron that paintArrows copies at every animation tick. The
 * mouse handlers share the press point, the drag and press flags and the two angles, and
 * paintEvent reads these to paint flat or tilted. updateArrows runs the arrow loop only while the
 * widget is visible and the day is not complete.
 */
#include "app/screens/player/sports_card_3d.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>
#include <numbers>

#include "app/screens/player/player_painting.h"
#include "app/utils/app_icons.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "platform/toolkit/localization.h"

namespace torvel::player {

namespace {

constexpr double kTilt = 0.1;           // radians at the card's edges
constexpr double kPerspective = 0.001;  // row 3, column 2 of the card's matrix
// Length of one arrow wave in milliseconds; the animation's value goes from 0 to 1 over this time
// and then starts again.
constexpr int kArrowMs = 2000;

// Lays `text` out in at most `lines` lines of `width`, the last one cut with an ellipsis when the text
// goes on; draws it with its first line's top at `top`.
void drawLines(QPainter& painter, const QString& text, const QFont& font, const QRectF& box, int lines,
               Qt::LayoutDirection direction) {
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QString> shown;
    int consumed = 0;
    // Each pass creates one more line of the box's width. The text it covers is cut from the
    // source string by start and length, so it can be drawn later into a plain rectangle.
    while (shown.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        QString part = text.mid(line.textStart(), line.textLength());
        consumed = line.textStart() + line.textLength();
        // On the last allowed line, when characters remain after it, the whole rest of the text
        // from this line's start is elided to one width. With lines = 2, a title that wraps into
        // three lines shows line one, then line two followed by the start of line three, cut with
        // an ellipsis.
        if (shown.size() == lines - 1 && consumed < text.size())
            part = metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, box.width());
        // Trimming drops the space that a break at a word boundary leaves at the line's end.
        shown.append(part.trimmed());
    }
    layout.endLayout();
    painter.setFont(font);
    const Qt::Alignment align = Qt::AlignLeading | Qt::AlignTop;
    // Lines step down by lineSpacing from the box's top; the box's height is not used to clip
    // them.
    double y = box.top();
    for (const QString& part : shown) {
        painter.drawText(QRectF(box.left(), y, box.width(), metrics.height()), int(align), part);
        y += metrics.lineSpacing();
    }
}

// A rectangle mirrored inside `width` when the card reads right to left.
QRectF mirrored(const QRectF& rect, double width, bool rightToLeft) {
    if (!rightToLeft)
        return rect;
    // For example, in a card 300 wide, a rectangle from x 10 to 15 becomes one from x 285 to 290,
    // the same distance from the right edge.
    return QRectF(width - rect.right(), rect.top(), rect.width(), rect.height());
}

}  // namespace

namespace card_glyphs {

// Glyphs are drawn on a 24-unit grid with the pen the painter already holds.
void trophy(QPainter& painter, const QColor&) {
    QPainterPath cup;
    cup.moveTo(7, 4);
    cup.lineTo(17, 4);
    cup.lineTo(17, 9);
    // The bowl: the arc starts at (17, 9), the rectangle's right middle, where the side line ends.
    // It turns clockwise through the bottom at (12, 14), where the stem starts, to (7, 9);
    // closeSubpath then runs back up to (7, 4).
    cup.arcTo(QRectF(7, 4, 10, 10), 0, -180);
    cup.closeSubpath();
    painter.drawPath(cup);
    // drawArc takes sixteenths of a degree. The left handle covers the half from 90° to 270°, and
    // the right handle sweeps the opposite half from the top.
    painter.drawArc(QRectF(3, 5, 5, 5), 90 * 16, 180 * 16);
    painter.drawArc(QRectF(16, 5, 5, 5), 90 * 16, -180 * 16);
    painter.drawLine(QPointF(12, 14), QPointF(12, 18));
    painter.drawLine(QPointF(8, 20), QPointF(16, 20));
}

// The dumbbell and the timer come from the app's glyph set and take the colour given.
void dumbbell(QPainter& painter, const QColor& color) {
    app_icons::drawGlyph(painter, app_icons::Glyph::Fitness, color);
}

void chevron(QPainter& painter, const QColor&) {
    painter.drawPolyline(QPolygonF{QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)});
}

void check(QPainter& painter, const QColor&) {
    painter.drawPolyline(QPolygonF{QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)});
}

void arrow(QPainter& painter, const QColor&) {
    painter.drawLine(QPointF(5, 12), QPointF(19, 12));
    painter.drawPolyline(QPolygonF{QPointF(13, 6), QPointF(19, 12), QPointF(13, 18)});
}

void timer(QPainter& painter, const QColor& color) {
    app_icons::drawGlyph(painter, app_icons::Glyph::Clock, color);
}

}  // namespace card_glyphs

SportsCard3D::SportsCard3D(Content content, double scale, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("workoutDayCard"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);  // reached by the keyboard; a tap or a drag does not leave a focus ring
    // The height is fixed by setContent from sizeHint; only the width follows the layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_arrows.setStartValue(0.0);
    m_arrows.setEndValue(1.0);
    m_arrows.setDuration(kArrowMs);
    m_arrows.setLoopCount(-1);  // 0 → 1, then again from 0
    connect(&m_arrows, &QVariantAnimation::valueChanged, this, [this] {
        // Flat, only the arrows change; tilted, they move with the whole card.
        const QRect card = cardRect();
        // The check must repaint the whole widget whenever the card is tilted, because under the
        // tilt transform the arrow row's widget-space rectangle no longer matches where it is
        // drawn.
        if (m_rotationX != 0.0 || m_rotationY != 0.0)
            update();
        else
            update(arrowRow(card.size()).translated(card.topLeft()).toAlignedRect().adjusted(-1, -1, 1, 1));
    });
    // setContent finishes construction: it sizes the widget, marks the face stale and starts the
    // arrows for an unfinished day.
    setContent(std::move(content), scale, std::move(onTap));
}

void SportsCard3D::setContent(Content content, double scale, std::function<void()> onTap) {
    // Compared before m_scale is replaced. sizeHint depends only on the scale, so updateGeometry
    // is needed only when the scale changes.
    const bool resized = scale != m_scale;
    m_content = std::move(content);
    m_scale = scale;
    m_onTap = std::move(onTap);
    // Always stale, since the title, progress or completion may differ even at the same scale.
    m_faceStale = true;
    setAccessibleName(m_content.title);
    if (resized)
        updateGeometry();
    setFixedHeight(sizeHint().height());
    // Completing a day here stops the arrow loop, and reopening it starts the loop again.
    updateArrows();
    update();
}

QSize SportsCard3D::sizeHint() const {
    // The card, the room its shadow needs above it and 20 of space below.
    return {kit::px(320, m_scale), kit::px(100, m_scale) + kit::px(4, m_scale) + kit::px(20, m_scale)};
}

QSize SportsCard3D::minimumSizeHint() const {
    // The card may narrow to 160 scaled units while its height stays fixed.
    return {kit::px(160, m_scale), sizeHint().height()};
}

QRect SportsCard3D::cardRect() const {
    const int side = kit::px(6, m_scale);
    // The card is inset 6 scaled units on each side and 4 from the top for its shadow. The max
    // keeps the width at least 1 when the widget is narrower than the two insets.
    return QRect(side, kit::px(4, m_scale), std::max(1, width() - 2 * side), kit::px(100, m_scale));
}

QColor SportsCard3D::stateColor() const {
    // This colour drives the stripe, the badge, the bar, the percentage, the chevrons, the pressed
    // glow and the focus ring.
    return m_content.completed ? kit::accent(kit::Hue::Green, 700) : kit::accent(kit::Hue::DeepOrange, 400);
}

QMatrix4x4 SportsCard3D::tiltMatrix() const {
    QMatrix4x4 matrix;
    // rotate multiplies on the right, so a point is rotated first and the bottom row then turns
    // its new depth into the w divisor. That makes the half turned away draw smaller. At the full
    // kTilt of 0.1 rad the angle passed is about 5.73 degrees.
    matrix(3, 2) = float(kPerspective);
    matrix.rotate(float(qRadiansToDegrees(m_rotationX)), 1.0f, 0.0f, 0.0f);
    matrix.rotate(float(qRadiansToDegrees(m_rotationY)), 0.0f, 1.0f, 0.0f);
    return matrix;
}

QTransform SportsCard3D::tiltTransform() const {
    const QPointF centre = QRectF(cardRect()).center();
    // QTransform products apply left to right: the card's centre moves to the origin, the tilt is
    // applied, and the centre moves back, so the card pivots about its own centre.
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * tiltMatrix().toTransform() *
           QTransform::fromTranslate(centre.x(), centre.y());
}

void SportsCard3D::updateRotation(const QPointF& position, const QSizeF& size) {
    // nx and ny are −1 at one edge, 0 at the centre and 1 at the other edge, and they are not
    // clamped. For example, in a card 308 wide, x 231 gives nx = 77 / 154 = 0.5, so rotationY =
    // 0.05 rad; a pointer beyond the edge tilts past kTilt.
    const double nx = (position.x() - size.width() / 2) / (size.width() / 2);
    const double ny = (position.y() - size.height() / 2) / (size.height() / 2);
    m_rotationY = kTilt * nx;
    m_rotationX = -kTilt * ny;
    // Keeps the pressed glow while dragging.
    m_pressed = true;
    update();
}

void SportsCard3D::updateArrows() {
    // Starts or stops only on a change of state, so a loop already running keeps its phase instead
    // of jumping back to 0.
    const bool wanted = !m_content.completed && isVisible();
    if (wanted && m_arrows.state() != QAbstractAnimation::Running)
        m_arrows.start();
    else if (!wanted && m_arrows.state() == QAbstractAnimation::Running)
        m_arrows.stop();
}

void SportsCard3D::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The press records where it began and lights the glow; nothing tilts until a move passes the
    // drag distance.
    m_pressAt = event->position();
    m_dragging = false;
    m_pressed = true;  // tap down
    update();
}

void SportsCard3D::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Until the pointer has moved the Manhattan distance for a drag, the press stays a tap. Once
    // dragging starts, every later move tilts without checking again.
    if (!m_dragging && (event->position() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;  // the tap is cancelled: a release will not open the day
    const QRect card = cardRect();
    // The pointer is made relative to cardRect, so the card's centre gives zero tilt and not the
    // widget's.
    updateRotation(event->position() - card.topLeft(), card.size());
}

void SportsCard3D::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // A tap needs no drag and a release inside the whole widget, which includes the side and
    // shadow margins around the card.
    const bool tap = !m_dragging && rect().contains(event->position().toPoint());
    m_dragging = false;
    m_pressed = false;
    m_rotationX = 0.0;  // flat at once, no easing back
    m_rotationY = 0.0;
    update();
    // The callback runs last, after the card has been set flat, so it sees the reset state even if
    // it replaces the content or opens another screen.
    if (tap && m_onTap)
        m_onTap();
}

void SportsCard3D::keyPressEvent(QKeyEvent* event) {
    // Without a tap callback these keys fall through to QWidget like any other key.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        m_onTap) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SportsCard3D::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The face is painted at the card's width, so any resize repaints it.
    m_faceStale = true;
}

void SportsCard3D::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateArrows();
}

void SportsCard3D::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateArrows();
}

void SportsCard3D::changeEvent(QEvent* event) {
    // Both change how the face lays out its text; the base handler still receives every change.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange)
        m_faceStale = true;
    QWidget::changeEvent(event);
}

QPixmap SportsCard3D::faceFor(const QSize& size, qreal ratio) {
    // The cache is kept while nothing has marked it stale and the device-pixel size matches. For
    // example, a 308 × 100 card at ratio 2 needs 616 × 200; moving to a screen with another ratio
    // changes that size and repaints the face.
    if (!m_faceStale && m_face.size() == (QSizeF(size) * ratio).toSize())
        return m_face;
    m_face = QPixmap((QSizeF(size) * ratio).toSize());
    m_face.setDevicePixelRatio(ratio);
    m_face.fill(Qt::transparent);
    QPainter painter(&m_face);
    painter.setLayoutDirection(layoutDirection());  // leading and trailing follow the reading direction
    paintFace(painter, size);
    painter.end();
    m_faceStale = false;
    // The arrows' chevron, drawn once with the face and copied at every tick.
    m_chevron = kit::lineIcon(stateColor(), kit::px(18, m_scale), ratio, card_glyphs::chevron);
    // The chevron glyph points right; on a right-to-left card it is flipped to point to the
    // reading end, like the badge's arrow.
    if (isRightToLeft())
        m_chevron = m_chevron.transformed(QTransform::fromScale(-1, 1));
    return m_face;
}

void SportsCard3D::paintFace(QPainter& painter, const QSize& size) {
    const double s = m_scale;
    const double w = size.width();
    const double h = size.height();
    const bool rtl = isRightToLeft();
    const QColor state = stateColor();
    const qreal ratio = devicePixelRatioF();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    const double radius = 12 * s;
    corners.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
    painter.fillPath(corners, kit::white());
    // Everything after this, the icon, the grid and the stripe, is cut to the rounded corners.
    painter.setClipPath(corners);

    // The large faint icon, turned and pushed past the bottom right corner in both directions: on a
    // right-to-left card it stays clear of the percentage, which ends the bottom row at the left.
    const int iconSize = kit::px(96, s);
    const QPixmap background =
        kit::lineIcon(kit::withAlpha(state, 0.07), iconSize, ratio,
                      m_content.completed ? card_glyphs::trophy : card_glyphs::dumbbell);
    painter.save();
    const QRectF iconBox(w + 30 * s - iconSize, h + 30 * s - iconSize, iconSize, iconSize);
    // Turning about the icon's centre: move the origin there, rotate by −0.2 rad (about −11.5°),
    // and draw the pixmap centred on the new origin.
    painter.translate(iconBox.center());
    painter.rotate(qRadiansToDegrees(-0.2));
    painter.drawPixmap(QPointF(-iconSize / 2.0, -iconSize / 2.0), background);
    painter.restore();

    // The dot grid over the whole card.
    painter.drawPixmap(0, 0, meshPixmap(size, kit::grey(300), s, ratio));

    // The stripe along the leading edge.
    painter.fillRect(mirrored(QRectF(0, 0, 5 * s, h), w, rtl), state);

    // The status badge at the trailing end of the title row.
    const double badge = 32 * s;
    const QRectF badgeBox = mirrored(QRectF(w - 16 * s - badge, 14 * s, badge, badge), w, rtl);
    // An unfinished day gets a grey ring with a grey fill; a completed one gets a plain disc in
    // the state colour.
    painter.setPen(m_content.completed ? Qt::NoPen : QPen(kit::grey(400), std::max(1.0, s)));
    painter.setBrush(m_content.completed ? state : kit::grey(200));
    // The half-pixel inset keeps the antialiased outline inside the badge box.
    painter.drawEllipse(badgeBox.adjusted(0.5, 0.5, -0.5, -0.5));
    const int glyph = kit::px(18, s);
    QPixmap mark = kit::lineIcon(m_content.completed ? kit::white() : kit::black(), glyph, ratio,
                                 m_content.completed ? card_glyphs::check : card_glyphs::arrow);
    // Only the arrow is mirrored; the check reads the same in both directions.
    if (rtl && !m_content.completed)
        mark = mark.transformed(QTransform::fromScale(-1, 1));
    painter.drawPixmap(badgeBox.center() - QPointF(glyph / 2.0, glyph / 2.0), mark);

    // The title: upper case, two lines at most.
    QFont title = font();
    title.setBold(true);
    title.setPixelSize(kit::px(16, s));
    painter.setPen(kit::black());
    // Text starts after the 5-unit stripe and a 16-unit gap.
    const double textStart = 5 * s + 16 * s;
    const QRectF titleBox =
        mirrored(QRectF(textStart, 12 * s, w - textStart - 16 * s - badge - 8 * s, 44 * s), w, rtl);
    drawLines(painter, m_content.title.toUpper(), title, titleBox, 2, layoutDirection());

    // The bottom row: timer, count, bar, percentage.
    const double rowTop = h - 14 * s - 18 * s;
    const int timerSize = kit::px(16, s);
    QFont small = font();
    small.setPixelSize(kit::px(13, s));
    const QFontMetricsF smallMetrics(small);
    const QString count = QString::number(m_content.exerciseCount) + QLatin1Char(' ') +
                          platform::toolkit::tr(QStringLiteral("exercises_count"));
    QFont bold = small;
    bold.setBold(true);
    const QFontMetricsF boldMetrics(bold);
    // int() truncates, so a progress of 0.999 shows 99%. The text is not clamped, unlike the bar.
    const QString percent = QString::number(int(m_content.progress * 100)) + QLatin1Char('%');
    const double rowMiddle = rowTop + 9 * s;
    // x advances in left-to-right terms, and each piece is mirrored only when it is drawn.
    double x = textStart;
    painter.drawPixmap(
        mirrored(QRectF(x, rowMiddle - timerSize / 2.0, timerSize, timerSize), w, rtl).topLeft(),
        kit::lineIcon(kit::grey(600), timerSize, ratio, card_glyphs::timer));
    x += timerSize + 4 * s;
    const double countWidth = smallMetrics.horizontalAdvance(count);
    painter.setFont(small);
    painter.setPen(kit::grey(700));
    painter.drawText(mirrored(QRectF(x, rowTop, countWidth + 1, 18 * s), w, rtl),
                     int(Qt::AlignVCenter | Qt::AlignLeading), count);
    x += countWidth + 12 * s;
    // The percentage slot is as wide as "100%" in bold, so the bar's end does not move as the
    // number changes.
    const double percentWidth = boldMetrics.horizontalAdvance(QStringLiteral("100%"));
    const double barEnd = w - 16 * s - percentWidth - 8 * s;
    // On a narrow card, when the count already reaches past barEnd, the bar is left out entirely.
    if (barEnd > x) {
        const double barHeight = 6 * s;
        const QRectF track = mirrored(QRectF(x, rowMiddle - barHeight / 2, barEnd - x, barHeight), w, rtl);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::grey(200));
        painter.drawRoundedRect(track, barHeight / 2, barHeight / 2);
        // For example, a track 100 wide at progress 0.4 fills 40; values outside 0 … 1 are
        // clamped.
        const double filled = track.width() * std::clamp(m_content.progress, 0.0, 1.0);
        if (filled > 0) {
            painter.setBrush(state);
            // Right to left, the fill grows from the track's right end.
            const QRectF fill = rtl ? QRectF(track.right() - filled, track.top(), filled, barHeight)
                                    : QRectF(track.left(), track.top(), filled, barHeight);
            painter.drawRoundedRect(fill, barHeight / 2, barHeight / 2);
        }
    }
    painter.setFont(bold);
    painter.setPen(state);
    painter.drawText(mirrored(QRectF(w - 16 * s - percentWidth, rowTop, percentWidth, 18 * s), w, rtl),
                     int(Qt::AlignVCenter | Qt::AlignTrailing), percent);
}

QRectF SportsCard3D::arrowRow(const QSize& size) const {
    // 40 from the top and 70 from the trailing edge.
    const double s = m_scale;
    const int arrow = kit::px(18, s);
    // Three chevrons start 12 apart, so the row spans two steps plus one chevron; at scale 1 that
    // is 24 + 18 = 42.
    const double rowWidth = 2 * 12 * s + arrow;
    return mirrored(QRectF(size.width() - 70 * s - rowWidth, 40 * s, rowWidth, arrow), size.width(),
                    isRightToLeft());
}

void SportsCard3D::paintArrows(QPainter& painter, const QSize& size) {
    const double s = m_scale;
    const bool rtl = isRightToLeft();
    const int arrow = kit::px(18, s);
    const double step = 12 * s;  // the chevrons overlap a little, like a speed mark
    const double v = arrowPhase();
    const QRectF row = arrowRow(size);
    for (int i = 0; i < 3; ++i) {
        // Each arrow lags the one before it by one radian of the sine, so the brightness runs
        // along the row; opacity stays between 0 and 0.6. At v = 0, arrow 0 shows 0.3, arrow 1
        // about 0.048 and arrow 2 about 0.027.
        const double opacity = (std::sin(2 * std::numbers::pi * v - i) + 1) / 2 * 0.6;
        const QPixmap& chevron = m_chevron;
        // Arrow 0 stands first in reading order.
        const double x = rtl ? row.right() - arrow - i * step : row.left() + i * step;
        painter.setOpacity(opacity);
        painter.drawPixmap(QPointF(x, row.top()), chevron);
    }
    // Restores full opacity for the focus ring drawn after the arrows.
    painter.setOpacity(1.0);
}

void SportsCard3D::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect card = cardRect();
    const qreal ratio = devicePixelRatioF();
    const bool tilted = m_rotationX != 0.0 || m_rotationY != 0.0;
    // The same transform then carries the shadow, the glow, the face, the arrows and the focus
    // ring.
    if (tilted)
        painter.setTransform(tiltTransform());
    const double radius = 12 * m_scale;
    // The soft shadow, and the second glow in the state colour while pressed.
    const Shadow shadow = boxShadow(card.size(), radius, kit::blackAlpha(0.08), 6 * m_scale, 0, ratio);
    // shadow.margin moves the pixmap so its blurred spread surrounds the card, and 3 more scaled
    // units drop it below the card.
    painter.drawPixmap(card.topLeft() + QPointF(-shadow.margin, -shadow.margin + 3 * m_scale), shadow.pixmap);
    if (m_pressed) {
        // A blur radius of 20 as a standard deviation of about 0.58 × 20.
        const Shadow glow = boxShadow(card.size(), radius, kit::withAlpha(stateColor(), 0.3),
                                      0.57735 * 20 * m_scale + 0.5, -2 * m_scale, ratio);
        painter.drawPixmap(card.topLeft() - QPointF(glow.margin, glow.margin), glow.pixmap);
    }
    // From here on, coordinates are local to the card, matching the face's own.
    painter.translate(card.topLeft());
    painter.drawPixmap(0, 0, faceFor(card.size(), ratio));
    // A completed card has no arrows; an unfinished one clips them to the rounded shape.
    if (!m_content.completed) {
        QPainterPath corners;
        corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(card.size())), radius, radius);
        painter.setClipPath(corners);
        paintArrows(painter, card.size());
    }
    if (hasFocus()) {
        // Clipping is turned off so the arrows' clip cannot cut the ring; the ring sits one pixel
        // inside the card's edge.
        painter.setClipping(false);
        painter.setPen(QPen(stateColor(), std::max(1.0, 2 * m_scale)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(card.size())).adjusted(1, 1, -1, -1), radius,
                                radius);
    }
}

}  // namespace torvel::player

#include "moc_sports_card_3d.cpp"
