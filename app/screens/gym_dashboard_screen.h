#pragma once
// The gym owner's home: shows who is signed in and signs out by replacing itself with the sign-in screen.

#include "app/screens/signed_in_home.h"

namespace torvel {

class GymDashboardScreen : public SignedInHome {
    Q_OBJECT
  public:
    explicit GymDashboardScreen(QWidget* parent = nullptr)
        : SignedInHome(QStringLiteral("gymDashboardScreen"), QStringLiteral("home_gym_title"),
                       QStringLiteral("role_gym_owner"), SignOutMove::Replace, parent) {}
};

}  // namespace torvel
