// SPDX-License-Identifier: MIT
#include "fparith.h"
#include "testhelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

using namespace autocore;
using testhelpers::errorOf;

// Pins down results and error texts of the extended-precision helpers where ranges end and where
// ties or signs decide. A call expected to fail with a message runs in a lambda inside errorOf,
// and the returned text is compared; fromParts is checked by exception type instead. The tests
// share no state, so their order does not matter.
TEST(Fparith, DivisionFaults) {
    EXPECT_EQ(errorOf([] { divide(1.0, 0.0); }), "Gleitkommadivision durch Null");
    EXPECT_EQ(errorOf([] { divide(-1.0, -0.0); }), "Gleitkommadivision durch Null");
    // A zero dividend changes the fault: 0/0 is reported as an invalid operation, not as division
    // by zero, whatever the signs.
    EXPECT_EQ(errorOf([] { divide(0.0, 0.0); }), "Ungültige Gleitkommaoperation");
    EXPECT_EQ(errorOf([] { divide(-0.0, 0.0); }), "Ungültige Gleitkommaoperation");
    EXPECT_EQ(divide(1.0, 4.0), Extended(0.25));
}

TEST(Fparith, NarrowingToDoubleOverflows) {
    const Extended max = std::numeric_limits<double>::max();
    EXPECT_EQ(toDouble(max), std::numeric_limits<double>::max());
    EXPECT_EQ(errorOf([&] { toDouble(max * 2.0); }), "Gleitkommaüberlauf");
    EXPECT_EQ(errorOf([&] { toDouble(max * -2.0); }), "Gleitkommaüberlauf");
    // An intermediate beyond the double range is fine as long as the result fits.
    EXPECT_EQ(toDouble(divide(Extended(1e307) * 100.0, 1000.0)), 1e306);
    EXPECT_EQ(toDouble(1e-320), 1e-320); // subnormal, no error
}

TEST(Fparith, RoundHalfEven) {
    struct Case {
        double in;
        std::int64_t out;
    };
    const Case cases[] = {{0.5, 0},
                          {1.5, 2},
                          {2.5, 2},
                          {3.5, 4},
                          {-2.5, -2},
                          {0.4, 0},
                          {-0.6, -1},
                          {2.6, 3},
                          {1e15, 1000000000000000},
                          {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()}};
    for (const auto& c : cases) {
        EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
    }
    // The first two are the nearest doubles outside the int64 range: 2^63 is one above its
    // maximum, and doubles just below -2^63 are 2048 apart.
    for (const double bad : {9223372036854775808.0, -9223372036854777856.0, 1e300}) {
        EXPECT_EQ(errorOf([&] { roundHalfEven(bad); }), "Ungültige Gleitkommaoperation");
    }
}

TEST(Fparith, RoundClampedNeverFailsOnRange) {
    struct Case {
        double in;
        std::int32_t out;
    };
    // Ties still go to even inside the bounds (2.5 gives 2, 10.5 gives 10), while 1e30, far beyond
    // int64, yields the bound 100 instead of an error.
    const Case cases[] = {{2.5, 2},  {2.6, 3},  {10.5, 10},  {10.6, 11}, {120.0, 100},
                          {-0.3, 0}, {-5.0, 0}, {1e30, 100}, {-1e30, 0}, {100.4, 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(roundClamped(c.in, 0, 100), c.out) << c.in;
    }
}

TEST(Fparith, AddInt32RefusesToWrap) {
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(addInt32(max - 1, 1), max);
    EXPECT_EQ(addInt32(min + 1, -1), min);
    EXPECT_EQ(addInt32(-5, 3), -2);
    EXPECT_EQ(errorOf([&] { addInt32(max, 1); }), "Integerüberlauf");
    EXPECT_EQ(errorOf([&] { addInt32(min, -1); }), "Integerüberlauf");
    // The addend must arrive wider than 32 bits: converted to int32 first, 3000000000 would become
    // -1294967296 and the sum would pass.
    EXPECT_EQ(errorOf([&] { addInt32(0, 3000000000LL); }), "Integerüberlauf");
    // The addend alone leaves the range even though the sum would fit.
    EXPECT_EQ(errorOf([&] { addInt32(-2000000000, 4000000000LL); }), "Integerüberlauf");
}

// Zero keeps its sign through the operations as the x87 keeps it: a sum of opposite values is +0
// when rounding to nearest, products and quotients carry the sign rule, and a result too small
// for a double becomes a zero of its sign.
TEST(Fparith, SignOfZero) {
    struct Case {
        const char* name;
        Extended result;
        bool negative;
    };
    const Case cases[] = {
        {"-0 + -0", Extended(-0.0) + -0.0, true}, {"-0 + 0", Extended(-0.0) + 0.0, false},
        {"-0 - 0", Extended(-0.0) - 0.0, true},   {"5 - 5", Extended(5.0) - 5.0, false},
        {"-5 + 5", Extended(-5.0) + 5.0, false},  {"-0 * 5", Extended(-0.0) * 5.0, true},
        {"0 * -5", Extended(0.0) * -5.0, true},   {"0 / -5", divide(0.0, -5.0), true},
        {"-0 / -5", divide(-0.0, -5.0), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.kind(), Extended::Kind::Zero) << c.name;
        EXPECT_EQ(c.result.negative(), c.negative) << c.name;
        EXPECT_EQ(std::signbit(toDouble(c.result)), c.negative) << c.name;
    }
    // Below half the smallest subnormal: a zero of the value's sign.
    const double tiny = toDouble(Extended(-5e-324) * 1e-300);
    // Holds for -0.0 as well, because both zeros compare equal; only the signbit check below tells
    // them apart.
    EXPECT_EQ(tiny, 0.0);
    EXPECT_TRUE(std::signbit(tiny));
}

TEST(Fparith, FromPartsTakesOnlyNormalisedFiniteValues) {
    const Extended one = Extended::fromParts(false, std::uint64_t{1} << 63, 0);
    EXPECT_EQ(one, Extended(1.0));
    // The significand has its integer bit at bit 63, so 0xC000'0000'0000'0000 means 1.5, and
    // exponent 1 doubles it to 3.
    EXPECT_EQ(Extended::fromParts(true, 0xC000'0000'0000'0000, 1), Extended(-3.0));
    EXPECT_THROW(Extended::fromParts(false, 1, 0), std::invalid_argument);
    // Normal x87 exponents run from -16382 to 16383, so this line and the next each go one step
    // outside.
    EXPECT_THROW(Extended::fromParts(false, std::uint64_t{1} << 63, 16384), std::invalid_argument);
    EXPECT_THROW(Extended::fromParts(false, std::uint64_t{1} << 63, -16383), std::invalid_argument);
}
