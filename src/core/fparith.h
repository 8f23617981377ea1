// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Checked arithmetic for the car and its display. Floating-point faults are errors here, never
// silent infinities or NaNs: every formula runs in long double (so an intermediate product such as
// 1E307 × 100 does not overflow spuriously) and is checked where its result becomes a double.
// All of it assumes the default rounding mode, which the program never changes.
namespace autocore {

// a / b; throws FloatDivisionByZero for non-zero / 0 and InvalidFloatOperation for 0 / 0.
long double divide(long double a, long double b);

// Narrows a result to the double it is stored as; throws FloatOverflow when it does not fit.
double toDouble(long double value);

// Nearest whole number, halves to even (2.5 -> 2, 3.5 -> 4); throws InvalidFloatOperation when the
// result lies outside the 64-bit integer range.
std::int64_t roundHalfEven(long double value);

// Rounds like roundHalfEven but clamps to [low, high] instead of failing, for display positions.
std::int32_t roundClamped(long double value, std::int32_t low, std::int32_t high);

// a + b for the odometer and the inspection mark; throws IntegerOverflow when the sum (or b
// itself) leaves the 32-bit range, instead of wrapping around.
std::int32_t addInt32(std::int32_t a, std::int64_t b);

} // namespace autocore
