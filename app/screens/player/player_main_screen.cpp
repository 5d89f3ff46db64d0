#include "app/screens/player/player_main_screen.h"

#include <QDebug>
#include <QMetaObject>

#include "platform/plugins/cloud_auth/client/auth.h"

namespace torvel {

PlayerMainScreen::PlayerMainScreen(QWidget* parent)
    : SignedInHome(QStringLiteral("playerMainScreen"), QStringLiteral("home_player_title"),
                   QStringLiteral("role_player"), SignOutMove::PushAndRemoveAll, parent) {
    followPlayer();
}

void PlayerMainScreen::followPlayer() {
    const auto& user = cloud::Auth::instance().currentUser();
    if (!user) {
        endSession(false);
        return;
    }
    m_player = cloud::Store::instance()
                   .collection("players")
                   .where("email", cloud::Op::Equal, user->email.toStdString())
                   .limit(1)
                   .listen(
                       this,
                       [this](const cloud::QuerySnapshot& players) {
                           if (!players.empty()) {
                               const auto& active = players.documents.front().get("isActive");
                               if (!(active.is<bool>() && !active.as<bool>()))
                                   return;
                           }
                           QMetaObject::invokeMethod(
                               this, [this] { m_player.remove(); }, Qt::QueuedConnection);
                           endSession(false);
                       },
                       [](const cloud::CloudError& error) {
                           qWarning().noquote()
                               << "Player document listener:" << QString::fromUtf8(error.what());
                       });
}

}  // namespace torvel
