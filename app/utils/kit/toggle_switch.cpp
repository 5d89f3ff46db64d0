/*
 * Paints a QCheckBox as a switch whose size follows m_scale, with the label elided beside the
 * track. The check state, the keyboard and focus come from QCheckBox. m_scale changes only through
 * setScale, which asks the layout for a new size.
 */
#include "app/utils/kit/toggle_switch.h"

#include <QPainter>
#include <algorithm>

#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"

namespace torvel::kit {

ToggleSwitch::ToggleSwitch(QWidget* parent, double scale) : QCheckBox(parent), m_scale(scale) {
    setCursor(Qt::PointingHandCursor);
}

void ToggleSwitch::setScale(double scale) {
    m_scale = scale;
    // sizeHint depends on m_scale, so the layout must ask for it again.
    updateGeometry();
    update();
}

QSize ToggleSwitch::trackSize() const {
    return QSize(px(44, m_scale), px(24, m_scale));
}

QSize ToggleSwitch::sizeHint() const {
    const QSize track = trackSize();
    if (text().isEmpty())
        return track;
    const QFontMetrics metrics(font());
    // Width is the label, a space(3) gap and the track; height is the taller of the track and one
    // text line.
    return QSize(metrics.horizontalAdvance(labelOf(text())) + space(3, m_scale) + track.width(),
                 std::max(track.height(), metrics.height()));
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QSize size = trackSize();
    // The track at the reading end; the label fills the rest from the reading start.
    const double left = text().isEmpty() || rtl ? 0.5 : width() - size.width() + 0.5;
    // The track is inset by half a pixel and drawn one pixel smaller than trackSize; with no text,
    // or right to left, it starts at the left edge.
    const QRectF track(left, (height() - size.height()) / 2.0 + 0.5, size.width() - 1, size.height() - 1);
    if (!text().isEmpty()) {
        // Right to left, the label's room starts past the track and the gap; left to right, it
        // ends before them.
        const QRect room = rtl ? QRect(size.width() + space(3, m_scale), 0,
                                       width() - size.width() - space(3, m_scale), height())
                               : QRect(0, 0, width() - size.width() - space(3, m_scale), height());
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(room, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter,
                         fontMetrics().elidedText(labelOf(text()), Qt::ElideRight, room.width()));
    }
    const bool on = isChecked();
    const QColor fill = !isEnabled() ? grey(300) : on ? green(700) : grey(600);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = track.height() - px(6, m_scale);
    // The knob side is "on" XOR right-to-left: on and left-to-right puts it at the right, on and
    // right-to-left at the left.
    const bool atRight = on != rtl;
    const double x = atRight ? track.right() - px(3, m_scale) - knob : track.left() + px(3, m_scale);
    painter.setBrush(white());
    painter.drawEllipse(QRectF(x, track.center().y() - knob / 2, knob, knob));
    // The focus ring is a pen-only rounded rectangle one pixel outside the track.
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(blue(800), 1.5));
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), track.height() / 2 + 1, track.height() / 2 + 1);
    }
}

}  // namespace torvel::kit

#include "moc_toggle_switch.cpp"
