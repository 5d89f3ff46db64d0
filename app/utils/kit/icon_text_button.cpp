#include "app/utils/kit/icon_text_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

#include "app/utils/kit/colors.h"

namespace torvel::kit {

void IconTextButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, option);

    const QSize iconSize = icon().isNull() ? QSize() : this->iconSize();
    const int gap = iconSize.isValid() ? qRound(iconSize.width() * 0.4) : 0;
    const int iconRoom = iconSize.isValid() ? iconSize.width() + gap : 0;
    const QFontMetrics metrics(font());
    const int room = std::max(0, width() - 16 - iconRoom);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, room);
    const int total = iconRoom + metrics.horizontalAdvance(shown);
    const int x = (width() - total) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    p.setPen(isEnabled() ? m_textColor : withAlpha(m_textColor, 0.6));
    const QRect textRect(rtl ? x : x + iconRoom, 0, metrics.horizontalAdvance(shown), height());
    if (iconSize.isValid()) {
        const int iconX = rtl ? x + total - iconSize.width() : x;
        p.drawPixmap(
            iconX, (height() - iconSize.height()) / 2,
            icon().pixmap(iconSize, devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled));
    }
    p.drawText(textRect, Qt::AlignCenter, shown);
}

}  // namespace torvel::kit

#include "moc_icon_text_button.cpp"
