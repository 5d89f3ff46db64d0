/*
 * Loads the players of one gym from the store's `players` collection a page at a time and shows
 * them as expandable cards, each with actions for the player. PlayersPager holds the loaded
 * documents, the cursor and a generation counter. PlayersListScreen drives the pager from
 * scrolling, the two refresh buttons and the freeze button, and calls rebuildList after each
 * awaited step. When the generation is unchanged, rebuildList converts only the newly arrived
 * documents; otherwise it resets the model. PlayerListModel gives the card list the converted
 * players and a trailing "more" row, and updateActions keeps the overlaid chips and buttons in
 * step with the expanded card. After an await, the pager's coroutines check a weak pointer and the
 * screen's check a QPointer before they touch any state.
 */
#include "app/screens/admin/players_directory_screen.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/screens/admin/ad_form.h"
#include "app/screens/admin/directory_cards.h"
#include "app/screens/coach/coach_routes.h"
#include "app/utils/app_bar.h"
#include "app/utils/contact_links.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
namespace cards = directory_cards;
using toolkit::Theme;

namespace {

// How close the scroll bar's value may come to its maximum before scrolled() asks for the next
// page.
constexpr int kNextPageMargin = 200;

using kit::px;

// The directory's colour: its top bar, placeholder photos, refresh and profile buttons.
QColor darkOrange() {
    return kit::orange(900);
}

}  // namespace

// The gym's name is put into the translated `players_of_gym` text as its `name` argument.
QString playersListTitle(const QString& gymName) {
    return toolkit::tr(QStringLiteral("players_of_gym"), {{QStringLiteral("name"), gymName}});
}

