/*
 * ZoomablePhoto keeps a zoom factor and the offset of the photo's centre from the frame's centre.
 * fittedSize gives the aspect-fit size at zoom 1, and pictureRect scales it by the zoom and moves
 * it by the offset. Every input (wheel, keys, double click, pinch, drag) goes through zoomBy or
 * panBy, and both clamp the offset so the photo never leaves the frame. LineCappedLabel keeps the
 * full text and lays it out again with QTextLayout whenever its width or font changes.
 */
#include "app/screens/coach/report_view_parts.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace torvel::coach {

namespace {

// One wheel notch zooms by 1.25, so two notches give 1.5625.
constexpr double kStep = 1.25;        // one notch of the wheel, one press of + or -
constexpr double kDoubleClick = 2.5;  // a double click zooms to this, or back to the whole photo

}  // namespace

ZoomablePhoto::ZoomablePhoto(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setCursor(Qt::OpenHandCursor);
}

void ZoomablePhoto::setPicture(const QPixmap& picture) {
    m_picture = picture;
    m_zoom = 1.0;
    m_offset = {};
    update();
}

void ZoomablePhoto::setPlaceholder(const QString& text) {
    m_placeholder = text;
    m_placeholderPicture = QPixmap();
    update();
}

void ZoomablePhoto::setPlaceholderPicture(const QPixmap& glyph) {
    m_placeholderPicture = glyph;
    update();
}

QSizeF ZoomablePhoto::fittedSize() const {
    // With no picture or an empty frame the size is empty, so clampOffset pins the offset to zero.
    if (m_picture.isNull() || width() <= 0 || height() <= 0)
        return {};
    const QSizeF picture = m_picture.deviceIndependentSize();
    // For example, an 800x600 photo in a 400x400 frame fits as 400x300.
    return picture.scaled(QSizeF(size()), Qt::KeepAspectRatio);
}

QRectF ZoomablePhoto::pictureRect() const {
    const QSizeF shown = fittedSize() * m_zoom;
    const QPointF centre = QRectF(rect()).center() + m_offset;
    return QRectF(centre - QPointF(shown.width() / 2, shown.height() / 2), shown);
}

void ZoomablePhoto::clampOffset() {
    // The zoomed photo may move only as far as its edges reach the frame's (no further on either side).
    const QSizeF shown = fittedSize() * m_zoom;
    // An 800x600 shown size in a 400x400 frame gives spareX 200 and spareY 100. At zoom 1 both
    // spares are 0, which forces the offset back to the centre.
    const double spareX = std::max(0.0, (shown.width() - width()) / 2);
    const double spareY = std::max(0.0, (shown.height() - height()) / 2);
    m_offset.setX(std::clamp(m_offset.x(), -spareX, spareX));
    m_offset.setY(std::clamp(m_offset.y(), -spareY, spareY));
}

void ZoomablePhoto::zoomBy(double factor, const QPointF& anchor) {
    if (m_picture.isNull() || !std::isfinite(factor) || factor <= 0)
        return;
    const double zoom = std::clamp(m_zoom * factor, 1.0, kMaxZoom);
    // The ratio actually applied after clamping: at zoom 4.5 a factor of 1.25 stops at 5, so the
    // ratio is about 1.11.
    const double applied = zoom / m_zoom;
    // The point under the anchor stays under it.
    const QPointF centre = QRectF(rect()).center();
    // The anchor's distance from the photo centre is scaled by the ratio. With offset 0, the
    // anchor 100 px right of centre and ratio 2, the offset becomes -100, and the anchored point
    // stays under the anchor.
    m_offset = (m_offset - (anchor - centre)) * applied + (anchor - centre);
    m_zoom = zoom;
    // Clamping can move the anchored point slightly when zooming out near an edge.
    clampOffset();
    update();
}

void ZoomablePhoto::panBy(const QPointF& delta) {
    m_offset += delta;
    clampOffset();
    update();
}

void ZoomablePhoto::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // With no photo, the glyph wins over the placeholder text.
    if (m_picture.isNull() && !m_placeholderPicture.isNull()) {
        const QSizeF glyph = m_placeholderPicture.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - glyph.width()) / 2, (height() - glyph.height()) / 2),
                           m_placeholderPicture);
        return;
    }
    if (m_picture.isNull()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter, m_placeholder);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Clipping keeps a zoomed photo from painting outside the frame.
    painter.setClipRect(rect());
    painter.drawPixmap(pictureRect(), m_picture, QRectF(m_picture.rect()));
}

