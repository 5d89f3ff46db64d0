/*
 * Implements the shared entrance pieces: LogoBadge paints a round logo on a red glow, scaled about
 * its centre by `growth`, and SlideHolder shows one child shifted down by a fraction of its own
 * height. Both expose their value as a Qt property, so a property animation can drive setGrowth or
 * setOffset, and each setter repaints or re-places at once. Two free helpers prepare a fade-in and
 * perform the screen's single faded route replacement.
 */
#include "app/screens/common/intro_widgets.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "app/utils/assets.h"
#include "app/utils/kit/colors.h"
#include "app/utils/painted_icons.h"
#include "platform/toolkit/navigator.h"

namespace torvel {

// The glow margin is a fifth of the diameter in integer division, so diameter 120 gives 24 and a
// 168×168 widget that holds the glow around the circle at growth 1.0.
LogoBadge::LogoBadge(int diameter, int fallbackIconSize, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_fallbackIconSize(fallbackIconSize), m_glow(diameter / 5) {
    setObjectName(QStringLiteral("logoBadge"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(diameter + 2 * m_glow, diameter + 2 * m_glow);
}

const QPixmap& LogoBadge::image() const {
    // Loaded on first use, from paint or showsImage; a failed load caches a null pixmap, so the
    // file is not read again.
    if (!m_image)
        m_image = QPixmap(assetPath(QStringLiteral("assets/logo.png")));
    return *m_image;
}

void LogoBadge::setGrowth(qreal growth) {
    m_growth = growth;
    update();
}

void LogoBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Translating to the centre before scaling makes `growth` scale about the middle, and every
    // later coordinate is relative to that centre.
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(m_growth, m_growth);

    // The glow: red fading to nothing from the circle's edge outwards.
    const qreal radius = m_diameter / 2.0;
    QRadialGradient glow(QPointF(0, 0), radius + m_glow);
    // The gradient stop where the circle's rim falls, as a fraction of the outer radius: diameter
    // 120 and glow 24 give 60 / 84 ≈ 0.71, so the alpha runs 110 → 90 inside the circle and 90 → 0
    // across the margin.
    const qreal edge = radius / (radius + m_glow);
    glow.setColorAt(0.0, kit::withAlpha(kit::red(600), 110 / 255.0));
    glow.setColorAt(edge, kit::withAlpha(kit::red(600), 90 / 255.0));
    glow.setColorAt(1.0, kit::withAlpha(kit::red(600), 0.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(0, 0), radius + m_glow, radius + m_glow);

    // A black disc under the logo, so transparent parts of the image show black rather than the
    // glow.
    const QRectF circle(-radius, -radius, m_diameter, m_diameter);
    painter.setBrush(kit::black());
    painter.drawEllipse(circle);
    const QPixmap& picture = image();
    if (!picture.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        // The clip makes a square image round; the whole pixmap is stretched into the circle's
        // bounding square.
        painter.setClipPath(clip);
        painter.drawPixmap(circle, picture, QRectF(picture.rect()));
    } else {
        // The fallback is rendered at the screen's pixel ratio to stay sharp, then drawn centred
        // on the origin.
        const qreal ratio = devicePixelRatioF();
        const QPixmap icon = icons::fitness(kit::white(), m_fallbackIconSize, ratio);
        painter.drawPixmap(QPointF(-m_fallbackIconSize / 2.0, -m_fallbackIconSize / 2.0), icon);
    }
}

SlideHolder::SlideHolder(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content) {
    // The content is a child but in no layout; place() alone sets its geometry.
    content->setParent(this);
    setSizePolicy(content->sizePolicy());
}

void SlideHolder::setOffset(qreal offset) {
    m_offset = offset;
    place();
}

QSize SlideHolder::sizeHint() const {
    return m_content->sizeHint();
}

QSize SlideHolder::minimumSizeHint() const {
    return m_content->minimumSizeHint();
}

bool SlideHolder::hasHeightForWidth() const {
    return m_content->hasHeightForWidth();
}

int SlideHolder::heightForWidth(int width) const {
    return m_content->heightForWidth(width);
}

void SlideHolder::resizeEvent(QResizeEvent*) {
    place();
}

bool SlideHolder::event(QEvent* event) {
    // A layout request from the content is passed up, so the parent's layout rereads the hints
    // this holder forwards from the content.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

void SlideHolder::place() {
    // The content keeps the holder's size and moves down: offset 0.2 at height 300 puts it at y =
    // 60, and the part below the holder's edge is clipped.
    m_content->setGeometry(0, qRound(m_offset * height()), width(), height());
}

QGraphicsOpacityEffect* hideForFadeIn(QWidget* widget) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.0);
    widget->setGraphicsEffect(effect);
    return effect;
}

void replaceOnceWithFade(QWidget* from, QWidget* page, bool& left) {
    // Only the first call may navigate; any later page is deleted, since nothing else owns it.
    if (left) {
        delete page;
        return;
    }
    left = true;
    // Without a navigator the page is deleted rather than left parentless.
    if (auto* navigator = platform::toolkit::Navigator::of(from))
        navigator->replaceWithFade(page);
    else
        delete page;
}

}  // namespace torvel

#include "moc_intro_widgets.cpp"
