#pragma once
// One coach as the super administrator opens him from the coach directory: photo and status, live counts
// of his players, courses, diet plans and supplement plans (each opening the list behind it), his contact
// details with copy, call and chat, and the switch that freezes or activates his account. The coach's
// document is shown as it was handed over; only the counts follow the store.

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <vector>

#include "platform/plugins/cloud_store/client/document_store.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace torvel {

class AppBar;
class GymLogoView;
namespace kit {
class CountTile;
class IconTextButton;
}  // namespace kit

// The coach as the details show him, with the defaults for missing or unreadable keys.
struct CoachDetails {
    QString name;
    QString email;
    QString phone;
    QString branch;
    QString profileUrl;
    bool isActive = true;
};
CoachDetails coachDetailsFrom(const cloud::EncodableMap& data);

// Columns of the count tiles: 4 wider than 1100 logical pixels, 3 wider than 600, else 2.
int coachStatsColumns(double width);

// The fields the status button writes: the opposite of the shown state.
cloud::EncodableMap coachToggledFields(bool shownActive);

class CoachDetailsScreen : public QWidget {
    Q_OBJECT
  public:
    enum Tile { PlayersTile, CoursesTile, DietsTile, SupplementsTile, TileCount };

    CoachDetailsScreen(cloud::EncodableMap coachData, QString coachId, QWidget* parent = nullptr);
    ~CoachDetailsScreen() override;

    const CoachDetails& shownCoach() const { return m_coach; }
    // The figure on a count tile: the size of its latest snapshot, or "..." before the first one.
    QString countText(Tile tile) const;
    void openTile(Tile tile);
    QCoro::Task<> toggleStatus();

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    class InfoRow;

    void listenCounts();
    void retranslate();
    void applyScale();
    void relayout();
    void copyValue(const QString& value);
    QString tileTitle(Tile tile) const;

    cloud::EncodableMap m_data;
    QString m_coachId;
    CoachDetails m_coach;
    std::vector<cloud::ListenerRegistration> m_counts;
    double m_scale = 0.0;
    bool m_saving = false;

    AppBar* m_bar = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_photoBox = nullptr;
    GymLogoView* m_photo = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_branch = nullptr;
    QGridLayout* m_grid = nullptr;
    QList<kit::CountTile*> m_tiles;
    QWidget* m_infoCard = nullptr;
    QList<InfoRow*> m_rows;
    QList<QWidget*> m_dividers;
    kit::IconTextButton* m_call = nullptr;
    kit::IconTextButton* m_chat = nullptr;
    kit::IconTextButton* m_status = nullptr;
};

}  // namespace torvel
