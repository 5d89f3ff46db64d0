#pragma once
// The coach's home. It works for the signed-in user and guards itself: it follows the coach's staff record
// live and, when the record disappears or its `isActive` becomes false, stops following it, signs out,
// shows "تم إنهاء الجلسة" and opens the sign-in screen as the only route.

#include "app/screens/common/signed_in_home.h"
#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel {

class CoachDashboardScreen : public SignedInHome {
    Q_OBJECT
  public:
    explicit CoachDashboardScreen(QWidget* parent = nullptr);

  private:
    void setupSecurityListener();

    cloud::ListenerRegistration m_staffRecord;
};

}  // namespace torvel
