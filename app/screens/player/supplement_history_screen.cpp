/*
 * Builds the supplement-plan cards for the player's HistoryPage and gives that page its look and
 * texts. supplementCard reads one stored document into a SupplementModel and returns null instead
 * of a card when reading throws. Otherwise it fills a folding card, headed by the plan's dates,
 * with one tinted row per item: its number and name, then its dose and timing. When the plan has
 * notes, an amber box with them follows the items.
 */
#include "app/screens/player/supplement_history_screen.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/models/supplement_model.h"
#include "app/screens/player/history_cards.h"
#include "app/screens/player/player_rules.h"
#include "app/utils/app_icons.h"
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
        // A document that does not read as a plan gives no card at all rather than a partial one.
        return nullptr;
    }
    auto folding = foldingCard(
        [](const QColor& color, int size, qreal ratio) {
            return app_icons::glyph(app_icons::Glyph::Medication, color, size, ratio);
        },
        kit::purple(500), toolkit::tr(QStringLiteral("supplement_course_title")),
        dateChip(historyDates(plan.startDate, plan.duration, QGuiApplication::layoutDirection()),
                 kit::blueGrey(600), scale),
        scale, parent);
    // Items are numbered from 1 in their stored order.
    for (int i = 0; i < plan.items.size(); ++i) {
        const auto& item = plan.items.at(i);
        // The coach's texts as he typed them, each set apart from the words around it.
        auto* row = new QFrame();
        row->setObjectName(QStringLiteral("supplementItem"));
        // The selector names the frame's object name, so the tint and rounding stay on the row and
        // do not cascade to its labels.
        row->setStyleSheet(QStringLiteral("#supplementItem { background: %1; border-radius: %2px; }")
                               .arg(kit::css(kit::purple(500), 0.05))
                               .arg(kit::px(10, scale)));
        auto* column = new QVBoxLayout(row);
        const int pad = kit::px(10, scale);
        column->setContentsMargins(pad, pad, pad, pad);
        column->setSpacing(kit::px(2, scale));
        // The number and the name read in the page's direction, whatever script the name is in.
        auto* name = new QLabel(
            inPageDirection(QString::number(i + 1) + QStringLiteral(".  ") + isolatedText(item.name),
                            QGuiApplication::layoutDirection()),
            row);
        name->setObjectName(QStringLiteral("supplementItemName"));
        // Plain text shows any markup in the coach's text literally.
        name->setTextFormat(Qt::PlainText);
        name->setWordWrap(true);
        name->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(kit::css(kit::grey(900))));
        column->addWidget(name);
        auto* details = new QLabel(
            toolkit::tr(QStringLiteral("supplement_dosage_prefix")) + isolatedText(item.dose) +
                toolkit::tr(QStringLiteral("supplement_timing_prefix")) + isolatedText(item.timing),
            row);
        details->setObjectName(QStringLiteral("supplementItemDetails"));
        details->setTextFormat(Qt::PlainText);
        details->setWordWrap(true);
        details->setStyleSheet(QStringLiteral("color: %1;").arg(kit::css(kit::grey(800))));
        column->addWidget(details);
        folding.body->addWidget(row);
    }
    // The notes box appears only when the plan has notes.
    if (!plan.notes.isEmpty()) {
        auto* notes =
            new QLabel(toolkit::tr(QStringLiteral("supplement_notes_prefix")) + isolatedText(plan.notes));
        notes->setObjectName(QStringLiteral("supplementNotes"));
        notes->setTextFormat(Qt::PlainText);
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
                       "supplements_history_empty", app_icons::Glyph::Medication, false},
                  supplementCard, parent) {}

}  // namespace torvel::player

#include "moc_supplement_history_screen.cpp"
