// SPDX-License-Identifier: MIT
#include "errors.h"
#include "fparith.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using namespace autocore;

namespace {

template <typename F> std::string errorOf(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(Fparith, DivisionFaults) {
    EXPECT_EQ(errorOf([] { divide(1.0L, 0.0L); }), "Gleitkommadivision durch Null");
    EXPECT_EQ(errorOf([] { divide(-1.0L, -0.0L); }), "Gleitkommadivision durch Null");
    EXPECT_EQ(errorOf([] { divide(0.0L, 0.0L); }), "Ungültige Gleitkommaoperation");
    EXPECT_EQ(errorOf([] { divide(-0.0L, 0.0L); }), "Ungültige Gleitkommaoperation");
    EXPECT_EQ(divide(1.0L, 4.0L), 0.25L);
}

TEST(Fparith, NarrowingToDoubleOverflows) {
    const long double max = std::numeric_limits<double>::max();
    EXPECT_EQ(toDouble(max), std::numeric_limits<double>::max());
    EXPECT_EQ(errorOf([&] { toDouble(max * 2); }), "Gleitkommaüberlauf");
    EXPECT_EQ(errorOf([&] { toDouble(-max * 2); }), "Gleitkommaüberlauf");
    // An intermediate beyond the double range is fine as long as the result fits.
    EXPECT_EQ(toDouble(1e307L * 100.0L / 1000.0L), 1e306);
    EXPECT_EQ(toDouble(1e-320L), 1e-320); // subnormal, no error
}

TEST(Fparith, RoundHalfEven) {
    struct Case {
        long double in;
        std::int64_t out;
    };
    const Case cases[] = {{0.5L, 0},
                          {1.5L, 2},
                          {2.5L, 2},
                          {3.5L, 4},
                          {-2.5L, -2},
                          {0.4L, 0},
                          {-0.6L, -1},
                          {2.6L, 3},
                          {1e15L, 1000000000000000},
                          {-9223372036854775808.0L, std::numeric_limits<std::int64_t>::min()}};
    for (const auto& c : cases) {
        EXPECT_EQ(roundHalfEven(c.in), c.out) << static_cast<double>(c.in);
    }
    for (const long double bad : {9223372036854775808.0L, -9223372036854777856.0L, 1e300L}) {
        EXPECT_EQ(errorOf([&] { roundHalfEven(bad); }), "Ungültige Gleitkommaoperation");
    }
}

TEST(Fparith, RoundClampedNeverFailsOnRange) {
    struct Case {
        long double in;
        std::int32_t out;
    };
    const Case cases[] = {{2.5L, 2},  {2.6L, 3},  {10.5L, 10},  {10.6L, 11}, {120.0L, 100},
                          {-0.3L, 0}, {-5.0L, 0}, {1e30L, 100}, {-1e30L, 0}, {100.4L, 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(roundClamped(c.in, 0, 100), c.out) << static_cast<double>(c.in);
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
    EXPECT_EQ(errorOf([&] { addInt32(0, 3000000000LL); }), "Integerüberlauf");
    // The addend alone leaves the range even though the sum would fit.
    EXPECT_EQ(errorOf([&] { addInt32(-2000000000, 4000000000LL); }), "Integerüberlauf");
}
