/*
 * Hosts the player's main screen: a branded title bar, a stack of tab pages and a bottom bar of
 * tab buttons, with the tabs to show decided by the gym's brand switches. setTenantData reads the
 * brand, deletes the pages of tabs now switched off, creates the missing pages with their buttons,
 * reloads the logo when its address changes and calls rebuild. rebuild lays the buttons out in tab
 * order, keeps the selection within range, shows the selected page and then calls retranslate and
 * applyScale, which repaint labels, colours, icons and sizes. Pages and buttons are kept in maps
 * keyed by the tab's integer value, while m_selected is a position in m_tabs, not a tab.
 */
#include "app/screens/player/player_app_ui.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/screens/player/player_diet_tab.h"
#include "app/screens/player/player_home_tab.h"
#include "app/screens/player/player_profile_tab.h"
#include "app/screens/player/player_supplements_tab.h"
#include "app/screens/player/player_workout_tab.h"
#include "app/utils/app_icons.h"
#include "app/utils/image_loader.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/round_picture.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using player::Tab;

namespace {

// Gives the translation key of a tab's label; a value outside the enum gets an empty key.
const char* labelKey(Tab tab) {
    switch (tab) {
        case Tab::Home:
            return "nav_home";
        case Tab::Workout:
            return "nav_workout";
        case Tab::Diet:
            return "nav_diet";
        case Tab::Supplements:
            return "nav_supplements";
        case Tab::Profile:
            return "nav_profile";
    }
    return "";
}

// Gives each tab its icon; a value outside the enum falls back to the dashboard icon.
app_icons::Glyph glyphOf(Tab tab) {
    switch (tab) {
        case Tab::Home:
            return app_icons::Glyph::Dashboard;
        case Tab::Workout:
            return app_icons::Glyph::Fitness;
        case Tab::Diet:
            return app_icons::Glyph::Menu;
        case Tab::Supplements:
            return app_icons::Glyph::Medication;
        case Tab::Profile:
            return app_icons::Glyph::Person;
    }
    return app_icons::Glyph::Dashboard;
}

const char* objectNameOf(Tab tab) {
    switch (tab) {
        case Tab::Home:
            return "navHome";
        case Tab::Workout:
            return "navWorkout";
        case Tab::Diet:
            return "navDiet";
        case Tab::Supplements:
            return "navSupplements";
        case Tab::Profile:
            return "navProfile";
    }
    return "";
}

// Crops the picture to a circle and draws a white ring inset by half its 1.5 px pen; at size 45
// the ring runs from 0.75 to 44.25.
QPixmap circleLogo(const QPixmap& source, int size) {
    QPixmap out = kit::roundPicture(source, size);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kit::white(), 1.5));
    painter.drawEllipse(QRectF(0.75, 0.75, size - 1.5, size - 1.5));
    return out;
}

}  // namespace

