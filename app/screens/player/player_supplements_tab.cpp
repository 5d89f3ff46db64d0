/*
 * Builds the supplements tab by handing the shared plan page a fixed look and two callbacks, each
 * of which parses the snapshot as a SupplementModel on its own. The first gives the page the
 * plan's start date and duration. The second lays one card per supplement into the column it is
 * given and returns the plan's notes to the page. A small helper builds the dose and timing chips
 * that sit under each name.
 */
#include "app/screens/player/player_supplements_tab.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/models/supplement_model.h"
#include "app/screens/player/player_rules.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "platform/toolkit/localization.h"

namespace torvel {

namespace {

// Icon, a space, then the coach's stored text set apart (FSI … PDI), so that any direction marks
// in a dose or timing end inside the chip. The wash, the border and the ink are one colour passed
// with 0.1, 0.2 and 0.8, and every size goes through kit::px at the given scale.
QLabel* infoChip(const QString& icon, const QString& text, const QColor& color, double scale,
                 QWidget* parent) {
    auto* chip = new QLabel(icon + QLatin1Char(' ') + player::isolatedText(text), parent);
    chip->setObjectName(QStringLiteral("supplementChip"));
    // Plain text, so a dose or timing that another user typed never renders as markup.
    chip->setTextFormat(Qt::PlainText);
    chip->setStyleSheet(
        QStringLiteral("background: %1; border: 1px solid %2; color: %3; border-radius: %4px; "
                       "padding: %5px %6px; font-weight: bold; font-size: %7px;")
            .arg(kit::css(color, 0.1), kit::css(color, 0.2), kit::css(color, 0.8))
            .arg(kit::px(8, scale))
            .arg(kit::px(3, scale))
            .arg(kit::px(8, scale))
            .arg(kit::px(12, scale)));
    return chip;
}

}  // namespace

PlayerSupplementsTab::PlayerSupplementsTab(QString playerId, QWidget* parent)
    : PlayerPlanPage(
          std::move(playerId),
          Look{"playerSupplementsTab", "supplements", "supplements_plan_title", "📅", kit::purple(600),
               kit::blue(600), "supplements_active_none", nullptr, "err_missing_supplement_index",
               "special_instructions", "ℹ️"},
          [](const cloud::DocumentSnapshot& document) {
              // Only the window figures are read here; the items are read again in the card
              // callback below.
              const auto plan = models::SupplementModel::fromMap(document.data);
              return std::pair{plan.startDate, plan.duration};
          },
          [](const cloud::DocumentSnapshot& document, QVBoxLayout* column, double scale) {
              const auto plan = models::SupplementModel::fromMap(document.data);
              // A plan without items adds no card; the page still gets the notes.
              for (const auto& item : plan.items) {
                  auto* card = new QFrame();
                  card->setObjectName(QStringLiteral("supplementCard"));
                  card->setStyleSheet(
                      QStringLiteral(
                          "#supplementCard { background: %1; border-radius: %2px; border: 1px solid %3; }")
                          .arg(kit::css(kit::white()))
                          .arg(kit::px(16, scale))
                          .arg(kit::css(kit::grey(200))));
                  auto* row = new QHBoxLayout(card);
                  auto* icon = new QLabel(QStringLiteral("⚡"), card);
                  icon->setAlignment(Qt::AlignCenter);
                  icon->setFixedSize(kit::px(44, scale), kit::px(44, scale));
                  icon->setStyleSheet(
                      QStringLiteral("background: %1; color: %2; border-radius: %3px; font-size: %4px;")
                          .arg(kit::css(kit::purple(50)), kit::css(kit::purple(600)))
                          .arg(kit::px(12, scale))
                          .arg(kit::px(22, scale)));
                  row->addWidget(icon, 0, Qt::AlignTop);
                  auto* texts = new QVBoxLayout();
                  // The name is shortened to kLongestShownText first, then marked so that its
                  // paragraph starts at the page's reading start even when written in the other
                  // script.
                  auto* name = new QLabel(player::inPageDirection(player::shownText(item.name),
                                                                  QGuiApplication::layoutDirection()),
                                          card);
                  name->setObjectName(QStringLiteral("supplementName"));
                  name->setTextFormat(Qt::PlainText);
                  name->setWordWrap(true);
                  name->setStyleSheet(
                      QStringLiteral("font-weight: 800; font-size: %1px;").arg(kit::px(16, scale)));
                  texts->addWidget(name);
                  auto* chips = new QHBoxLayout();
                  // Dose and timing get different colours so the two chips stay apart at a glance;
                  // an empty value still makes a chip holding only its icon.
                  chips->addWidget(infoChip(QStringLiteral("⚖"), item.dose, kit::blue(700), scale, card));
                  chips->addWidget(infoChip(QStringLiteral("⏰"), item.timing, kit::orange(800), scale, card));
                  chips->addStretch();
                  texts->addLayout(chips);
                  row->addLayout(texts, 1);
                  column->addWidget(card);
              }
              // Returned after the cards, so the page gets the notes of the same parsed plan.
              return plan.notes;
          },
          parent) {}

}  // namespace torvel

#include "moc_player_supplements_tab.cpp"
