/*
 * Draws a three-quarter ring in the given colour and stroke, turned by a timer that runs only
 * while the widget is shown. Each 16 ms tick adds 8 degrees and asks for a repaint, so one full
 * turn takes 45 ticks, about 720 ms.
 */
#include "app/utils/spinner.h"

#include <QPainter>

namespace torvel {

Spinner::Spinner(QColor color, int diameter, QWidget* parent, double strokeWidth)
    : QWidget(parent), m_color(std::move(color)), m_diameter(diameter), m_stroke(strokeWidth) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void Spinner::setColor(const QColor& color) {
    m_color = color;
    update();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Half the stroke keeps the pen inside the widget, and half a pixel more keeps the antialiased
    // edge from being clipped. A stroke of 2.5 gives an inset of 1.75.
    const double inset = m_stroke / 2.0 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt counts angles in sixteenths of a degree, with positive angles running counter-clockwise.
    // The negated angle therefore turns the 270-degree arc clockwise, leaving a 90-degree gap.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent*) {
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent*) {
    m_timer.stop();
}

}  // namespace torvel

#include "moc_spinner.cpp"
