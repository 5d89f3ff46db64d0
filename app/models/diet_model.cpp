#include "app/models/diet_model.h"

#include "app/models/document_keys.h"

namespace torvel::models {

using platform::engine::EncodableMap;
namespace key = diet_keys;

DietModel DietModel::fromMap(const EncodableMap& map, const NowFunction& now) {
    const DocumentReader read("DietModel", map);
    DietModel diet;
    diet.meals = read.textList(key::kMeals);
    diet.breakfast = read.text(key::kBreakfast);
    diet.lunch = read.text(key::kLunch);
    diet.dinner = read.text(key::kDinner);
    diet.snacks = read.text(key::kSnacks);
    diet.notes = read.text(key::kNotes);
    diet.startDate = read.lenientDate(key::kStartDate, {});
    if (!diet.startDate.isValid())
        diet.startDate = readingMoment(now);
    diet.duration = read.integer(key::kDuration, defaults::kPlanDurationDays);
    read.text(key::kPlayerId);
    read.text(key::kCoachId);
    read.text(key::kTenantId);
    return diet;
}

}  // namespace torvel::models
