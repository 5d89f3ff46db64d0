#pragma once
// The diet tab: the player's current diet plan (its window opens two days before the start and closes two
// days after the end), one card per meal and the coach's notes. It only reads.

#include "app/screens/player/player_plan_page.h"

namespace torvel {

class PlayerDietTab : public PlayerPlanPage {
    Q_OBJECT
  public:
    explicit PlayerDietTab(QString playerId, QWidget* parent = nullptr);
};

}  // namespace torvel
