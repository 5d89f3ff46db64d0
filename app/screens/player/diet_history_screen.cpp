/*
 * Builds the diet archive screen by handing HistoryPage a Look description and dietCard, which
 * turns each stored diet document into a folding card. dietCard parses the document, puts the
 * plan's dates in the header and fills the hidden body with one tinted row per non-empty meal
 * text, then the notes.
 */
#include "app/screens/player/diet_history_screen.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "app/models/diet_model.h"
#include "app/screens/player/history_cards.h"
#include "app/utils/app_icons.h"
#include "app/utils/kit/colors.h"
#include "platform/toolkit/localization.h"

namespace torvel::player {

namespace toolkit = platform::toolkit;

namespace {

// Six colours in a cycle by meal position: meal 7 (i = 6) gets orange again, like meal 1. Callers
// pass i ≥ 0, so the index stays within 0..5.
QColor mealColor(int position) {
    const QColor cycle[] = {kit::orange(700), kit::red(600),  kit::blue(600),
                            kit::purple(500), kit::teal(600), kit::brown(500)};
    return cycle[position % 6];
}

// Adapts an app_icons glyph into the painter form that GlyphLabel and foldingCard take. The glyph
// is captured by value, so the painter stays usable after this call returns.
kit::GlyphLabel::GlyphPainter appGlyph(app_icons::Glyph glyph) {
    return [glyph](const QColor& color, int size, qreal ratio) {
        return app_icons::glyph(glyph, color, size, ratio);
    };
}

QWidget* dietCard(const cloud::DocumentSnapshot& document, double scale, QWidget* parent) {
    models::DietModel diet;
    // A document that fails to parse yields nullptr in place of a card, so one bad entry does not
    // throw out of the page.
    try {
        diet = models::DietModel::fromMap(document.data);
    } catch (const std::exception&) {
        return nullptr;
    }
    auto* subtitle =
        new kit::GlyphLabel(appGlyph(app_icons::Glyph::Calendar),
                            historyDates(diet.startDate, diet.duration, QGuiApplication::layoutDirection()));
    subtitle->label()->setWordWrap(false);
    auto folding = foldingCard(appGlyph(app_icons::Glyph::Menu), kit::green(600),
                               toolkit::tr(QStringLiteral("diet_plan_label")), subtitle, scale, parent);
    const auto meal = appGlyph(app_icons::Glyph::Menu);
    // mealItem returns nullptr for an empty text, so this skips meals the plan leaves blank.
    auto add = [&](QWidget* row) {
        if (row != nullptr)
            folding.body->addWidget(row);
    };
    // The numbered meals list wins. The fixed breakfast, lunch, dinner and snack fields are shown
    // only when it is empty. Two meals give "meal 1" in orange and "meal 2" in red.
    if (!diet.meals.isEmpty()) {
        for (int i = 0; i < diet.meals.size(); ++i)
            add(mealItem(meal,
                         toolkit::tr(QStringLiteral("label_meal_number"),
                                     {{QStringLiteral("num"), QString::number(i + 1)}}),
                         diet.meals.at(i), mealColor(i), scale));
    } else {
        add(mealItem(meal, toolkit::tr(QStringLiteral("meal_breakfast")), diet.breakfast, kit::orange(700),
                     scale));
        add(mealItem(meal, toolkit::tr(QStringLiteral("meal_lunch")), diet.lunch, kit::red(600), scale));
        add(mealItem(meal, toolkit::tr(QStringLiteral("meal_dinner")), diet.dinner, kit::blue(600), scale));
        add(mealItem(meal, toolkit::tr(QStringLiteral("meal_snack")), diet.snacks, kit::purple(500), scale));
    }
    // The notes come last under either layout, in grey, and are dropped too when empty.
    add(mealItem(kit::GlyphLabel::painterOf(kit::LineGlyph::Note), toolkit::tr(QStringLiteral("meal_notes")),
                 diet.notes, kit::grey(700), scale));
    return folding.card;
}

}  // namespace

DietHistoryScreen::DietHistoryScreen(QString playerId, QWidget* parent)
    : HistoryPage(std::move(playerId),
                  Look{"playerDietHistoryScreen", "diets", "diet_history_title", "diet_history_empty",
                       app_icons::Glyph::Menu, false},
                  dietCard, parent) {}

}  // namespace torvel::player

#include "moc_diet_history_screen.cpp"
