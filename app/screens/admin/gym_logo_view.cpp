/*
 * A round logo widget that holds one pixmap and the address it came from. `showFile`,
 * `showAddress` and `clear` all replace the picture through `setPicture`, which repaints.
 * `paintEvent` draws either a tinted disc with the placeholder glyph, or the picture cropped to
 * the circle with an outline, plus an optional edit badge. A left click released inside the
 * widget, or Space, Return or Enter, emits `clicked`.
 */
#include "app/screens/admin/gym_logo_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "app/utils/image_loader.h"
#include "app/utils/kit/colors.h"
#include "platform/toolkit/theme.h"

namespace torvel {

GymLogoView::GymLogoView(int diameter, app_icons::Glyph placeholder, QWidget* parent)
    : QWidget(parent),
      m_diameter(diameter),
      m_placeholder(placeholder),
      m_disc(platform::toolkit::Theme::colors().primaryContainer),
      m_glyph(platform::toolkit::Theme::colors().primary) {
    // The widget is a fixed square of the given diameter, so the circle always fills it.
    setFixedSize(diameter, diameter);
}

void GymLogoView::setDiameter(int diameter) {
    m_diameter = diameter;
    setFixedSize(diameter, diameter);
    update();
}

void GymLogoView::setPlaceholderColors(const QColor& disc, const QColor& glyph) {
    m_disc = disc;
    m_glyph = glyph;
    update();
}

void GymLogoView::showFile(const QString& localFile) {
    m_address.clear();
    setPicture(QPixmap(localFile));
}

void GymLogoView::showAddress(const QString& url) {
    // The same address is not fetched again while its picture is shown; an address whose load
    // hasn't arrived yet has no picture and is fetched again.
    if (url == m_address && hasPicture())
        return;
    m_address = url;
    // The old picture goes at once, so the placeholder shows while the new one loads.
    setPicture(QPixmap());
    if (url.isEmpty())
        return;
    // The guard drops a result that arrives after the widget is gone. The address check drops a
    // late result for an earlier address once `showAddress` has moved on. A null pixmap leaves the
    // placeholder.
    QPointer<GymLogoView> self(this);
    auto arrived = [self, url](const QPixmap& picture) {
        if (self && self->m_address == url && !picture.isNull())
            self->setPicture(picture);
    };
    loadImage(this, url, arrived);
}

void GymLogoView::clear() {
    m_address.clear();
    setPicture(QPixmap());
}

void GymLogoView::setEditBadge(bool enabled) {
    m_editBadge = enabled;
    update();
}

void GymLogoView::setPicture(const QPixmap& picture) {
    m_picture = picture;
    update();
}

void GymLogoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The half-pixel inset keeps the 1-pixel outline inside the widget.
    const QRectF disc(0.5, 0.5, m_diameter - 1.0, m_diameter - 1.0);
    QPainterPath circle;
    circle.addEllipse(disc);
    if (m_picture.isNull()) {
        p.fillPath(circle, m_disc);
        // The glyph is 45% of the diameter, centred: a diameter of 80 gives a 36-pixel glyph at
        // offset 22.
        const int glyph = m_diameter * 45 / 100;
        p.drawPixmap(QRect((m_diameter - glyph) / 2, (m_diameter - glyph) / 2, glyph, glyph),
                     app_icons::glyph(m_placeholder, m_glyph, glyph, 2.0));
    } else {
        p.save();
        p.setClipPath(circle);
        // The picture is scaled in device pixels to cover the square and is centred; the overflow
        // is clipped by the circle. For example, a 200×100 picture with diameter 40 at ratio 2
        // becomes 160×80, or 80×40 logical, drawn at x = −20.
        const QPixmap scaled = m_picture.scaled(QSize(m_diameter, m_diameter) * devicePixelRatioF(),
                                                Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QSizeF logical = QSizeF(scaled.size()) / devicePixelRatioF();
        p.drawPixmap(QRectF((m_diameter - logical.width()) / 2, (m_diameter - logical.height()) / 2,
                            logical.width(), logical.height()),
                     scaled, scaled.rect());
        p.restore();
        p.setPen(QPen(platform::toolkit::Theme::colors().outlineVariant, 1));
        p.drawEllipse(disc);
    }
    // The badge is 30% of the diameter at the bottom-right corner, and its pencil is 60% of the
    // badge.
    if (m_editBadge && !m_picture.isNull()) {
        const double badge = m_diameter * 0.3;
        const QRectF box(m_diameter - badge - 1, m_diameter - badge - 1, badge, badge);
        p.setPen(QPen(kit::white(), 2));
        p.setBrush(platform::toolkit::Theme::colors().primary);
        p.drawEllipse(box);
        const int glyph = static_cast<int>(badge * 0.6);
        p.drawPixmap(
            QRectF(box.center().x() - glyph / 2.0, box.center().y() - glyph / 2.0, glyph, glyph).toRect(),
            app_icons::glyph(app_icons::Glyph::Edit, kit::white(), glyph, 2.0));
    }
}

void GymLogoView::mouseReleaseEvent(QMouseEvent* event) {
    // The click counts only if the release lands inside the widget, so dragging off cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void GymLogoView::keyPressEvent(QKeyEvent* event) {
    // These keys are consumed here and not passed on to the base class.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace torvel

#include "moc_gym_logo_view.cpp"
