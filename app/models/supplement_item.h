#pragma once

#include "platform/engine/encodable_value.h"

#include <QString>

namespace torvel::models {

// One line of a supplement plan. The plan editor fills a blank item as the coach types.
struct SupplementItem {
    QString name;
    QString dose;
    QString timing;

    // Throws RecordError when a present value is not text.
    static SupplementItem fromMap(const platform::engine::EncodableMap& map);
    platform::engine::EncodableMap toMap() const;

    bool operator==(const SupplementItem&) const = default;
};

// The item's map, as a plan document and the editor's draft hold it.
platform::engine::EncodableMap itemToMap(const SupplementItem& item);

}  // namespace torvel::models
