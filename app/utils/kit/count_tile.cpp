/*
 * Builds a count tile: a tappable frame showing a glyph on a disc, a value or a spinner while
 * loading, a wrapped label, and two optional sections hidden until first filled. The first section
 * is a pair of active and frozen chips (`setSplit`). The second is a quota bar with usage and
 * remaining lines (`setQuota`). `applyScale` sets all sizes, fonts and colours from the stored
 * scale, card colour and exhausted flag, and ends in `restyle`. So `setCardColor` reruns it, and
 * `setOnTap` calls `restyle`, whose hover rule depends on tappability. The text getters read the
 * labels back.
 */
#include "app/utils/kit/count_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "app/utils/spinner.h"
#include "platform/toolkit/theme.h"

namespace torvel::kit {

using platform::toolkit::Theme;

namespace {

// Active counts and a remaining quota show in green 800; frozen counts and an exhausted quota show
// in red 700.
QColor activeColor() {
    return green(800);
}
QColor frozenColor() {
    return red(700);
}

}  // namespace

// A flat bar in one colour over a faint track of the same colour, filled from the reading side.
class CountTile::QuotaBar : public QWidget {
  public:
    using QWidget::QWidget;
    // Stores what to paint and schedules a repaint; painting happens later in `paintEvent`.
    void set(double fill, const QColor& color) {
        m_fill = fill;
        m_color = color;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Half the height as radius turns both the track and the filled bar into pills.
        const double radius = height() / 2.0;
        p.setBrush(withAlpha(m_color, 0.15));
        p.drawRoundedRect(rect(), radius, radius);
        if (m_fill > 0) {
            // Width 200 and fill 0.25 give a bar 50 wide, at the left edge, or at x 150 to 200 on
            // a right-to-left page.
            QRectF bar(0, 0, width() * m_fill, height());
            if (layoutDirection() == Qt::RightToLeft)
                bar.moveRight(width());
            p.setBrush(m_color);
            p.drawRoundedRect(bar, radius, radius);
        }
    }