// Builds only the three bands; the pages and buttons come from setTenantData, and the button row
// is filled by rebuild.
PlayerAppUI::PlayerAppUI(QString playerId, player::EncodableMap tenantData, QWidget* parent)
    : QWidget(parent), m_playerId(std::move(playerId)) {
    setObjectName(QStringLiteral("playerAppUI"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_appBar = new QWidget(this);
    m_appBar->setObjectName(QStringLiteral("playerAppBar"));
    m_appBar->setAttribute(Qt::WA_StyledBackground);
    auto* barRow = new QHBoxLayout(m_appBar);
    // Stretches on both sides keep the logo or brand name centred.
    barRow->addStretch();
    m_logo = new QLabel(m_appBar);
    m_logo->setObjectName(QStringLiteral("playerAppBarLogo"));
    barRow->addWidget(m_logo);
    m_brandName = new QLabel(m_appBar);
    m_brandName->setObjectName(QStringLiteral("playerAppBarTitle"));
    m_brandName->setTextFormat(Qt::PlainText);
    barRow->addWidget(m_brandName);
    barRow->addStretch();
    column->addWidget(m_appBar);

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("playerTabs"));
    column->addWidget(m_body, 1);

    m_navBar = new QWidget(this);
    m_navBar->setObjectName(QStringLiteral("playerNavBar"));
    m_navBar->setAttribute(Qt::WA_StyledBackground);
    m_navRow = new QHBoxLayout(m_navBar);
    // Floating messages sit above the tab bar instead of covering it.
    toolkit::MessageBar::keepClearOf(m_navBar);
    column->addWidget(m_navBar);

    setTenantData(tenantData);
}

// Creates one page with its button and files both under int(tab). The button is not placed in the
// row here; rebuild does that in tab order.
QWidget* PlayerAppUI::createTab(Tab tab) {
    QWidget* page = nullptr;
    switch (tab) {
        case Tab::Home:
            page = new PlayerHomeTab(
                m_playerId, m_brand, [this](int position) { selectTab(position); }, m_body);
            break;
        case Tab::Workout:
            page = new PlayerWorkoutTab(m_playerId, m_body);
            break;
        case Tab::Diet:
            page = new PlayerDietTab(m_playerId, m_body);
            break;
        case Tab::Supplements:
            page = new PlayerSupplementsTab(m_playerId, m_body);
            break;
        case Tab::Profile:
            page = new PlayerProfileTab(m_playerId, m_body);
            break;
    }
    m_body->addWidget(page);
    auto* button = new QToolButton(m_navBar);
    button->setObjectName(QString::fromLatin1(objectNameOf(tab)));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The position is looked up at click time because the order of m_tabs changes when the gym
    // switches tabs; a tab no longer shown does nothing.
    connect(button, &QToolButton::clicked, this, [this, tab] {
        const int position = m_tabs.indexOf(tab);
        if (position >= 0)
            selectTab(position);
    });
    m_pages.insert(int(tab), page);
    m_navButtons.insert(int(tab), button);
    return page;
}

void PlayerAppUI::setTenantData(const player::EncodableMap& tenantData) {
    m_tenantData = tenantData;
    const auto brand = player::PlayerBrand::from(tenantData);
    // Compared before m_brand is replaced, since the comparison needs the old address.
    const bool logoChanged = brand.logoUrl != m_brand.logoUrl;
    m_brand = brand;
    m_tabs = player::shownTabs(m_brand.switches);
    // A tab the gym switches off goes with its live queries; switched on again, it starts anew.
    for (const int key : m_pages.keys()) {
        if (m_tabs.contains(Tab(key)))
            continue;
        QWidget* page = m_pages.take(key);
        m_body->removeWidget(page);
        delete page;
        delete m_navButtons.take(key);
    }
    for (Tab tab : m_tabs)
        if (!m_pages.contains(int(tab)))
            createTab(tab);
    // An existing home page is given the new brand too, not just a newly created one.
    if (auto* home = qobject_cast<PlayerHomeTab*>(m_pages.value(int(Tab::Home))))
        home->setBrand(m_brand);
    // Reloads when the address changed or no picture has been loaded yet; the old picture is
    // cleared first, and an empty address loads nothing.
    if (logoChanged || m_logoPixmap.isNull()) {
        m_logoPixmap = QPixmap();
        if (m_brand.logoUrl && !m_brand.logoUrl->isEmpty()) {
            // The callback checks that the screen still exists, and a picture that arrives later
            // is drawn through applyScale.
            loadImage(this, *m_brand.logoUrl, [self = QPointer<PlayerAppUI>(this)](const QPixmap& pixmap) {
                if (!self)
                    return;
                self->m_logoPixmap = pixmap;
                self->applyScale();
            });
        }
    }
    rebuild();
}

void PlayerAppUI::rebuild() {
    // Buttons in tab order.
    while (m_navRow->count() > 0)
        delete m_navRow->takeAt(0);
    for (Tab tab : m_tabs)
        m_navRow->addWidget(m_navButtons.value(int(tab)));
    // If tabs were switched off and the selected position no longer exists, the selection returns
    // to the first tab: with five tabs cut to three, position 3 becomes 0.
    if (m_selected >= m_tabs.size())
        m_selected = 0;
    m_body->setCurrentWidget(m_pages.value(int(m_tabs.at(m_selected))));
    for (Tab tab : m_tabs)
        m_navButtons.value(int(tab))->setChecked(tab == m_tabs.at(m_selected));
    // The title bar is hidden on the first position, whichever tab that is.
    m_appBar->setVisible(m_selected != 0);
    retranslate();
    applyScale();
    if (auto* home = qobject_cast<PlayerHomeTab*>(m_pages.value(int(Tab::Home))))
        home->rebuildCourseArea();
}

void PlayerAppUI::selectTab(int position) {
    // Any position outside the shown tabs selects the first one.
    m_selected = position >= 0 && position < m_tabs.size() ? position : 0;
    rebuild();
}

Tab PlayerAppUI::currentTab() const {
    // Falls back to Home when m_selected is not a valid position.
    return m_tabs.value(m_selected, Tab::Home);
}

void PlayerAppUI::retranslate() {
    for (auto it = m_navButtons.begin(); it != m_navButtons.end(); ++it)
        it.value()->setText(toolkit::tr(QString::fromLatin1(labelKey(Tab(it.key())))));
    m_brandName->setText(player::shownText(m_brand.brandName));
}

void PlayerAppUI::applyScale() {
    const double scale = ScaleContext::of(this).scale;
    // A logo address that is present, even an empty one, hides the brand name.
    const bool hasLogo = m_brand.logoUrl.has_value();
    m_logo->setVisible(hasLogo);
    m_brandName->setVisible(!hasLogo);
    if (hasLogo) {
        const int size = kit::px(45, scale);
        m_logo->setFixedSize(size, size);
        m_logo->setPixmap(circleLogo(m_logoPixmap, size));
    }
    // The bar keeps the gym's own colour; its title takes the shade of white (or black) that reads on it.
    const QColor barColor = m_brand.primary;
    const QColor barInk = kit::readableOn(barColor, kit::white());
    m_appBar->setFixedHeight(kit::px(60, scale));
    m_appBar->setStyleSheet(
        QStringLiteral("#playerAppBar { background: %1; } #playerAppBarTitle { color: %2; "
                       "font-weight: bold; font-size: %3px; }")
            .arg(kit::css(barColor), kit::css(barInk))
            .arg(kit::px(20, scale)));
    m_body->setStyleSheet(
        QStringLiteral("#playerTabs { background: %1; }").arg(kit::css(m_brand.background)));
    kit::setPageBackground(m_body, m_brand.background);
    // The bar is white: the gym's colours take the shade that reads on it (on the selected destination's
    // tint too), so a white or a pale brand still shows its labels and icons.
    const QColor selectedUnder = player::tinted(kit::white(), m_brand.primary, 0.2);
    const QColor selectedInk = kit::readableOn(selectedUnder, m_brand.primary);
    const QColor ink = kit::readableOn(kit::white(), m_brand.subText);
    m_navBar->setFixedHeight(kit::px(80, scale));
    m_navBar->setStyleSheet(
        QStringLiteral("#playerNavBar { background: %1; border-top: 1px solid %2; }"
                       "#playerNavBar QToolButton { color: %3; font-size: %4px; border: none; padding: %5px; "
                       "border-radius: %6px; }"
                       "#playerNavBar QToolButton:checked { color: %7; font-weight: bold; background: %8; }")
            .arg(kit::css(kit::white()), kit::css(kit::grey(300)), kit::css(ink))
            .arg(kit::px(12, scale))
            .arg(kit::px(4, scale))
            .arg(kit::px(16, scale))
            .arg(kit::css(selectedInk), kit::css(selectedUnder)));
    const int iconSize = kit::px(24, scale);
    for (auto it = m_navButtons.begin(); it != m_navButtons.end(); ++it) {
        const app_icons::Glyph which = glyphOf(Tab(it.key()));
        QIcon icon;
        // Both pixel ratios are added for the unchecked and checked states, so the checked
        // button's icon follows the selected colour.
        for (const qreal ratio : {1.0, 2.0}) {
            icon.addPixmap(app_icons::glyph(which, ink, iconSize, ratio), QIcon::Normal, QIcon::Off);
            icon.addPixmap(app_icons::glyph(which, selectedInk, iconSize, ratio), QIcon::Normal, QIcon::On);
        }
        it.value()->setIcon(icon);
        it.value()->setIconSize(QSize(iconSize, iconSize));
        it.value()->setText(toolkit::tr(QString::fromLatin1(labelKey(Tab(it.key())))));
        QFont font = it.value()->font();
        font.setPixelSize(kit::px(12, scale));
        it.value()->setFont(font);
    }
    // The workout, diet and supplement pages take the brand's background and text colours whenever
    // the bar is repainted.
    if (auto* workout = qobject_cast<PlayerWorkoutTab*>(m_pages.value(int(Tab::Workout))))
        workout->setPageColors(m_brand.background, m_brand.text);
    for (const Tab plan : {Tab::Diet, Tab::Supplements})
        if (auto* page = qobject_cast<PlayerPlanPage*>(m_pages.value(int(plan))))
            page->setPageColors(m_brand.background, m_brand.text);
}

void PlayerAppUI::changeEvent(QEvent* event) {
    // The labels are set inside applyScale, so a language change repaints them.
    if (event->type() == QEvent::LanguageChange)
        applyScale();
    QWidget::changeEvent(event);
}

void PlayerAppUI::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Sizes depend on the scale, which can change with the window size.
    applyScale();
}

}  // namespace torvel

#include "moc_player_app_ui.cpp"
