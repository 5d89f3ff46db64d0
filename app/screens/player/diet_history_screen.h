#pragma once
// The player's archive of finished diet plans; a card unfolds the plan's meals and notes.

#include "app/screens/player/player_history_page.h"

namespace torvel::player {

class DietHistoryScreen : public HistoryPage {
    Q_OBJECT
  public:
    explicit DietHistoryScreen(QString playerId, QWidget* parent = nullptr);
};

}  // namespace torvel::player
