#pragma once

#include <QWidget>

namespace torvel {

class PlayerDietTab : public QWidget {
    Q_OBJECT
  public:
    explicit PlayerDietTab(QString playerId, QWidget* parent = nullptr);

  private:
    QString m_playerId;
};

}  // namespace torvel
