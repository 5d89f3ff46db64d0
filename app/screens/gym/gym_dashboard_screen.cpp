#include "app/screens/gym/gym_dashboard_screen.h"

namespace torvel {

GymDashboardScreen::GymDashboardScreen(QWidget* parent)
    : SignedInHome(QStringLiteral("gymDashboardScreen"), QStringLiteral("home_gym_title"),
                   QStringLiteral("role_gym_owner"), SignOutMove::Replace, parent) {}

}  // namespace torvel
