/*
 * Builds a DietModel from a `diets` document, reading each key through a DocumentReader tagged
 * "DietModel".
 */
#include "app/models/diet_model.h"

#include "app/models/document_keys.h"

namespace torvel::models {

using platform::engine::EncodableMap;
namespace diet_key = diet_keys;

DietModel DietModel::fromMap(const EncodableMap& map, const NowFunction& now) {
    const DocumentReader read("DietModel", map);
    DietModel diet;
    diet.meals = read.textList(diet_key::kMeals);
    diet.breakfast = read.text(diet_key::kBreakfast);
    diet.lunch = read.text(diet_key::kLunch);
    diet.dinner = read.text(diet_key::kDinner);
    diet.snacks = read.text(diet_key::kSnacks);
    diet.notes = read.text(diet_key::kNotes);
    // The invalid default lets the next line catch a missing or unreadable date and put the moment
    // of reading in its place.
    diet.startDate = read.lenientDate(diet_key::kStartDate, {});
    if (!diet.startDate.isValid())
        diet.startDate = readingMoment(now);
    diet.duration = read.integer(diet_key::kDuration, defaults::kPlanDurationDays);
    // Results are dropped; the ids are read only so that a value of the wrong kind is rejected
    // like any kept field.
    read.text(diet_key::kPlayerId);
    read.text(diet_key::kCoachId);
    read.text(diet_key::kTenantId);
    return diet;
}

}  // namespace torvel::models
