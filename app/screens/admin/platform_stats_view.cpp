/*
 * Counts platform records and shows them as seven cards, each with a total and a green and red
 * part. Small helpers sort one document into green or red: active versus inactive by its flag, or
 * current versus ended by its start and duration. The view keeps figures live only while it is
 * shown. Coaches and players come from pairs of live counts. Courses, diets and supplements each
 * come from a ValidityTally, which recounts its collection page by page whenever one of its two
 * live triggers answers. Gyms and branches arrive from outside through setTenantFigures. Card size
 * and column count follow the scroll viewport's width.
 */
#include "app/screens/admin/platform_stats_view.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>
#include <string>

#include "app/models/iso_date.h"
#include "app/utils/app_icons.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using kit::px;
using toolkit::Theme;

namespace {

constexpr char kIsActive[] = "isActive";
constexpr char kStatsStartDate[] = "startDate";
constexpr char kDuration[] = "duration";
constexpr char kBranches[] = "branches";
// A plan with no usable duration runs for 30 days; a day is 86,400,000 ms, so the default span is
// 2,592,000,000 ms.
constexpr qint64 kDefaultDurationDays = 30;
constexpr qint64 kDayMilliseconds = 24LL * 60 * 60 * 1000;
// How long the plans' live queries may keep answering before their plans are counted again.
constexpr int kSettleMilliseconds = 50;

// The panel behind the cards, and the dots of the green and the red part.
QColor panelBlue() {
    return kit::blue(900);
}
QColor greenDot() {
    return kit::green();
}
QColor redDot() {
    return kit::red(400);
}

struct FigureLook {
    const char* key;
    app_icons::Glyph glyph;
    QColor color;
};

// The entry at index i becomes m_cards[i], which setFigure reaches by Figure value, so the rows
// must follow the Figure order; the key serves as both the translation key and the card's
// object-name suffix.
const std::array<FigureLook, PlatformStatsView::FigureCount>& looks() {
    static const std::array<FigureLook, PlatformStatsView::FigureCount> table{{
        {"stat_gyms", app_icons::Glyph::Fitness, kit::orange()},
        {"stat_branches", app_icons::Glyph::Shop, kit::purple(300)},
        {"stat_coaches", app_icons::Glyph::Coach, kit::teal(400)},
        {"stat_players", app_icons::Glyph::Group, kit::red(400)},
        {"stat_courses", app_icons::Glyph::Assignment, kit::blue(400)},
        {"stat_diets", app_icons::Glyph::Menu, kit::green(400)},
        {"stat_supplements", app_icons::Glyph::Medication, kit::amber()},
    }};
    return table;
}

// Surrounding spaces are trimmed and only a base-10 integer is accepted: " 45 " gives 45, while
// "", "7.5" or "30 days" give nothing.
std::optional<qint64> wholeNumber(const QString& text) {
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

}  // namespace

// Only an explicit false makes a document inactive; a missing flag, or a flag of any non-bool
// type, counts as active.
bool isActiveDocument(const cloud::EncodableMap& data) {
    const auto found = data.find(cloud::EncodableValue(kIsActive));
    if (found == data.end())
        return true;
    const auto* flag = found->second.getIf<bool>();
    return flag == nullptr || *flag;
}

// An integer is used as is, and text is parsed as a whole number: "14" gives 14 and "two weeks"
// falls back to 30. Zero or a negative value is kept, which ends the plan at or before its start.
qint64 planDurationDays(const cloud::EncodableValue& duration) {
    if (const auto* whole = duration.getIf<std::int64_t>())
        return *whole;
    if (const auto* text = duration.getIf<std::string>())
        return wholeNumber(QString::fromStdString(*text)).value_or(kDefaultDurationDays);
    // Missing, null, a real number (even 30.0 prints with a fraction) or anything else.
    return kDefaultDurationDays;
}

// A plan is current only when its start is ISO text that parses, or a Timestamp, and now is before
// start plus the duration in days. For a start 10 days ago, duration "7" gives red, while no
// duration (30 days) gives green. A missing, null or unreadable start counts as red.
bool isCurrentPlan(const cloud::EncodableMap& data, const QDateTime& now) {
    const auto found = data.find(cloud::EncodableValue(kStatsStartDate));
    if (found == data.end() || found->second.isNull())
        return false;
    std::optional<QDateTime> start;
    if (const auto* text = found->second.getIf<std::string>())
        start = models::parseIsoText(QString::fromStdString(*text));
    else if (const auto* stamp = found->second.getIf<cloud::Timestamp>())
        start = QDateTime::fromMSecsSinceEpoch(stamp->toMilliseconds());
    if (!start)
        return false;  // no moment to count from
    const auto duration = data.find(cloud::EncodableValue(kDuration));
    const qint64 days = duration == data.end() ? kDefaultDurationDays : planDurationDays(duration->second);
    return now < start->addMSecs(days * kDayMilliseconds);
}

// Every document lands on exactly one side, so green plus red equals the number of documents.
StatFigure countByActiveFlag(const std::vector<cloud::DocumentSnapshot>& documents) {
    StatFigure figure;
    for (const auto& document : documents)
        (isActiveDocument(document.data) ? figure.green : figure.red) += 1;
    return figure;
}

StatFigure countByValidity(const std::vector<cloud::DocumentSnapshot>& documents, const QDateTime& now) {
    StatFigure figure;
    for (const auto& document : documents)
        (isCurrentPlan(document.data, now) ? figure.green : figure.red) += 1;
    return figure;
}

// A gym's branches go to the same side as the gym. An inactive gym with 3 branches adds 1 to
// gyms.red and 3 to branches.red. A missing or non-list branches field counts as 0.
TenantFigures countTenants(const std::vector<cloud::DocumentSnapshot>& documents) {
    TenantFigures figures;
    for (const auto& document : documents) {
        const bool active = isActiveDocument(document.data);
        const auto* branches = document.get(kBranches).getIf<cloud::EncodableList>();
        const int count = branches != nullptr ? static_cast<int>(branches->size()) : 0;
        (active ? figures.gyms.green : figures.gyms.red) += 1;
        (active ? figures.branches.green : figures.branches.red) += count;
    }
    return figures;
}

ValidityTally::ValidityTally(cloud::Query plans, std::function<void(const StatFigure&)> report,
                             QObject* parent, int pageSize)
    : QObject(parent), m_plans(std::move(plans)), m_report(std::move(report)), m_pageSize(pageSize) {}

// Nothing happens while triggers already exist. The first trigger answers when the collection's
// count changes; the second answers when its newest-by-startDate document changes. Their values
// are discarded, and each answer only schedules a recount.
void ValidityTally::start() {
    if (!m_triggers.empty())
        return;
    const std::string startDate = kStatsStartDate;
    auto failed = [](const cloud::CloudError& error) {
        qDebug() << "statistics query failed:" << error.what();
    };
    m_triggers.push_back(m_plans.listenCount(
        this, [this](std::int64_t) { changed(); }, failed));
    m_triggers.push_back(m_plans.orderBy(startDate, /*descending=*/true)
                             .limit(1)
                             .listen(
                                 this, [this](const cloud::QuerySnapshot&) { changed(); }, failed));
}

// Bumping the generation makes a page loop under way stop at its next check and drop its result.
// Clearing m_again stops a queued rerun as well.
void ValidityTally::stop() {
    m_triggers.clear();
    ++m_generation;
    m_again = false;
}

void ValidityTally::changed() {
    // The two live queries answer together when they open and after most commits: one count serves both.
    if (m_scheduled)
        return;
    // Only the first change arms the timer; later changes within the settle window join that same
    // recount.
    m_scheduled = true;
    QTimer::singleShot(kSettleMilliseconds, this, [this] {
        m_scheduled = false;
        // The timer can fire after stop(), so a recount starts only while triggers are still held.
        if (!m_triggers.empty())
            recount();
    });
}

// Only one count runs at a time, and a change during a run makes the whole pass restart from the
// first page. Each pass walks the collection in pages of m_pageSize, continuing after the last
// document seen. With a page size of 100, 250 plans read as 100, 100 and 50, and the short page
// ends the pass. With exactly 200 plans, the third page is empty, which also ends it.
QCoro::Task<> ValidityTally::recount() {
    if (m_running) {
        m_again = true;  // the count under way started before this change: it runs again after
        co_return;
    }
    m_running = true;
    // The tally can be destroyed while a page is awaited, so every resume checks this before
    // touching any member.
    QPointer<ValidityTally> self(this);
    do {
        m_again = false;
        const std::uint64_t generation = m_generation;
        const QDateTime now = toolkit::Clock::now();
        StatFigure figure;
        bool complete = false;
        std::optional<cloud::DocumentSnapshot> last;
        try {
            // Checked before each page, so a stop() between pages ends the walk without reporting.
            while (generation == m_generation) {
                cloud::Query page = m_plans.limit(m_pageSize);
                if (last)
                    page = page.startAfterDocument(*last);
                cloud::QuerySnapshot snapshot = co_await page.get();
                if (!self)
                    co_return;
                const StatFigure part = countByValidity(snapshot.documents, now);
                figure.green += part.green;
                figure.red += part.red;
                // A page shorter than the limit means the collection has no more documents.
                if (static_cast<int>(snapshot.documents.size()) < m_pageSize) {
                    complete = true;
                    break;
                }
                last = std::move(snapshot.documents.back());
            }
        } catch (const std::exception& error) {
            if (!self)
                co_return;
            qDebug() << "statistics query failed:" << error.what();
            // A failed read is reported as 0 and 0 rather than as the sum of the pages read so
            // far.
            figure.green = 0;
            figure.red = 0;
            complete = true;
        }
        // Only a finished pass of the current generation reports; a pass ended by stop() reports
        // nothing.
        if (complete && generation == m_generation)
            m_report(figure);
    } while (m_again);
    m_running = false;
}

// One figure's card: icon and label, the total, and a pill with the green and the red part.
class PlatformStatCard : public QFrame {
  public:
    // The object name is the selector that the card's style sheet targets in applyScale, so it
    // must stay unique per card. The numbers start at "0" until the first figure arrives.
    PlatformStatCard(const FigureLook& look, QWidget* parent) : QFrame(parent), m_look(look) {
        setObjectName(QStringLiteral("statCard_%1").arg(QString::fromLatin1(look.key)));
        setAttribute(Qt::WA_StyledBackground, true);
        auto* column = new QVBoxLayout(this);
        auto* head = new QHBoxLayout();
        m_icon = new QLabel(this);
        m_label = new QLabel(this);
        m_label->setObjectName(QStringLiteral("statLabel"));
        m_label->setWordWrap(true);
        head->addWidget(m_icon, 0, Qt::AlignVCenter);
        head->addWidget(m_label, 1, Qt::AlignVCenter);
        m_total = new QLabel(QStringLiteral("0"), this);
        m_total->setObjectName(QStringLiteral("statTotal"));
        m_pill = new QFrame(this);
        m_pill->setObjectName(QStringLiteral("statPill"));
        auto* pillRow = new QHBoxLayout(m_pill);
        m_greenDot = new QLabel(m_pill);
        m_green = new QLabel(QStringLiteral("0"), m_pill);
        m_green->setObjectName(QStringLiteral("statGreen"));
        m_separator = new QFrame(m_pill);
        m_separator->setObjectName(QStringLiteral("statSeparator"));
        m_redDot = new QLabel(m_pill);
        m_red = new QLabel(QStringLiteral("0"), m_pill);
        m_red->setObjectName(QStringLiteral("statRed"));
        pillRow->addWidget(m_greenDot);
        pillRow->addWidget(m_green);
        pillRow->addWidget(m_separator);
        pillRow->addWidget(m_redDot);
        pillRow->addWidget(m_red);
        column->addLayout(head);
        column->addStretch(1);
        column->addWidget(m_total);
        column->addStretch(1);
        column->addWidget(m_pill, 0, Qt::AlignLeading);
    }

