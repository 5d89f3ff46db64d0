/*
 * Builds a parentless page whose ownership passes to the caller: an app bar titled as given and
 * scaled to the page's scale context, above an empty-state panel showing the translated sentence.
 */
#include "app/screens/coach/interim_page.h"

#include <QVBoxLayout>

#include "app/utils/app_bar.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/state_page.h"
#include "app/utils/responsive_layout.h"
#include "platform/toolkit/localization.h"

namespace torvel {

QWidget* makeInterimPage(const QString& objectName, const QString& title, const QString& textKey) {
    auto* page = new QWidget;
    page->setObjectName(objectName);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new AppBar(title, kit::blue(700), true, page);
    bar->setObjectName(QStringLiteral("interimAppBar"));
    bar->applyScale(ScaleContext::of(page).scale);
    column->addWidget(bar);
    auto* state = new kit::StatePage(kit::StatePage::Kind::Empty, page);
    state->setObjectName(QStringLiteral("interimText"));
    state->setText(platform::toolkit::tr(textKey));
    // Stretch factor 1 lets the state panel take all the height below the bar.
    column->addWidget(state, 1);
    return page;
}

}  // namespace torvel
