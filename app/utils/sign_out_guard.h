#pragma once
// What every sign-out asks first. Saves that still wait to reach the network's server stay in the signed-in
// user's offline copy on this desktop once he signs out, and go out only when he signs in here again; so
// before he goes he is told how many wait and where they stay, and he chooses to wait for them (he is
// signed out the moment the last one has gone out), to sign out anyway, or to stay. When nothing waits
// (always on one machine) nothing is asked.

#include <qcoro/qcorotask.h>
#include <QtGlobal>

class QWidget;

namespace torvel {

// Answers true when the sign-out may go ahead: nothing waited, they all went out while he waited, or he
// chose to go anyway; false when he stays, or when `parent` went meanwhile. The question is the dialog
// "signOutWaitingSheet": its text "signOutWaitingText", its buttons "signOutStay", "signOutAnyway" and
// "signOutWait".
QCoro::Task<bool> readyToSignOut(QWidget* parent, double scale);

// The question alone, as it shows while `waiting` saves wait, without following the store (the screens
// tool draws it with this).
void showSignOutQuestion(QWidget* parent, double scale, qint64 waiting);

}  // namespace torvel
