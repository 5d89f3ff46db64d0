#include "app/screens/player/player_diet_tab.h"

namespace torvel {

PlayerDietTab::PlayerDietTab(QString playerId, QWidget* parent)
    : QWidget(parent), m_playerId(std::move(playerId)) {
    setObjectName(QStringLiteral("playerDietTab"));
}

}  // namespace torvel
