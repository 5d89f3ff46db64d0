/*
 * Shows a player's past plans as collapsible cards in a scrolling grid, fed by a PlanHistoryPager.
 * The grid has one column on phones and two on tablets. LazyFill turns the pager's documents into
 * cards through buildNextCard. layoutCards then places every built card, followed by a trailing
 * row that holds the next-page spinner or the retry button. After each pager change, updateState
 * chooses between the list, the empty page and the error page, and schedules maybeFetchMore, which
 * loads another page once every loaded card is built and the end of the list is near. A change of
 * scale or language drops all cards and builds them again.
 */
#include "app/screens/nutrition/plan_history_screen.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/screens/nutrition/copy_target_sheet.h"
#include "app/screens/nutrition/editor_parts.h"
#include "app/utils/app_bar.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/icon_text_button.h"
#include "app/utils/kit/lazy_fill.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/state_page.h"
#include "app/utils/kit/styles.h"
#include "app/utils/opener_bar.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/spinner.h"
#include "app/utils/tappable_frame.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel::nutrition {

namespace toolkit = platform::toolkit;
using toolkit::Theme;

namespace {

// The next page is asked for this many logical pixels before the end of the list.
constexpr int kNextPageMargin = 200;

}  // namespace

// Member initializers run in declaration order. So m_pager gets a valid m_look, and m_playerId
// gets the unmoved playerId, only if both members are declared before m_pager.
PlanHistoryScreen::PlanHistoryScreen(QString playerId, HistoryLook look, bool readOnly, QWidget* parent)
    : QWidget(parent),
      m_playerId(playerId),
      m_look(std::move(look)),
      m_readOnly(readOnly),
      m_pager(m_look.collection, std::move(playerId), m_look.logPrefix) {
    kit::setPageBackground(this, kit::grey(100));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // No colour of its own: the bar of the page that opened the history.
    m_bar = new AppBar(QString(), openerBarColor(m_look.activeColor), true, this);
    m_bar->titleLabel()->setObjectName(QStringLiteral("historyTitle"));
    // The desktop has no pull-down gesture: the bar's refresh action starts the list over instead.
    m_refresh = m_bar->addActionButton(QStringLiteral("historyRefreshButton"));
    connect(m_refresh, &QToolButton::clicked, this, [this] { refresh(); });
    layout->addWidget(m_bar);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);

    m_scroll = new QScrollArea(m_stack);
    m_scroll->setObjectName(QStringLiteral("historyScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("historyContent"));
    kit::setPageBackground(m_content, kit::grey(100));
    m_grid = new QGridLayout(m_content);
    m_grid->setAlignment(Qt::AlignTop);
    m_scroll->setWidget(m_content);
    m_stack->addWidget(m_scroll);

    // The trailing row belongs to the content widget. layoutCards adds it again below the last
    // card row every time it runs.
    m_trailing = new QWidget(m_content);
    auto* trailingColumn = new QVBoxLayout(m_trailing);
    m_trailingSpinner = new Spinner(m_look.activeColor, 32, m_trailing);
    m_trailingSpinner->setObjectName(QStringLiteral("nextPageSpinner"));
    m_trailingError = new QLabel(m_trailing);
    m_trailingError->setObjectName(QStringLiteral("nextPageError"));
    m_trailingError->setWordWrap(true);
    m_trailingError->setAlignment(Qt::AlignCenter);
    kit::setTextColor(m_trailingError, kit::red(700));
    m_trailingRetry = new QPushButton(m_trailing);
    m_trailingRetry->setObjectName(QStringLiteral("nextPageRetryButton"));
    connect(m_trailingRetry, &QPushButton::clicked, this, [this] { fetchNextPage(); });
    trailingColumn->addWidget(m_trailingSpinner, 0, Qt::AlignCenter);
    trailingColumn->addWidget(m_trailingError);
    trailingColumn->addWidget(m_trailingRetry, 0, Qt::AlignCenter);

    m_emptyPage = new kit::StatePage(kit::StatePage::Kind::Empty, m_stack);
    m_emptyPage->setObjectName(QStringLiteral("historyEmptyPage"));
    // The label is empty here; retranslate sets the translated one with the same action.
    m_emptyPage->setAction(QString(), [this] { refresh(); });
    m_stack->addWidget(m_emptyPage);
    m_errorPage = new kit::StatePage(kit::StatePage::Kind::Error, m_stack);
    m_errorPage->setObjectName(QStringLiteral("historyErrorPage"));
    m_errorPage->setAction(QString(), [this] { refresh(); });
    m_stack->addWidget(m_errorPage);

    // Cards are built only near the view; the filler runs before the next page is considered.
    m_fill = new kit::LazyFill(
        m_scroll, [this](int index) { return buildNextCard(index); }, this);
    auto* bar = m_scroll->verticalScrollBar();
    // Scrolling, and a change of the scroll range when cards are added or the view is resized, can
    // both bring the end of the list within reach.
    connect(bar, &QScrollBar::valueChanged, this, [this] { maybeFetchMore(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { maybeFetchMore(); });

    applyScale();
    retranslate();
    // Nothing is loaded here. The empty page shows until refresh() runs, and maybeFetchMore never
    // loads the first page because it requires documents to exist already.
    updateState();
}

// Counts built cards only. m_cards also keeps a null entry for each document that buildCard gave
// no widget for.
int PlanHistoryScreen::shownCards() const {
    return static_cast<int>(
        std::count_if(m_cards.begin(), m_cards.end(), [](QWidget* card) { return card; }));
}

// isVisibleTo checks visibility relative to the given ancestor, so the answer does not depend on
// whether the screen itself is on display.
bool PlanHistoryScreen::showsTrailingSpinner() const {
    return m_stack->currentWidget() == m_scroll && m_trailingSpinner->isVisibleTo(m_trailing) &&
           m_trailing->isVisibleTo(m_content);
}

bool PlanHistoryScreen::showsTrailingError() const {
    return m_stack->currentWidget() == m_scroll && m_trailingError->isVisibleTo(m_trailing) &&
           m_trailing->isVisibleTo(m_content);
}

bool PlanHistoryScreen::showsEmptyPage() const {
    return m_stack->currentWidget() == m_emptyPage;
}

bool PlanHistoryScreen::showsErrorPage() const {
    return m_stack->currentWidget() == m_errorPage;
}

// QCoro tasks run up to their first suspension right away. So the pager already reports loading
// when updateState runs, and the spinner shows. The QPointer catches a screen deleted during the
// await.
QCoro::Task<> PlanHistoryScreen::fetchNextPage() {
    if (m_pager.isLoading() || !m_pager.hasMore())
        co_return;
    QPointer<PlanHistoryScreen> self(this);
    auto task = m_pager.fetchNext();
    updateState();
    co_await std::move(task);
    if (!self)
        co_return;
    rebuildCards();
}

QCoro::Task<> PlanHistoryScreen::refresh() {
    QPointer<PlanHistoryScreen> self(this);
    dropCards();
    // Cards are dropped first. placeCards runs after the pager has started its first read, so
    // updateState sees an empty list that is loading and keeps the list with its spinner instead
    // of showing the empty page.
    auto task = m_pager.refresh();
    placeCards();
    co_await std::move(task);
    if (!self)
        co_return;
    rebuildCards();
}

void PlanHistoryScreen::dropCards() {
    for (QWidget* card : m_cards) {
        if (card)
            card->deleteLater();
    }
    m_cards.clear();
    m_fill->reset(0);
}

void PlanHistoryScreen::rebuildCards() {
    const auto& documents = m_pager.documents();
    // Having fewer documents than cards means the list started over, so every card goes and the
    // filler counts from zero again.
    if (documents.size() < m_cards.size())
        dropCards();
    m_fill->setCount(static_cast<int>(documents.size()));
    layoutCards();  // the filler measures the list as it stands
    m_fill->fillAhead();
    placeCards();
}

QWidget* PlanHistoryScreen::buildNextCard(int index) {
    // A null card is appended too, keeping one entry per card asked for; layoutCards skips it.
    QWidget* card = buildCard(m_pager.documents()[index], m_scale);
    m_cards.append(card);
    if (card)
        layoutCards();
    return card;
}

void PlanHistoryScreen::placeCards() {
    layoutCards();
    updateState();
}

void PlanHistoryScreen::layoutCards() {
    // takeAt hands back the layout item, and deleting it leaves the widget alive. Cards and the
    // trailing row therefore survive and are added again below.
    while (m_grid->count() > 0)
        delete m_grid->takeAt(0);
    int k = 0;
    for (QWidget* card : m_cards) {
        if (!card)
            continue;
        // For example, with two columns the fifth built card (k = 4) goes to row 2, column 0.
        m_grid->addWidget(card, k / m_columns, k % m_columns, Qt::AlignTop);
        ++k;
    }
    // This rounds up: five cards in two columns fill three rows, so the trailing row goes to row 3
    // and spans every column. With no cards it goes to row 0.
    const int nextRow = (k + m_columns - 1) / m_columns;
    m_grid->addWidget(m_trailing, nextRow, 0, 1, m_columns);
    // The grid never uses more than two columns. Going back to one column clears the stretch on
    // column 1.
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < m_columns ? 1 : 0);
    // The row below the trailing row takes the spare height, which keeps the cards packed at the
    // top.
    m_grid->setRowStretch(nextRow + 1, 1);
}

void PlanHistoryScreen::updateState() {
    const bool loading = m_pager.isLoading();
    const bool failed = m_pager.failed();
    // An empty list that is not loading means either nothing was found or the first page failed.
    // While it is loading, or once it has documents, the list stays; a later page's failure shows
    // only in the trailing row.
    if (m_pager.documents().isEmpty() && !loading)
        m_stack->setCurrentWidget(failed ? static_cast<QWidget*>(m_errorPage) : m_emptyPage);
    else
        m_stack->setCurrentWidget(m_scroll);
    // The trailing row: a spinner while more pages may come, the failure and a retry when one failed.
    m_trailing->setVisible(m_pager.hasMore());
    // A pressed retry gives way to the spinner: its focus stays with the list rather than moving on to
    // the next control, which would scroll the view away from the end the reader is at.
    if (!failed && m_trailingRetry->hasFocus())
        m_scroll->setFocus();
    m_trailingSpinner->setVisible(!failed);
    m_trailingError->setVisible(failed);
    m_trailingRetry->setVisible(failed);
    // This is deferred to the event loop so the layout and the scroll range reflect the new cards
    // before the distance to the end is measured.
    if (!loading)
        QTimer::singleShot(0, this, [this] { maybeFetchMore(); });
}

// Loads the next page when the end of the list is near, which includes a list too short to scroll.
void PlanHistoryScreen::maybeFetchMore() {
    if (!m_fill->allBuilt())
        return;  // the loaded cards still reach past the view
    // After a failure, nothing loads again until the retry button is pressed, so scrolling does
    // not repeat a failing read. An empty list waits for refresh.
    if (m_pager.isLoading() || !m_pager.hasMore() || m_pager.failed() || m_pager.documents().isEmpty())
        return;
    // Nothing loads while a state page shows or the screen is hidden.
    if (m_stack->currentWidget() != m_scroll || !isVisible())
        return;
    if (kit::nearContentEnd(m_scroll, kNextPageMargin))
        fetchNextPage();
}

QWidget* PlanHistoryScreen::buildCardFrame(const QString& planId, const QString& titleKey,
                                           app_icons::Glyph badgeGlyph, bool active, QWidget* period,
                                           QWidget* content, double scale) {
    // Active plans use the history's own colour, and expired ones red; the border, badge and
    // status chip all follow it.
    const QColor status = active ? m_look.activeColor : kit::red(700);
    auto* card = new QFrame(m_content);
    const QString name = QStringLiteral("planCard");
    card->setObjectName(name);
    card->setProperty("planId", planId);
    card->setStyleSheet(
        kit::cardStyle(name, kit::CardLook{kit::white(), kit::withAlpha(status, 0.5), 12, 1.5}, scale));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(kit::space(3, scale), kit::space(3, scale), kit::space(3, scale),
                               kit::space(3, scale));
    auto* header = new TappableFrame(card);
    header->setObjectName(QStringLiteral("planCardHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kit::space(3, scale));
    auto* badge = new QLabel(header);
    badge->setObjectName(QStringLiteral("planBadge"));
    const int badgeSize = kit::px(44, scale);
    badge->setFixedSize(badgeSize, badgeSize);
    badge->setAlignment(Qt::AlignCenter);
    // The glyph is drawn at a pixel ratio of at least 2, even on screens with a lower ratio.
    badge->setPixmap(
        app_icons::glyph(badgeGlyph, status, kit::px(24, scale), qMax<qreal>(2.0, devicePixelRatioF())));
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px;")
                             .arg(kit::css(kit::withAlpha(status, 0.12)), kit::css(status))
                             .arg(badgeSize / 2));
    row->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(kit::space(1, scale));
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(toolkit::tr(titleKey), header);
    title->setFont(Theme::titleMedium(scale));
    titleRow->addWidget(title);
    auto* chip = new QLabel(
        toolkit::tr(active ? QStringLiteral("status_active") : QStringLiteral("status_expired")), header);
    chip->setObjectName(QStringLiteral("planStatus"));
    kit::makeChip(chip, status, scale);
    titleRow->addWidget(chip);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    // The Maximum horizontal policy keeps the period widget at its preferred width instead of
    // letting it stretch across the text column.
    period->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    texts->addWidget(period, 0, Qt::AlignLeading);
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(QStringLiteral("▾"), header);
    chevron->setFont(Theme::titleMedium(scale));
    kit::setTextColor(chevron, kit::grey(600));
    row->addWidget(chevron);
    column->addWidget(header);

    auto* body = new QWidget(card);
    body->setObjectName(QStringLiteral("planCardBody"));
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, kit::space(2, scale), 0, 0);
    auto* topDivider = new QFrame(body);
    topDivider->setFrameShape(QFrame::HLine);
    bodyColumn->addWidget(topDivider);
    bodyColumn->addWidget(content);
    auto* bottomDivider = new QFrame(body);
    bottomDivider->setFrameShape(QFrame::HLine);
    bodyColumn->addWidget(bottomDivider);
    // Read-only histories get no copy button, and showSelectPlayerToCopyDialog also returns early
    // for them.
    if (!m_readOnly) {
        auto* copy = new kit::IconTextButton(
            kit::shownLabel(toolkit::tr(QStringLiteral("btn_copy_to_another_player"))), body);
        copy->setTextColor(kit::orange(800));
        copy->setIcon(copyIcon(kit::orange(800), kit::px(18, scale)));
        copy->setIconSize(QSize(kit::px(18, scale), kit::px(18, scale)));
        copy->setObjectName(QStringLiteral("copyToPlayerButton"));
        copy->setFont(Theme::labelLarge(scale));
        copy->setMinimumHeight(kit::px(40, scale));
        copy->setStyleSheet(kit::tonalButtonStyle(kit::orange(800), scale));
        connect(copy, &QPushButton::clicked, this, [this, planId] { showSelectPlayerToCopyDialog(planId); });
        bodyColumn->addWidget(copy);
    }
    // The body starts collapsed. Each tap on the header toggles it and flips the chevron to match.
    body->hide();
    column->addWidget(body);
    header->setOnTap([body, chevron] {
        body->setVisible(!body->isVisible());
        chevron->setText(body->isVisible() ? QStringLiteral("▴") : QStringLiteral("▾"));
    });
    return card;
}

void PlanHistoryScreen::showSelectPlayerToCopyDialog(const QString& planId) {
    if (m_readOnly)
        return;
    QPointer<PlanHistoryScreen> self(this);
    auto* sheet = new CopyTargetSheet(this, m_playerId, m_look.copyDescriptionKey, m_look.activeColor,
                                      m_scale, [self, planId](const QString& playerId, const QString& name) {
                                          if (self)
                                              self->openEditor(playerId, name, planId);
                                      });
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    // m_sheet is cleared only while it still points at this sheet, so a newer sheet opened in the
    // meantime is not forgotten.
    connect(sheet, &QObject::destroyed, this, [this, sheet] {
        if (m_sheet == sheet)
            m_sheet = nullptr;
    });
    sheet->open();
}

void PlanHistoryScreen::applyScale() {
    const ScaleContext context = ScaleContext::of(this);
    const int columns = context.isTablet ? 2 : 1;
    const bool scaleChanged = !qFuzzyCompare(context.scale, m_scale);
    // When neither the scale nor the column count has changed, nothing is redone, so repeated
    // resizes cost little.
    if (!scaleChanged && columns == m_columns)
        return;
    m_scale = context.scale;
    m_columns = columns;
    const double scale = m_scale;
    m_bar->applyScale(scale);
    const int icon = kit::px(24, scale);
    m_refresh->setIcon(refreshIcon(kit::white(), icon));
    m_refresh->setIconSize(QSize(icon, icon));
    const int pad = kit::space(4, scale);
    m_grid->setContentsMargins(pad, pad, pad, pad);
    m_grid->setHorizontalSpacing(kit::space(3, scale));
    m_grid->setVerticalSpacing(kit::space(3, scale));
    m_trailingError->setFont(Theme::bodyMedium(scale));
    m_trailingRetry->setFont(Theme::labelLarge(scale));
    m_trailingRetry->setStyleSheet(kit::textButtonStyle(m_look.activeColor, scale));
    m_fill->setScale(scale);
    // A new scale rebuilds every card, because each card fixes its sizes and styles from the scale
    // when it is built. A change of column count alone only lays out the existing cards again.
    if (scaleChanged && !m_cards.isEmpty()) {
        dropCards();
        rebuildCards();
    } else {
        placeCards();
    }
}

void PlanHistoryScreen::retranslate() {
    m_bar->setTitle(toolkit::tr(m_look.titleKey));
    m_refresh->setToolTip(toolkit::tr(QStringLiteral("btn_refresh")));
    m_emptyPage->setText(toolkit::tr(m_look.emptyKey));
    m_emptyPage->setAction(toolkit::tr(QStringLiteral("btn_refresh")), [this] { refresh(); });
    m_errorPage->setText(toolkit::tr(QStringLiteral("err_history_page")));
    m_errorPage->setAction(toolkit::tr(QStringLiteral("btn_retry_load")), [this] { refresh(); });
    m_trailingError->setText(toolkit::tr(QStringLiteral("err_history_page")));
    kit::setShownText(m_trailingRetry, toolkit::tr(QStringLiteral("btn_retry_load")));
}

void PlanHistoryScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
    // A resize can bring the end of the list into view, so the check runs once the new geometry
    // has settled.
    QTimer::singleShot(0, this, [this] { maybeFetchMore(); });
}

void PlanHistoryScreen::changeEvent(QEvent* event) {
    // m_bar is null until the constructor has built the bar, so a language change arriving before
    // then is ignored. Afterwards the cards are rebuilt, because their texts are fixed when they
    // are built.
    if (event->type() == QEvent::LanguageChange && m_bar != nullptr) {
        retranslate();
        dropCards();
        rebuildCards();
    }
    QWidget::changeEvent(event);
}

}  // namespace torvel::nutrition

#include "moc_plan_history_screen.cpp"
