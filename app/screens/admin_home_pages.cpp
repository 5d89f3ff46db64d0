/*
 * Provides the factories for the gym details screen and the gym form, and the page that stands in
 * for unfinished tabs. The page builds an optional coloured bar (with a back button that pops the
 * enclosing navigator), then an icon, a heading and a wrapped text between two stretches. Texts
 * come from retranslate and every size, font and colour from applyScale. The constructor calls
 * both in that order, a language change reruns both, and a resize reruns only applyScale, since
 * the wrapped text's height depends on the page width.
 */
#include "app/screens/admin_home_pages.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/screens/add_tenant_screen.h"
#include "app/screens/admin_home_icons.h"
#include "app/screens/tenant_details_screen.h"
#include "app/utils/responsive_layout.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using toolkit::Theme;

namespace {
const QColor kDarkBlue(0x0D, 0x47, 0xA1);
}

// Each call returns a new screen built from the given gym record.
QWidget* buildTenantDetailsPage(const models::TenantModel& tenant) {
    return new TenantDetailsScreen(tenant);
}

// With std::nullopt the form opens empty, for creating a gym.
QWidget* buildAddTenantPage(const std::optional<models::TenantModel>& tenant) {
    return new AddTenantScreen(tenant);
}

ComingSoonPage::ComingSoonPage(const QString& objectName, const QString& barTitleKey, const QString& textKey,
                               bool withBar, bool canGoBack, QWidget* parent)
    : QWidget(parent), m_barTitleKey(barTitleKey), m_textKey(textKey) {
    setObjectName(objectName);
    // Without this attribute a plain QWidget would not paint the background its stylesheet sets.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (withBar) {
        m_bar = new QWidget(this);
        m_bar->setObjectName(QStringLiteral("comingBar"));
        m_bar->setAttribute(Qt::WA_StyledBackground, true);
        auto* row = new QHBoxLayout(m_bar);
        if (canGoBack) {
            auto* back = new QToolButton(m_bar);
            back->setObjectName(QStringLiteral("backButton"));
            back->setAutoRaise(true);
            back->setCursor(Qt::PointingHandCursor);
            // Navigator::of can find no navigator, and the click then does nothing.
            connect(back, &QToolButton::clicked, this, [this] {
                if (auto* navigator = toolkit::Navigator::of(this))
                    navigator->pop();
            });
            m_back = back;
            row->addWidget(back);
        }
        m_barTitle = new QLabel(m_bar);
        m_barTitle->setObjectName(QStringLiteral("comingBarTitle"));
        m_barTitle->setAlignment(Qt::AlignCenter);
        row->addWidget(m_barTitle, 1);
        // The spacing mirrors the back button's width so the title stays centred in the bar;
        // unlike that button, it is not scaled.
        if (canGoBack)
            row->addSpacing(40);
        column->addWidget(m_bar);
    }
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("comingHeading"));
    m_heading->setAlignment(Qt::AlignCenter);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("comingText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    // Stretch factors 2 and 3 give two fifths of the spare height above the block and three fifths
    // below, so it sits a little above the middle.
    column->addStretch(2);
    column->addWidget(m_icon);
    column->addWidget(m_heading);
    column->addWidget(m_text, 0, Qt::AlignHCenter);
    column->addStretch(3);
    // The text must be set first: applyScale sizes the text label from heightForWidth of its
    // current words.
    retranslate();
    applyScale();
}

void ComingSoonPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        applyScale();
    }
    QWidget::changeEvent(event);
}

void ComingSoonPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
}

void ComingSoonPage::retranslate() {
    if (m_barTitle != nullptr)
        m_barTitle->setText(!m_barTitleText.isEmpty() ? m_barTitleText : toolkit::tr(m_barTitleKey));
    m_heading->setText(toolkit::tr(QStringLiteral("coming_soon_title")));
    m_text->setText(toolkit::tr(m_textKey));
    // The arrow follows the reading direction, pointing right in right-to-left layouts; pages
    // built without a back button leave m_back null, so the cast fails and the step is skipped.
    if (auto* back = qobject_cast<QToolButton*>(m_back))
        back->setText(layoutDirection() == Qt::RightToLeft ? QStringLiteral("→") : QStringLiteral("←"));
}

void ComingSoonPage::applyScale() {
    const double scale = ScaleContext::of(this).scale;
    auto px = [scale](int logical) { return Theme::scaled(logical, scale); };
    const auto& colors = Theme::colors();
    // Selecting by object name keeps the surface background from applying to the child labels.
    setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; }").arg(objectName(), colors.surface.name()));
    if (m_bar != nullptr) {
        m_bar->setStyleSheet(
            QStringLiteral("QWidget#comingBar { background: %1; } QLabel, QToolButton { color: white;"
                           " background: transparent; border: none; }")
                .arg(kDarkBlue.name()));
        m_bar->layout()->setContentsMargins(px(8), px(10), px(8), px(10));
        m_barTitle->setFont(Theme::titleLarge(scale));
        if (auto* back = qobject_cast<QToolButton*>(m_back)) {
            QFont arrow = Theme::titleLarge(scale);
            back->setFont(arrow);
            back->setFixedSize(px(40), px(40));
        }
    }
    m_icon->setPixmap(admin_icons::glyph(m_glyph, colors.primary, px(56), devicePixelRatioF()));
    m_heading->setFont(Theme::headline(scale));
    m_heading->setStyleSheet(QStringLiteral("color: %1;").arg(colors.onSurface.name()));
    m_text->setFont(Theme::bodyLarge(scale));
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(colors.onSurfaceVariant.name()));
    // A fixed width lets the wrapped text take the height it needs.
    const int textWidth = qMin(px(460), qMax(px(200), width() - px(48)));
    m_text->setFixedWidth(textWidth);
    m_text->setFixedHeight(m_text->heightForWidth(textWidth));
    layout()->setSpacing(px(12));
}

}  // namespace torvel
