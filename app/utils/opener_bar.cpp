/*
 * Returns the bar colour of the navigator's current screen, or fallback when there is no
 * navigator, no screen, no AppBar, or the bar is hidden.
 */
#include "app/utils/opener_bar.h"

#include "app/utils/app_bar.h"
#include "platform/toolkit/navigator.h"

namespace torvel {

QColor openerBarColor(const QColor& fallback) {
    auto* navigator = platform::toolkit::navigatorKey();
    QWidget* opener = navigator != nullptr ? navigator->currentScreen() : nullptr;
    auto* bar = opener != nullptr ? opener->findChild<AppBar*>() : nullptr;
    return bar != nullptr && bar->isVisibleTo(opener) ? bar->background() : fallback;
}

}  // namespace torvel
