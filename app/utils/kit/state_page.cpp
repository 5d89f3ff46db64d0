/*
 * StatePage stacks a glyph, a spinner, a sentence and an action button in one column between two
 * stretches, so they sit centred in height. Each setter stores its value and calls refresh, which
 * redraws every part from the stored kind, glyph, frame and scale. applyScale changes only the
 * scale, and the resize and show events call it when the window's scale has moved. Loading shows
 * the spinner with the text; the other kinds show glyph and button instead, in the theme's error
 * colour for Error.
 */
#include "app/utils/kit/state_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/spinner.h"
#include "platform/toolkit/theme.h"

namespace torvel::kit {

using platform::toolkit::Theme;

StatePage::StatePage(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
    // Lets a plain QWidget paint the background and dashed border its style sheet gives.
    setAttribute(Qt::WA_StyledBackground, true);
    // Marks the page for the selector used by the style sheet in refresh.
    setProperty("statePage", true);
    m_column = new QVBoxLayout(this);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    // Created at scale 1; refresh resizes it to the page's real scale.
    m_spinner = new Spinner(Theme::colors().primary, px(36, 1.0), this);
    m_spinner->setObjectName(QStringLiteral("busySpinner"));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("stateText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("stateAction"));
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->hide();
    connect(m_action, &QPushButton::clicked, this, [this] {
        // The button can be clicked before any action is set; it then does nothing.
        if (m_onAction)
            m_onAction();
    });
    m_column->addStretch(1);
    m_column->addWidget(m_icon);
    m_column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_column->addWidget(m_text);
    m_column->addWidget(m_action, 0, Qt::AlignHCenter);
    m_column->addStretch(1);
    // The first refresh, at the scale of the window the page is in now, sets every size; later
    // changes are caught in resize and show.
    applyScale(ScaleContext::of(this).scale);
}

void StatePage::setKind(Kind kind) {
    m_kind = kind;
    refresh();
}

void StatePage::setGlyph(GlyphPainter glyph) {
    m_glyph = std::move(glyph);
    refresh();
}

void StatePage::setText(const QString& text) {
    m_text->setText(text);
    // An empty text hides the label, so the column keeps no spacing for a blank line.
    m_text->setVisible(!text.isEmpty());
}

QString StatePage::text() const {
    return m_text->text();
}

void StatePage::setAction(const QString& text, std::function<void()> action) {
    m_onAction = std::move(action);
    kit::setShownText(m_action, text);
    // Loading keeps the button hidden even with a text; refresh shows it once the kind changes.
    m_action->setVisible(!text.isEmpty() && m_kind != Kind::Loading);
}

void StatePage::setFramed(bool framed) {
    m_framed = framed;
    refresh();
}

void StatePage::setGlyphSize(double logical) {
    m_glyphSize = logical;
    refresh();
}

QColor StatePage::tone() const {
    // Error draws the glyph in the error colour; Loading and Empty use the outline colour.
    return m_kind == Kind::Error ? Theme::colors().error : Theme::colors().outline;
}

void StatePage::applyScale(double scale) {
    m_scale = scale;
    refresh();
}

void StatePage::refresh() {
    const double scale = m_scale;
    const auto& colors = Theme::colors();
    const bool loading = m_kind == Kind::Loading;
    // Framed pages get 24-pixel top and bottom margins and open pages 32, with 16 at the sides; at
    // scale 2 a framed page gets 48.
    const int margin = px(m_framed ? 24 : 32, scale);
    m_column->setContentsMargins(px(16, scale), margin, px(16, scale), margin);
    m_column->setSpacing(px(12, scale));

    m_spinner->setVisible(loading);
    const int spinner = px(36, scale);
    m_spinner->setFixedSize(spinner, spinner);
    // Without a painter no icon shows; the pixmap is still drawn while loading, so it is ready
    // when the kind changes.
    m_icon->setVisible(!loading && m_glyph);
    if (m_glyph)
        m_icon->setPixmap(m_glyph(tone(), px(m_glyphSize, scale), devicePixelRatioF()));
    m_text->setFont(Theme::bodyLarge(scale));
    setTextColor(m_text, m_kind == Kind::Error ? colors.error : colors.onSurfaceVariant);
    // Checked again here as well as in setText, so an empty sentence stays hidden after any
    // refresh.
    m_text->setVisible(!m_text->text().isEmpty());
    m_action->setVisible(!loading && !m_action->text().isEmpty());
    m_action->setFont(Theme::labelLarge(scale));
    // Error pages get a tonal button in the error colour, the others a filled button in the
    // primary colour.
    m_action->setStyleSheet(m_kind == Kind::Error ? tonalButtonStyle(colors.error, scale)
                                                  : filledButtonStyle(colors.primary, scale));

    const QString selector = QStringLiteral("QWidget[statePage=\"true\"]");
    // The selector keeps the rule off the labels and button inside. Framed means a surface
    // background, a 1-pixel dashed outline and 16-pixel corners, all scaled; unframed is
    // transparent, so the page behind shows.
    setStyleSheet(m_framed
                      ? QStringLiteral("%1 { background: %2; border: %3px dashed %4; border-radius: %5px; }")
                            .arg(selector, css(colors.surface))
                            .arg(px(1, scale))
                            .arg(css(colors.outline))
                            .arg(px(16, scale))
                      : QStringLiteral("%1 { background: transparent; }").arg(selector));
}

void StatePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double scale = ScaleContext::of(this).scale;
    // Redraws only when the window's scale differs from the one last applied.
    if (!qFuzzyCompare(scale, m_scale))
        applyScale(scale);
}

void StatePage::showEvent(QShowEvent* event) {
    // The same check on show covers a page built before it was placed in its window.
    QWidget::showEvent(event);
    const double scale = ScaleContext::of(this).scale;
    if (!qFuzzyCompare(scale, m_scale))
        applyScale(scale);
}

}  // namespace torvel::kit

#include "moc_state_page.cpp"
