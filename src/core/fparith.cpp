// SPDX-License-Identifier: MIT
#include "fparith.h"

#include "errors.h"

#include <cmath>
#include <limits>

namespace autocore {

// The results the car shows depend on intermediates carrying more precision and range than the
// double they end in; where long double is only a double, they would change silently, so such a
// platform is refused at build time.
static_assert(std::numeric_limits<long double>::digits > std::numeric_limits<double>::digits,
              "autocore needs a long double with more precision than double (x87 80-bit or "
              "IEEE 128-bit); here it is a plain double (as on armhf, MSVC or Apple silicon)");
static_assert(std::numeric_limits<long double>::max_exponent >
                  std::numeric_limits<double>::max_exponent,
              "autocore needs a long double with a wider exponent range than double, so that "
              "intermediates such as 1E307 * 100 do not overflow before they are checked");

long double divide(long double a, long double b) {
    if (b == 0.0L) {
        if (a == 0.0L) {
            throw InvalidFloatOperation();
        }
        throw FloatDivisionByZero();
    }
    return a / b;
}

double toDouble(long double value) {
    const auto narrowed = static_cast<double>(value);
    if (std::isinf(narrowed)) {
        throw FloatOverflow();
    }
    if (std::isnan(narrowed)) {
        throw InvalidFloatOperation();
    }
    return narrowed;
}

std::int64_t roundHalfEven(long double value) {
    // nearbyint rounds halves to even in the default rounding mode.
    const long double rounded = std::nearbyint(value);
    constexpr long double limit = 9223372036854775808.0L; // 2^63
    if (!(rounded >= -limit && rounded < limit)) {        // also catches NaN
        throw InvalidFloatOperation();
    }
    return static_cast<std::int64_t>(rounded);
}

std::int32_t roundClamped(long double value, std::int32_t low, std::int32_t high) {
    // Rounding is monotonic and the bounds are whole, so clamping first gives the same result
    // and keeps values beyond the 64-bit range away from the conversion.
    if (std::isnan(value)) {
        throw InvalidFloatOperation();
    }
    if (value <= low) {
        return low;
    }
    if (value >= high) {
        return high;
    }
    return static_cast<std::int32_t>(std::nearbyint(value));
}

std::int32_t addInt32(std::int32_t a, std::int64_t b) {
    constexpr std::int64_t min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t max = std::numeric_limits<std::int32_t>::max();
    if (b < min || b > max) {
        throw IntegerOverflow();
    }
    const std::int64_t sum = a + b; // cannot overflow 64 bits: both operands fit in 32
    if (sum < min || sum > max) {
        throw IntegerOverflow();
    }
    return static_cast<std::int32_t>(sum);
}

} // namespace autocore
