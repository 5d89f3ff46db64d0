/*
 * Implements Timestamp's millisecond conversions and one total order over EncodableValue.
 * compareValues ranks two values by variant index first, then by value within a kind, recursing
 * through lists, maps and sentinel operands. EncodableValue's and WriteSentinel's == and < all go
 * through it, so map-key ordering and equality always agree. Also supplies text-key lookup into
 * maps and the kind names used in messages.
 */
#include "platform/engine/encodable_value.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace platform::engine {

namespace {

// Doubles compare by the bits of a total order, so +0/-0 and every NaN payload keep their own place.
std::int64_t totalOrderKey(double value) {
    auto bits = std::bit_cast<std::int64_t>(value);
    // A set sign bit makes bits negative; XOR with INT64_MAX flips the other 63 bits, reversing
    // negative doubles' order. For example, -0.0 has bits INT64_MIN, whose key is -1, just below
    // +0.0's key of 0.
    return bits < 0 ? bits ^ INT64_MAX : bits;
}

}  // namespace

Timestamp Timestamp::fromMilliseconds(std::int64_t milliseconds) {
    std::int64_t seconds = milliseconds / 1000;
    std::int64_t rest = milliseconds % 1000;
    // Division truncates toward zero, so negative input leaves a negative remainder. For example,
    // -1500 gives -1 s and -500, corrected to -2 s plus 500,000,000 ns.
    if (rest < 0) {
        rest += 1000;
        seconds -= 1;
    }
    return Timestamp{seconds, static_cast<std::int32_t>(rest * 1'000'000)};
}

std::int64_t Timestamp::toMilliseconds() const {
    // Any 64-bit count of seconds may arrive from stored or received data; beyond the range of milliseconds
    // the answer is the nearest end of that range.
    __int128 milliseconds = static_cast<__int128>(seconds) * 1000 + nanoseconds / 1'000'000;
    if (milliseconds > std::numeric_limits<std::int64_t>::max())
        return std::numeric_limits<std::int64_t>::max();
    if (milliseconds < std::numeric_limits<std::int64_t>::min())
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(milliseconds);
}

int compareValues(const EncodableValue& a, const EncodableValue& b);

namespace {

template <typename T>
int compareScalars(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareLists(const EncodableList& a, const EncodableList& b) {
    // The first unequal element decides; when one list is a prefix of the other, the shorter comes
    // first, so [1] < [1, 2].
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (int c = compareValues(a[i], b[i]))
            return c;
    }
    return compareScalars(a.size(), b.size());
}

int compareMaps(const EncodableMap& a, const EncodableMap& b) {
    auto i = a.begin();
    auto j = b.begin();
    // Both maps iterate in key order, so pairs are compared key first, then value, position by
    // position.
    for (; i != a.end() && j != b.end(); ++i, ++j) {
        if (int c = compareValues(i->first, j->first))
            return c;
        if (int c = compareValues(i->second, j->second))
            return c;
    }
    return compareScalars(a.size(), b.size());
}

}  // namespace

// Written out by hand: the standard containers' own comparisons would ask whether EncodableValue is
// three-way comparable while it is still being defined.
int compareValues(const EncodableValue& a, const EncodableValue& b) {
    if (a.index() != b.index())
        return compareScalars(a.index(), b.index());
    switch (a.index()) {
        case 0:
            return 0;
        case 1:
            return compareScalars(a.as<bool>(), b.as<bool>());
        case 2:
            return compareScalars(a.as<std::int64_t>(), b.as<std::int64_t>());
        case 3:
            return compareScalars(totalOrderKey(a.as<double>()), totalOrderKey(b.as<double>()));
        case 4:
            return a.as<std::string>().compare(b.as<std::string>()) < 0 ? -1
                   : a.as<std::string>() == b.as<std::string>()         ? 0
                                                                        : 1;
        case 5: {
            const Bytes& x = a.as<Bytes>();
            const Bytes& y = b.as<Bytes>();
            // Bytes compare as unsigned 8-bit values, and a prefix sorts first.
            if (std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end()))
                return -1;
            return x == y ? 0 : 1;
        }
        case 6: {
            const Timestamp& x = a.as<Timestamp>();
            const Timestamp& y = b.as<Timestamp>();
            if (int c = compareScalars(x.seconds, y.seconds))
                return c;
            return compareScalars(x.nanoseconds, y.nanoseconds);
        }
        case 7:
            return compareLists(a.as<EncodableList>(), b.as<EncodableList>());
        case 8:
            return compareMaps(a.as<EncodableMap>(), b.as<EncodableMap>());
        case 9: {
            const WriteSentinel& x = a.as<WriteSentinel>();
            const WriteSentinel& y = b.as<WriteSentinel>();
            // Sentinels rank by kind, then by their operand lists.
            if (int c = compareScalars(static_cast<int>(x.kind), static_cast<int>(y.kind)))
                return c;
            return compareLists(x.operands, y.operands);
        }
    }
    return 0;
}

bool WriteSentinel::operator==(const WriteSentinel& other) const {
    // Operands compare through the same total order, so a NaN operand equals a NaN with identical
    // bits.
    return kind == other.kind && compareLists(operands, other.operands) == 0;
}

bool WriteSentinel::operator<(const WriteSentinel& other) const {
    // Both sentinels are copied into EncodableValues to reuse the kind-9 branch of compareValues.
    return compareValues(EncodableValue(*this), EncodableValue(other)) < 0;
}

const EncodableValue& EncodableValue::operator[](const std::string& key) const {
    // A static null gives callers a reference that stays valid when the key is missing.
    static const EncodableValue kNull;
    if (const auto* map = getIf<EncodableMap>()) {
        // Only text keys are looked up; a map keyed by other kinds never matches here.
        auto found = map->find(EncodableValue(key));
        if (found != map->end())
            return found->second;
    }
    return kNull;
}

bool EncodableValue::operator<(const EncodableValue& other) const {
    return compareValues(*this, other) < 0;
}

bool EncodableValue::operator==(const EncodableValue& other) const {
    return compareValues(*this, other) == 0;
}

const char* kindName(const EncodableValue& value) {
    // The names must stay in the same order as the EncodableVariant alternatives, since index()
    // selects them.
    static constexpr const char* kNames[] = {"null",  "bool",      "int",  "double", "string",
                                             "bytes", "timestamp", "list", "map",    "sentinel"};
    return kNames[value.index()];
}

}  // namespace platform::engine
