#include "app/screens/common/session_end.h"

#include <qcoro/qcorotask.h>
#include <QDebug>
#include <QPointer>
#include <exception>

#include "app/screens/common/login_screen.h"
#include "app/utils/kit/offline_sign.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/toolkit/navigator.h"

namespace torvel {

namespace toolkit = platform::toolkit;

namespace {

QCoro::Task<> leave(QPointer<kit::OfflineSign> sign) {
    // Several signs may hear it (a home and a page above it): the first one leaves for all.
    static bool leaving = false;
    if (leaving)
        co_return;
    leaving = true;
    // The navigator is known before the sign-out: the home may go meanwhile.
    QPointer<toolkit::Navigator> navigator(sign ? toolkit::Navigator::of(sign) : nullptr);
    // The word may come from the documents of a session left behind by a sign-out here: the session signed in
    // now is asked about itself, and one the server still knows stays. Only the answer that it is gone
    // counts, not a server too busy to answer.
    bool ended = false;
    bool expired = false;
    if (cloud::Auth::instance().currentUser()) {
        try {
            co_await cloud::Auth::instance().reload();
        } catch (const cloud::AuthException& error) {
            expired = error.code() == "session-expired";
            ended = error.code() == "user-not-found" || expired;
        }
    }
    if (ended) {
        try {
            // The server has ended the session already; this forgets it here and closes his documents.
            co_await cloud::Auth::instance().signOut();
        } catch (const std::exception& error) {
            qWarning().noquote() << "Sign-out after the session ended: " + QString::fromUtf8(error.what());
        }
    }
    leaving = false;
    if (!ended || !navigator)
        co_return;
    auto* login = new LoginScreen();
    navigator->pushAndRemoveAll(login);
    login->tellWhySignedOut(expired ? QStringLiteral("session_expired")
                                    : QStringLiteral("session_ended_elsewhere"));
}

}  // namespace

void leaveWhenSessionEnds(kit::OfflineSign* sign) {
    QObject::connect(sign, &kit::OfflineSign::sessionEnded, sign,
                     [sign] { leave(QPointer<kit::OfflineSign>(sign)); });
}

}  // namespace torvel
