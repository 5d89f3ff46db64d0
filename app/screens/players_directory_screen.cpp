/*
 * Lists players from the cloud "players" collection page by page, optionally limited to one gym,
 * and acts on the selected player: call, SMS, chat, freeze or activate, or open a summary.
 * PlayersPager keeps the loaded documents, the cursor, and the loading and has-more flags, plus a
 * generation counter that makes a fetch overtaken by a refresh drop its result. PlayersListScreen
 * rebuilds its player list and item model from the pager after every fetch, refresh or status
 * change, keeping the selection by id; scrolling near the end asks for the next page.
 * PlayerSummaryPage shows one player's name and details.
 */
#include "app/screens/players_directory_screen.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/screens/tenant_details_screen.h"
#include "app/utils/contact_links.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"

// Keeps this file in the application module although nothing there names it.
extern "C" int torvel_players_directory_anchor = 0;

namespace torvel {

namespace toolkit = platform::toolkit;

namespace {

// Distance in scroll-bar units from the bottom at which the next page is requested.
constexpr int kNextPageMargin = 200;
// Each player row stores its id under this role; the trailing "…" row has none, so no player is
// found for it.
constexpr int kPlayerIdRole = Qt::UserRole + 1;

// The gym details screen opens this directory from its players card.
const bool kPlayersPageRegistered = [] {
    // Runs once during static initialisation, before any gym details screen can ask for the page.
    TenantDetailsScreen::setPlayersListPage([](const QString& tenantId, const QString& title) -> QWidget* {
        return new PlayersListScreen(tenantId, title);
    });
    return true;
}();

QString realText(double value) {
    // A whole number keeps one decimal (70 shows as 70.0).
    QString text = QString::number(value, 'g', 12);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

QCoro::Task<> PlayersPager::fetchNext() {
    // A second call while one is in flight, or after the last page, does nothing, so a burst of
    // scroll events starts one query.
    if (m_state.isLoading || !m_state.hasMore)
        co_return;
    m_state.isLoading = true;
    // Captured before awaiting; refresh increments the counter, which marks this fetch as stale.
    const std::uint64_t generation = m_generation;
    cloud::Query query = cloud::Store::instance().collection("players");
    // With no gym id, every player is listed.
    if (!m_tenantId.isEmpty())
        query = query.where("tenantId", cloud::Op::Equal, cloud::EncodableValue(m_tenantId.toStdString()));
    query = query.orderBy("joinedAt", true).limit(kPageSize);
    if (m_state.lastDocument)
        query = query.startAfterDocument(*m_state.lastDocument);
    try {
        cloud::QuerySnapshot page = co_await query.get();
        if (generation != m_generation)
            co_return;  // the list started over meanwhile: this page belongs to the earlier list
        if (page.documents.empty()) {
            m_state.hasMore = false;
        } else {
            m_state.lastDocument = page.documents.back();
            for (auto& document : page.documents)
                m_state.items.append(std::move(document));
            // A page shorter than kPageSize is the last one, which saves a final empty query.
            if (static_cast<int>(page.documents.size()) < kPageSize)
                m_state.hasMore = false;
        }
    } catch (const std::exception& error) {
        // A stale fetch returns without touching isLoading, which now belongs to the fetch the
        // refresh started. A current failure only logs; hasMore stays true, so a later scroll
        // tries the same page again.
        if (generation != m_generation)
            co_return;
        qDebug().noquote() << QLatin1String("Error fetching players: ") + QString::fromUtf8(error.what());
    }
    m_state.isLoading = false;
}

QCoro::Task<> PlayersPager::refresh() {
    // Incremented before the reset, so any fetch still awaiting drops its page.
    ++m_generation;
    resetPaging(m_state);
    co_await fetchNext();
}

QCoro::Task<bool> PlayersPager::toggleStatus(QString playerId, bool isActive) {
    cloud::EncodableMap fields;
    fields.emplace(cloud::EncodableValue(std::string("isActive")), cloud::EncodableValue(isActive));
    const auto player = cloud::Store::instance().collection("players").doc(playerId.toStdString());
    try {
        co_await player.update(std::move(fields));
    } catch (const std::exception& error) {
        qDebug().noquote() << QLatin1String("Error updating player status: ") +
                                  QString::fromUtf8(error.what());
        co_return false;
    }
    // Only a player already loaded can change what the list shows; the refresh restarts from the
    // first page.
    if (contains(playerId))
        co_await refresh();
    co_return true;
}

bool PlayersPager::contains(const QString& playerId) const {
    // A linear search by document id over the loaded documents.
    const std::string id = playerId.toStdString();
    return std::any_of(m_state.items.begin(), m_state.items.end(),
                       [&](const cloud::DocumentSnapshot& document) { return document.id == id; });
}

// ---------------------------------------------------------------------------------------------------------

PlayerSummaryPage::PlayerSummaryPage(const models::PlayerModel& player, QWidget* parent)
    : QWidget(parent), m_player(player) {
    setObjectName(QStringLiteral("playerSummaryPage"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setText(QStringLiteral("←"));
    // Goes back only when a navigator exists.
    connect(m_back, &QToolButton::clicked, this, [] {
        if (auto* navigator = toolkit::navigatorKey())
            navigator->pop();
    });
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("playerName"));
    m_title->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_back);
    bar->addWidget(m_title, 1);
    column->addLayout(bar);
    m_details = new QLabel(this);
    m_details->setObjectName(QStringLiteral("playerDetails"));
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_details);
    column->addStretch(1);
    retranslate();
}

void PlayerSummaryPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void PlayerSummaryPage::retranslate() {
    m_title->setText(m_player.name);
    // An empty phone shows the translated no-phone message instead.
    const QString phone =
        m_player.phone.isEmpty() ? toolkit::tr(QStringLiteral("msg_no_phone")) : m_player.phone;
    m_details->setText(toolkit::tr(QStringLiteral("label_player_summary"),
                                   {{QStringLiteral("phone"), phone},
                                    {QStringLiteral("age"), QString::number(m_player.age)},
                                    {QStringLiteral("weight"), realText(m_player.weight)},
                                    {QStringLiteral("height"), realText(m_player.height)}}));
}

// ---------------------------------------------------------------------------------------------------------

PlayersListScreen::PlayersListScreen(const QString& tenantId, const QString& title, QWidget* parent)
    : QWidget(parent), m_titleText(title), m_pager(tenantId) {
    setObjectName(QStringLiteral("playersListScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setText(QStringLiteral("←"));
    connect(m_back, &QToolButton::clicked, this, [] {
        if (auto* navigator = toolkit::navigatorKey())
            navigator->pop();
    });
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("playersTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_refresh = new QPushButton(this);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    // Both refresh buttons start the same coroutine; the returned task is not kept.
    connect(m_refresh, &QPushButton::clicked, this, [this] { refresh(); });
    bar->addWidget(m_back);
    bar->addWidget(m_title, 1);
    bar->addWidget(m_refresh);
    column->addLayout(bar);

    // Page 0 of the stack is the empty state and page 1 is the list with its action buttons.
    m_stack = new QStackedWidget(this);
    auto* empty = new QWidget(m_stack);
    auto* emptyColumn = new QVBoxLayout(empty);
    m_emptyText = new QLabel(empty);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyRefresh = new QPushButton(empty);
    m_emptyRefresh->setObjectName(QStringLiteral("emptyRefreshButton"));
    connect(m_emptyRefresh, &QPushButton::clicked, this, [this] { refresh(); });
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addWidget(m_emptyRefresh, 0, Qt::AlignCenter);
    emptyColumn->addStretch(1);
    m_stack->addWidget(empty);

    auto* listPage = new QWidget(m_stack);
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    m_model = new QStandardItemModel(this);
    m_list = new QListView(listPage);
    m_list->setObjectName(QStringLiteral("playersList"));
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(false);
    m_list->setWordWrap(true);
    // A change of row enables or disables the buttons and sets the freeze button's text.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { updateActions(); });
    connect(m_list, &QListView::doubleClicked, this, [this] {
        if (auto player = selectedPlayer())
            openUserProfile(*player);
    });
    // Every scroll checks whether the view is close enough to the end to load more.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &PlayersListScreen::scrolled);
    listColumn->addWidget(m_list, 1);

    auto* actions = new QHBoxLayout;
    const auto makeButton = [&](const char* name) {
        auto* button = new QPushButton(listPage);
        button->setObjectName(QString::fromLatin1(name));
        actions->addWidget(button);
        return button;
    };
    m_call = makeButton("callButton");
    m_sms = makeButton("smsButton");
    m_chat = makeButton("chatButton");
    m_freeze = makeButton("freezeButton");
    m_profile = makeButton("profileButton");
    listColumn->addLayout(actions);
    m_stack->addWidget(listPage);
    column->addWidget(m_stack, 1);

    connect(m_call, &QPushButton::clicked, this, [this] {
        if (auto player = selectedPlayer())
            launchTel(player->phone);
    });
    connect(m_sms, &QPushButton::clicked, this, [this] {
        if (auto player = selectedPlayer())
            launchSms(player->phone);
    });
    connect(m_chat, &QPushButton::clicked, this, [this] {
        auto player = selectedPlayer();
        // Chat needs a phone number; call and SMS pass the phone on as it is.
        if (!player || player->phone.isEmpty())
            return;
        launchChat(cloud::CloudApp::instance().option(QStringLiteral("chat.clickToChatAddress")),
                   player->phone);
    });
    connect(m_freeze, &QPushButton::clicked, this, [this] {
        if (auto player = selectedPlayer())
            toggleStatus(player->id, !player->isActive);
    });
    connect(m_profile, &QPushButton::clicked, this, [this] {
        if (auto player = selectedPlayer())
            openUserProfile(*player);
    });

    // The texts are set once the buttons exist; rebuildList then fills the model from the pager
    // before the first page is requested.
    retranslate();
    rebuildList();
    fetchPlayers();
}

QCoro::Task<> PlayersListScreen::fetchPlayers() {
    if (m_pager.isLoading() || !m_pager.hasMore())
        co_return;
    // The screen may be deleted while the query runs, for example when it is popped; after the
    // await, members are used only if the pointer is still set.
    QPointer<PlayersListScreen> self(this);
    co_await m_pager.fetchNext();
    if (!self)
        co_return;
    rebuildList();
}

QCoro::Task<> PlayersListScreen::refresh() {
    QPointer<PlayersListScreen> self(this);
    m_players.clear();
    rebuildList();
    co_await m_pager.refresh();
    if (!self)
        co_return;
    // The second rebuild shows the list restarted at its first page.
    rebuildList();
}

QCoro::Task<> PlayersListScreen::toggleStatus(QString playerId, bool isActive) {
    QPointer<PlayersListScreen> self(this);
    // Disabled while the write runs. rebuildList then calls updateActions, which enables it again
    // and sets its text from the reloaded data.
    m_freeze->setEnabled(false);
    co_await m_pager.toggleStatus(playerId, isActive);
    if (!self)
        co_return;
    rebuildList();
}

void PlayersListScreen::openUserProfile(const models::PlayerModel& player) {
    if (auto* navigator = toolkit::navigatorKey())
        navigator->push(new PlayerSummaryPage(player));
}

void PlayersListScreen::scrolled(int value) {
    // For example, with a maximum of 1000, every value from 800 up asks for a page; fetchPlayers
    // ignores the repeats while one is loading.
    if (value >= m_list->verticalScrollBar()->maximum() - kNextPageMargin)
        fetchPlayers();
}

void PlayersListScreen::selectPlayer(int row) {
    m_list->setCurrentIndex(m_model->index(row, 0));
}

// The lookup goes by id through m_players, so the "…" row or a player no longer loaded gives
// nullopt; a found player is returned by value.
std::optional<models::PlayerModel> PlayersListScreen::selectedPlayer() const {
    const QModelIndex index = m_list->currentIndex();
    if (!index.isValid())
        return std::nullopt;
    const QString id = index.data(kPlayerIdRole).toString();
    for (const auto& player : m_players)
        if (player.id == id)
            return player;
    return std::nullopt;
}

void PlayersListScreen::rebuildList() {
    // The id is read before the model is cleared, and the selection is restored by id, so it
    // follows the player as pages are appended or rows shift.
    const QString selectedId = m_list->currentIndex().data(kPlayerIdRole).toString();
    m_players.clear();
    for (const auto& document : m_pager.documents()) {
        // A document that fails to read as a player is skipped without a row.
        try {
            m_players.append(
                models::PlayerModel::fromMap(document.data, QString::fromStdString(document.id)));
        } catch (const std::exception&) {
            // a document that cannot be read as a player is left out
        }
    }
    m_model->clear();
    int selectedRow = -1;
    for (const auto& player : m_players) {
        const QString status = toolkit::tr(player.isActive ? QStringLiteral("label_active_with_goal")
                                                           : QStringLiteral("label_frozen_with_goal"),
                                           {{QStringLiteral("goal"), player.goal}});
        const QString phone =
            player.phone.isEmpty() ? toolkit::tr(QStringLiteral("msg_no_phone")) : player.phone;
        const QString weight = toolkit::tr(QStringLiteral("label_weight_kg"),
                                           {{QStringLiteral("weight"), realText(player.weight)}});
        const QString height = toolkit::tr(QStringLiteral("label_height_cm"),
                                           {{QStringLiteral("height"), realText(player.height)}});
        // Each row has three lines: the name, the status with the goal, and the phone, weight and
        // height joined by middle dots.
        auto* item = new QStandardItem(player.name + QLatin1Char('\n') + status + QLatin1Char('\n') + phone +
                                       QStringLiteral(" · ") + weight + QStringLiteral(" · ") + height);
        item->setData(player.id, kPlayerIdRole);
        // One fixed colour for active players and another for frozen ones.
        item->setForeground(player.isActive ? QColor(0x2e, 0x7d, 0x32) : QColor(0xc6, 0x28, 0x28));
        if (player.id == selectedId)
            selectedRow = m_model->rowCount();
        m_model->appendRow(item);
    }
    // The "…" row is enabled but not selectable and marks that more pages remain; with no players
    // it is not added.
    if (m_pager.hasMore() && !m_players.isEmpty()) {
        auto* more = new QStandardItem(QStringLiteral("…"));
        more->setFlags(Qt::ItemIsEnabled);
        m_model->appendRow(more);
    }
    if (selectedRow >= 0)
        selectPlayer(selectedRow);
    // The empty page shows only when there are no players and nothing is loading, so a first load
    // in progress keeps the list page.
    m_stack->setCurrentIndex(m_players.isEmpty() && !m_pager.isLoading() ? 0 : 1);
    updateActions();
}

void PlayersListScreen::updateActions() {
    const auto player = selectedPlayer();
    const bool chosen = player.has_value();
    for (auto* button : {m_call, m_sms, m_chat, m_profile})
        button->setEnabled(chosen);
    // Freezing waits while a page loads, because a status change may restart the list.
    m_freeze->setEnabled(chosen && !m_pager.isLoading());
    // "Activate" shows only for a chosen frozen player; with nothing chosen, the text is "Freeze".
    m_freeze->setText(toolkit::tr(chosen && !player->isActive ? QStringLiteral("btn_activate")
                                                              : QStringLiteral("btn_freeze")));
}

void PlayersListScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The rows contain translated labels, so they are rebuilt in the new language.
        rebuildList();
    }
    QWidget::changeEvent(event);
}

void PlayersListScreen::retranslate() {
    m_title->setText(m_titleText);
    m_refresh->setText(toolkit::tr(QStringLiteral("btn_refresh")));
    m_emptyText->setText(toolkit::tr(QStringLiteral("msg_no_players_registered")));
    m_emptyRefresh->setText(toolkit::tr(QStringLiteral("btn_refresh")));
    m_call->setText(toolkit::tr(QStringLiteral("btn_call")));
    m_sms->setText(toolkit::tr(QStringLiteral("btn_sms")));
    m_chat->setText(toolkit::tr(QStringLiteral("btn_whatsapp")));
    m_profile->setText(toolkit::tr(QStringLiteral("btn_view_full_profile")));
    // The freeze button's text depends on the selection, so updateActions sets it here.
    updateActions();
}

}  // namespace torvel
