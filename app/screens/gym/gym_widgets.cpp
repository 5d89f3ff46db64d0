/*
 * Builds the shared pieces of the gym owner's screens and a few small document readers. Brand
 * colours are read key by key from a gym document, each falling back to its default. Every text
 * colour a tile or dialog paints goes through BrandColors::on, so it stays readable on the card. A
 * StatTile builds all its parts once, and setCounts, setQuota or setPlain then show, hide or
 * refill them; the read-back accessors return what those setters wrote. countActive asks a query
 * for two counts at once and folds them into ActiveCounts.
 */
#include "app/screens/gym/gym_widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/models/color_text.h"
#include "app/utils/app_icons.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"

namespace torvel::gym {

namespace {

// Only a stored text is parsed. A missing key or a value of another kind gives the fallback, and
// colorFromText gets the same fallback for text it cannot read.
QColor colorAt(const cloud::EncodableMap& gym, const char* key, const QColor& fallback) {
    const auto found = gym.find(cloud::EncodableValue(key));
    if (found == gym.end())
        return fallback;
    const auto* text = found->second.getIf<std::string>();
    return text != nullptr ? models::colorFromText(QString::fromStdString(*text), fallback) : fallback;
}

// The dot is a square of 8 scaled pixels whose corner radius is half its side, so it draws as a
// circle.
QLabel* dotLabel(const QColor& color, double scale, QWidget* parent) {
    auto* dot = new QLabel(parent);
    const int size = kit::px(8, scale);
    dot->setFixedSize(size, size);
    dot->setStyleSheet(
        QStringLiteral("background: %1; border-radius: %2px;").arg(kit::css(color)).arg(size / 2));
    return dot;
}

}  // namespace

BrandColors BrandColors::defaults() {
    return BrandColors{kit::orange(), kit::grey(100), kit::white(), kit::black(), kit::grey()};
}

// Each key falls back separately, so a gym that stores only primaryColor keeps the default page,
// card and text colours.
BrandColors BrandColors::fromGym(const cloud::EncodableMap& gym) {
    const BrandColors base = defaults();
    return BrandColors{colorAt(gym, "primaryColor", base.primary),
                       colorAt(gym, "backgroundColor", base.background), colorAt(gym, "cardColor", base.card),
                       colorAt(gym, "textColor", base.text), colorAt(gym, "subTextColor", base.subText)};
}

QColor BrandColors::onCard(const QColor& preferred) const {
    return on(card, preferred);
}

QColor BrandColors::onPage(const QColor& preferred) const {
    return on(background, preferred);
}

// Composites the background over white channel by channel, so at alpha 0.5 pure red (1, 0, 0)
// becomes (1, 0.5, 0.5). The preferred colour's own alpha is forced to 1, so readableOn judges the
// colour as it is drawn solid.
QColor BrandColors::on(const QColor& background, const QColor& preferred) {
    // A translucent background is judged as it shows over white.
    QColor opaque = background;
    if (opaque.alphaF() < 1.0) {
        const double a = opaque.alphaF();
        opaque = QColor::fromRgbF(opaque.redF() * a + (1 - a), opaque.greenF() * a + (1 - a),
                                  opaque.blueF() * a + (1 - a));
    }
    QColor text = preferred;
    text.setAlphaF(1.0);
    return kit::readableOn(opaque, text);
}

// Every part is created here, and the later setters only show, hide or refill them. The icon, the
// bar and the quota labels start hidden, and the figure reads "..." until a setter fills it.
StatTile::StatTile(const QString& objectName, const QString& title, const BrandColors& colors, double scale,
                   QWidget* parent)
    : TappableFrame(parent), m_colors(colors), m_scale(scale) {
    setObjectName(objectName);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(kit::cardStyle(objectName, kit::CardLook{colors.card, kit::grey(300), 16, 1}, scale));
    setMinimumHeight(kit::px(110, scale));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kit::space(3, scale), kit::space(3, scale), kit::space(3, scale),
                               kit::space(3, scale));
    column->setSpacing(kit::space(1, scale));
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("tileTitle"));
    kit::setTextColor(m_title, colors.onCard(colors.subText));
    QFont small = m_title->font();
    small.setPixelSize(kit::px(14, scale));
    m_title->setFont(small);
    m_figure = new QLabel(QStringLiteral("..."), this);
    m_figure->setObjectName(QStringLiteral("tileFigure"));
    kit::setTextColor(m_figure, colors.onCard(colors.text));
    QFont big = m_figure->font();
    big.setPixelSize(kit::px(28, scale));
    big.setBold(true);
    m_figure->setFont(big);
    auto* head = new QHBoxLayout;
    head->setSpacing(kit::space(2, scale));
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("tileIcon"));
    m_icon->hide();
    head->addWidget(m_icon);
    head->addWidget(m_title, 1);
    column->addLayout(head);
    column->addWidget(m_figure);

    // The counts row reads: green dot, active count, thin vertical rule, red dot, inactive count.
    // The trailing stretch holds them at the start of the row.
    m_countsRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_countsRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kit::space(1, scale));
    m_active = new QLabel(QStringLiteral("0"), m_countsRow);
    m_active->setObjectName(QStringLiteral("tileActive"));
    m_inactive = new QLabel(QStringLiteral("0"), m_countsRow);
    m_inactive->setObjectName(QStringLiteral("tileInactive"));
    kit::setTextColor(m_active, colors.onCard(colors.subText));
    kit::setTextColor(m_inactive, colors.onCard(colors.subText));
    auto* separator = new QFrame(m_countsRow);
    separator->setFrameShape(QFrame::VLine);
    separator->setFixedSize(kit::px(1, scale) + 1, kit::px(14, scale));
    separator->setStyleSheet(QStringLiteral("color: %1;").arg(kit::css(kit::grey(300))));
    row->addWidget(dotLabel(kit::green(), scale, m_countsRow));
    row->addWidget(m_active);
    row->addWidget(separator);
    row->addWidget(dotLabel(kit::red(), scale, m_countsRow));
    row->addWidget(m_inactive);
    row->addStretch();
    column->addWidget(m_countsRow);

    // The bar counts in thousandths, so setQuota keeps three decimals of QuotaView::fill when it
    // turns the fraction into an int.
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("quotaBar"));
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(kit::px(6, scale));
    m_bar->hide();
    column->addWidget(m_bar);
    auto* quotaRow = new QHBoxLayout;
    m_quota = new QLabel(this);
    m_quota->setObjectName(QStringLiteral("quotaText"));
    m_left = new QLabel(this);
    m_left->setObjectName(QStringLiteral("quotaLeft"));
    kit::setTextColor(m_quota, colors.onCard(colors.text));
    m_quota->hide();
    m_left->hide();
    quotaRow->addWidget(m_quota);
    quotaRow->addStretch();
    quotaRow->addWidget(m_left);
    column->addLayout(quotaRow);
    column->addStretch();
}

