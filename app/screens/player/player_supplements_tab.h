#pragma once
// The supplements tab: the player's current supplement plan, one card per supplement with its dose and
// timing, and the coach's special instructions. It only reads.

#include "app/screens/player/player_plan_page.h"

namespace torvel {

class PlayerSupplementsTab : public PlayerPlanPage {
    Q_OBJECT
  public:
    explicit PlayerSupplementsTab(QString playerId, QWidget* parent = nullptr);
};

}  // namespace torvel