// Precision 12 in 'g' format prints 72.5 as "72.5" and 70 as "70", which then becomes "70.0". A
// value printed in exponent form, such as 1e+15, is left unchanged because it contains 'e'.
QString playerRealText(double value) {
    // A whole number keeps one decimal (70 shows as 70.0).
    QString text = QString::number(value, 'g', 12);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// ---------------------------------------------------------------------------------------------------------

QCoro::Task<> PlayersPager::fetchNext() {
    // This guard keeps repeated scroll events from starting a second read of the same page while
    // one is in flight.
    if (m_state.isLoading || !m_state.hasMore)
        co_return;
    m_state.isLoading = true;
    // The generation and the weak pointer are taken before the await and compared after it. This
    // way a reply can tell whether its pager was destroyed or its list started over in the
    // meantime.
    const std::uint64_t generation = m_generation;
    const std::weak_ptr<const bool> alive = m_alive;
    cloud::Query query = cloud::Store::instance().collection("players");
    // When the tenant id is empty, no filter is added and the players of every gym are paged.
    if (!m_tenantId.isEmpty())
        query = query.where("tenantId", cloud::Op::Equal, cloud::EncodableValue(m_tenantId.toStdString()));
    // Each page is limited to kPageSize and ordered by `joinedAt`. A later page continues after
    // the last document already loaded.
    query = query.orderBy("joinedAt", true).limit(kPageSize);
    if (m_state.lastDocument)
        query = query.startAfterDocument(*m_state.lastDocument);
    try {
        cloud::QuerySnapshot page = co_await query.get();
        if (alive.expired())
            co_return;
        if (generation != m_generation)
            co_return;  // the list started over meanwhile: this page belongs to the earlier list
        // An empty page or a short page ends the paging. With 45 players, the pages hold 20, 20
        // and 5, and the third page clears hasMore. With exactly 40 players, a third read comes
        // back empty before hasMore is cleared.
        if (page.documents.empty()) {
            m_state.hasMore = false;
        } else {
            m_state.lastDocument = page.documents.back();
            for (auto& document : page.documents)
                m_state.items.append(std::move(document));
            if (static_cast<int>(page.documents.size()) < kPageSize)
                m_state.hasMore = false;
        }
    } catch (const std::exception& error) {
        // A stale failure returns without clearing isLoading, because after a start over the flag
        // belongs to the new list's fetch. The success path does the same when the generation
        // differs.
        if (alive.expired() || generation != m_generation)
            co_return;
        qDebug().noquote() << QLatin1String("Error fetching players: ") + QString::fromUtf8(error.what());
    }
    // This line is reached after a page is added and after a logged failure. A failure leaves
    // hasMore as it was, so a later scroll tries the same page again.
    m_state.isLoading = false;
}

QCoro::Task<> PlayersPager::refresh() {
    // The generation is bumped before the state is reset, so a page still in flight for the old
    // list is dropped when it arrives.
    ++m_generation;
    resetPaging(m_state);
    co_await fetchNext();
}

// Only the `isActive` field is written; the other fields of the player document are not part of
// the update.
QCoro::Task<bool> PlayersPager::toggleStatus(QString playerId, bool isActive) {
    cloud::EncodableMap fields;
    fields.emplace(cloud::EncodableValue(std::string("isActive")), cloud::EncodableValue(isActive));
    const auto player = cloud::Store::instance().collection("players").doc(playerId.toStdString());
    const std::weak_ptr<const bool> alive = m_alive;
    try {
        co_await player.update(std::move(fields));
    } catch (const std::exception& error) {
        qDebug().noquote() << QLatin1String("Error updating player status: ") +
                                  QString::fromUtf8(error.what());
        co_return false;
    }
    // If the pager is destroyed during the write, the write still counts as a success.
    if (alive.expired())
        co_return true;  // written; no list is left to start over
    // When the player is among the loaded ones, the whole list is reloaded from the store rather
    // than patched in place. A player who is not loaded leaves the list untouched.
    if (contains(playerId))
        co_await refresh();
    co_return true;
}

// This is a linear scan of the loaded documents, comparing document ids.
bool PlayersPager::contains(const QString& playerId) const {
    const std::string id = playerId.toStdString();
    return std::any_of(m_state.items.begin(), m_state.items.end(),
                       [&](const cloud::DocumentSnapshot& document) { return document.id == id; });
}

// ---------------------------------------------------------------------------------------------------------

PlayerListModel::PlayerListModel(QObject* parent) : ExpandableCardModel(parent) {}

// The "more" row appears only when there is at least one player, so an empty list never shows just
// a loading row.
void PlayerListModel::setPlayers(QList<models::PlayerModel> players, bool more) {
    beginResetModel();
    m_players = std::move(players);
    m_more = more && !m_players.isEmpty();
    endResetModel();
}

// New cards are inserted at the old end, ahead of any "more" row. Example: 20 cards with "more" at
// row 20, then 5 players appended with more false. Rows 20–24 are inserted, which pushes "more" to
// row 25, and row 25 is then removed.
void PlayerListModel::appendPlayers(QList<models::PlayerModel> players, bool more) {
    if (!players.isEmpty()) {
        const int first = static_cast<int>(m_players.size());
        beginInsertRows({}, first, first + static_cast<int>(players.size()) - 1);
        m_players.append(std::move(players));
        endInsertRows();
    }
    const bool showMore = more && !m_players.isEmpty();
    // When the "more" row's presence does not change, no further rows are inserted or removed.
    if (showMore == m_more)
        return;
    const int row = static_cast<int>(m_players.size());
    if (showMore) {
        beginInsertRows({}, row, row);
        m_more = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, row, row);
        m_more = false;
        endRemoveRows();
    }
}

int PlayerListModel::rowCount(const QModelIndex& parent) const {
    // The row count is the number of players, plus 1 for the trailing "more" row when it is
    // present.
    return parent.isValid() ? 0 : static_cast<int>(m_players.size()) + (m_more ? 1 : 0);
}

