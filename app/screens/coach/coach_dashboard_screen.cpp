#include "app/screens/coach/coach_dashboard_screen.h"

#include <QDebug>
#include <QMetaObject>

#include "platform/plugins/cloud_auth/client/auth.h"

namespace torvel {

CoachDashboardScreen::CoachDashboardScreen(QWidget* parent)
    : SignedInHome(QStringLiteral("coachDashboardScreen"), QStringLiteral("home_coach_title"),
                   QStringLiteral("role_coach"), SignOutMove::PushAndRemoveAll, parent) {
    setupSecurityListener();
}

void CoachDashboardScreen::setupSecurityListener() {
    const auto& user = cloud::Auth::instance().currentUser();
    if (!user) {
        endSession(true);
        return;
    }
    m_staffRecord = cloud::Store::instance()
                        .collection("users")
                        .doc(user->uid.toStdString())
                        .listen(
                            this,
                            [this](const cloud::DocumentSnapshot& record) {
                                const auto& active = record.get("isActive");
                                if (record.exists && !(active.is<bool>() && !active.as<bool>()))
                                    return;
                                QMetaObject::invokeMethod(
                                    this, [this] { m_staffRecord.remove(); }, Qt::QueuedConnection);
                                endSession(true);
                            },
                            [](const cloud::CloudError& error) {
                                qWarning().noquote()
                                    << "Coach record listener:" << QString::fromUtf8(error.what());
                            });
}

}  // namespace torvel
