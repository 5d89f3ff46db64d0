#include "app/models/supplement_model.h"

#include "app/models/document_keys.h"
#include "app/models/iso_date.h"

namespace torvel::models {

using platform::engine::EncodableList;
using platform::engine::EncodableMap;
namespace key = supplement_keys;

SupplementModel SupplementModel::fromMap(const EncodableMap& map, const NowFunction& now) {
    const DocumentReader read("SupplementModel", map);
    SupplementModel plan;
    plan.playerId = read.text(key::kPlayerId);
    plan.coachId = read.text(key::kCoachId);
    plan.tenantId = read.text(key::kTenantId);
    if (const EncodableList* items = read.list(key::kItems)) {
        plan.items.reserve(static_cast<qsizetype>(items->size()));
        for (std::size_t i = 0; i < items->size(); ++i) {
            const auto* item = (*items)[i].getIf<EncodableMap>();
            if (!item)
                read.fail(key::kItems, "holds a " + std::string(platform::engine::kindName((*items)[i])) +
                                           " at position " + std::to_string(i) +
                                           " where an item map belongs");
            plan.items.append(SupplementItem::fromMap(*item));
        }
    }
    plan.notes = read.text(key::kNotes);
    plan.startDate = read.value(key::kStartDate) ? read.date(key::kStartDate, {}) : readingMoment(now);
    plan.duration = read.integer(key::kDuration, defaults::kPlanDurationDays);
    plan.updatedAt = read.requiredDate(key::kUpdatedAt);
    return plan;
}

EncodableMap SupplementModel::toMap() const {
    EncodableList itemMaps;
    itemMaps.reserve(static_cast<std::size_t>(items.size()));
    for (const SupplementItem& item : items)
        itemMaps.emplace_back(itemToMap(item));
    return EncodableMap{
        {key::kPlayerId, encodeText(playerId)},   {key::kCoachId, encodeText(coachId)},
        {key::kTenantId, encodeText(tenantId)},   {key::kItems, std::move(itemMaps)},
        {key::kNotes, encodeText(notes)},         {key::kStartDate, encodeText(toIsoText(startDate))},
        {key::kDuration, std::int64_t{duration}}, {key::kUpdatedAt, encodeText(toIsoText(updatedAt))},
    };
}

}  // namespace torvel::models
