#pragma once
// Whole counts read from stored numbers (days, sets, minutes). Documents are written by other users and
// other programs, so a stored real can be anything: a count is taken only from a finite value in range.

#include "platform/engine/encodable_value.h"

#include <QtGlobal>
#include <optional>

namespace torvel::models {

// The largest count a stored number may give: beyond it, sums and multiplications by 86,400 seconds stay
// far inside 64 bits, and no real date range comes near it.
inline constexpr qint64 kLargestStoredCount = qint64{1} << 40;

// `value` as a whole number when it is finite, within ±kLargestStoredCount and, when `truncate` is false,
// without a fraction; a real with a fraction is truncated toward zero when `truncate` is true.
std::optional<qint64> storedWholeNumber(double value, bool truncate = false);
// The same for a stored value: a whole number or a real (text and other kinds give nothing).
std::optional<qint64> storedWholeNumber(const platform::engine::EncodableValue& value, bool truncate = false);

}  // namespace torvel::models
