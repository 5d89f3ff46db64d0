/*
 * Shows one branch of a gym in three tabs chosen in the bottom bar: statistics tiles, coach cards
 * and a lazily filled list of player cards. Two live listeners drive it: the gym document sets the
 * brand colours, and the branch's coach query fills m_coaches, which stays unset until the first
 * answer so tabs show a spinner meanwhile. Every change of tab, colours, coaches, language or
 * scale goes through rebuildTab. It drops the previous tab's content together with m_tabFeeds, the
 * parent of each feed and lazy fill the tab started, then builds the chosen tab afresh.
 */
#include "app/screens/gym/branch_home_screen.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

#include "app/models/document_keys.h"
#include "app/screens/gym/add_coach_screen.h"
#include "app/screens/gym/branch_cards.h"
#include "app/screens/gym/branch_feeds.h"
#include "app/utils/app_bar.h"
#include "app/utils/app_icons.h"
#include "app/utils/kit/bottom_nav.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/floating_button.h"
#include "app/utils/kit/icon_size.h"
#include "app/utils/kit/lazy_fill.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/spinner.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"

namespace torvel {

namespace toolkit = platform::toolkit;

BranchHomeScreen::BranchHomeScreen(QString branch, QString tenantId, bool hasWorkouts, bool hasDiets,
                                   bool hasSupplements, QWidget* parent)
    : QWidget(parent),
      m_branch(std::move(branch)),
      m_tenantId(std::move(tenantId)),
      m_hasWorkouts(hasWorkouts),
      m_hasDiets(hasDiets),
      m_hasSupplements(hasSupplements) {
    setObjectName(QStringLiteral("branchHomeScreen"));
    m_scale = ScaleContext::of(this).scale;
    kit::setPageBackground(this, kit::white());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new AppBar(QString(), m_colors.primary, true, this);
    layout->addWidget(m_bar);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_scroll, 1);
    m_nav = new kit::BottomNav(QStringLiteral("branchNav"), this);
    const std::pair<const char*, app_icons::Glyph> entries[] = {{"navAnalytics", app_icons::Glyph::Dashboard},
                                                                {"navCoaches", app_icons::Glyph::Coach},
                                                                {"navPlayers", app_icons::Glyph::Group}};
    for (const auto& [name, glyph] : entries)
        m_nav->addEntry(QString::fromLatin1(name), [glyph](const QColor& color, int size) {
            return app_icons::icon(glyph, color, size);
        });
    connect(m_nav, &kit::BottomNav::chosen, this, &BranchHomeScreen::selectTab);
    layout->addWidget(m_nav);
    // Floats over the list at its reading-end corner, above the bottom bar.
    m_add = new kit::FloatingButton(kit::readableUnderWhite(m_colors.primary), m_scroll);
    m_add->setObjectName(QStringLiteral("addCoachButton"));
    connect(m_add, &QPushButton::clicked, this, &BranchHomeScreen::addCoach);
    applyScale();

    m_gymListener =
        cloud::Store::instance()
            .collection(models::collections::kTenants)
            .doc(m_tenantId.toStdString())
            .listen(this, [this](const cloud::DocumentSnapshot& gym) {
                // A missing gym document falls back to the default colours; each colour change
                // rebuilds the shown tab, since tiles and cards take their colours when built.
                m_colors = gym.exists ? gym::BrandColors::fromGym(gym.data) : gym::BrandColors::defaults();
                retranslate();
                rebuildTab();
            });
    m_coachListener =
        gym::branchCoachQuery(m_tenantId, m_branch)
            .listen(
                this, [this](const cloud::QuerySnapshot& snapshot) { coachesArrived(snapshot); },
                [this](const cloud::CloudError&) {
                    // On a failed coach query the coaches count as known and empty rather than
                    // unknown, so tabs show their no-coach message instead of a spinner that would
                    // never end.
                    m_coaches = std::vector<cloud::DocumentSnapshot>{};
                    m_coachIds.clear();
                    rebuildTab();
                });
    // Builds the first content right away, while both listeners are still waiting.
    retranslate();
    rebuildTab();
}

BranchHomeScreen::~BranchHomeScreen() = default;

void BranchHomeScreen::coachesArrived(const cloud::QuerySnapshot& snapshot) {
    // Until the first answer every tab waits for it, whatever it holds: no coach at all counts 0.
    const bool first = !m_coaches.has_value();
    m_coaches = snapshot.documents;
    QStringList ids;
    for (const auto& coach : snapshot.documents)
        ids << QString::fromStdString(coach.id);
    // The comparison is ordered, so the same coaches in a different order also count as a change
    // of ids.
    const bool idsChanged = ids != m_coachIds;
    m_coachIds = ids;
    // The statistics follow the coach ids; the coach cards follow every change of the coaches.
    if (first || m_tab == 1 || idsChanged)
        rebuildTab();
}

