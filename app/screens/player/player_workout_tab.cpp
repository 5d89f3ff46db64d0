#include "app/screens/player/player_workout_tab.h"

namespace torvel {

PlayerWorkoutTab::PlayerWorkoutTab(QString playerId, QWidget* parent)
    : QWidget(parent), m_playerId(std::move(playerId)) {
    setObjectName(QStringLiteral("playerWorkoutTab"));
}

}  // namespace torvel
