/*
 * Builds a bottom navigation bar as a frame holding one horizontal row of checkable tool buttons.
 * `addEntry` appends a button and its icon painter to two parallel lists, and a click reports the
 * entry's position through `chosen`. Buttons get no colours, fonts or icons when added. `select`
 * restyles the whole bar and repaints every icon in its ink colour, so it must run once entries
 * exist, and again after a change of accent or scale.
 */
#include "app/utils/kit/bottom_nav.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "app/utils/kit/colors.h"
#include "app/utils/kit/icon_size.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/theme.h"

namespace torvel::kit {

BottomNav::BottomNav(const QString& objectName, QWidget* parent) : QFrame(parent) {
    setObjectName(objectName);
    setAttribute(Qt::WA_StyledBackground, true);
    // The row is created here so that `addEntry` and `select` can reach it through `layout()`;
    // zero spacing lets the expanding buttons split the width with no gaps.
    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    platform::toolkit::MessageBar::keepClearOf(this);
}

QToolButton* BottomNav::addEntry(const QString& objectName, IconPainter icon) {
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    button->setCursor(Qt::PointingHandCursor);
    // Taken before the append, so the first entry reports 0, the second 1, and so on.
    const int index = m_entries.size();
    connect(button, &QToolButton::clicked, this, [this, index] { emit chosen(index); });
    layout()->addWidget(button);
    // `m_entries` and `m_icons` grow together, so `select` can index both by the same `i`.
    m_entries << button;
    m_icons << std::move(icon);
    return button;
}

// Only the positions both lists share are set; extra labels, or entries without a label, are left
// alone.
void BottomNav::setLabels(const QStringList& labels) {
    for (int i = 0; i < m_entries.size() && i < labels.size(); ++i)
        m_entries[i]->setText(labels[i]);
}

// Everything is rebuilt on each call because accent and scale may have changed. An `index` outside
// the entries leaves every entry unchecked and grey, though it is still stored as selected.
void BottomNav::select(int index, const QColor& accent, double scale) {
    m_selected = index;
    setStyleSheet(cardStyle(objectName(), CardLook{white(), grey(300), 0, 1}, scale));
    layout()->setContentsMargins(0, space(1, scale), 0, space(1, scale));
    // The accent itself when it already reads on white, otherwise a variant of it moved toward
    // black until it does.
    const QColor selected = readableOn(white(), accent);
    const int icon = iconSize(scale);
    for (int i = 0; i < m_entries.size(); ++i) {
        const QColor ink = i == index ? selected : grey(700);
        QToolButton* entry = m_entries[i];
        entry->setChecked(i == index);
        entry->setStyleSheet(barButtonStyle(ink, scale, 12, 4, 8));
        entry->setFont(platform::toolkit::Theme::labelLarge(scale));
        entry->setIcon(m_icons[i](ink, icon));
        entry->setIconSize(QSize(icon, icon));
        entry->setMinimumHeight(px(56, scale));
    }
}

}  // namespace torvel::kit

#include "moc_bottom_nav.cpp"
