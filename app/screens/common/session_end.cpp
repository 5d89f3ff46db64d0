#include "app/screens/common/session_end.h"

#include <qcoro/qcorotask.h>
#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <exception>

#include "app/screens/common/login_screen.h"
#include "app/utils/kit/offline_sign.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/toolkit/navigator.h"

namespace torvel {

namespace toolkit = platform::toolkit;

namespace {

// The pauses between two questions about a session the store says ended while no answer settles it.
constexpr std::chrono::milliseconds kFirstPause{1000};
constexpr std::chrono::milliseconds kLongestPause{30000};

// Whether a check runs or waits for its next turn, kept on the object it runs for (the navigator whose routes
// it would replace): one at a time, whichever sign heard the word first, and none left behind once that
// object is gone.
constexpr const char* kChecking = "sessionCheckRunning";

void stopChecking(const QPointer<QObject>& owner) {
    if (owner)
        owner->setProperty(kChecking, false);
}

QCoro::Task<> check(QPointer<kit::OfflineSign> sign, QPointer<toolkit::Navigator> navigator,
                    QPointer<QObject> owner, std::chrono::milliseconds pause) {
    // The word may come from the documents of a session left behind by a sign-out here: the session signed in
    // now is asked about itself, and one the server still knows stays. Only the answer that it is gone
    // counts: a server out of reach (which leaves the account known here) or too busy to answer leaves the
    // user where he is, and he is asked about again after a pause, until the server says or the store speaks
    // to it again.
    if (!cloud::Auth::instance().currentUser()) {
        stopChecking(owner);  // signed out here meanwhile: nobody's session to ask about
        co_return;
    }
    bool ended = false;
    bool expired = false;
    bool overtaken = false;
    try {
        co_await cloud::Auth::instance().reload();
    } catch (const cloud::AuthException& error) {
        expired = error.code() == "session-expired";
        ended = error.code() == "user-not-found" || expired;
        overtaken = error.code() == "user-mismatch";
    }
    if (overtaken) {
        stopChecking(owner);  // he signed out or another user in here while it was asked: theirs to tell
        co_return;
    }
    if (ended) {
        try {
            // The server has ended the session already; this forgets it here and closes his documents.
            co_await cloud::Auth::instance().signOut();
        } catch (const std::exception& error) {
            qWarning().noquote() << "Sign-out after the session ended: " + QString::fromUtf8(error.what());
        }
        stopChecking(owner);
        if (!navigator)
            co_return;
        auto* login = new LoginScreen();
        navigator->pushAndRemoveAll(login);
        login->tellWhySignedOut(expired ? QStringLiteral("session_expired")
                                        : QStringLiteral("session_ended_elsewhere"));
        co_return;
    }
    // The page whose sign heard it may have closed meanwhile: the signs left under the navigator tell.
    if (!sign && navigator)
        sign = navigator->findChild<kit::OfflineSign*>();
    if (!sign || !owner || !sign->status().sessionEnded) {
        stopChecking(owner);  // the store speaks to the server again (or nothing is left to leave)
        co_return;
    }
    const auto next = std::min(pause * 2, kLongestPause);
    QTimer::singleShot(pause, owner, [sign, navigator, owner, next] { check(sign, navigator, owner, next); });
}

void leave(QPointer<kit::OfflineSign> sign) {
    if (!sign)
        return;
    // The navigator is known before the sign-out: the home may go meanwhile.
    QPointer<toolkit::Navigator> navigator(toolkit::Navigator::of(sign));
    QPointer<QObject> owner(navigator ? static_cast<QObject*>(navigator.data()) : sign.data());
    // Several signs may hear it (a home and a page above it): the first one checks for all.
    if (owner->property(kChecking).toBool())
        return;
    owner->setProperty(kChecking, true);
    check(sign, navigator, owner, kFirstPause);
}

}  // namespace

void leaveWhenSessionEnds(kit::OfflineSign* sign) {
    QObject::connect(sign, &kit::OfflineSign::sessionEnded, sign,
                     [sign] { leave(QPointer<kit::OfflineSign>(sign)); });
}

}  // namespace torvel
