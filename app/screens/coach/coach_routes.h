#pragma once
// The coach's doors into the pages about one player. The dashboard's players tab, the administrator's
// directory and the gym owner's branch cards open them through these functions. A function answers a new
// page to push, or null when the page is not part of this build; the caller then opens nothing.

#include <QColor>

class QWidget;

namespace torvel {

namespace models {
struct PlayerModel;
}

// The staff view of one player; read-only callers pass all three rights on. The profile and the pages it
// opens wear `barColor`, the top bar of the caller's home, or the coach's default look when none is given.
QWidget* playerProfilePage(const models::PlayerModel& player, bool readOnly, bool canManageWorkouts,
                           bool canManageDiets, bool canManageSupplements, const QColor& barColor = {});
// The player form: a new player with his account when `existing` is null, else that player's form.
QWidget* playerFormPage(const models::PlayerModel* existing, const QColor& barColor = {});

// The training and nutrition pages of one player that the staff profile opens.
QWidget* programBuilderPage(const models::PlayerModel& player);
// A read-only history (the administrator's and the gym owner's doors) offers no copy to another player,
// of a program or of a diet or supplement plan.
QWidget* programHistoryPage(const models::PlayerModel& player, bool readOnly);
QWidget* dietEditorPage(const models::PlayerModel& player);
QWidget* dietHistoryPage(const models::PlayerModel& player, bool readOnly);
QWidget* supplementEditorPage(const models::PlayerModel& player);
QWidget* supplementHistoryPage(const models::PlayerModel& player, bool readOnly);

}  // namespace torvel
