/*
 * Shows one player's diet plans through the shared history screen. The constructor passes
 * PlanHistoryScreen the diet-specific settings from dietLook, then asks for the first page. For
 * each fetched document, buildCard parses a DietModel and returns a card, or nullptr to leave that
 * document out. openEditor pushes an AssignDietScreen seeded with the source plan id for the
 * chosen target player.
 */
#include "app/screens/nutrition/diet_history_screen.h"

#include <QLabel>
#include <QVBoxLayout>
#include <exception>

#include "app/models/diet_model.h"
#include "app/screens/nutrition/assign_diet_screen.h"
#include "app/screens/nutrition/nutrition_rules.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "app/utils/shared_callbacks.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel::nutrition {

namespace toolkit = platform::toolkit;

namespace {

// Bundles the diet-specific collection name, translation keys, error prefix and green accent that
// the shared history screen is built with.
HistoryLook dietLook() {
    return HistoryLook{"diets",
                       QStringLiteral("title_diet_history"),
                       QStringLiteral("msg_no_diet_history"),
                       QStringLiteral("Error fetching diets: "),
                       QStringLiteral("desc_copy_diet_to_player"),
                       kit::green(800)};
}

// The colour of the meal at a position: orange, red, blue, purple, teal, brown, then again.
QColor mealColor(int position) {
    static const QColor cycle[] = {kit::orange(800), kit::red(700),  kit::blue(700),
                                   kit::purple(700), kit::teal(700), kit::brown(600)};
    // The modulo wraps the index, so the seventh meal (position 6) uses orange again. The position
    // must be zero or more.
    return cycle[position % 6];
}

}  // namespace

DietHistoryScreen::DietHistoryScreen(QString playerId, bool readOnly, QWidget* parent)
    : PlanHistoryScreen(std::move(playerId), dietLook(), readOnly, parent) {
    setObjectName(QStringLiteral("dietHistoryScreen"));
    // The first page is requested in the derived constructor, where virtual calls already resolve
    // to DietHistoryScreen's buildCard.
    fetchNextPage();
}

QWidget* DietHistoryScreen::buildCard(const cloud::DocumentSnapshot& document, double scale) {
    models::DietModel diet;
    try {
        diet = models::DietModel::fromMap(document.data);
    } catch (const std::exception&) {
        return nullptr;  // a document the record rejects takes no room
    }
    if (!readablePlanDays(diet.duration))
        return nullptr;  // a duration past any calendar cannot be read either
    // Activity is computed once, from the clock's time when the card is built.
    const bool active = planIsActive(diet.startDate, diet.duration, toolkit::Clock::now());
    auto* period = new kit::GlyphLabel(kit::LineGlyph::Calendar,
                                       historyPeriodText(diet.startDate, diet.duration, layoutDirection()));
    period->label()->setObjectName(QStringLiteral("planPeriod"));
    period->label()->setWordWrap(false);
    period->label()->setFont(toolkit::Theme::bodyMedium(scale));
    period->setColor(kit::grey(700));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Plans with a meals list show numbered meals, with labels starting at 1, so i = 0 reads as
    // meal 1. Plans without one fall back to the four fixed fields, and each of those is shown
    // even when empty.
    if (!diet.meals.isEmpty()) {
        for (int i = 0; i < diet.meals.size(); ++i) {
            const QString label = toolkit::tr(QStringLiteral("label_meal_title"),
                                              {{QStringLiteral("num"), QString::number(i + 1)}});
            column->addWidget(
                buildMealItem(label, shownStoredText(diet.meals[i]), mealColor(i), scale, content));
        }
    } else {
        column->addWidget(buildMealItem(toolkit::tr(QStringLiteral("label_breakfast_short")),
                                        shownStoredText(diet.breakfast), mealColor(0), scale, content));
        column->addWidget(buildMealItem(toolkit::tr(QStringLiteral("label_lunch_short")),
                                        shownStoredText(diet.lunch), mealColor(1), scale, content));
        column->addWidget(buildMealItem(toolkit::tr(QStringLiteral("label_dinner_short")),
                                        shownStoredText(diet.dinner), mealColor(2), scale, content));
        column->addWidget(buildMealItem(toolkit::tr(QStringLiteral("label_snacks_short")),
                                        shownStoredText(diet.snacks), mealColor(3), scale, content));
    }
    // Notes are added only when present, and they take grey instead of a meal colour.
    if (!diet.notes.isEmpty())
        column->addWidget(buildMealItem(toolkit::tr(QStringLiteral("label_notes_short")),
                                        shownStoredText(diet.notes), kit::grey(700), scale, content));
    return buildCardFrame(QString::fromStdString(document.id), QStringLiteral("label_diet_title"),
                          app_icons::Glyph::Menu, active, period, content, scale);
}

// Uses the navigator around this screen first and falls back to the app-wide one. If neither
// exists, nothing is pushed.
void DietHistoryScreen::openEditor(const QString& playerId, const QString& playerName,
                                   const QString& planId) {
    auto* navigator = toolkit::Navigator::of(this);
    if (navigator == nullptr)
        navigator = toolkit::navigatorKey();
    if (navigator != nullptr)
        navigator->push(new AssignDietScreen(playerId, playerName, planId));
}

}  // namespace torvel::nutrition

#include "moc_diet_history_screen.cpp"
