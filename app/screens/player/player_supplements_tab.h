#pragma once

#include <QWidget>

namespace torvel {

class PlayerSupplementsTab : public QWidget {
    Q_OBJECT
  public:
    explicit PlayerSupplementsTab(QString playerId, QWidget* parent = nullptr);

  private:
    QString m_playerId;
};

}  // namespace torvel
