#pragma once
// The player's archive of finished supplement plans; a card unfolds the plan's items and notes.

#include "app/screens/player/player_history_page.h"

namespace torvel::player {

class SupplementHistoryScreen : public HistoryPage {
    Q_OBJECT
  public:
    explicit SupplementHistoryScreen(QString playerId, QWidget* parent = nullptr);
};

}  // namespace torvel::player
