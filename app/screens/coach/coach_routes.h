#pragma once
// The doors from the coach's workspace (and from the administrators' screens) into the staff view of a
// player and the player form.

class QWidget;

namespace torvel {

namespace models {
struct PlayerModel;
}

// The staff view of a player (read-only for administrators and gym owners).
QWidget* playerProfilePage(const models::PlayerModel& player, bool readOnly, bool canManageWorkouts,
                           bool canManageDiets, bool canManageSupplements);
// The coach's form for a new player (no player) or for correcting one.
QWidget* playerFormPage(const models::PlayerModel* existing);

}  // namespace torvel
