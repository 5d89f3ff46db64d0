#pragma once
// A document's data written out field by field in a test: fields({{"name", "Ali"}, {"age", 30}}).

#include <initializer_list>
#include <utility>

#include "platform/engine/encodable_value.h"

namespace testsupport {

inline platform::engine::EncodableMap fields(
    std::initializer_list<std::pair<const char*, platform::engine::EncodableValue>> entries) {
    platform::engine::EncodableMap map;
    for (const auto& [key, value] : entries)
        map[platform::engine::EncodableValue(key)] = value;
    return map;
}

}  // namespace testsupport
