/*
 * Builds the diet tab on the shared plan page by passing PlayerPlanPage a fixed look and two
 * callbacks that both read the document through DietModel. The first callback gives the plan's
 * start date and duration; the second adds meal cards to the page's column and returns the coach's
 * notes. A diet with a `meals` list shows one numbered card per entry. Otherwise each non-empty
 * field among breakfast, lunch, dinner and snacks gets a titled card. Card colours and icons cycle
 * through six looks by position.
 */
#include "app/screens/player/player_diet_tab.h"

#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "app/models/diet_model.h"
#include "app/screens/player/player_rules.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "platform/toolkit/localization.h"

namespace torvel {

namespace toolkit = platform::toolkit;

namespace {

struct MealLook {
    QColor accent;
    const char* icon;
};

// The look depends only on position modulo 6, so the seventh meal (position 6) gets the same look
// as the first.
MealLook mealLook(int position) {
    switch (position % 6) {
        case 0:
            return {kit::orange(700), "☀"};
        case 1:
            return {kit::accent(kit::Hue::Red, 400), "🍔"};
        case 2:
            return {kit::indigo(500), "🌙"};
        case 3:
            return {kit::purple(500), "🍕"};
        case 4:
            return {kit::teal(600), "🍟"};
        default:
            return {kit::brown(500), "🍱"};
    }
}

// Each card is a white rounded frame with a rich-text head (icon, bold title, grey subtitle) over
// a body box tinted with 6 % of the meal's accent.
void addMealCard(QVBoxLayout* column, const MealLook& look, const QString& title, const QString& subtitle,
                 const QString& body, double scale) {
    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("mealCard"));
    card->setStyleSheet(
        QStringLiteral("#mealCard { background: %1; border-radius: %2px; border: 1px solid %3; }")
            .arg(kit::css(kit::white()))
            .arg(kit::px(16, scale))
            .arg(kit::css(kit::grey(200))));
    auto* inner = new QVBoxLayout(card);
    // The head is HTML, so the title and subtitle are escaped; a `<` in a translated label then
    // shows as typed instead of opening a tag.
    auto* head = new QLabel(
        QStringLiteral(
            "<span style='font-size:%1px'>%2</span>  <b>%3</b><br><span style='color:%4'>%5</span>")
            .arg(kit::px(22, scale))
            .arg(QString::fromUtf8(look.icon), title.toHtmlEscaped(), kit::css(kit::grey(600)),
                 subtitle.toHtmlEscaped()),
        card);
    head->setObjectName(QStringLiteral("mealTitle"));
    inner->addWidget(head);
    // The body is the coach's free text. It passes through isolatedText and inPageDirection for
    // the app's layout direction, then shows as plain text, so any markup in it is not
    // interpreted.
    auto* text = new QLabel(
        player::inPageDirection(player::isolatedText(body), QGuiApplication::layoutDirection()), card);
    text->setObjectName(QStringLiteral("mealBody"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setStyleSheet(
        QStringLiteral("background: %1; color: %2; padding: %3px; border-radius: %4px; font-size: %5px;")
            .arg(kit::css(look.accent, 0.06), kit::css(kit::grey(900)))
            .arg(kit::px(12, scale))
            .arg(kit::px(10, scale))
            .arg(kit::px(15, scale)));
    inner->addWidget(text);
    column->addWidget(card);
}

}  // namespace

PlayerDietTab::PlayerDietTab(QString playerId, QWidget* parent)
    : PlayerPlanPage(
          std::move(playerId),
          Look{"playerDietTab", "diets", "diet_schedule_title", "⟳", kit::green(700), kit::green(400),
               "diet_active_none", "diet_ask_coach", "err_missing_diet_index", "coach_notes_title", "💡"},
          [](const cloud::DocumentSnapshot& document) {
              // Only the start and duration go back to the plan page, which uses them to decide
              // whether this diet is the current one.
              const auto diet = models::DietModel::fromMap(document.data);
              return std::pair{diet.startDate, diet.duration};
          },
          [](const cloud::DocumentSnapshot& document, QVBoxLayout* column, double scale) {
              const auto diet = models::DietModel::fromMap(document.data);
              // The `meals` list wins over the four named fields whenever it has at least one
              // entry. Entries are numbered from 1, so index 0 is shown as meal number 1.
              if (!diet.meals.isEmpty()) {
                  for (int i = 0; i < diet.meals.size(); ++i)
                      addMealCard(column, mealLook(i),
                                  toolkit::tr(QStringLiteral("label_meal_number"),
                                              {{QStringLiteral("num"), QString::number(i + 1)}}),
                                  toolkit::tr(QStringLiteral("label_as_directed_by_coach")), diet.meals.at(i),
                                  scale);
              } else {
                  // Older diet documents keep fixed fields. Each tuple holds a pointer to the
                  // field's text, its title and time keys, and a fixed look index. Lunch therefore
                  // always gets look 1, even when breakfast is empty and no card comes before it.
                  const std::tuple<const QString*, const char*, const char*, int> older[] = {
                      {&diet.breakfast, "meal_breakfast_title", "meal_breakfast_time", 0},
                      {&diet.lunch, "meal_lunch_title", "meal_lunch_time", 1},
                      {&diet.dinner, "meal_dinner_title", "meal_dinner_time", 2},
                      {&diet.snacks, "meal_snack_title", "meal_snack_time", 3}};
                  for (const auto& [text, title, subtitle, look] : older)
                      if (!text->isEmpty())
                          addMealCard(column, mealLook(look), toolkit::tr(QString::fromLatin1(title)),
                                      toolkit::tr(QString::fromLatin1(subtitle)), *text, scale);
              }
              // The cards go straight into the column. The notes are handed back for the plan page
              // to place, and an empty string is returned as is.
              return diet.notes;
          },
          parent) {}

}  // namespace torvel

#include "moc_player_diet_tab.cpp"
