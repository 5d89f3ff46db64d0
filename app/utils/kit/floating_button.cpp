/*
 * Keeps a filled, rounded push button in the reading-end bottom corner of the page it is given as
 * parent. The constructor makes the button watch the page's events, so a resize, show, direction
 * change or layout request of the page calls place(); the button's own direction, language and
 * font changes and its own show do the same. applyScale rebuilds the style sheet from the current
 * colour and scale, fixes the height and places the button again, and setColor and setLabel lead
 * into that same path.
 */
#include "app/utils/kit/floating_button.h"

#include <QEvent>

#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/theme.h"

namespace torvel::kit {

using platform::toolkit::Theme;

FloatingButton::FloatingButton(const QColor& color, QWidget* page) : QPushButton(page), m_color(color) {
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    // `page` must not be null: it is dereferenced here so that eventFilter sees its resizes, shows
    // and layout changes.
    page->installEventFilter(this);
    platform::toolkit::MessageBar::keepClearOf(this);  // floating messages never cover it
    // Styles, sizes and places the button at the default scale 1.0 before any caller sets one; the
    // empty icon leaves the icon unset.
    applyScale(m_scale);
}

int FloatingButton::margin() const {
    return px(16, m_scale);
}

void FloatingButton::applyScale(double scale, const QIcon& icon) {
    m_scale = scale;
    setFont(Theme::labelLarge(scale));
    // An empty icon keeps the current one, so setColor can restyle the button without losing its
    // icon.
    if (!icon.isNull())
        setIcon(icon);
    setIconSize(QSize(px(22, scale), px(22, scale)));
    // Hover lightens the fill and press darkens it, by a factor of 1.2 either way, and keyboard
    // focus adds a border of translucent white.
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px;"
                                 " padding: 0 %4px; }"
                                 "QPushButton:hover { background: %5; }"
                                 "QPushButton:pressed { background: %6; }"
                                 "QPushButton:focus { border: %7px solid %8; }")
                      .arg(css(m_color), css(white()))
                      .arg(px(16, scale))
                      .arg(px(20, scale))
                      .arg(css(m_color.lighter(120)), css(m_color.darker(120)))
                      .arg(px(2, scale))
                      .arg(css(whiteAlpha(0.8))));
    // Only the height is fixed; place takes the width from sizeHint each time, so the button
    // follows its label's length.
    setFixedHeight(px(56, scale));
    place();
}

void FloatingButton::setColor(const QColor& color) {
    // The same colour returns early and skips rebuilding the style sheet.
    if (color == m_color)
        return;
    m_color = color;
    applyScale(m_scale);
}

void FloatingButton::setLabel(const QString& text) {
    setText(text);
    // A new label changes sizeHint's width, so the geometry is worked out again.
    place();
}

void FloatingButton::place() {
    QWidget* page = parentWidget();
    if (page == nullptr)
        return;
    const QSize size(sizeHint().width(), height());
    const int gap = margin();
    const bool rtl = page->layoutDirection() == Qt::RightToLeft;
    // Left to right, the right edge sits `gap` from the page's right edge: page width 800, gap 16,
    // button width 120 gives x = 664. Right to left, x is simply `gap`.
    const int x = rtl ? gap : page->width() - gap - size.width();
    const int y = page->height() - gap - size.height();
    setGeometry(QRect(QPoint(x, y), size));
    // Keeps the button above the page's other children, including ones added since it was last
    // placed.
    raise();
}

bool FloatingButton::eventFilter(QObject* watched, QEvent* event) {
    // Only the page's events move the button; events of any other watched object pass through
    // untouched.
    if (watched == parentWidget()) {
        switch (event->type()) {
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::LayoutDirectionChange:
            case QEvent::LayoutRequest:
                place();
                break;
            default:
                break;
        }
    }
    // Returns the base result, so the page's events are never swallowed here.
    return QPushButton::eventFilter(watched, event);
}

void FloatingButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::LanguageChange ||
        event->type() == QEvent::FontChange)
        place();
}

void FloatingButton::showEvent(QShowEvent* event) {
    QPushButton::showEvent(event);
    place();
}

}  // namespace torvel::kit

#include "moc_floating_button.cpp"
