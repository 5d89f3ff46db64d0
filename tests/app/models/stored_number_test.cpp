/*
 * Tests storedWholeNumber, which turns a stored double or EncodableValue into an optional qint64.
 * A whole value within range gives that number; a fractional value gives nothing unless truncation
 * is requested. NaN, infinities, too-large values and non-numeric kinds give nothing in every
 * mode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/models/stored_number.h"

namespace models = torvel::models;
using platform::engine::EncodableValue;

namespace {

// whole is the result without truncation; truncated is the result when the second argument is
// true.
struct StoredCase {
    double stored;
    // Empty when the stored value must be refused.
    std::optional<qint64> whole;
    std::optional<qint64> truncated;
};

}  // namespace

TEST(StoredWholeNumber, TakesOnlyFiniteValuesInRange) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Truncation goes toward zero, so -2.5 becomes -2. 2^63 and even 1e14, though whole, are
    // refused, so the accepted range ends well below the qint64 limits. The same answer is
    // expected whether the double is passed bare or wrapped in an EncodableValue.
    const StoredCase cases[] = {
        {30.0, 30, 30},
        {-4.0, -4, -4},
        {2.5, std::nullopt, 2},
        {-2.5, std::nullopt, -2},
        {std::nan(""), std::nullopt, std::nullopt},
        {inf, std::nullopt, std::nullopt},
        {-inf, std::nullopt, std::nullopt},
        {1e300, std::nullopt, std::nullopt},
        {9223372036854775808.0, std::nullopt, std::nullopt},
        {1e14, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(models::storedWholeNumber(c.stored), c.whole) << c.stored;
        EXPECT_EQ(models::storedWholeNumber(c.stored, true), c.truncated) << c.stored;
        EXPECT_EQ(models::storedWholeNumber(EncodableValue(c.stored)), c.whole) << c.stored;
    }
}

TEST(StoredWholeNumber, WholeValuesKeepTheirRangeAndOtherKindsGiveNothing) {
    EXPECT_EQ(models::storedWholeNumber(EncodableValue(std::int64_t{7})), 7);
    // A stored int64 at its maximum is refused too, so integers are held to the same range as
    // reals.
    EXPECT_EQ(models::storedWholeNumber(EncodableValue(std::numeric_limits<std::int64_t>::max())),
              std::nullopt);
    // Numeric text is not parsed, and a null value gives nothing.
    EXPECT_EQ(models::storedWholeNumber(EncodableValue(std::string("7"))), std::nullopt);
    EXPECT_EQ(models::storedWholeNumber(EncodableValue()), std::nullopt);
}
