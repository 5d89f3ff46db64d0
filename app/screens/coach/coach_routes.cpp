/*
 * Builds the pages a coach opens about one player, each as a new widget for the caller to push.
 * Every function constructs one screen from the player's id; the diet and supplement editors also
 * get the player's name. Only the profile and the form take a bar colour, and they apply it only
 * when it is valid.
 */
#include "app/screens/coach/coach_routes.h"

#include "app/models/player_model.h"
#include "app/screens/coach/add_player_screen.h"
#include "app/screens/coach/player_profile_screen.h"
#include "app/screens/nutrition/assign_diet_screen.h"
#include "app/screens/nutrition/assign_supplements_screen.h"
#include "app/screens/nutrition/diet_history_screen.h"
#include "app/screens/nutrition/supplement_history_screen.h"
#include "app/screens/training/create_workout_screen.h"
#include "app/screens/training/program_history_screen.h"

namespace torvel {

QWidget* playerProfilePage(const models::PlayerModel& player, bool readOnly, bool canManageWorkouts,
                           bool canManageDiets, bool canManageSupplements, const QColor& barColor) {
    auto* page =
        new PlayerProfileScreen(player, readOnly, canManageWorkouts, canManageDiets, canManageSupplements);
    // A default-constructed QColor, the header's default argument, is invalid, so the screen keeps
    // its own bar colour.
    if (barColor.isValid())
        page->setBarColor(barColor);
    return page;
}

QWidget* playerFormPage(const models::PlayerModel* existing, const QColor& barColor) {
    // The player is copied into an optional. A null pointer gives an empty optional, which opens
    // the form for a new player.
    auto* page = new AddPlayerScreen(existing != nullptr ? std::optional<models::PlayerModel>(*existing)
                                                         : std::nullopt);
    if (barColor.isValid())
        page->setBarColor(barColor);
    return page;
}

QWidget* programBuilderPage(const models::PlayerModel& player) {
    return new training::CreateWorkoutScreen(player.id);
}

// The history pages get only the id and the read-only switch; the editors below get the name as
// well.
QWidget* programHistoryPage(const models::PlayerModel& player, bool readOnly) {
    return new training::ProgramHistoryScreen(player.id, readOnly);
}

QWidget* dietEditorPage(const models::PlayerModel& player) {
    return new nutrition::AssignDietScreen(player.id, player.name);
}

QWidget* dietHistoryPage(const models::PlayerModel& player, bool readOnly) {
    return new nutrition::DietHistoryScreen(player.id, readOnly);
}

QWidget* supplementEditorPage(const models::PlayerModel& player) {
    return new nutrition::AssignSupplementsScreen(player.id, player.name);
}

QWidget* supplementHistoryPage(const models::PlayerModel& player, bool readOnly) {
    return new nutrition::SupplementHistoryScreen(player.id, readOnly);
}

}  // namespace torvel
