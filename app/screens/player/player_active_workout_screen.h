#pragma once
// One training day while the player trains: its exercises grouped by set group, each group with a
// completion tick (kept five hours), a video button per exercise and, when the coach accepts them, a help
// button that stores a help request and sends the coach a push message through the backend's relay.

#include <qcoro/qcorotask.h>
#include <QWidget>

#include "app/models/workout_exercise.h"
#include "app/screens/player/player_rules.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QLabel;
class QVBoxLayout;

namespace torvel {

class AppBar;

class PlayerActiveWorkoutScreen : public QWidget {
    Q_OBJECT
  public:
    PlayerActiveWorkoutScreen(QString programId, int dayNumber, QString dayTitle, QWidget* parent = nullptr);

    bool acceptsHelp() const { return m_acceptsHelp; }
    // Ticks or unticks the group at `index` as its tick box does.
    void toggleGroup(int index);
    QCoro::Task<> requestHelp(QString exerciseName);

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void onDay(const cloud::QuerySnapshot& snapshot);
    void rebuild();
    QWidget* buildGroupCard(const QList<int>& group, bool done, double scale);
    bool groupDone(const QList<int>& group) const;
    QCoro::Task<> checkCoachAvailability();
    QCoro::Task<> playExerciseVideo(QString exerciseId, QString exerciseName);

    QString m_programId;
    int m_dayNumber;
    QString m_dayTitle;
    bool m_acceptsHelp = false;
    bool m_loaded = false;
    std::string m_dayPath;
    QList<models::WorkoutExercise> m_exercises;
    player::EncodableMap m_completions;
    QList<QList<int>> m_groups;
    cloud::ListenerRegistration m_dayQuery;

    AppBar* m_appBar = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
};

}  // namespace torvel