void BranchHomeScreen::selectTab(int tab) {
    m_tab = tab;
    rebuildTab();
}

void BranchHomeScreen::rebuildTab() {
    // Deleting the holder deletes every feed and lazy fill the previous tab created as its
    // children; the new holder collects those of the tab about to be built.
    delete m_tabFeeds;
    m_tabFeeds = new QObject(this);
    m_tiles.clear();
    m_cards.clear();
    m_grid = nullptr;
    // Built without a parent: setWidget hands it to the scroll area, which deletes the previous
    // tab's widget.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("branchTab"));
    kit::setPageBackground(m_content, kit::white());
    m_column = new QVBoxLayout(m_content);
    // Called while m_grid is null, so it only sets the column's margins for the new content.
    placeCards({});
    m_scroll->setWidget(m_content);
    m_nav->select(m_tab, m_colors.primary, m_scale);
    m_add->setColor(kit::readableUnderWhite(m_colors.primary));
    m_add->setVisible(m_tab == 1);
    if (m_tab == 0) {
        buildStatsTab();
    } else if (m_tab == 1) {
        buildCoachesTab();
    } else if (!m_coaches) {
        m_column->addWidget(buildBusySpinner(m_content, m_scale), 0, Qt::AlignCenter);
    } else if (m_coachIds.isEmpty()) {
        showMessage(QStringLiteral("no_coaches_for_players"));
    } else {
        // Shows the spinner until the feed's first answer.
        buildPlayersTab({}, false);
        QPointer<BranchHomeScreen> self(this);
        const QStringList ids = m_coachIds;
        // All players of the gym, kept when their coach is any coach of the branch (no limit of 10).
        const cloud::Query players =
            cloud::Store::instance()
                .collection(models::collections::kPlayers)
                .where("tenantId", cloud::Op::Equal, cloud::EncodableValue(m_tenantId.toStdString()));
        // The filter uses the ids copied at this rebuild; when the ids change, coachesArrived
        // rebuilds the tab and this feed is deleted with the old holder.
        new gym::MergedFeed(
            {players},
            [self, ids](const std::vector<cloud::DocumentSnapshot>& all) {
                if (!self)
                    return;
                std::vector<cloud::DocumentSnapshot> kept;
                for (const auto& player : all) {
                    // Players whose coachId is missing or not text are dropped.
                    const auto* coach = player.get("coachId").getIf<std::string>();
                    if (coach != nullptr && ids.contains(QString::fromStdString(*coach)))
                        kept.push_back(player);
                }
                self->buildPlayersTab(kept, true);
            },
            m_tabFeeds);
    }
}

