#pragma once
// Opening the coach's home and leaving it as a user does, for the programs that time it.

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <algorithm>

#include "app/screens/coach/coach_tabs.h"
#include "platform/toolkit/navigator.h"
#include "tools/screens/event_wait.h"

namespace torvel::screens {

// Makes the home tab of coach `uid` (every kind of plan his to manage), shows it, and waits until each of its
// four cards shows its counts; answers the home, or nullptr when they did not all come within `limitMs`.
inline CoachHomeTab* openCountedCoachHome(platform::toolkit::Navigator& navigator, const QString& uid,
                                          int limitMs = 60000) {
    DashboardContext context;
    context.uid = uid;
    context.look = coach::StartUpData::defaults();
    context.look.canManageWorkouts = context.look.canManageDiets = context.look.canManageSupplements = true;
    auto* home = new CoachHomeTab(context);
    navigator.push(home);
    const QStringList cards{"playersCard", "programsCard", "dietsCard", "supplementsCard"};
    const bool counted = waitFor(
        [&] {
            return std::all_of(cards.begin(), cards.end(),
                               [&](const QString& card) { return home->countsOf(card).has_value(); });
        },
        limitMs);
    return counted ? home : nullptr;
}

// Pops the screen on top as a user leaving it would, so that none of its listeners keeps working in the next
// round; false when the screen outlived its pop.
inline bool leaveScreen(platform::toolkit::Navigator& navigator, QWidget* screen) {
    QPointer<QWidget> gone = screen;
    navigator.pop();
    navigator.finishTransitions();
    settle(&navigator);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return gone.isNull();
}

}  // namespace torvel::screens
