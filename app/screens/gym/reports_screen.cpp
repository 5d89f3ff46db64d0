#include "app/screens/gym/reports_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "platform/toolkit/localization.h"

namespace torvel {

ReportsScreen::ReportsScreen(QString gymId, QWidget* parent) : QWidget(parent), m_gymId(std::move(gymId)) {
    setObjectName(QStringLiteral("reportsScreen"));
    auto* column = new QVBoxLayout(this);
    auto* empty = new QLabel(platform::toolkit::tr(QStringLiteral("no_results_search")), this);
    empty->setAlignment(Qt::AlignCenter);
    column->addWidget(empty);
}

}  // namespace torvel