// The glyph is painted once, at the widget's device pixel ratio and in the colours fixed at
// construction.
void StatTile::setIcon(app_icons::Glyph glyph) {
    m_icon->setPixmap(app_icons::glyph(glyph, m_colors.onCard(m_colors.subText), kit::px(20, m_scale),
                                       devicePixelRatioF()));
    m_icon->show();
}

void StatTile::setTitle(const QString& title) {
    m_title->setText(title);
}

QString StatTile::title() const {
    return m_title->text();
}

// Shows the counts row again. A nullopt, which countActive also returns on failure, puts "..."
// back as the figure and 0 in both counts.
void StatTile::setCounts(const std::optional<ActiveCounts>& counts) {
    m_counts = counts;
    m_countsRow->show();
    m_figure->setText(counts ? QString::number(counts->total()) : QStringLiteral("..."));
    m_active->setText(QString::number(counts ? counts->active : 0));
    m_inactive->setText(QString::number(counts ? counts->inactive : 0));
}

// Swaps the counts row for the quota parts. A fill of 0.4567 becomes 456 of the bar's 1000 steps,
// because the cast truncates.
void StatTile::setQuota(const QuotaView& quota, const QString& leftWord) {
    m_countsRow->hide();
    m_figure->setText(QString::number(quota.used));
    m_bar->show();
    m_bar->setValue(static_cast<int>(quota.fill * 1000));
    // On light and dark cards alike the bar stands out from the card (3:1) and its empty track stays faint.
    const QColor barColor =
        kit::readableOn(m_colors.card, quota.exhausted() ? kit::red() : m_colors.primary, 3.0);
    const QColor track = kit::withAlpha(m_colors.onCard(m_colors.subText), 0.2);
    // The two-argument arg fills %1 with the track colour and %2 with the bar colour. The next arg
    // fills the shared radius %3.
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: %3px; }"
                                        "QProgressBar::chunk { background: %2; border-radius: %3px; }")
                             .arg(kit::css(track), kit::css(barColor))
                             .arg(kit::px(3, m_scale)));
    m_quota->show();
    m_left->show();
    // "used / max" reads left to right on Arabic pages too.
    m_quota->setText(QChar(0x2066) + QStringLiteral("%1 / %2").arg(quota.used).arg(quota.max) +
                     QChar(0x2069));
    // With the word "Left" and 7 remaining this reads "Left: 7". It turns red only when nothing
    // remains.
    m_left->setText(QStringLiteral("%1: %2").arg(leftWord).arg(quota.remaining));
    kit::setTextColor(m_left, m_colors.onCard(quota.exhausted() ? kit::red() : m_colors.subText));
}