QVariant PlayerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // The row just past the last player is the "more" row, and it answers only the CardMoreRole.
    if (index.row() == m_players.size())
        return role == kit::CardMoreRole ? QVariant(true) : QVariant();
    const models::PlayerModel& player = m_players[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case kit::CardTitleRole:
            return player.name;
        case kit::CardSubtitleRole:
            // The subtitle chooses the active or frozen text depending on the player's flag, and
            // puts the label of the player's goal into it.
            return toolkit::tr(player.isActive ? QStringLiteral("label_active_with_goal")
                                               : QStringLiteral("label_frozen_with_goal"),
                               {{QStringLiteral("goal"), cards::isolated(ads::goalLabel(player.goal))}});
        case kit::CardSubtitleColorRole:
        case kit::CardAccentRole:
            return cards::statusColor(player.isActive);
        case kit::CardDetailRole:
            // A player without a phone shows the translated `msg_no_phone` text instead of an
            // empty detail line.
            return player.phone.isEmpty() ? toolkit::tr(QStringLiteral("msg_no_phone")) : player.phone;
        case kit::CardIdRole:
            return player.id;
        case kit::CardExpandedRole:
            return isExpanded(player.id);
        case kit::CardPhotoRole:
            // A player without a profile URL asks for the photo of an empty URL.
            return photo(player.profileUrl.value_or(QString()));
        default:
            return {};
    }
}

int PlayerListModel::cardCount() const {
    return static_cast<int>(m_players.size());
}

QString PlayerListModel::cardId(int row) const {
    return m_players[row].id;
}

QString PlayerListModel::cardPhotoUrl(int row) const {
    return m_players[row].profileUrl.value_or(QString());
}

// ---------------------------------------------------------------------------------------------------------

PlayersListScreen::PlayersListScreen(const QString& tenantId, const QString& title, QWidget* parent)
    : QWidget(parent), m_pager(tenantId) {
    // The constructor builds the bar, then a stack that holds the empty page and the list page,
    // then the action overlay. It ends by styling, translating, showing the current state and
    // asking for the first page.
    setObjectName(QStringLiteral("playersListScreen"));
    kit::setPageBackground(this, kit::pageBackground());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new AppBar(title, darkOrange(), true, this);
    m_bar->titleLabel()->setObjectName(QStringLiteral("playersTitle"));
    m_refresh = m_bar->addActionButton(QStringLiteral("refreshButton"));
    // Both refresh buttons start a coroutine and do not await it; its result is handled inside
    // refresh().
    connect(m_refresh, &QToolButton::clicked, this, [this] { refresh(); });
    column->addWidget(m_bar);

    m_stack = new QStackedWidget(this);
    m_emptyPage = new QWidget(m_stack);
    auto* emptyColumn = new QVBoxLayout(m_emptyPage);
    m_emptyIcon = new QLabel(m_emptyPage);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyText = new QLabel(m_emptyPage);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    kit::setTextColor(m_emptyText, kit::grey(500));
    m_emptyRefresh = new kit::IconTextButton(m_emptyPage);
    m_emptyRefresh->setObjectName(QStringLiteral("emptyRefreshButton"));
    m_emptyRefresh->setCursor(Qt::PointingHandCursor);
    connect(m_emptyRefresh, &QPushButton::clicked, this, [this] { refresh(); });
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(m_emptyIcon);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addSpacing(12);
    emptyColumn->addWidget(m_emptyRefresh, 0, Qt::AlignCenter);
    emptyColumn->addStretch(1);
    m_stack->addWidget(m_emptyPage);

    m_listPage = new QWidget(m_stack);
    auto* listColumn = new QVBoxLayout(m_listPage);
    m_model = new PlayerListModel(this);
    m_delegate = cards::makeDelegate(darkOrange(), this);
    m_list = new kit::ExpandableCardList(m_listPage);
    m_list->setObjectName(QStringLiteral("playersList"));
    cards::setUpList(m_list, m_model, m_delegate);
    // Every scroll change is passed to scrolled(), which decides whether the next page is needed.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &PlayersListScreen::scrolled);
    // A tap on the photo opens the player; elsewhere on a card it folds or unfolds the card.
    connect(m_list, &kit::ExpandableCardList::photoClicked, this,
            [this](int row) { openUserProfile(m_players[row]); });
    connect(m_list, &kit::ExpandableCardList::expandedChanged, this, [this] { updateActions(); });
    listColumn->addWidget(m_list, 1);
    m_stack->addWidget(m_listPage);
    column->addWidget(m_stack, 1);

    // The expanded card's chips and actions, laid over its lower part.
    m_actions = new QWidget(m_list->viewport());
    m_actions->setObjectName(QStringLiteral("playerActions"));
    auto* actions = new QVBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    auto* chips = new QHBoxLayout;
    m_weight = new QLabel(m_actions);
    m_weight->setObjectName(QStringLiteral("weightChip"));
    m_height = new QLabel(m_actions);
    m_height->setObjectName(QStringLiteral("heightChip"));
    chips->addWidget(m_weight);
    chips->addWidget(m_height);
    chips->addStretch(1);
    actions->addLayout(chips);
    auto* buttons = new QHBoxLayout;
    const auto makeButton = [&](const char* name) {
        auto* button = new kit::IconTextButton(m_actions);
        button->setObjectName(QString::fromLatin1(name));
        button->setCursor(Qt::PointingHandCursor);
        // setAutoDefault(false) keeps these buttons from becoming the default button when they get
        // focus.
        button->setAutoDefault(false);
        return button;
    };
    m_call = makeButton("callButton");
    m_chat = makeButton("chatButton");
    m_freeze = makeButton("freezeButton");
    for (kit::IconTextButton* button : {m_call, m_chat, m_freeze})
        buttons->addWidget(button, 1);
    actions->addLayout(buttons);
    m_profile = makeButton("profileButton");
    actions->addWidget(m_profile);
    m_list->setActions(m_actions);

    connect(m_call, &QPushButton::clicked, this, [this] {
        if (auto player = selectedPlayer())
            launchTel(player->phone);
    });
    connect(m_chat, &QPushButton::clicked, this, [this] {
        auto player = selectedPlayer();
        if (!player || player->phone.isEmpty())
            return;
        // The chat link is built from the `chat.clickToChatAddress` app option together with the
        // player's phone. A player without a phone is skipped.
        launchChat(cloud::CloudApp::instance().option(QStringLiteral("chat.clickToChatAddress")),
                   player->phone);
    });
    connect(m_freeze, &QPushButton::clicked, this, [this] {
        // The freeze button writes the opposite of the player's current flag: it freezes an active
        // player and reactivates a frozen one.
        if (auto player = selectedPlayer())
            toggleStatus(player->id, !player->isActive);
    });
    connect(m_profile, &QPushButton::clicked, this, [this] {
        if (auto player = selectedPlayer())
            openUserProfile(*player);
    });

    applyScale();
    retranslate();
    rebuildList();
    fetchPlayers();
}

