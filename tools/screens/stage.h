#pragma once
// Where the screens are opened: the program's navigator over the seeded network, signed in as the account
// a screen needs, and the picture of the whole window with the dialogs open over it.

#include <QImage>
#include <QString>
#include <functional>

#include "app/routing/role_routing.h"
#include "tools/screens/seed.h"

namespace platform::toolkit {
class Navigator;
}

namespace torvel {
class DashboardScreen;
}

namespace torvel::screens {

// Who is signed in while a screen is shown.
enum class Account {
    SignedOut,
    SuperAdmin,
    GymOwner,
    SuspendedGymOwner,
    Coach,
    Player,
    DarkGymOwner,
    DarkCoach,
    DarkPlayer
};

class Stage {
  public:
    Stage(platform::toolkit::Navigator& navigator, const Network& network, QString superAdminEmail);

    const Network& network() const { return m_network; }
    platform::toolkit::Navigator& navigator() { return m_navigator; }

    // Signs out and in again when another account is asked for.
    void signIn(Account account);
    // Leaves one blank route and closes every dialog over the window.
    void clear();

    // The only route, as the app opens its first screen.
    QWidget* alone(QWidget* screen);
    // A role's home, as the splash and the sign-in screen open it: replacing their own route with a fade.
    QWidget* home(HomeScreen home);
    // The administrator's home with a tab chosen on its bottom bar.
    DashboardScreen* adminHome(int tab);
    // A screen pushed over the current route.
    template <typename Screen>
    Screen* push(Screen* screen) {
        pushWidget(screen);
        return screen;
    }
    // A screen the administrator's home opens, pushed over it.
    template <typename Screen>
    Screen* overAdminHome(Screen* screen) {
        adminHome(0);
        return push(screen);
    }
    // Processes events until the condition holds; a condition that never holds is reported and the
    // picture is taken all the same.
    void waitUntil(const char* what, const std::function<bool()>& condition);

    // The window as the user sees it: the navigator with the dialogs over it painted in place.
    QImage picture();

    // What went wrong while the current screen was being opened.
    QStringList takeNotes();

  private:
    void pushWidget(QWidget* screen);

    platform::toolkit::Navigator& m_navigator;
    const Network& m_network;
    QString m_superAdmin;
    Account m_account = Account::SignedOut;
    QStringList m_notes;
};

}  // namespace torvel::screens
