/*
 * Builds Qt style-sheet text for cards, buttons, chips, badges, bar buttons, page backgrounds and
 * text colours, with every length passed through px at the caller's scale. The functions that
 * return a QString leave it to the caller to apply. setPageBackground, setTextColor, makeChip and
 * makeBadge apply it to the widget themselves, replacing whatever style sheet it held. Each
 * template is filled by chained QString::arg calls, and each call fills the lowest-numbered marker
 * still left, so the order of the calls must match the order of the markers.
 */
#include "app/utils/kit/styles.h"

#include <QLabel>
#include <QWidget>

#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "platform/toolkit/theme.h"

namespace torvel::kit {

using platform::toolkit::Theme;

QString cardStyle(const QString& objectName, const CardLook& look, double scale) {
    // An invalid colour, which a default-built CardLook holds, falls back to the theme's surface
    // here and to its outline variant on the next line.
    const QColor background = look.background.isValid() ? look.background : Theme::colors().surface;
    const QColor border = look.border.isValid() ? look.border : Theme::colors().outlineVariant;
    // A border with alpha 0, or a width of 0 or less, is written as none; for example, a fully
    // transparent border gives "border: none" whatever borderWidth says.
    const QString edge =
        border.alpha() == 0 || look.borderWidth <= 0
            ? QStringLiteral("none")
            : QStringLiteral("%1px solid %2").arg(px(look.borderWidth, scale)).arg(css(border));
    return QStringLiteral("#%1 { background: %2; border: %3; border-radius: %4px; }")
        .arg(objectName, css(background), edge)
        .arg(px(look.radius, scale));
}

void setPageBackground(QWidget* widget, const QColor& color) {
    // The rule below selects by object name, so an unnamed widget is given "page"; a name it
    // already has is kept.
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("page"));
    // Without this attribute a plain QWidget does not paint a style-sheet background.
    widget->setAttribute(Qt::WA_StyledBackground, true);
    widget->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(widget->objectName(), css(color)));
}

void setTextColor(QWidget* label, const QColor& color) {
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
}

QString filledButtonStyle(const QColor& color, double scale, const QColor& text) {
    const QColor ink = text.isValid() ? text : white();
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: none; border-radius: %3px; padding: 0 %4px;"
               " min-height: %5px; }"
               "QPushButton:hover { background: %6; }"
               "QPushButton:pressed { background: %7; }"
               "QPushButton:focus { border: %8px solid %9; }"
               "QPushButton:disabled { background: %10; color: %11; }")
        .arg(css(color), css(ink))
        .arg(px(20, scale))
        .arg(px(16, scale))
        .arg(px(40, scale))
        .arg(css(color.darker(108)), css(color.darker(120)))
        .arg(px(2, scale))
        .arg(css(color.darker(150)), css(grey(400)), css(white()));
}

QString tonalButtonStyle(const QColor& color, double scale) {
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: none; border-radius: %3px; padding: 0 %4px;"
               " min-height: %5px; }"
               "QPushButton:hover { background: %6; }"
               "QPushButton:focus { border: %7px solid %2; }"
               "QPushButton:disabled { color: %8; background: %9; }")
        .arg(css(color, 0.12), css(color))
        .arg(px(20, scale))
        .arg(px(16, scale))
        .arg(px(40, scale))
        .arg(css(color, 0.2))
        .arg(px(2, scale))
        .arg(css(grey(500)), css(grey(200)));
}

QString outlinedButtonStyle(const QColor& color, double scale) {
    return QStringLiteral(
               "QPushButton { background: transparent; color: %1; border: %2px solid %1; border-radius: %3px;"
               " padding: 0 %4px; min-height: %5px; }"
               "QPushButton:hover { background: %6; }"
               "QPushButton:focus { border-width: %7px; }"
               "QPushButton:disabled { color: %8; border-color: %8; }")
        .arg(css(color))
        .arg(px(1, scale))
        .arg(px(20, scale))
        .arg(px(16, scale))
        .arg(px(40, scale))
        .arg(css(color, 0.08))
        .arg(px(2, scale))
        .arg(css(grey(400)));
}

QString textButtonStyle(const QColor& color, double scale) {
    return QStringLiteral(
               "QPushButton { background: transparent; color: %1; border: none; border-radius: %2px;"
               " padding: 0 %3px; min-height: %4px; }"
               "QPushButton:hover { background: %5; }"
               "QPushButton:focus { border: %6px solid %7; }"
               "QPushButton:disabled { color: %8; }")
        .arg(css(color))
        .arg(px(20, scale))
        .arg(px(12, scale))
        .arg(px(40, scale))
        .arg(css(color, 0.08))
        .arg(px(1, scale))
        .arg(css(color, 0.5), css(grey(400)));
}

void makeChip(QLabel* label, const QColor& color, double scale, const QColor& surface) {
    constexpr double kWash = 0.12;
    // With a surface, the wash is laid over it to get the colour the chip really shows, and
    // readableOn picks the text shade against that.
    const QColor ink =
        surface.isValid() ? readableOn(laidOver(withAlpha(color, kWash), surface), color) : color;
    label->setFont(Theme::labelSmall(scale));
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px; padding: %4px %5px;")
                             .arg(css(ink), css(color, kWash))
                             .arg(px(8, scale))
                             .arg(px(2, scale))
                             .arg(px(8, scale)));
}

void makeBadge(QLabel* label, const QColor& color, double scale) {
    label->setFont(Theme::labelSmall(scale));
    // Uses the same radius and padding as a chip, but with white text on the solid colour and no
    // contrast check.
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px; padding: %4px %5px;")
                             .arg(css(white()), css(color))
                             .arg(px(8, scale))
                             .arg(px(2, scale))
                             .arg(px(8, scale)));
}

QString barButtonStyle(const QColor& ink, double scale, double radius, double paddingY, double paddingX) {
    // Disabled resets the background to transparent, so the hover wash never shows; radius and
    // paddings come from the caller and are scaled here.
    return QStringLiteral(
               "QToolButton { color: %1; background: transparent; border: none; border-radius: %2px;"
               " padding: %3px %4px; }"
               "QToolButton:hover { background: %5; }"
               "QToolButton:disabled { background: transparent; }")
        .arg(css(ink))
        .arg(px(radius, scale))
        .arg(px(paddingY, scale))
        .arg(px(paddingX, scale))
        .arg(css(whiteAlpha(0.16)));
}

}  // namespace torvel::kit