    void setFigure(const StatFigure& figure) {
        m_total->setText(QString::number(figure.total()));
        m_green->setText(QString::number(figure.green));
        m_red->setText(QString::number(figure.red));
    }

    void retranslate() { m_label->setText(toolkit::tr(QString::fromLatin1(m_look.key))); }

    // Rebuilds the whole style sheet and every font and picture for the given scale, with all
    // lengths passed through px. The icon and dots are drawn at the device pixel ratio so they
    // stay sharp.
    void applyScale(double scale) {
        kit::CardLook card;
        card.background = kit::whiteAlpha(0.10);
        card.border = kit::whiteAlpha(0.16);
        card.radius = 16;
        kit::CardLook pill;
        pill.background = kit::blackAlpha(0.28);
        pill.border = kit::transparent();
        pill.radius = 14;
        setStyleSheet(kit::cardStyle(objectName(), card, scale) +
                      kit::cardStyle(m_pill->objectName(), pill, scale) +
                      QStringLiteral("QLabel { color: %1; background: transparent; border: none; }"
                                     "QFrame#statSeparator { background: %2; border: none; }")
                          .arg(kit::css(kit::white()), kit::css(kit::whiteAlpha(0.35))));
        layout()->setContentsMargins(px(16, scale), px(14, scale), px(16, scale), px(14, scale));
        layout()->setSpacing(px(6, scale));
        const qreal ratio = devicePixelRatioF();
        m_icon->setPixmap(app_icons::glyph(m_look.glyph, m_look.color, px(24, scale), ratio));
        QFont label = Theme::labelLarge(scale);
        m_label->setFont(label);
        QFont total = Theme::font(toolkit::TextStyle::Headline, scale);
        total.setPixelSize(px(34, scale));
        total.setWeight(QFont::Bold);
        m_total->setFont(total);
        // Digits carry no direction of their own, so the leading edge is set explicitly.
        m_total->setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                              Qt::AlignAbsolute | Qt::AlignVCenter);
        QFont small = Theme::labelLarge(scale);
        m_green->setFont(small);
        m_red->setFont(small);
        m_greenDot->setPixmap(dot(greenDot(), px(8, scale), ratio));
        m_redDot->setPixmap(dot(redDot(), px(8, scale), ratio));
        m_separator->setFixedSize(1, px(14, scale));
        m_pill->layout()->setContentsMargins(px(10, scale), px(4, scale), px(10, scale), px(4, scale));
        m_pill->layout()->setSpacing(px(6, scale));
    }

