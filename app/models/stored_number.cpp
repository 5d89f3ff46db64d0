/*
 * Turns a stored whole number or real into a bounded whole count, or no value. The double overload
 * checks that the value is finite, has no fraction (when truncation is off) and is within range.
 * The value overload range-checks integers directly and sends reals to the double overload.
 */
#include "app/models/stored_number.h"

#include <cmath>
#include <cstdint>

namespace torvel::models {

std::optional<qint64> storedWholeNumber(double value, bool truncate) {
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    // With truncate false, 2.5 gives no value. With truncate true it gives 2, and -2.5 gives -2.
    if (whole != value && !truncate)
        return std::nullopt;
    // The range test uses the truncated value, and 2^40 is exact as a double, so 2^40 itself
    // passes and 2^40 + 1 fails.
    if (std::abs(whole) > static_cast<double>(kLargestStoredCount))
        return std::nullopt;
    return static_cast<qint64>(whole);
}

std::optional<qint64> storedWholeNumber(const platform::engine::EncodableValue& value, bool truncate) {
    if (const auto* whole = value.getIf<std::int64_t>()) {
        if (*whole > kLargestStoredCount || *whole < -kLargestStoredCount)
            return std::nullopt;
        return *whole;
    }
    if (const auto* real = value.getIf<double>())
        return storedWholeNumber(*real, truncate);
    return std::nullopt;
}

}  // namespace torvel::models
