#pragma once
// The store's order of values as bytes: comparing two keys with memcmp gives the query order, so the same key
// sorts rows in the index table and documents in memory. Kinds sort null < bool < numbers < timestamp <
// string < bytes < list < map; ints and doubles share one number line (1 == 1.0), NaN below every number.

#include <string>

#include "platform/cloud/store/store_types.h"

namespace platform::cloud {

// The order class of a value, the first byte of its key.
enum class ValueClass : unsigned char {
    Null = 0x05,
    Boolean = 0x0A,
    Number = 0x14,
    Timestamp = 0x1E,
    String = 0x28,
    Bytes = 0x32,
    List = 0x50,
    Map = 0x5A,
    Invalid = 0xF0,  // sentinels have no place in stored data
};

ValueClass valueClass(const EncodableValue& value);

std::string encodeValueKey(const EncodableValue& value);
void appendValueKey(const EncodableValue& value, std::string& out);
// The key of a document path for the implicit order by name.
std::string encodePathKey(const std::string& path);

// The keys of a class lie in [classLowerBound, classUpperBound).
std::string classLowerBound(ValueClass valueClass);
std::string classUpperBound(ValueClass valueClass);

// Store order (not the codec's order by kind): -1, 0 or 1.
int compareStoreValues(const EncodableValue& a, const EncodableValue& b);
inline bool storeEquals(const EncodableValue& a, const EncodableValue& b) {
    return compareStoreValues(a, b) == 0;
}

}  // namespace platform::cloud
