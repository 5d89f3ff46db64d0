#include "app/screens/player/player_supplements_tab.h"

namespace torvel {

PlayerSupplementsTab::PlayerSupplementsTab(QString playerId, QWidget* parent)
    : QWidget(parent), m_playerId(std::move(playerId)) {
    setObjectName(QStringLiteral("playerSupplementsTab"));
}

}  // namespace torvel
