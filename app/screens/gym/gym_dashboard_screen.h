#pragma once
// The gym owner's home: shows who is signed in and signs out by replacing itself with the sign-in screen.

#include "app/screens/common/signed_in_home.h"

namespace torvel {

class GymDashboardScreen : public SignedInHome {
    Q_OBJECT
  public:
    explicit GymDashboardScreen(QWidget* parent = nullptr);
};

}  // namespace torvel