void ZoomablePhoto::wheelEvent(QWheelEvent* event) {
    // A notch is 120 units; high-resolution wheels give fractions, which pow handles, and negative
    // values zoom out.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0 || m_picture.isNull()) {
        // Ignored so that horizontal scrolls, or any scroll without a photo, go to the parent.
        event->ignore();
        return;
    }
    zoomBy(std::pow(kStep, notches), event->position());
    event->accept();
}

void ZoomablePhoto::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_dragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void ZoomablePhoto::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    panBy(event->position() - m_dragFrom);
    // The drag start moves to the current point, so each move pans only by its own step.
    m_dragFrom = event->position();
    event->accept();
}

void ZoomablePhoto::mouseReleaseEvent(QMouseEvent* event) {
    // A release of any button ends the drag.
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
    event->accept();
}

void ZoomablePhoto::mouseDoubleClickEvent(QMouseEvent* event) {
    // Acts as a toggle: any zoom above 1 returns to the whole photo; otherwise it zooms to 2.5
    // around the click.
    if (m_zoom > 1.0) {
        m_zoom = 1.0;
        m_offset = {};
        update();
    } else {
        zoomBy(kDoubleClick, event->position());
    }
    event->accept();
}

void ZoomablePhoto::keyPressEvent(QKeyEvent* event) {
    const QPointF centre = QRectF(rect()).center();
    switch (event->key()) {
        case Qt::Key_Plus:
        // Equal lets the unshifted = key act as +.
        case Qt::Key_Equal:
            zoomBy(kStep, centre);
            break;
        case Qt::Key_Minus:
            zoomBy(1 / kStep, centre);
            break;
        case Qt::Key_0:
            // 1/m_zoom brings the zoom back to 1, and the clamp then centres the photo.
            zoomBy(1 / m_zoom, centre);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

bool ZoomablePhoto::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The pinch value is a step change, so 0.1 gives a factor of 1.1; a factor at or below
            // zero is dropped by zoomBy.
            zoomBy(1.0 + gesture->value(), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

void ZoomablePhoto::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new frame size changes the fitted size, so the offset is clamped again.
    clampOffset();
}

// ---------------------------------------------------------------------------------------------------------

LineCappedLabel::LineCappedLabel(const QString& text, int lines, QWidget* parent)
    : QLabel(parent), m_full(text), m_lines(std::max(1, lines)) {
    // Plain text keeps markup in the note from being rendered.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    cut();
}

void LineCappedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // The text is cut again only when the width changes, so setText inside cut cannot start an
    // endless loop.
    if (contentsRect().width() != m_cutWidth)
        cut();
}

void LineCappedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        cut();
}

void LineCappedLabel::cut() {
    // Before the first layout the width is 0. A width of 320 is used instead, while 0 is recorded
    // so the first real resize cuts the text again.
    const int width = contentsRect().width() > 0 ? contentsRect().width() : 320;
    m_cutWidth = contentsRect().width();
    QString text = m_full;
    // Line separators make QTextLayout break lines where the note has newlines.
    text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    QTextLayout layout(text, font());
    QTextOption option;
    // Breaking anywhere lets a long word wrap instead of running past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    QString shown = text;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ++lines;
        // This triggers only when the last allowed line stops before the end of the text; text
        // that fits leaves shown unchanged.
        if (lines == m_lines && line.textStart() + line.textLength() < text.size()) {
            // The last line shown takes the rest of the text, cut to the width with an ellipsis.
            QString rest = text.mid(line.textStart());
            rest.replace(QChar(QChar::LineSeparator), QLatin1Char(' '));
            QString before = text.left(line.textStart());
            // Trailing blanks before the cut are dropped so the kept lines end cleanly.
            while (!before.isEmpty() && before.back().isSpace())
                before.chop(1);
            // When the cut falls on the first line there is no earlier text and no separator.
            shown = before.isEmpty() ? QString() : before + QChar(QChar::LineSeparator);
            shown += QFontMetrics(font()).elidedText(rest, Qt::ElideRight, width);
            break;
        }
    }
    layout.endLayout();
    // When the text fits, lines counts every line, so the count is capped at m_lines.
    m_shownLines = std::min(lines, m_lines);
    setText(shown);
}

}  // namespace torvel::coach

#include "moc_report_view_parts.cpp"
