/*
 * Paints cards with a QPainter and writes the matching style sheets, so painted and widget cards
 * share fill, border and hover wash. `hoverFill` mixes the theme's primary, or a given accent,
 * into a background at a fixed 4 %. Both `paintCard` and `tappableCardStyle` use it. Any invalid
 * colour in a `CardLook` falls back to the theme's surface and outline colours.
 */
#include "app/utils/kit/card_look.h"

#include <QPainter>

#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "platform/toolkit/theme.h"

namespace torvel::kit {

namespace {

using platform::toolkit::Theme;

// The share of the accent in a hover fill: 4 %.
constexpr double kWash = 0.04;

QColor orPrimary(const QColor& color) {
    return color.isValid() ? color : Theme::colors().primary;
}

// A straight mix per channel that keeps `under`'s opacity: a channel of 255 under 0 at 0.04 gives
// qRound(244.8) = 245.
QColor blend(const QColor& under, const QColor& over, double amount) {
    const auto mix = [amount](int a, int b) { return qRound(a + (b - a) * amount); };
    return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()),
                  mix(under.blue(), over.blue()), under.alpha());
}

}  // namespace

QColor hoverFill(const QColor& background, const QColor& accent) {
    const QColor wash = orPrimary(accent);
    // On an invalid or fully transparent background, mixing would tint nothing visible, so the
    // accent itself is returned at 4 % opacity.
    if (!background.isValid() || background.alpha() == 0)
        return withAlpha(wash, kWash);
    return blend(background, wash, kWash);
}

QPainterPath paintCard(QPainter& painter, const QRectF& rect, const CardLook& look, double scale,
                       const CardState& state, bool shadow) {
    const double radius = look.radius * scale;
    QPainterPath body;
    body.addRoundedRect(rect, radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (shadow) {
        // Three faint layers a little lower each: depth by tone, not a heavy drop shadow.
        for (int i = 3; i >= 1; --i) {
            QPainterPath layer;
            // Layers are drawn from the lowest up: offsets 2.1, 1.4 and 0.7 times `scale` at
            // opacities 0.03, 0.06 and 0.09, so the darkest layer sits nearest the card.
            layer.addRoundedRect(rect.translated(0, i * 0.7 * scale), radius, radius);
            painter.fillPath(layer, blackAlpha(0.03 * (4 - i)));
        }
    }
    const QColor background = look.background.isValid() ? look.background : Theme::colors().surface;
    painter.fillPath(body, state.hovered ? hoverFill(background, state.accent) : background);
    // Selection wins over the look's border, and the theme's outline is the last fallback.
    const QColor border = state.selected          ? orPrimary(state.accent)
                          : look.border.isValid() ? look.border
                                                  : Theme::colors().outlineVariant;
    // The width is used as given, not multiplied by `scale` as the radius is; selection thickens
    // it by half.
    const double width = state.selected ? 1.5 * look.borderWidth : look.borderWidth;
    if (border.alpha() > 0 && width > 0) {
        painter.setPen(QPen(border, width));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(body);
    }
    // Restores the painter's pen, brush and render hints, so the caller's later drawing is
    // unaffected.
    painter.restore();
    return body;
}

QString tappableCardStyle(const QString& objectName, const CardLook& look, const QColor& accent,
                          double scale) {
    const QColor background = look.background.isValid() ? look.background : Theme::colors().surface;
    const QColor border = look.border.isValid() ? look.border : Theme::colors().outlineVariant;
    const QColor tint = orPrimary(accent);
    const int edge = px(look.borderWidth, scale);
    // `arg` fills the lowest remaining placeholder, every occurrence of it, so the calls below
    // must keep this order. The hover border gets opacity 0 when the resting border is
    // transparent, so an invisible border stays invisible under the pointer.
    return QStringLiteral(
               "QFrame#%1 { background: %2; border: %3px solid %4; border-radius: %5px; }"
               "QFrame#%1:hover { background: %6; border-color: %7; }"
               "QFrame#%1:focus { border: %8px solid %9; }"
               "QFrame#%1 QLabel { background: transparent; border: none; }")
        .arg(objectName, css(background))
        .arg(edge)
        .arg(css(border))
        .arg(px(look.radius, scale))
        .arg(css(hoverFill(background, tint)), css(tint, border.alpha() == 0 ? 0.0 : 0.5))
        .arg(px(2, scale))
        .arg(css(tint));
}

}  // namespace torvel::kit
