#pragma once
// The workout tab: the player's newest program, its start date and one card per training day showing how
// much of the day is done (ticks younger than five hours). A card opens the day as the active workout.
// The tab writes nothing.

#include <QDateTime>
#include <QWidget>

#include "app/screens/player/player_rules.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QLabel;
class QVBoxLayout;

namespace torvel {

namespace kit {
class StatePage;
}
namespace player {
class SportsCard3D;
}

class PlayerWorkoutTab : public QWidget {
    Q_OBJECT
  public:
    explicit PlayerWorkoutTab(QString playerId, QWidget* parent = nullptr);

    QString programId() const { return m_programId; }
    int dayCount() const { return int(m_days.size()); }
    QList<player::SportsCard3D*> cards() const { return m_cardList; }
    // The page's background and the colour its texts prefer there (the gym's); the texts on the page take a
    // shade of it that reads.
    void setPageColors(const QColor& background, const QColor& text);

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void onProgram(const cloud::QuerySnapshot& snapshot);
    void onDays(const cloud::QuerySnapshot& snapshot);
    void openDay(int dayNumber, const QString& title);
    void rebuildCards();
    void retranslate();

    QString m_playerId;
    QString m_programId;
    QDateTime m_start;
    bool m_daysLoaded = false;
    std::vector<cloud::DocumentSnapshot> m_days;
    cloud::ListenerRegistration m_programQuery;
    cloud::ListenerRegistration m_dayQuery;

    kit::StatePage* m_state = nullptr;
    QWidget* m_page = nullptr;
    QVBoxLayout* m_pageLayout = nullptr;
    QColor m_background = QColor(Qt::white);
    QColor m_text = QColor(Qt::black);
    QLabel* m_heading = nullptr;
    QLabel* m_dateGlyph = nullptr;
    QLabel* m_dateChip = nullptr;
    QLabel* m_noDays = nullptr;
    QWidget* m_cards = nullptr;
    QVBoxLayout* m_cardColumn = nullptr;
    QList<player::SportsCard3D*> m_cardList;
};

}  // namespace torvel
