/*
 * Turns the three typed figures, the sex and the chosen activity factor into a checked input, then
 * into seven daily kilocalorie targets. readCalorieInput gathers every field's error instead of
 * stopping at the first, and fills reading.input only when none failed, so calculateCalories is
 * meant to run only on an accepted input. basalRate and calculateCalories depend on nothing but
 * their input, so the same input gives the same seven values in the same order. roundedCalories
 * turns each value into the whole number that is shown and stored.
 */
#include "app/screens/coach/calorie_calculator.h"

#include <algorithm>
#include <cmath>

#include "app/screens/coach/player_values.h"

namespace torvel::coach {

// A function-local static, built on the first call and shared afterwards. Its order is the
// drop-down's, and its factors are the only ones readCalorieInput accepts.
const std::vector<ActivityLevel>& activityLevels() {
    static const std::vector<ActivityLevel> levels{{"activity_sedentary", 1.2},
                                                   {"activity_light", 1.375},
                                                   {"activity_moderate", 1.55},
                                                   {"activity_active", 1.725},
                                                   {"activity_very_active", 1.9}};
    return levels;
}

CalorieReading readCalorieInput(const QString& age, const QString& weight, const QString& height, bool male,
                                double factor) {
    CalorieReading reading;
    CalorieInput input;
    input.male = male;
    // Each failing field adds one entry and the checks go on, so one reading can hold an error for
    // each of age, weight, height and activity.
    auto fail = [&](const char* field, const char* key) {
        reading.errors.push_back({QString::fromLatin1(field), QString::fromLatin1(key)});
    };
    // Only a truly empty text counts as required. Text of spaces alone is not empty here, so it is
    // trimmed and then parsed.
    if (age.isEmpty()) {
        fail("age", "val_required");
    } else if (const auto years = parseWhole(age.trimmed()); !years) {
        fail("age", "val_not_number");
    } else if (*years < kMinAge || *years > kMaxAge) {
        fail("age", "val_out_of_range");
    } else {
        input.age = *years;
    }
    auto readReal = [&](const QString& text, const char* field, double low, double high, double& out) {
        if (text.isEmpty()) {
            fail(field, "val_required");
        } else if (const auto value = parseReal(text.trimmed()); !value) {
            fail(field, "val_not_number");
        } else if (*value < low || *value > high) {
            fail(field, "val_out_of_range");
        } else {
            out = *value;
        }
    };
    readReal(weight, "weight", kMinWeight, kMaxWeight, input.weight);
    readReal(height, "height", kMinHeight, kMaxHeight, input.height);
    const auto& levels = activityLevels();
    // The factor must equal one of the table's values exactly: 1.55 passes, while 1.5 fails as out
    // of range.
    if (std::none_of(levels.begin(), levels.end(),
                     [&](const ActivityLevel& level) { return level.factor == factor; }))
        fail("activity", "val_out_of_range");
    else
        input.factor = factor;
    if (reading.errors.empty())
        reading.input = input;
    return reading;
}

double basalRate(const CalorieInput& input) {
    // Worked: 80 kg, 180 cm and 30 years give 800 + 1125 - 150 = 1775. A male adds 5 (1780);
    // otherwise 161 is taken off (1614).
    const double base = 10.0 * input.weight + 6.25 * input.height - 5.0 * static_cast<double>(input.age);
    return input.male ? base + 5.0 : base - 161.0;
}

std::vector<CalorieResult> calculateCalories(const CalorieInput& input) {
    const double bmr = basalRate(input);
    // With factor 1.55, 1780 becomes 2759. The five targets then follow as 2509, 2259, 1759, 3009
    // and 3259.
    const double maintenance = bmr * input.factor;
    std::vector<CalorieResult> results{{QStringLiteral("res_bmr"), bmr},
                                       {QStringLiteral("res_maintenance"), maintenance},
                                       {QStringLiteral("res_cutting_light"), maintenance - 250.0},
                                       {QStringLiteral("res_cutting"), maintenance - 500.0},
                                       {QStringLiteral("res_cutting_hard"), maintenance - 1000.0},
                                       {QStringLiteral("res_bulking_light"), maintenance + 250.0},
                                       {QStringLiteral("res_bulking"), maintenance + 500.0}};
    // Only the cutting targets can drop below zero, and they are clamped. A maintenance of 900
    // kcal shows 0 for the hard cut.
    for (auto& result : results)
        result.kcal = std::max(0.0, result.kcal);
    return results;
}

qint64 roundedCalories(double kcal) {
    // std::round takes halves away from zero: 2759.5 gives 2760 and -0.5 gives -1.
    return static_cast<qint64>(std::round(kcal));
}

}  // namespace torvel::coach
