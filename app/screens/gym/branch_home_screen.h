#pragma once
// One branch of the gym: statistics (coaches, players and the plans the gym offers, covering every coach
// of the branch), the branch's coaches with their cards, and its players. Branded with the gym's colours,
// followed live.

#include <qcoro/qcorotask.h>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/screens/gym/gym_widgets.h"
#include "app/utils/kit/lazy_fill.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace torvel {

class AppBar;
namespace kit {
class BottomNav;
class FloatingButton;
}  // namespace kit

class BranchHomeScreen : public QWidget {
    Q_OBJECT
  public:
    BranchHomeScreen(QString branch, QString tenantId, bool hasWorkouts, bool hasDiets, bool hasSupplements,
                     QWidget* parent = nullptr);
    ~BranchHomeScreen() override;

    int selectedTab() const { return m_tab; }
    void selectTab(int tab);
    QList<gym::StatTile*> statTiles() const { return m_tiles; }
    // The ids of the players the players tab lists, in order (their cards are built as they come into view).
    QStringList listedPlayerIds() const;

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void coachesArrived(const cloud::QuerySnapshot& snapshot);
    void rebuildTab();
    void buildStatsTab();
    void buildCoachesTab();
    void buildPlayersTab(const std::vector<cloud::DocumentSnapshot>& players, bool arrived);
    QCoro::Task<> countCoaches(QPointer<gym::StatTile> tile);
    void showMessage(const QString& key);
    void showCounts(gym::StatTile* tile, const gym::ActiveCounts& counts, bool people);
    void placeCards(const QList<QWidget*>& cards);
    int playerColumns() const;
    void retranslate();
    void applyScale();
    void addCoach();

    QString m_branch;
    QString m_tenantId;
    bool m_hasWorkouts;
    bool m_hasDiets;
    bool m_hasSupplements;
    int m_tab = 0;
    double m_scale = 1.0;
    gym::BrandColors m_colors = gym::BrandColors::defaults();
    cloud::ListenerRegistration m_gymListener;
    cloud::ListenerRegistration m_coachListener;
    std::optional<std::vector<cloud::DocumentSnapshot>> m_coaches;
    QStringList m_coachIds;
    QPointer<QObject> m_tabFeeds;  // the live queries of the shown tab; replaced on every tab change

    AppBar* m_bar = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QGridLayout* m_grid = nullptr;
    QList<gym::StatTile*> m_tiles;
    QList<QWidget*> m_cards;
    std::vector<cloud::DocumentSnapshot> m_players;  // the players tab's entries
    QPointer<kit::LazyFill> m_playerFill;            // builds their cards near the view
    kit::BottomNav* m_nav = nullptr;
    kit::FloatingButton* m_add = nullptr;
};

}  // namespace torvel