  private:
    // The pixmap is sized in device pixels and tagged with the ratio, so it paints at its logical
    // size: 8 at ratio 2 gives a 16×16 pixmap shown as 8×8. The transparent fill keeps the corners
    // around the circle clear.
    static QPixmap dot(const QColor& color, int size, qreal ratio) {
        QPixmap pixmap(qRound(size * ratio), qRound(size * ratio));
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(kit::transparent());
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(0, 0, size, size));
        return pixmap;
    }

    FigureLook m_look;
    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_total = nullptr;
    QFrame* m_pill = nullptr;
    QLabel* m_greenDot = nullptr;
    QLabel* m_green = nullptr;
    QFrame* m_separator = nullptr;
    QLabel* m_redDot = nullptr;
    QLabel* m_red = nullptr;
};

// The panel sits at the top of a scrolling page, with a stretch below it. Cards are created here
// but enter the grid only through placeCards, which placeForWidth calls when the column count
// differs from the stored one.
PlatformStatsView::PlatformStatsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("platformStatsView"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("statsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("statsPage"));
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    m_panel = new QWidget(page);
    m_panel->setObjectName(QStringLiteral("statsPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground, true);
    auto* panelColumn = new QVBoxLayout(m_panel);
    m_overview = new QLabel(m_panel);
    m_overview->setObjectName(QStringLiteral("statsOverview"));
    m_title = new QLabel(m_panel);
    m_title->setObjectName(QStringLiteral("statsTitle"));
    m_grid = new QGridLayout();
    panelColumn->addWidget(m_overview);
    panelColumn->addWidget(m_title);
    panelColumn->addLayout(m_grid);
    pageColumn->addWidget(m_panel);
    pageColumn->addStretch(1);
    m_scroll->setWidget(page);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_scroll->viewport()->installEventFilter(this);

    for (int i = 0; i < FigureCount; ++i)
        m_cards[i] = new PlatformStatCard(looks()[i], m_panel);
    retranslate();
    applyScale();
}

PlatformStatsView::~PlatformStatsView() = default;

// Gyms and branches are the only figures this view does not query itself; the caller supplies
// them.
void PlatformStatsView::setTenantFigures(const TenantFigures& figures) {
    setFigure(Gyms, figures.gyms);
    setFigure(Branches, figures.branches);
}

StatFigure PlatformStatsView::figure(Figure which) const {
    return m_figures[which];
}

// The stored value, the card and the signal always change together, and the signal is emitted even
// when the value is unchanged.
void PlatformStatsView::setFigure(Figure which, const StatFigure& value) {
    m_figures[which] = value;
    m_cards[which]->setFigure(value);
    emit figuresChanged();
}

// Live queries run only while the view is visible.
void PlatformStatsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    openQueries();
}

void PlatformStatsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    closeQueries();
}

// A second show while queries are open does nothing.
void PlatformStatsView::openQueries() {
    if (!m_queries.empty())
        return;
    auto& store = cloud::Store::instance();
    const std::string role = "role";
    const std::string coach = "coach";
    // Coaches and players by the active flag: two live counts each (all, and those whose flag is false; a
    // missing or other flag counts as active), so no document of these large collections is held here.
    const std::vector<std::pair<Figure, cloud::Query>> counted{
        {Coaches, store.collection("users").where(role, cloud::Op::Equal, coach)},
        {Players, store.collection("players")},
    };
    for (const auto& [figure, query] : counted) {
        // -1 means not yet answered, so a figure is set only once both counts have arrived. With
        // all = 120 and false = 15, green is 105 and red is 15.
        m_counts[figure] = {-1, -1};
        for (int part = 0; part < 2; ++part) {
            const cloud::Query source = part == 0 ? query : query.where(kIsActive, cloud::Op::Equal, false);
            m_queries.push_back(source.listenCount(
                this,
                [this, figure = figure, part](std::int64_t count) {
                    auto& counts = m_counts[figure];
                    (part == 0 ? counts.first : counts.second) = count;
                    if (counts.first >= 0 && counts.second >= 0) {
                        const int red = static_cast<int>(counts.second);
                        setFigure(figure, StatFigure{static_cast<int>(counts.first) - red, red});
                    }
                },
                [this, figure = figure](const cloud::CloudError& error) {
                    qDebug() << "statistics query failed:" << error.what();
                    // A failed count resets that figure, and the other count of the pair stays
                    // stored.
                    setFigure(figure, StatFigure{});
                }));
        }
    }
    // Courses and plans by their validity, which depends on each one's start and duration: counted a page
    // at a time whenever they change, so that none of them is held here.
    if (m_tallies.empty()) {
        for (const auto& [figure, collection] : {std::pair{Courses, "programs"}, std::pair{Diets, "diets"},
                                                 std::pair{Supplements, "supplements"}}) {
            m_tallies.push_back(new ValidityTally(
                store.collection(collection),
                [this, figure = figure](const StatFigure& value) { setFigure(figure, value); }, this));
        }
    }
    for (ValidityTally* tally : m_tallies)
        tally->start();
}

// Gyms and branches are not reset here, because this view does not listen for them.
void PlatformStatsView::closeQueries() {
    m_queries.clear();
    for (ValidityTally* tally : m_tallies)
        tally->stop();
    // Until the next snapshot arrives, a figure shows no data.
    for (Figure figure : {Coaches, Players, Courses, Diets, Supplements})
        setFigure(figure, StatFigure{});
}

// A change of direction restyles because applyScale compares the direction along with the scale.
void PlatformStatsView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    if (event->type() == QEvent::LayoutDirectionChange)
        applyScale();  // the reading side is part of the look: restyled
    QWidget::changeEvent(event);
}

void PlatformStatsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
}

bool PlatformStatsView::eventFilter(QObject* watched, QEvent* event) {
    // The cards take their width from the scroll area's viewport, which is sized after this view, and as
    // the home first shows only once it shows: they are sized again whenever it is.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        placeForWidth(ScaleContext::of(this));
    return QWidget::eventFilter(watched, event);
}

void PlatformStatsView::retranslate() {
    m_overview->setText(toolkit::tr(QStringLiteral("overview_title")));
    m_title->setText(toolkit::tr(QStringLiteral("stats_title")));
    for (PlatformStatCard* card : m_cards)
        card->retranslate();
}

void PlatformStatsView::applyScale() {
    const ScaleContext context = ScaleContext::of(this);
    const double scale = context.scale;
    // The style sheets, fonts and pictures follow the scale and the reading side; a resize that changes
    // neither only sizes the cards again.
    const std::pair<double, Qt::LayoutDirection> look{scale, layoutDirection()};
    if (m_styled != look) {
        m_styled = look;
        applyLook(scale);
    }
    placeForWidth(context);
}

void PlatformStatsView::applyLook(double scale) {
    // The page shows through around the panel.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#statsPage { background: transparent; }"));
    m_panel->setStyleSheet(
        QStringLiteral("QWidget#statsPanel { background: %1; border-bottom-left-radius: %2px;"
                       " border-bottom-right-radius: %2px; }"
                       "QLabel { color: %3; background: transparent; }")
            .arg(kit::css(panelBlue()))
            .arg(px(28, scale))
            .arg(kit::css(kit::white())));
    m_panel->layout()->setContentsMargins(px(20, scale), px(20, scale), px(20, scale), px(28, scale));
    m_panel->layout()->setSpacing(px(4, scale));
    QFont overview = Theme::bodyMedium(scale);
    m_overview->setFont(overview);
    kit::setTextColor(m_overview, kit::whiteAlpha(0.72));
    m_title->setFont(Theme::headline(scale));
    m_grid->setSpacing(px(12, scale));
    m_grid->setContentsMargins(0, px(12, scale), 0, 0);
    for (PlatformStatCard* card : m_cards)
        card->applyScale(scale);
}

