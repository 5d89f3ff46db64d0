#include "app/screens/player/player_profile_tab.h"

namespace torvel {

PlayerProfileTab::PlayerProfileTab(QString playerId, QWidget* parent)
    : QWidget(parent), m_playerId(std::move(playerId)) {
    setObjectName(QStringLiteral("playerProfileTab"));
}

}  // namespace torvel
