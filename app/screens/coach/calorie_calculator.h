#pragma once
// The daily energy estimate of the player tools page (Mifflin-St Jeor): the reading of the typed figures
// with their ranges, the seven suggested targets and their rounding.

#include <QString>
#include <optional>
#include <vector>

#include "app/screens/coach/player_figures.h"

namespace torvel::coach {

struct ActivityLevel {
    const char* key;
    double factor;
};
// The five levels in the order of the drop-down, 1.2 to 1.9.
const std::vector<ActivityLevel>& activityLevels();

struct CalorieInput {
    qint64 age = 0;
    double weight = 0.0;  // kg
    double height = 0.0;  // cm
    bool male = true;
    double factor = 1.2;
};

// The figures are accepted in the ranges of the player form (player_figures.h); outside them the
// calculation does not run.

// Which field fails and why ("val_required", "val_not_number", "val_out_of_range"); nothing when all pass.
struct CalorieFieldError {
    QString field;  // "age", "weight", "height" or "activity"
    QString key;
};

struct CalorieReading {
    std::optional<CalorieInput> input;
    std::vector<CalorieFieldError> errors;
};

// Reads the three typed texts (the age a whole number, weight and height decimal numbers, a dot as the
// decimal mark) and checks them, and the factor, against their ranges.
CalorieReading readCalorieInput(const QString& age, const QString& weight, const QString& height, bool male,
                                double factor);

struct CalorieResult {
    QString key;  // "res_bmr", "res_maintenance", ...
    double kcal = 0.0;
};

double basalRate(const CalorieInput& input);
// The seven results in their order; a target is never below zero.
std::vector<CalorieResult> calculateCalories(const CalorieInput& input);

// The whole kilocalories shown and stored: nearest, halves away from zero.
qint64 roundedCalories(double kcal);

}  // namespace torvel::coach