void StatTile::setPlain(const QString& figure) {
    m_countsRow->hide();
    m_figure->setText(figure);
}

QString StatTile::figure() const {
    return m_figure->text();
}
QString StatTile::activeText() const {
    return m_active->text();
}
QString StatTile::inactiveText() const {
    return m_inactive->text();
}
// Strips the isolate marks that setQuota added. A tile at 3 of 10 with 7 left under the word
// "Left" then reads "3 / 10 Left: 7".
QString StatTile::quotaText() const {
    QString quota = m_quota->text();
    quota.remove(QChar(0x2066)).remove(QChar(0x2069));
    return quota + QLatin1Char(' ') + m_left->text();
}

// The dialog deletes itself when closed, and open() returns at once, so the caller neither holds a
// pointer nor waits.
void showCountsDialog(QWidget* parent, const QString& title, const QString& activeLabel,
                      const QString& secondLabel, const ActiveCounts& counts, double scale) {
    auto* dialog = new platform::toolkit::OverlayDialog(parent, scale);
    dialog->setObjectName(QStringLiteral("countsDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = dialog->cardLayout();
    auto* heading = new QLabel(title, dialog->card());
    heading->setObjectName(QStringLiteral("countsDialogTitle"));
    heading->setAlignment(Qt::AlignCenter);
    QFont font = heading->font();
    font.setBold(true);
    font.setPixelSize(kit::px(18, scale));
    heading->setFont(font);
    layout->addWidget(heading);
    // The lambda captures by reference, which holds because both rows are built before this
    // function returns. Each row is a card tinted with its colour at 10% opacity. The value is
    // shown bold in the full colour and is named after the row with "Value" appended.
    auto addRow = [&](const QString& label, int value, const QColor& color, const char* name) {
        auto* box = new QFrame(dialog->card());
        box->setObjectName(QString::fromLatin1(name));
        box->setStyleSheet(
            kit::cardStyle(QString::fromLatin1(name),
                           kit::CardLook{kit::withAlpha(color, 0.1), kit::transparent(), 10, 0}, scale));
        auto* row = new QHBoxLayout(box);
        auto* text = new QLabel(label, box);
        auto* figure = new QLabel(QString::number(value), box);
        figure->setObjectName(QString::fromLatin1(name) + QStringLiteral("Value"));
        kit::setTextColor(figure, color);
        QFont bold = figure->font();
        bold.setBold(true);
        figure->setFont(bold);
        row->addWidget(text);
        row->addStretch();
        row->addWidget(figure);
        layout->addWidget(box);
    };
    addRow(activeLabel, counts.active, kit::green(), "activeRow");
    addRow(secondLabel, counts.inactive, kit::red(), "inactiveRow");
    auto* close =
        new QPushButton(kit::shownLabel(platform::toolkit::tr(QStringLiteral("close"))), dialog->card());
    close->setObjectName(QStringLiteral("closeButton"));
    close->setStyleSheet(kit::textButtonStyle(kit::blue(700), scale));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignCenter);
    dialog->open();
}

// Deleting the taken layout items frees only the grid's wrappers; the tile widgets survive and are
// re-added below. Stretch is reset over the first 8 columns, so columns left from a wider layout
// get no space. With 5 tiles and 2 columns the tiles land at (0,0), (0,1), (1,0), (1,1) and (2,0).
void placeInGrid(QGridLayout* grid, const QList<QWidget*>& tiles, int columns) {
    while (grid->count() > 0)
        delete grid->takeAt(0);
    for (int c = 0; c < 8; ++c)
        grid->setColumnStretch(c, c < columns ? 1 : 0);
    for (int i = 0; i < tiles.size(); ++i)
        grid->addWidget(tiles[i], i / columns, i % columns);
}

// A translated prefix such as "Error:" loses its trailing colons, so the error "timeout" gives
// "Error: timeout" with a single colon.
QString errorLine(const QString& error) {
    QString prefix = platform::toolkit::tr(QStringLiteral("error_prefix")).trimmed();
    while (prefix.endsWith(QLatin1Char(':')))
        prefix.chop(1);
    return prefix + QStringLiteral(": ") + error;
}

QString textAt(const cloud::EncodableMap& map, const char* key, const QString& fallback) {
    const auto found = map.find(cloud::EncodableValue(key));
    if (found == map.end())
        return fallback;
    const auto* text = found->second.getIf<std::string>();
    return text != nullptr ? QString::fromStdString(*text) : fallback;
}

// A value under the key that is not a list also gives an empty result. Inside a list only text
// items are kept, in their order.
QStringList textListAt(const cloud::EncodableMap& map, const char* key) {
    QStringList texts;
    const auto found = map.find(cloud::EncodableValue(key));
    if (found == map.end())
        return texts;
    if (const auto* list = found->second.getIf<cloud::EncodableList>()) {
        for (const auto& item : *list) {
            if (const auto* text = item.getIf<std::string>())
                texts << QString::fromStdString(*text);
        }
    }
    return texts;
}

// AlignAbsolute stops Qt from mirroring left and right again in a right-to-left widget. The side
// therefore follows the label's layout direction and not the script of its text.
void alignWithPage(QLabel* label) {
    label->setAlignment((label->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                        Qt::AlignAbsolute | Qt::AlignVCenter);
}

// A window 1400 wide gets 200 on each side, which leaves 1000. Between 900 and 1000 the formula
// goes negative, and max clamps it to 0.
int sideMargin(double windowWidth) {
    return windowWidth > 900 ? std::max(0, static_cast<int>((windowWidth - 1000) / 2)) : 0;
}

// Both requests are created before the first await, so they run together. Any std::exception from
// either await becomes nullopt rather than leaving one figure at 0.
QCoro::Task<std::optional<ActiveCounts>> countActive(cloud::Query query) {
    auto total = query.count();
    auto frozen = query.where("isActive", cloud::Op::Equal, cloud::EncodableValue(false)).count();
    std::int64_t all = 0;
    std::int64_t stopped = 0;
    try {
        all = co_await std::move(total);
        stopped = co_await std::move(frozen);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    const ActiveCounts counts = countsFromTotals(all, stopped);
    co_return counts;
}

}  // namespace torvel::gym
