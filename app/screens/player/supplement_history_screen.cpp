#include "app/screens/player/supplement_history_screen.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/models/supplement_model.h"
#include "app/screens/player/history_cards.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "platform/toolkit/localization.h"

namespace torvel::player {

namespace toolkit = platform::toolkit;

namespace {

QWidget* supplementCard(const cloud::DocumentSnapshot& document, double scale, QWidget* parent) {
    models::SupplementModel plan;
    try {
        plan = models::SupplementModel::fromMap(document.data);
    } catch (const std::exception&) {
        return nullptr;
    }
    auto folding = foldingCard(
        QStringLiteral("💊"), kit::purple(500), toolkit::tr(QStringLiteral("supplement_course_title")),
        dateChip(historyDates(plan.startDate, plan.duration, QGuiApplication::layoutDirection()),
                 kit::blueGrey(600), scale),
        scale, parent);
    for (int i = 0; i < plan.items.size(); ++i) {
        const auto& item = plan.items.at(i);
        auto* row = new QLabel(
            QStringLiteral("<b style='color:%1'>%2.</b>  <b>%3</b><br><span style='color:%4'>%5%6%7%8</span>")
                .arg(kit::css(kit::purple(600)))
                .arg(i + 1)
                .arg(item.name.toHtmlEscaped(), kit::css(kit::grey(800)),
                     toolkit::tr(QStringLiteral("supplement_dosage_prefix")).toHtmlEscaped(),
                     item.dose.toHtmlEscaped(),
                     toolkit::tr(QStringLiteral("supplement_timing_prefix")).toHtmlEscaped(),
                     item.timing.toHtmlEscaped()));
        row->setObjectName(QStringLiteral("supplementItem"));
        row->setWordWrap(true);
        row->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px; padding: %3px;")
                               .arg(kit::css(kit::purple(500), 0.05))
                               .arg(kit::px(10, scale))
                               .arg(kit::px(10, scale)));
        folding.body->addWidget(row);
    }
    if (!plan.notes.isEmpty()) {
        auto* notes = new QLabel(toolkit::tr(QStringLiteral("supplement_notes_prefix")) + plan.notes);
        notes->setWordWrap(true);
        notes->setStyleSheet(
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px; padding: %4px;")
                .arg(kit::css(kit::amber(50)), kit::css(kit::amber(300)))
                .arg(kit::px(10, scale))
                .arg(kit::px(10, scale)));
        folding.body->addWidget(notes);
    }
    return folding.card;
}

}  // namespace

SupplementHistoryScreen::SupplementHistoryScreen(QString playerId, QWidget* parent)
    : HistoryPage(std::move(playerId),
                  Look{"playerSupplementHistoryScreen", "supplements", "supplements_history_title",
                       "supplements_history_empty", "🧴", false},
                  supplementCard, parent) {}

}  // namespace torvel::player
