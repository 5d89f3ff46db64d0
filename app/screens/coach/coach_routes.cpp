#include "app/screens/coach/coach_routes.h"

#include "app/models/player_model.h"
#include "app/screens/coach/interim_page.h"
#include "platform/toolkit/localization.h"

namespace torvel {

QWidget* playerProfilePage(const models::PlayerModel& player, bool, bool, bool, bool) {
    return makeInterimPage(QStringLiteral("playerProfileScreen"), player.name,
                           QStringLiteral("player_page_pending"));
}

QWidget* playerFormPage(const models::PlayerModel* existing) {
    return makeInterimPage(
        QStringLiteral("addPlayerScreen"),
        existing != nullptr ? existing->name : platform::toolkit::tr(QStringLiteral("add_player_btn")),
        QStringLiteral("player_page_pending"));
}

}  // namespace torvel
