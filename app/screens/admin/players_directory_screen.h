#pragma once
// The players of one gym for the super administrator, newest first, in pages of 20 that load as the list
// is scrolled, as cards in a list or a grid by the window's width. The expanded card shows the player's
// weight and height and calls him, opens the chat service, freezes or reactivates him, and opens his
// staff profile read-only. Nothing follows the store live: a change made elsewhere shows after the next start
// over.

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "app/models/player_model.h"
#include "app/screens/admin/directory_cards.h"
#include "app/utils/kit/icon_text_button.h"
#include "app/utils/shared_callbacks.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace torvel {

class AppBar;

// The paging of the players of one gym (of every gym when the id is empty): `joinedAt` descending, pages
// of `kPageSize`, each page starting after the last document of the one before. A start over empties the
// list and forgets the cursor; a page asked for before a start over is dropped when it arrives after it,
// so no page ever continues from a cursor of an earlier list.
class PlayersPager {
  public:
    static constexpr int kPageSize = 20;

    explicit PlayersPager(QString tenantId) : m_tenantId(std::move(tenantId)) {}

    // Loads the next page; nothing while a page is loading or when no more pages exist. A failed read is
    // logged and leaves the list, the cursor and the more-pages flag as they were.
    QCoro::Task<> fetchNext();
    // Empties the list, forgets the cursor, then loads the first page.
    QCoro::Task<> refresh();
    // Writes `isActive` of the player; when he is among the loaded players, the list starts over. A failed
    // write is logged and the list keeps its state. Answers whether the write succeeded.
    QCoro::Task<bool> toggleStatus(QString playerId, bool isActive);

    const QList<cloud::DocumentSnapshot>& documents() const { return m_state.items; }
    bool hasMore() const { return m_state.hasMore; }
    bool isLoading() const { return m_state.isLoading; }
    // Moves on each time the list starts over; between two moves pages only add to documents().
    std::uint64_t generation() const { return m_generation; }
    bool contains(const QString& playerId) const;

  private:
    QString m_tenantId;
    PagingState<cloud::DocumentSnapshot> m_state;
    std::uint64_t m_generation = 0;
    // Lives as long as the pager: a read or write answered after the pager has gone touches nothing.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

// The shown players as the kit's expandable cards, the expanded one marked, and a trailing "loading more"
// row while more pages may exist.
class PlayerListModel : public kit::ExpandableCardModel {
    Q_OBJECT
  public:
    explicit PlayerListModel(QObject* parent = nullptr);

    void setPlayers(QList<models::PlayerModel> players, bool more);
    // Adds a page after the last card (rows inserted, nothing else redrawn).
    void appendPlayers(QList<models::PlayerModel> players, bool more);
    const QList<models::PlayerModel>& players() const { return m_players; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  protected:
    int cardCount() const override;
    QString cardId(int row) const override;
    QString cardPhotoUrl(int row) const override;

  private:
    QList<models::PlayerModel> m_players;
    bool m_more = false;
};

// "70.0" for 70: a stored real keeps one decimal when it is whole.
QString playerRealText(double value);
// The directory's title for a gym: "لاعبين " and its name in Arabic, "<name> players" in English.
QString playersListTitle(const QString& gymName);

class PlayersListScreen : public QWidget {
    Q_OBJECT
  public:
    PlayersListScreen(const QString& tenantId, const QString& title, QWidget* parent = nullptr);

    PlayersPager& pager() { return m_pager; }
    QListView* listView() const { return m_list; }
    // The players shown, in load order (documents that cannot be read as players are left out).
    const QList<models::PlayerModel>& shownPlayers() const { return m_players; }
    // Expands the card of the row (-1 folds it).
    void selectPlayer(int row);
    QCoro::Task<> refresh();
    QCoro::Task<> fetchPlayers();

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void retranslate();
    void applyScale();
    void relayout();
    void rebuildList();
    void updateActions();
    void scrolled(int value);
    std::optional<models::PlayerModel> selectedPlayer() const;
    QCoro::Task<> toggleStatus(QString playerId, bool isActive);
    void openUserProfile(const models::PlayerModel& player);

    PlayersPager m_pager;
    QList<models::PlayerModel> m_players;

    double m_scale = 0.0;

    AppBar* m_bar = nullptr;
    QToolButton* m_refresh = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_emptyPage = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyText = nullptr;
    kit::IconTextButton* m_emptyRefresh = nullptr;
    QWidget* m_listPage = nullptr;
    kit::ExpandableCardList* m_list = nullptr;
    PlayerListModel* m_model = nullptr;
    // How much of the pager's list the cards show, and of which start: later pages are converted alone.
    std::uint64_t m_shownGeneration = UINT64_MAX;
    qsizetype m_converted = 0;
    kit::ExpandableCardDelegate* m_delegate = nullptr;
    QWidget* m_actions = nullptr;
    QLabel* m_weight = nullptr;
    QLabel* m_height = nullptr;
    kit::IconTextButton* m_call = nullptr;
    kit::IconTextButton* m_chat = nullptr;
    kit::IconTextButton* m_freeze = nullptr;
    // What the freeze button was last styled for: activating or not, at which scale.
    std::optional<std::pair<bool, double>> m_freezeLook;
    kit::IconTextButton* m_profile = nullptr;
};

}  // namespace torvel