// This uses the same guard as the pager's. The QPointer lets the method stop silently if the
// screen was destroyed while the page loaded.
QCoro::Task<> PlayersListScreen::fetchPlayers() {
    if (m_pager.isLoading() || !m_pager.hasMore())
        co_return;
    QPointer<PlayersListScreen> self(this);
    co_await m_pager.fetchNext();
    if (!self)
        co_return;
    rebuildList();
}

QCoro::Task<> PlayersListScreen::refresh() {
    QPointer<PlayersListScreen> self(this);
    // Emptying m_players makes its size differ from the model's, so the following rebuildList
    // resets the model instead of appending.
    m_players.clear();
    rebuildList();
    co_await m_pager.refresh();
    if (!self)
        co_return;
    rebuildList();
}

QCoro::Task<> PlayersListScreen::toggleStatus(QString playerId, bool isActive) {
    QPointer<PlayersListScreen> self(this);
    // The freeze button is disabled during the write; rebuildList then calls updateActions, which
    // enables it again when a card is still expanded and no page is loading.
    m_freeze->setEnabled(false);
    co_await m_pager.toggleStatus(playerId, isActive);
    if (!self)
        co_return;
    rebuildList();
}

void PlayersListScreen::openUserProfile(const models::PlayerModel& player) {
    auto* navigator = toolkit::navigatorKey();
    // When there is no navigator or no page is built, nothing is pushed.
    QWidget* page = navigator != nullptr ? playerProfilePage(player, true, true, true, true) : nullptr;
    if (page != nullptr)
        navigator->push(page);
}

