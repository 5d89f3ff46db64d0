#pragma once
// The player's home. It finds the player's document by the signed-in user's e-mail and follows it live;
// when the document is missing or its `isActive` is false it signs out and opens the sign-in screen as the
// only route.

#include "app/screens/common/signed_in_home.h"
#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel {

class PlayerMainScreen : public SignedInHome {
    Q_OBJECT
  public:
    explicit PlayerMainScreen(QWidget* parent = nullptr);

  private:
    void followPlayer();

    cloud::ListenerRegistration m_player;
};

}  // namespace torvel
