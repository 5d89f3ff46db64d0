#pragma once

#include <QWidget>

namespace torvel {

class PlayerProfileTab : public QWidget {
    Q_OBJECT
  public:
    explicit PlayerProfileTab(QString playerId, QWidget* parent = nullptr);

  private:
    QString m_playerId;
};

}  // namespace torvel
