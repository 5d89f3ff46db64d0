#pragma once

#include <QWidget>

namespace torvel {

class PlayerWorkoutTab : public QWidget {
    Q_OBJECT
  public:
    explicit PlayerWorkoutTab(QString playerId, QWidget* parent = nullptr);

  private:
    QString m_playerId;
};

}  // namespace torvel
