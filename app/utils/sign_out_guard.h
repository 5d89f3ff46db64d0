#pragma once
// What every sign-out asks first. Saves that still wait to reach the network's server stay in the signed-in
// user's offline copy on this desktop once he signs out, and go out only when he signs in here again; so
// before he goes he is told how many wait and where they stay, and he chooses to wait for them (he is
// signed out the moment the last one has gone out), to sign out anyway, or to stay. Should the server refuse
// some of those he waits for, he is told which before he goes, and chooses to keep them (the list of saves
// not saved opens, where they may become drafts again) or to go anyway. When nothing waits (always on one
// machine) nothing is asked.

#include <qcoro/qcorotask.h>
#include <QtGlobal>

class QWidget;

namespace torvel {

// Answers true when the sign-out may go ahead: nothing waited, they all reached the server while he waited,
// or he chose to go anyway; false when he stays, keeps refused saves, or when `parent` went meanwhile. The
// question is the dialog "signOutWaitingSheet": its text "signOutWaitingText", its buttons "signOutStay",
// "signOutAnyway" and "signOutWait"; once saves were refused, the list of them "signOutRefusedList" and the
// button "signOutKeepRefused".
QCoro::Task<bool> readyToSignOut(QWidget* parent, double scale);

// The question alone, as it shows while `waiting` saves wait, without following the store (the screens
// tool draws it with this).
void showSignOutQuestion(QWidget* parent, double scale, qint64 waiting);

}  // namespace torvel
