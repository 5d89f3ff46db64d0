/*
 * Maps one supplement line between its three-text map and the struct. Missing or null keys read as
 * empty text, so an empty map gives a blank item.
 */
#include "app/models/supplement_item.h"

#include "app/models/document_keys.h"
#include "app/models/document_reader.h"

namespace torvel::models {

using platform::engine::EncodableMap;
namespace key = supplement_item_keys;

SupplementItem SupplementItem::fromMap(const EncodableMap& map) {
    const DocumentReader read("SupplementItem", map);
    // A braced list is evaluated left to right, so the first key of the wrong kind is reported in
    // the order name, dose, timing.
    return SupplementItem{read.text(key::kName), read.text(key::kDose), read.text(key::kTiming)};
}

EncodableMap SupplementItem::toMap() const {
    return EncodableMap{
        {key::kName, encodeText(name)},
        {key::kDose, encodeText(dose)},
        {key::kTiming, encodeText(timing)},
    };
}

// A free function form of toMap.
EncodableMap itemToMap(const SupplementItem& item) {
    return item.toMap();
}

}  // namespace torvel::models
