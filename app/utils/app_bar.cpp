#include "app/utils/app_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "app/utils/kit/colors.h"
#include "app/utils/kit/icon_size.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "app/utils/painted_icons.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace {

QToolButton* makeButton(QWidget* bar, const QString& objectName) {
    auto* button = new QToolButton(bar);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // Sizes of the buttons stay as they are at any scale; applyScale sizes the icons.
    button->setStyleSheet(kit::barButtonStyle(kit::white(), 1.0));
    return button;
}

}  // namespace

AppBar::AppBar(const QString& title, const QColor& background, bool withBack, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("appBar"));
    setAttribute(Qt::WA_StyledBackground, true);
    m_row = new QHBoxLayout(this);
    m_row->setSpacing(0);
    if (withBack) {
        m_back = makeButton(this, QStringLiteral("backButton"));
        connect(m_back, &QToolButton::clicked, this, [this] {
            if (auto* navigator = platform::toolkit::Navigator::of(this))
                navigator->pop();
        });
        m_row->addWidget(m_back);
    }
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setTextFormat(Qt::PlainText);
    // Styled on the label itself, so a screen may rename it for its tests and keep the white text.
    kit::setTextColor(m_title, kit::white());
    m_row->addWidget(m_title, 1);
    m_balance = new QWidget(this);
    m_row->addWidget(m_balance);
    setBackground(background);
    applyScale(1.0);
}

void AppBar::setTitle(const QString& title) {
    m_title->setText(title);
}

QString AppBar::title() const {
    return m_title->text();
}

void AppBar::setBackground(const QColor& background) {
    // Under a white title and buttons a light hue (orange, green, light blue) takes its darker shade.
    m_asked = background;
    m_background = m_ink == kit::white() ? kit::readableUnderWhite(background) : background;
    setStyleSheet(QStringLiteral("#appBar { background: %1; }").arg(kit::css(m_background)));
}

void AppBar::setInk(const QColor& ink) {
    m_ink = ink;
    kit::setTextColor(m_title, m_ink);
    for (auto* button : findChildren<QToolButton*>())
        button->setStyleSheet(kit::barButtonStyle(m_ink, 1.0));
    setBackground(m_asked);
    paintBackArrow();
}

void AppBar::addAction(QWidget* action) {
    action->setParent(this);
    m_row->insertWidget(m_row->indexOf(m_balance), action);
    balanceTitle();
}

QToolButton* AppBar::addActionButton(const QString& objectName) {
    QToolButton* button = makeButton(this, objectName);
    const int icon = kit::iconSize(m_scale);
    button->setIconSize(QSize(icon, icon));
    addAction(button);
    return button;
}

void AppBar::applyScale(double scale, int height, int titlePixels) {
    m_scale = scale;
    setFixedHeight(kit::px(height, scale));
    m_row->setContentsMargins(kit::px(8, scale), 0, kit::px(8, scale), 0);
    QFont font = platform::toolkit::Theme::titleLarge(scale);
    font.setPixelSize(kit::px(titlePixels, scale));
    font.setBold(true);
    m_title->setFont(font);
    paintBackArrow();
    // Every button of the bar shows its icon at the kit's icon size.
    const int icon = kit::iconSize(scale);
    for (auto* button : findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        button->setIconSize(QSize(icon, icon));
    balanceTitle();
}

void AppBar::balanceTitle() {
    // Whatever stands at one end is matched by empty room at the other, so the title stays centred.
    int start = m_back != nullptr ? m_back->sizeHint().width() : 0;
    int end = 0;
    for (int i = m_row->indexOf(m_title) + 1; i < m_row->indexOf(m_balance); ++i) {
        if (QWidget* widget = m_row->itemAt(i)->widget(); widget != nullptr && !widget->isHidden())
            end += widget->sizeHint().width();
    }
    m_balance->setFixedWidth(qMax(0, start - end));
}

void AppBar::paintBackArrow() {
    if (m_back == nullptr)
        return;
    const int size = kit::iconSize(m_scale);
    const qreal ratio = devicePixelRatioF();
    // Left-pointing in left-to-right pages, right-pointing in right-to-left ones.
    const QPixmap arrow = icons::backArrow(m_ink, size, ratio, layoutDirection() == Qt::RightToLeft);
    m_back->setIcon(QIcon(arrow));
    m_back->setIconSize(QSize(size, size));
}

void AppBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange)
        paintBackArrow();
    QFrame::changeEvent(event);
}

}  // namespace torvel

#include "moc_app_bar.cpp"