  private:
    double m_fill = 0;
    QColor m_color;
};

CountTile::CountTile(const QColor& color, GlyphPainter glyph, QWidget* parent)
    : CountTile(color, std::move(glyph), Look{}, parent) {}

// Builds every part up front and hides the optional ones. Styling is left to `applyScale` at the
// end, so later colour or scale changes can reuse it.
CountTile::CountTile(const QColor& color, GlyphPainter glyph, const Look& look, QWidget* parent)
    : TappableFrame(parent), m_color(color), m_glyph(std::move(glyph)), m_look(look) {
    setAttribute(Qt::WA_StyledBackground, true);
    setProperty("countTile", true);
    auto* column = new QVBoxLayout(this);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_value = new QLabel(this);
    m_value->setObjectName(QStringLiteral("statValue"));
    m_value->setAlignment(Qt::AlignCenter);
    column->addWidget(m_value);
    // Sized from the initial scale here; `applyScale` fixes its size again at every scale.
    m_spinner = new Spinner(color, px(26, m_scale), this);
    m_spinner->setObjectName(QStringLiteral("statSpinner"));
    m_spinner->hide();
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("statLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    column->addWidget(m_label);

    // The two chips share the row's width equally and stay hidden until `setSplit` is called.
    m_split = new QWidget(this);
    auto* split = new QHBoxLayout(m_split);
    m_active = new QLabel(m_split);
    m_active->setObjectName(QStringLiteral("activeCount"));
    m_inactive = new QLabel(m_split);
    m_inactive->setObjectName(QStringLiteral("frozenCount"));
    for (QLabel* chip : {m_active, m_inactive}) {
        chip->setAlignment(Qt::AlignCenter);
        split->addWidget(chip, 1);
    }
    m_split->hide();
    column->addWidget(m_split);

    // The quota section stays hidden until `setQuota` is called.
    m_quota = new QWidget(this);
    auto* quota = new QVBoxLayout(m_quota);
    m_bar = new QuotaBar(m_quota);
    m_bar->setObjectName(QStringLiteral("quotaBar"));
    quota->addWidget(m_bar);
    m_usage = new QLabel(m_quota);
    m_usage->setObjectName(QStringLiteral("quotaUsage"));
    m_usage->setAlignment(Qt::AlignCenter);
    quota->addWidget(m_usage);
    m_remaining = new QLabel(m_quota);
    m_remaining->setObjectName(QStringLiteral("quotaRemaining"));
    m_remaining->setAlignment(Qt::AlignCenter);
    quota->addWidget(m_remaining);
    m_quota->hide();
    column->addWidget(m_quota);
    column->addStretch(1);

    // Clicks pass through the labels to the tappable frame underneath.
    for (QLabel* part : {m_icon, m_value, m_label, m_active, m_inactive, m_usage, m_remaining})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyScale(m_scale);
}

void CountTile::setLabel(const QString& text) {
    m_label->setText(text);
}

// Showing a value also ends the loading state, so no separate call is needed.
void CountTile::setValue(const QString& text) {
    m_spinner->hide();
    m_value->show();
    m_value->setText(text);
}

// The last value text stays in the hidden label; `valueText` reports it as empty while loading.
void CountTile::setLoading() {
    m_value->hide();
    m_spinner->show();
}

void CountTile::setSplit(qint64 active, const QString& activeWord, qint64 inactive,
                         const QString& inactiveWord) {
    m_active->setText(QStringLiteral("%1 %2").arg(active).arg(activeWord));
    m_inactive->setText(QStringLiteral("%1 %2").arg(inactive).arg(inactiveWord));
    m_split->show();
}

// The fill and exhausted flag are stored so that a later `applyScale` can recolour the remaining
// line.
void CountTile::setQuota(double fill, bool exhausted, const QString& usage, const QString& remaining) {
    m_fill = fill;
    m_exhausted = exhausted;
    m_bar->set(fill, exhausted ? frozenColor() : m_color);
    // A leading left-to-right mark: "used / maximum" holds no letter to give it a direction, so a
    // right-to-left page would otherwise show the maximum first.
    m_usage->setText(QChar(0x200E) + usage);
    m_remaining->setText(remaining);
    setTextColor(m_remaining, exhausted ? frozenColor() : activeColor());
    m_quota->show();
}

// The hover rule in `restyle` depends on tappability, so the sheet is rebuilt after the action
// changes.
void CountTile::setOnTap(std::function<void()> action) {
    TappableFrame::setOnTap(std::move(action));
    restyle();
}

// Empty while the spinner stands in for the value.
QString CountTile::valueText() const {
    return m_value->isHidden() ? QString() : m_value->text();
}

QString CountTile::labelText() const {
    return m_label->text();
}

bool CountTile::loading() const {
    return !m_spinner->isHidden();
}

// Drops the leading direction mark that `setQuota` put in front of the usage.
QString CountTile::usageText() const {
    return m_usage->text().mid(1);
}

QString CountTile::remainingText() const {
    return m_remaining->text();
}

// Recomputes every size, font and colour from `scale`, `m_card`, `m_look` and `m_exhausted`, so
// calling it again with the same inputs gives the same result.
void CountTile::applyScale(double scale) {
    m_scale = scale;
    const auto& colors = Theme::colors();
    auto* column = static_cast<QVBoxLayout*>(layout());
    const int padding = px(m_look.padding, scale);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(px(m_look.spacing, scale));

    // The painter is called with the tile's colour and with the size and pixel ratio that
    // `glyphOnDisc` asks for.
    m_icon->setPixmap(glyphOnDisc(m_color, px(m_look.disc, scale), 2.0,
                                  [this](int size, qreal ratio) { return m_glyph(m_color, size, ratio); }));
    QFont value = Theme::headline(scale);
    value.setPixelSize(px(m_look.valueSize, scale));
    value.setWeight(QFont::Bold);
    m_value->setFont(value);
    const QColor card = m_card.isValid() ? m_card : colors.surface;
    // Without a card colour the value uses the tile's colour as is. On a custom card it is
    // adjusted until it reads at 4.5:1.
    setTextColor(m_value, m_card.isValid() ? readableOn(card, m_color) : m_color);
    const int spinner = px(26, scale);
    m_spinner->setFixedSize(spinner, spinner);
    m_label->setFont(m_look.quietLabel ? Theme::labelLarge(scale) : Theme::titleMedium(scale));
    // The label's theme colour is also checked against the card, because a custom card may be
    // dark.
    setTextColor(m_label, readableOn(card, m_look.quietLabel ? colors.onSurfaceVariant : colors.onSurface));

    m_split->layout()->setContentsMargins(0, px(4, scale), 0, 0);
    m_split->layout()->setSpacing(px(8, scale));
    // The two figures stand on the card's own colour, whatever a gym made it.
    makeChip(m_active, activeColor(), scale, card);
    makeChip(m_inactive, frozenColor(), scale, card);

    m_quota->layout()->setContentsMargins(0, px(4, scale), 0, 0);
    m_quota->layout()->setSpacing(px(4, scale));
    m_bar->setFixedHeight(px(8, scale));
    m_usage->setFont(Theme::bodyMedium(scale));
    setTextColor(m_usage, readableOn(card, colors.onSurfaceVariant));
    m_remaining->setFont(Theme::labelLarge(scale));
    setTextColor(m_remaining, m_exhausted ? frozenColor() : activeColor());
    // The frame's sheet carries the scaled border and radius, so it is rebuilt at each scale.
    restyle();
}

// Reruns the whole styling pass, since the value, label, usage and chip colours all depend on the
// card.
void CountTile::setCardColor(const QColor& background) {
    m_card = background;
    applyScale(m_scale);
}

void CountTile::restyle() {
    // The card lifts into the tile's colour under the pointer only when a tap does something.
    const auto& colors = Theme::colors();
    // Matches the `countTile` property set in the constructor, so the rules reach this frame and
    // not its child widgets.
    const QString selector = QStringLiteral("QFrame[countTile=\"true\"]");
    QString sheet = QStringLiteral("%1 { background: %2; border: %3px solid %4; border-radius: %5px; }")
                        .arg(selector, css(m_card.isValid() ? m_card : colors.surface))
                        .arg(px(1, m_scale))
                        .arg(css(colors.outlineVariant))
                        .arg(px(m_look.radius, m_scale));
    // The hover rule tints the card with the tile's colour at 6 % and gives it a half-strength
    // border.
    if (isTappable())
        sheet += QStringLiteral("%1:hover { background: %2; border-color: %3; }")
                     .arg(selector, css(m_color, 0.06), css(m_color, 0.5));
    // Comes after the hover rule, so the two-pixel focus border takes precedence when the tile is
    // hovered and focused at once.
    sheet += QStringLiteral("%1:focus { border: %2px solid %3; }")
                 .arg(selector)
                 .arg(px(2, m_scale))
                 .arg(css(m_color));
    setStyleSheet(sheet);
}

}  // namespace torvel::kit