// The column count comes from the scale context: more than 900 wide gives 4, a tablet gives 3, and
// anything else 2. Cell width comes from the viewport, less 20 of padding on each side and 12
// between columns. At scale 1, a viewport 800 wide on a phone gives 2 columns: available 760,
// cells (760 − 12) / 2 = 374 wide and round(374 / 1.1) = 340 high. qMax keeps tiny widths at 1 or
// more.
void PlatformStatsView::placeForWidth(const ScaleContext& context) {
    const double scale = context.scale;
    const int columns = context.width > 900 ? 4 : (context.isTablet ? 3 : 2);
    const int available = qMax(1, m_scroll->viewport()->width() - px(20, scale) * 2);
    const int cellWidth = qMax(1, (available - px(12, scale) * (columns - 1)) / columns);
    const int cellHeight = qRound(cellWidth / 1.1);
    for (PlatformStatCard* card : m_cards)
        card->setFixedSize(cellWidth, cellHeight);
    if (columns != m_columns) {
        m_columns = columns;
        placeCards();
    }
}

// Cards fill row by row, with row i / columns and column i % columns; 7 cards in 4 columns place
// 0–3 on the first row and 4–6 on the second. The stretch on the column after the last takes the
// spare width, so the cards keep to the leading edge.
void PlatformStatsView::placeCards() {
    for (PlatformStatCard* card : m_cards)
        m_grid->removeWidget(card);
    for (int i = 0; i < FigureCount; ++i)
        m_grid->addWidget(m_cards[i], i / m_columns, i % m_columns, Qt::AlignLeading | Qt::AlignTop);
    m_grid->setColumnStretch(m_columns, 1);
}

}  // namespace torvel

#include "moc_platform_stats_view.cpp"