void PlayersListScreen::scrolled(int value) {
    // Example: with a maximum of 1000, a value of 800 or more asks for the next page, and
    // fetchPlayers ignores the request while a page is still loading.
    if (value >= m_list->verticalScrollBar()->maximum() - kNextPageMargin)
        fetchPlayers();
}

void PlayersListScreen::selectPlayer(int row) {
    // A row past the shown players folds the cards instead of expanding one.
    m_list->expand(row < m_players.size() ? row : -1);
}

std::optional<models::PlayerModel> PlayersListScreen::selectedPlayer() const {
    // The expanded row comes from the model and indexes the model's players. A copy is returned,
    // so the caller keeps its data even if the list is rebuilt.
    const int row = m_model->expandedRow();
    if (row < 0)
        return std::nullopt;
    return m_model->players()[row];
}

void PlayersListScreen::rebuildList() {
    const auto& documents = m_pager.documents();
    // A later page of the same list: only its documents are converted, and its cards are appended.
    const bool appending = m_pager.generation() == m_shownGeneration && documents.size() >= m_converted &&
                           m_players.size() == m_model->players().size();
    QList<models::PlayerModel> players;
    for (qsizetype i = appending ? m_converted : 0; i < documents.size(); ++i) {
        const auto& document = documents[i];
        try {
            players.append(models::PlayerModel::fromMap(document.data, QString::fromStdString(document.id)));
        } catch (const std::exception&) {
            // a document that cannot be read as a player is left out
        }
    }
    m_shownGeneration = m_pager.generation();
    // m_converted counts documents, not players. A document that fails to convert is still counted
    // here, so it is not tried again.
    m_converted = documents.size();
    if (appending) {
        m_players.append(players);
        m_model->appendPlayers(std::move(players), m_pager.hasMore());
    } else {
        m_players = players;
        m_model->setPlayers(std::move(players), m_pager.hasMore());
    }
    // The empty page is shown only when no player is shown and no page is loading, so a first load
    // does not flash it.
    m_stack->setCurrentWidget(m_players.isEmpty() && !m_pager.isLoading() ? m_emptyPage : m_listPage);
    updateActions();
    // Appended cards take the size of those before them: the view lays them out as it inserts them.
    if (!appending)
        relayout();
}

void PlayersListScreen::updateActions() {
    const auto player = selectedPlayer();
    const bool chosen = player.has_value();
    for (auto* button : {m_call, m_chat, m_profile})
        button->setEnabled(chosen);
    // The freeze button is also disabled while a page loads.
    m_freeze->setEnabled(chosen && !m_pager.isLoading());
    const bool activate = chosen && !player->isActive;
    kit::setShownText(m_freeze,
                      toolkit::tr(activate ? QStringLiteral("btn_activate") : QStringLiteral("btn_freeze")));
    // Restyled only when it turns from freezing to activating or back (or the scale changes), not with
    // every page of players.
    const std::pair<bool, double> look{activate, m_scale};
    if (m_freezeLook != look) {
        m_freezeLook = look;
        m_freeze->setIcon(QIcon(cards::glyph(activate ? cards::Glyph::Check : cards::Glyph::Block,
                                             kit::white(), px(18, m_scale))));
        m_freeze->setStyleSheet(kit::filledButtonStyle(activate ? kit::teal(700) : kit::red(700), m_scale));
    }
    if (chosen) {
        m_weight->setText(toolkit::tr(QStringLiteral("label_weight_kg"),
                                      {{QStringLiteral("weight"), playerRealText(player->weight)}}));
        m_height->setText(toolkit::tr(QStringLiteral("label_height_cm"),
                                      {{QStringLiteral("height"), playerRealText(player->height)}}));
    }
}

