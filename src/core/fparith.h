// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Checked arithmetic for the car and its display. Floating-point faults are errors here, never
// silent infinities or NaNs: every formula runs in Extended (so an intermediate product such as
// 1E307 × 100 does not overflow spuriously) and is checked where its result becomes a double.
namespace autocore {

// One number format for the car's intermediates on every machine: a 64-bit significand and a
// 15-bit exponent, each operation rounded to nearest, halves to even, as the x87's 80-bit long
// double computes them. The program's answers were made with that long double; the compilers' own
// long double differs between processors (128-bit, double-double, or a plain double), so it is
// not used. The arithmetic itself lives in fparith.cpp; this header needs no library.
//
// The format's smallest normal value is 2^-16382; it has no subnormals below it, which only
// matters for results under about 1E-4931, far below what formulas on doubles reach.
class Extended {
public:
    enum class Kind : std::uint8_t { Zero, Finite, Infinite, NaN };

    constexpr Extended() = default; // +0
    // Exact: every double, -0 and subnormals included, is an Extended. Implicit, so that the
    // car's formulas read as written.
    Extended(double value);

    // A finite non-zero value significand × 2^(exponent - 63); the significand's top bit must
    // be set (throws std::invalid_argument otherwise, or for an exponent outside -16382..16383).
    static Extended fromParts(bool negative, std::uint64_t significand, std::int32_t exponent);

    Kind kind() const { return kind_; }
    bool negative() const { return negative_; }
    // For Finite values only: value = significand × 2^(exponent - 63), top bit set.
    std::uint64_t significand() const { return significand_; }
    std::int32_t exponent() const { return exponent_; }

    friend Extended operator+(const Extended& a, const Extended& b);
    friend Extended operator-(const Extended& a, const Extended& b);
    friend Extended operator*(const Extended& a, const Extended& b);
    // Division is divide(), which checks its divisor.

    // The same value, bit for bit (sign of zero included).
    bool operator==(const Extended&) const = default;

private:
    std::uint64_t significand_ = 0;
    std::int32_t exponent_ = 0;
    Kind kind_ = Kind::Zero;
    bool negative_ = false;

    friend struct ExtendedAccess; // the conversions to and from the library's type
};

// a / b; throws FloatDivisionByZero for non-zero / 0 and InvalidFloatOperation for 0 / 0.
Extended divide(const Extended& a, const Extended& b);

// Narrows a result to the double it is stored as (rounded once, to nearest, halves to even, also
// where the double is subnormal); throws FloatOverflow when it does not fit and
// InvalidFloatOperation for a NaN.
double toDouble(const Extended& value);

// Nearest whole number, halves to even (2.5 -> 2, 3.5 -> 4); throws InvalidFloatOperation when the
// result lies outside the 64-bit integer range.
std::int64_t roundHalfEven(const Extended& value);

// Rounds like roundHalfEven but clamps to [low, high] instead of failing, for display positions;
// throws InvalidFloatOperation for a NaN.
std::int32_t roundClamped(const Extended& value, std::int32_t low, std::int32_t high);

// The fill level shown by the window: Tankinhalt × 100 / Tankvolumen in whole percent, halves to
// even, clamped to 0..100. Throws like divide() when the capacity is zero.
std::int32_t fillPercent(double tankinhalt, double tankvolumen);

// a + b for the odometer and the inspection mark; throws IntegerOverflow when the sum (or b
// itself) leaves the 32-bit range, instead of wrapping around.
std::int32_t addInt32(std::int32_t a, std::int64_t b);

} // namespace autocore