void BranchHomeScreen::showMessage(const QString& key) {
    // The message sits centred between two stretches of the column.
    auto* text = new QLabel(toolkit::tr(key), m_content);
    text->setObjectName(QStringLiteral("emptyText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    kit::setTextColor(text, kit::grey(700));
    m_column->addStretch();
    m_column->addWidget(text);
    m_column->addStretch();
}

void BranchHomeScreen::buildStatsTab() {
    m_grid = new QGridLayout;
    m_grid->setSpacing(kit::px(12, m_scale));
    m_column->addLayout(m_grid);
    m_column->addStretch();
    auto* coaches =
        new gym::StatTile(QStringLiteral("coachesCard"), toolkit::tr(QStringLiteral("stat_coaches")),
                          m_colors, m_scale, m_content);
    coaches->setIcon(app_icons::Glyph::Coach);
    // No counts yet; countCoaches fills them when its read finishes.
    coaches->setCounts(std::nullopt);
    // A one-time read rather than a live feed, so the coach figures only change when the tab is
    // rebuilt, for example after the coach ids change, not when a coach's status alone changes.
    countCoaches(coaches);
    m_tiles << coaches;
    struct PlanCard {
        const char* name;
        const char* key;
        const char* collection;
        bool shown;
        app_icons::Glyph glyph;
    };
    using app_icons::Glyph;
    const PlanCard cards[] = {
        {"playersCard", "stat_players", models::collections::kPlayers, true, Glyph::Group},
        {"coursesCard", "stat_courses", models::collections::kPrograms, m_hasWorkouts, Glyph::Fitness},
        {"dietsCard", "stat_diets", models::collections::kDiets, m_hasDiets, Glyph::Diet},
        {"supplementsCard", "stat_supplements", models::collections::kSupplements, m_hasSupplements,
         Glyph::Medication},
    };
    QPointer<BranchHomeScreen> self(this);
    for (const PlanCard& card : cards) {
        if (!card.shown)
            continue;
        auto* tile =
            new gym::StatTile(QString::fromLatin1(card.name), toolkit::tr(QString::fromLatin1(card.key)),
                              m_colors, m_scale, m_content);
        tile->setIcon(card.glyph);
        tile->setCounts(std::nullopt);
        m_tiles << tile;
        // Only the players collection is counted as people, active or frozen; the plan collections
        // are counted against the current time as current or expired.
        const bool people =
            QString::fromLatin1(card.collection) == QLatin1String(models::collections::kPlayers);
        auto tap = [self, tile, people](const gym::ActiveCounts& counts) {
            if (self)
                self->showCounts(tile, counts, people);
        };
        if (!m_coaches) {
            continue;  // waits for the coach query
        }
        // With no coach there is nothing for a membership filter to match, so the tile gets
        // default counts without any query.
        if (m_coachIds.isEmpty()) {
            tap(gym::ActiveCounts{});
            continue;
        }
        // Each delivery first checks that the tile still exists, since the tile and the feed are
        // deleted separately.
        QPointer<gym::StatTile> guarded(tile);
        new gym::MergedFeed(
            gym::membershipQueries(card.collection, m_tenantId, m_coachIds),
            [guarded, tap, people](const std::vector<cloud::DocumentSnapshot>& documents) {
                if (!guarded)
                    return;
                tap(people ? gym::countPeople(documents) : gym::countPlans(documents, toolkit::Clock::now()));
            },
            m_tabFeeds);
    }
    // Lays the tiles in the grid, 4 columns when wide and 2 otherwise.
    placeCards({});
}

QCoro::Task<> BranchHomeScreen::countCoaches(QPointer<gym::StatTile> tile) {
    cloud::Query query = gym::branchCoachQuery(m_tenantId, m_branch);
    const std::optional<gym::ActiveCounts> found = co_await gym::countActive(std::move(query));
    // No counts leaves the tile without figures. The tile lives inside this screen's content, so a
    // live tile also means the screen is still there for showCounts.
    if (!found || !tile)
        co_return;
    showCounts(tile, *found, true);
}

void BranchHomeScreen::showCounts(gym::StatTile* tile, const gym::ActiveCounts& counts, bool people) {
    // People are active or frozen; plans are current or expired.
    tile->setCounts(counts);
    QPointer<BranchHomeScreen> self(this);
    // The tap opens a dialog titled with the tile's title, showing the counts captured here.
    tile->setOnTap([self, tile, counts, people] {
        if (!self)
            return;
        gym::showCountsDialog(
            self, toolkit::tr(QStringLiteral("details_dialog_title")) + QStringLiteral(": ") + tile->title(),
            toolkit::tr(QStringLiteral("status_active")),
            toolkit::tr(people ? QStringLiteral("status_frozen") : QStringLiteral("status_expired")), counts,
            self->m_scale);
    });
}

void BranchHomeScreen::buildCoachesTab() {
    if (!m_coaches) {
        m_column->addWidget(buildBusySpinner(m_content, m_scale), 0, Qt::AlignCenter);
        return;
    }
    if (m_coaches->empty()) {
        showMessage(QStringLiteral("no_coaches_found"));
        return;
    }
    QList<QWidget*> cards;
    // One card per coach, in the order of the coach query's answer.
    for (const auto& coach : *m_coaches)
        cards << new BranchCoachCard(coach, m_colors.primary, m_scale, m_branch, m_tenantId, m_content);
    m_grid = new QGridLayout;
    m_grid->setSpacing(kit::px(10, m_scale));
    m_column->addLayout(m_grid);
    m_column->addStretch();
    placeCards(cards);
}

void BranchHomeScreen::buildPlayersTab(const std::vector<cloud::DocumentSnapshot>& players, bool arrived) {
    // Replaces the tab's content while keeping its live query.
    qDeleteAll(m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    while (QLayoutItem* item = m_column->takeAt(0))
        delete item;
    m_grid = nullptr;
    m_cards.clear();
    m_players.clear();
    delete m_playerFill;
    // Before the feed's first answer only the spinner is shown.
    if (!arrived) {
        m_column->addWidget(buildBusySpinner(m_content, m_scale), 0, Qt::AlignCenter);
        return;
    }
    if (players.empty()) {
        showMessage(QStringLiteral("no_players_in_branch"));
        return;
    }
    m_players = players;
    m_grid = new QGridLayout;
    m_grid->setSpacing(kit::px(10, m_scale));
    m_column->addLayout(m_grid);
    m_column->addStretch();
    placeCards({});
    // Cards are built as they come into view; the fill lives as long as the tab's live queries.
    QPointer<QWidget> content = m_content;
    m_playerFill = new kit::LazyFill(
        m_scroll,
        [this, content](int index) -> QWidget* {
            // The fill can ask for a card after the content widget or grid has been replaced, or
            // past the last player; each case yields no card.
            if (!content || m_grid == nullptr || index >= static_cast<int>(m_players.size()))
                return nullptr;
            auto* card = new BranchPlayerCard(m_players[static_cast<std::size_t>(index)], m_colors.primary,
                                              m_colors.subText, m_scale, content);
            m_cards << card;
            const int columns = playerColumns();
            // Row and column come from the index: with 2 columns, card 5 goes to row 2, column 1.
            m_grid->addWidget(card, index / columns, index % columns);
            return card;
        },
        m_tabFeeds);
    m_playerFill->setScale(m_scale);
    // The fill is told how many players there are before it builds the first cards.
    m_playerFill->reset(static_cast<int>(m_players.size()));
    m_playerFill->fillAhead();
}

QStringList BranchHomeScreen::listedPlayerIds() const {
    QStringList ids;
    // Only the players tab lists players; the ids follow m_players, including players whose cards
    // are not built yet.
    if (m_tab != 2)
        return ids;
    for (const auto& player : m_players)
        ids << QString::fromStdString(player.id);
    return ids;
}

int BranchHomeScreen::playerColumns() const {
    const ScaleContext context = ScaleContext::of(this);
    // A tablet, or any window wider than 900, gets 2 columns; a non-tablet window 800 wide gets 1.
    return context.isTablet || context.width > 900 ? 2 : 1;
}

void BranchHomeScreen::placeCards(const QList<QWidget*>& cards) {
    // An empty list keeps the current cards, so a resize re-lays what is already built.
    if (!cards.isEmpty())
        m_cards = cards;
    const ScaleContext context = ScaleContext::of(this);
    // The tab's own margins centre it on wide windows (the scroll area's would be reset by its style).
    const int pad = kit::space(4, m_scale);
    const int side = gym::sideMargin(context.width);
    m_column->setContentsMargins(pad + side, pad, pad + side, pad);
    if (m_grid == nullptr)
        return;
    const bool wide = context.isTablet || context.width > 900;
    if (m_tab == 0) {
        QList<QWidget*> tiles;
        for (auto* tile : m_tiles)
            tiles << tile;
        gym::placeInGrid(m_grid, tiles, wide ? 4 : 2);
    } else {
        // The coaches and players tabs share the same column count.
        gym::placeInGrid(m_grid, m_cards, playerColumns());
    }
}

void BranchHomeScreen::addCoach() {
    // Does nothing when no navigator is found above the screen.
    if (auto* navigator = toolkit::Navigator::of(this))
        navigator->push(new AddCoachScreen(m_branch, m_tenantId));
}

void BranchHomeScreen::retranslate() {
    m_bar->setBackground(m_colors.primary);
    m_bar->setTitle(toolkit::tr(QStringLiteral("branch_title_prefix")) + QStringLiteral(": ") + m_branch);
    m_nav->setLabels({toolkit::tr(QStringLiteral("nav_analytics")),
                      toolkit::tr(QStringLiteral("nav_coaches")),
                      toolkit::tr(QStringLiteral("nav_players"))});
}

void BranchHomeScreen::changeEvent(QEvent* event) {
    // Waits for the app bar, which the constructor creates, before redrawing for a new language.
    if (event->type() == QEvent::LanguageChange && m_bar != nullptr) {
        retranslate();
        rebuildTab();
    }
    QWidget::changeEvent(event);
}

void BranchHomeScreen::applyScale() {
    m_bar->applyScale(m_scale, 60, 20);
    m_nav->select(m_tab, m_colors.primary, m_scale);
    m_add->applyScale(m_scale, app_icons::icon(app_icons::Glyph::Add, kit::white(), kit::iconSize(m_scale)));
}

void BranchHomeScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double scale = ScaleContext::of(this).scale;
    // qFuzzyCompare treats nearly equal scales as equal, so a resize that keeps the scale only
    // re-lays the cards.
    if (!qFuzzyCompare(scale, m_scale)) {
        // Tiles and cards take their sizes when built: build the shown tab again at the new scale.
        m_scale = scale;
        applyScale();
        rebuildTab();
        return;
    }
    // Same scale: only the margins and grid columns follow the new width.
    placeCards({});
}

}  // namespace torvel

#include "moc_branch_home_screen.cpp"