void PlayersListScreen::applyScale() {
    const double scale = ScaleContext::of(this).scale;
    // An unchanged scale returns here, so resizes restyle only when the scale changes. The first
    // call always continues, because m_scale starts at 0.0.
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    const int icon = px(24, scale);
    m_refresh->setIcon(QIcon(cards::glyph(cards::Glyph::Refresh, kit::white(), icon)));
    m_refresh->setIconSize(QSize(icon, icon));
    m_bar->applyScale(scale, 60);

    m_emptyIcon->setPixmap(cards::glyph(cards::Glyph::GroupOff, kit::grey(400), px(80, scale)));
    QFont empty = Theme::bodyLarge(scale);
    empty.setPixelSize(px(18, scale));
    m_emptyText->setFont(empty);
    m_emptyRefresh->setFont(Theme::labelLarge(scale));
    m_emptyRefresh->setStyleSheet(kit::filledButtonStyle(darkOrange(), scale));
    m_emptyRefresh->setMinimumSize(px(160, scale), px(40, scale));
    m_emptyRefresh->setIconSize(QSize(px(18, scale), px(18, scale)));
    m_emptyRefresh->setIcon(QIcon(cards::glyph(cards::Glyph::Refresh, kit::white(), px(18, scale))));

    // The weight and height on grey chips.
    for (QLabel* label : {m_weight, m_height}) {
        kit::makeChip(label, kit::grey(800), scale);
        QFont chip = label->font();
        chip.setPixelSize(px(12, scale));
        label->setFont(chip);
    }
    const auto filled = [&](kit::IconTextButton* button, const QColor& color, cards::Glyph glyph) {
        button->setFont(Theme::labelLarge(scale));
        button->setMinimumHeight(px(36, scale));
        button->setIcon(QIcon(cards::glyph(glyph, kit::white(), px(18, scale))));
        button->setIconSize(QSize(px(18, scale), px(18, scale)));
        button->setStyleSheet(kit::filledButtonStyle(color, scale));
    };
    filled(m_call, kit::green(800), cards::Glyph::Call);
    filled(m_chat, kit::blue(700), cards::Glyph::Chat);
    // This paints the freeze button as freezing regardless of the player. Resetting m_freezeLook
    // below makes updateActions repaint it teal with a check mark when the expanded player is
    // frozen.
    filled(m_freeze, kit::red(700), cards::Glyph::Block);
    m_profile->setFont(Theme::labelLarge(scale));
    m_profile->setMinimumHeight(px(36, scale));
    m_profile->setIcon(QIcon(cards::glyph(cards::Glyph::Person, darkOrange(), px(18, scale))));
    m_profile->setIconSize(QSize(px(18, scale), px(18, scale)));
    m_profile->setTextColor(darkOrange());
    m_profile->setStyleSheet(kit::outlinedButtonStyle(darkOrange(), scale));
    m_actions->layout()->setSpacing(px(8, scale));
    m_list->setScale(scale);
    m_freezeLook.reset();
    updateActions();
}

void PlayersListScreen::relayout() {
    // The list page's margins depend on the scale, and the list then recomputes its own card
    // layout.
    cards::setPageMargins(m_listPage, m_scale);
    m_list->relayout();
}

void PlayersListScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can change the scale, so the scale is applied before the cards are laid out
    // again.
    applyScale();
    relayout();
}

void PlayersListScreen::changeEvent(QEvent* event) {
    // A new language or reading direction changes text widths and card order, so the layout is
    // redone after the texts are replaced.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
        retranslate();
        relayout();
    }
    QWidget::changeEvent(event);
}

void PlayersListScreen::retranslate() {
    m_refresh->setToolTip(toolkit::tr(QStringLiteral("btn_refresh")));
    m_emptyText->setText(toolkit::tr(QStringLiteral("msg_no_players_registered")));
    kit::setShownText(m_emptyRefresh, toolkit::tr(QStringLiteral("btn_refresh")));
    kit::setShownText(m_call, toolkit::tr(QStringLiteral("btn_call")));
    kit::setShownText(m_chat, toolkit::tr(QStringLiteral("btn_whatsapp")));
    kit::setShownText(m_profile, toolkit::tr(QStringLiteral("btn_view_full_profile")));
    // The model's retranslate comes first; updateActions then sets the freeze button's text and
    // the chips in the new language.
    m_model->retranslate();
    updateActions();
}

}  // namespace torvel

#include "moc_players_directory_screen.cpp"
