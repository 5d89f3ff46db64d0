/*
 * Reads and writes a supplements document. fromMap checks the top-level keys through a
 * DocumentReader named "SupplementModel" and hands each item map to SupplementItem::fromMap. toMap
 * writes the items back through itemToMap and the dates as ISO text.
 */
#include "app/models/supplement_model.h"

#include "app/models/document_keys.h"
#include "app/models/iso_date.h"

namespace torvel::models {

using platform::engine::EncodableList;
using platform::engine::EncodableMap;
namespace supplement_key = supplement_keys;

SupplementModel SupplementModel::fromMap(const EncodableMap& map, const NowFunction& now) {
    const DocumentReader read("SupplementModel", map);
    SupplementModel plan;
    plan.playerId = read.text(supplement_key::kPlayerId);
    plan.coachId = read.text(supplement_key::kCoachId);
    plan.tenantId = read.text(supplement_key::kTenantId);
    // An absent items key leaves the list empty. The first element that is not a map throws with
    // its position, and an item's own bad value throws from SupplementItem::fromMap under the name
    // "SupplementItem".
    if (const EncodableList* items = read.list(supplement_key::kItems)) {
        plan.items.reserve(static_cast<qsizetype>(items->size()));
        for (std::size_t i = 0; i < items->size(); ++i) {
            const auto* item = (*items)[i].getIf<EncodableMap>();
            if (!item)
                read.fail(supplement_key::kItems, "holds a " + std::string(platform::engine::kindName((*items)[i])) +
                                           " at position " + std::to_string(i) +
                                           " where an item map belongs");
            plan.items.append(SupplementItem::fromMap(*item));
        }
    }
    plan.notes = read.text(supplement_key::kNotes);
    // A present startDate is parsed strictly; only an absent or null one takes the reading moment.
    plan.startDate = read.value(supplement_key::kStartDate) ? read.date(supplement_key::kStartDate, {}) : readingMoment(now);
    plan.duration = read.integer(supplement_key::kDuration, defaults::kPlanDurationDays);
    // requiredDate accepts only text, so an updatedAt stored as a store timestamp throws here.
    plan.updatedAt = read.requiredDate(supplement_key::kUpdatedAt);
    return plan;
}

// Both dates go through toIsoText, which throws for an invalid date-time, so startDate and
// updatedAt must be valid before a plan is written.
EncodableMap SupplementModel::toMap() const {
    EncodableList itemMaps;
    itemMaps.reserve(static_cast<std::size_t>(items.size()));
    for (const SupplementItem& item : items)
        itemMaps.emplace_back(itemToMap(item));
    return EncodableMap{
        {supplement_key::kPlayerId, encodeText(playerId)},   {supplement_key::kCoachId, encodeText(coachId)},
        {supplement_key::kTenantId, encodeText(tenantId)},   {supplement_key::kItems, std::move(itemMaps)},
        {supplement_key::kNotes, encodeText(notes)},         {supplement_key::kStartDate, encodeText(toIsoText(startDate))},
        {supplement_key::kDuration, std::int64_t{duration}}, {supplement_key::kUpdatedAt, encodeText(toIsoText(updatedAt))},
    };
}

}  // namespace torvel::models
