#pragma once
// The player's archive of finished (or deactivated) training programs; a card opens the program's days.

#include "app/screens/player/player_history_page.h"

namespace torvel::player {

class ProgramHistoryScreen : public HistoryPage {
    Q_OBJECT
  public:
    explicit ProgramHistoryScreen(QString playerId, QWidget* parent = nullptr);
};

}  // namespace torvel::player
