#include "app/screens/gym/communication_screen.h"

#include <QVBoxLayout>

#include "app/utils/app_bar.h"
#include "app/utils/kit/colors.h"
#include "platform/toolkit/localization.h"

namespace torvel {

CommunicationScreen::CommunicationScreen(QString gymId, QWidget* parent)
    : QWidget(parent), m_gymId(std::move(gymId)) {
    setObjectName(QStringLiteral("communicationScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        new AppBar(platform::toolkit::tr(QStringLiteral("title_communication")), kit::blue(700), true, this));
    column->addStretch();
}

}  // namespace torvel
