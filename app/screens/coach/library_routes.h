#pragma once
// The doors from the dashboard's library tab into the exercise library: the list of exercises (all of
// them, or those of one normalised muscle key) and the form for a new exercise.

#include <QString>
#include <optional>

class QWidget;

namespace torvel {

// The library list filtered on `muscleKey` (the key `models::muscleKeyOf` gives; "other" holds the
// exercises without a muscle), or the whole library without one.
QWidget* exerciseListPage(const std::optional<QString>& muscleKey, const QString& title);
// The form for a new exercise.
QWidget* exerciseFormPage();

}  // namespace torvel
