#pragma once
// The bodies of the coach dashboard's first three tabs: home (a welcome row and live statistic cards),
// players (the coach's players, live, with a search field, a freeze switch, an edit button and a tap
// that opens the staff view) and the exercise library (live counts by muscle group).

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/screens/coach/coach_rules.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace torvel {

namespace kit {
class CountTile;
class LazyFill;
class StatePage;
}  // namespace kit

// What every tab knows of its dashboard.
struct DashboardContext {
    QString uid;
    coach::StartUpData look;
};

// The home tab. Each statistic card follows its collection live (the coach's documents) from the moment
// the tab is made until it goes.
class CoachHomeTab : public QWidget {
    Q_OBJECT
  public:
    CoachHomeTab(const DashboardContext& context, QWidget* parent = nullptr);

    // The cards in their order, by object name ("playersCard", "programsCard", ...).
    QList<kit::CountTile*> cards() const { return m_cards; }
    // The latest counts of a card, none before its first result.
    std::optional<coach::SplitCount> countsOf(const QString& cardName) const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Card {
        QString name;
        QString titleKey;
        bool players = false;
        QPointer<kit::CountTile> tile;
        std::optional<coach::SplitCount> counts;
        cloud::ListenerRegistration listener;
    };

    void addCard(const char* name, const char* titleKey, const char* collection, int glyph, bool players);
    void addLibraryCard();
    QWidget* tileParent() const;
    QColor accent() const;
    void showCounts(Card& card);
    // The two figures under a card's number, each with the word for what it counts.
    void showSplit(Card& card);
    void showDetails(const Card& card);
    void relayout();
    void retranslate();

    DashboardContext m_context;
    double m_scale = 1.0;
    QLabel* m_name = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_badge = nullptr;
    QGridLayout* m_grid = nullptr;
    QList<kit::CountTile*> m_cards;
    std::vector<std::unique_ptr<Card>> m_statCards;
    QPointer<kit::CountTile> m_library;
    cloud::ListenerRegistration m_libraryListener;
};

// The players tab. It follows the coach's players (newest first) for as long as it lives and lists every
// match of the search; the cards are built as they come near the view, and a live change builds again only
// the cards of the players it changed.
class CoachPlayersTab : public QWidget {
    Q_OBJECT
  public:
    CoachPlayersTab(const DashboardContext& context, QWidget* parent = nullptr);

    // Filters by the lower-cased query.
    void setSearchQuery(const QString& query);
    // The ids of the players the search lists, in order (their cards are built as they come into view).
    QStringList shownPlayers() const;
    // The card of a listed player, nullptr while it is not built.
    QWidget* cardOf(const QString& playerId) const;

  signals:
    void searchChanged(const QString& lowerCaseQuery);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Card {
        QPointer<QWidget> widget;
        cloud::EncodableMap data;  // what the card shows, to tell whether a later result changed it
    };

    void playersArrived(const cloud::QuerySnapshot& snapshot);
    // Shows the latest result: from the top with every card built anew when `startOver`, otherwise
    // keeping the scroll position and every card whose player is unchanged.
    void showPlayers(bool startOver);
    QWidget* placeCard(int index);
    void dropCards(QHash<QString, Card>& cards);
    QWidget* buildCard(const cloud::DocumentSnapshot& player);
    QCoro::Task<> setActive(QString id, bool active);
    int columns() const;
    void relayout();
    void retranslate();

    DashboardContext m_context;
    double m_scale = 1.0;
    QString m_query;
    bool m_arrived = false;
    std::vector<cloud::DocumentSnapshot> m_players;
    std::vector<std::size_t> m_matches;  // indexes into m_players
    cloud::ListenerRegistration m_listener;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_states = nullptr;
    kit::StatePage* m_loading = nullptr;
    kit::StatePage* m_empty = nullptr;
    kit::StatePage* m_noMatch = nullptr;
    QScrollArea* m_listPage = nullptr;
    QWidget* m_listContent = nullptr;
    QGridLayout* m_grid = nullptr;
    kit::LazyFill* m_fill = nullptr;
    QList<QWidget*> m_placed;      // the built cards in list order
    QHash<QString, Card> m_cards;  // the built cards by player id
    QHash<QString, Card> m_spare;  // cards of the previous result that may serve again
};

// The exercise-library tab: a header card with the number of exercises and a tile per muscle group.
class CoachLibraryTab : public QWidget {
    Q_OBJECT
  public:
    CoachLibraryTab(const DashboardContext& context, QWidget* parent = nullptr);

    // The tiles' muscle keys and counts, in order.
    QList<QPair<QString, int>> table() const { return m_table; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void exercisesArrived(const cloud::QuerySnapshot& snapshot);
    void rebuild();
    void relayout();
    void openList(const std::optional<QString>& muscleKey, const QString& title);

    DashboardContext m_context;
    double m_scale = 1.0;
    bool m_arrived = false;
    int m_total = 0;
    QList<QPair<QString, int>> m_table;
    cloud::ListenerRegistration m_listener;
    QStackedWidget* m_states = nullptr;
    kit::StatePage* m_loading = nullptr;
    kit::StatePage* m_empty = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QGridLayout* m_grid = nullptr;
    QList<QWidget*> m_tiles;
};

}  // namespace torvel
