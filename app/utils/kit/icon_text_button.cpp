/*
 * Paints a push button whose frame comes from its style while the icon, the label and an optional
 * trailing icon are drawn by hand as one group centred in the button. In right-to-left layouts the
 * leading icon moves to the right end and the trailing icon to the left. The label is elided to
 * whatever room the icons and a fixed 16 px allowance leave, and sizeHint widens the base hint by
 * the trailing icon and its gap.
 */
#include "app/utils/kit/icon_text_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

#include "app/utils/kit/colors.h"
#include "app/utils/kit/shown_label.h"

namespace torvel::kit {

QSize IconTextButton::sizeHint() const {
    QSize hint = QPushButton::sizeHint();
    if (!m_trailingIcon.isNull())
        hint.rwidth() += iconSize().width() + qRound(iconSize().width() * 0.4);
    return hint;
}

void IconTextButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Without the text and icon the style draws only the frame, so nothing is drawn twice.
    option.text.clear();
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, option);

    const QSize iconSize = icon().isNull() ? QSize() : this->iconSize();
    const int gap = iconSize.isValid() ? qRound(iconSize.width() * 0.4) : 0;
    const int iconRoom = iconSize.isValid() ? iconSize.width() + gap : 0;
    const QSize trailingSize = m_trailingIcon.isNull() ? QSize() : this->iconSize();
    const int trailingRoom =
        trailingSize.isValid() ? trailingSize.width() + qRound(trailingSize.width() * 0.4) : 0;
    const QFontMetrics metrics(font());
    // The room for the label never goes below 0, even on a button narrower than its icons.
    const int room = std::max(0, width() - 16 - iconRoom - trailingRoom);
    const QString shown = metrics.elidedText(labelOf(text()), Qt::ElideRight, room);
    const int total = iconRoom + metrics.horizontalAdvance(shown) + trailingRoom;
    // Centres the whole group: width 200 and total 120 give x = 40, with 40 px on either side.
    const int x = (width() - total) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    p.setPen(isEnabled() ? m_textColor : withAlpha(m_textColor, 0.6));
    // The text starts after the leading icon's room left to right, and after the trailing icon's
    // room right to left.
    const QRect textRect(rtl ? x + trailingRoom : x + iconRoom, 0, metrics.horizontalAdvance(shown),
                         height());
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    if (iconSize.isValid()) {
        // Right to left, the leading icon ends the group on its right.
        const int iconX = rtl ? x + total - iconSize.width() : x;
        p.drawPixmap(iconX, (height() - iconSize.height()) / 2,
                     icon().pixmap(iconSize, devicePixelRatioF(), mode));
    }
    if (trailingSize.isValid()) {
        const int trailingX = rtl ? x : x + total - trailingSize.width();
        p.drawPixmap(trailingX, (height() - trailingSize.height()) / 2,
                     m_trailingIcon.pixmap(trailingSize, devicePixelRatioF(), mode));
    }
    p.drawText(textRect, Qt::AlignCenter, shown);
}

}  // namespace torvel::kit

#include "moc_icon_text_button.cpp"
