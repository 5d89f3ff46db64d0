#pragma once
// The super administrator's home: shows who is signed in and signs out by replacing itself with the sign-in
// screen.

#include "app/screens/signed_in_home.h"

namespace torvel {

class DashboardScreen : public SignedInHome {
    Q_OBJECT
  public:
    explicit DashboardScreen(QWidget* parent = nullptr)
        : SignedInHome(QStringLiteral("dashboardScreen"), QStringLiteral("home_admin_title"),
                       QStringLiteral("role_super_admin"), SignOutMove::Replace, parent) {}
};

}  // namespace torvel
