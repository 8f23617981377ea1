// SPDX-License-Identifier: MIT
// Extended against the x87's 80-bit long double, the hardware that made the program's answers:
// the same random operations in both, compared bit for bit. Only where long double is that
// format (x86-64 and i686 with GCC or clang, MinGW included); elsewhere the tests skip, and the
// golden table (test_golden.cpp) carries the hardware's answers to every machine.
//
// AUTO_X87_COUNT sets the number of random operations (default 10^7, spread over the tests below
// in fixed shares); AUTO_X87_SEED replaces the fixed seed to explore further.
#include "errors.h"
#include "fparith.h"
#include "numtext.h"
#include "random_cases.h"
#include "testhelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

using autocore::Extended;

namespace {

constexpr bool kX87 = std::numeric_limits<long double>::digits == 64 &&
                      std::numeric_limits<long double>::max_exponent == 16384;

#define SKIP_WITHOUT_X87()                                                                         \
    if constexpr (!kX87) {                                                                         \
        GTEST_SKIP() << "long double is not the x87 80-bit format here";                           \
    }

using namespace randomcases;
using namespace testhelpers;

constexpr std::uint64_t kDefaultSeed = 0x41'75'74'6F'2D'78'38'37ULL;
constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

std::uint64_t seed() {
    return envNumber("AUTO_X87_SEED", kDefaultSeed);
}

// A share (in per mille) of the whole count.
std::uint64_t share(std::uint64_t perMille) {
    return envNumber("AUTO_X87_COUNT", 10'000'000) * perMille / 1000;
}

Rng rngFor(std::uint64_t salt) {
    return streamFor(seed(), salt);
}

// ---------------------------------------------------------------------------------------------
// The two sides in one form: kind, sign, 64-bit significand and exponent.

struct Parts {
    Extended::Kind kind;
    bool negative;
    std::uint64_t significand;
    std::int32_t exponent;
    bool operator==(const Parts&) const = default;
};

Parts partsOf(const Extended& x) {
    if (x.kind() != Extended::Kind::Finite) {
        return {x.kind(), x.kind() == Extended::Kind::NaN ? false : x.negative(), 0, 0};
    }
    return {x.kind(), x.negative(), x.significand(), x.exponent()};
}

Parts partsOf(long double x) {
    if (std::isnan(x)) {
        return {Extended::Kind::NaN, false, 0, 0};
    }
    if (std::isinf(x)) {
        return {Extended::Kind::Infinite, std::signbit(x), 0, 0};
    }
    if (x == 0) {
        return {Extended::Kind::Zero, std::signbit(x), 0, 0};
    }
    int e = 0;
    const long double m = std::frexp(std::fabs(x), &e); // [1/2, 1), exact
    return {Extended::Kind::Finite, std::signbit(x), static_cast<std::uint64_t>(std::ldexp(m, 64)),
            static_cast<std::int32_t>(e - 1)};
}

long double toLongDouble(const Extended& x) {
    switch (x.kind()) {
    case Extended::Kind::Zero:
        return x.negative() ? -0.0L : 0.0L;
    case Extended::Kind::Infinite:
        return x.negative() ? -std::numeric_limits<long double>::infinity()
                            : std::numeric_limits<long double>::infinity();
    case Extended::Kind::NaN:
        return std::numeric_limits<long double>::quiet_NaN();
    case Extended::Kind::Finite:
        break;
    }
    const long double magnitude =
        std::ldexp(static_cast<long double>(x.significand()), x.exponent() - 63);
    return x.negative() ? -magnitude : magnitude;
}

std::string show(const Parts& p) {
    std::ostringstream out;
    switch (p.kind) {
    case Extended::Kind::Zero:
        out << (p.negative ? "-0" : "+0");
        break;
    case Extended::Kind::Infinite:
        out << (p.negative ? "-inf" : "+inf");
        break;
    case Extended::Kind::NaN:
        out << "nan";
        break;
    case Extended::Kind::Finite:
        out << (p.negative ? "-" : "+") << "0x" << std::hex << p.significand << std::dec << "p"
            << p.exponent - 63;
        break;
    }
    return out.str();
}

// ---------------------------------------------------------------------------------------------
// What the long double code computed, for the operations beyond the four basic ones.

// Narrowing: the double's bits, or the error's text.
struct Narrowed {
    std::string error; // empty when there is a double
    std::uint64_t bits;
    bool operator==(const Narrowed&) const = default;
};

std::uint64_t bitsOf(double v) {
    std::uint64_t bits = 0;
    static_assert(sizeof v == sizeof bits);
    std::memcpy(&bits, &v, sizeof v);
    return bits;
}

Narrowed narrowedByHardware(long double x) {
    const auto narrowed = static_cast<double>(x);
    if (std::isinf(narrowed)) {
        return {autocore::FloatOverflow().what(), 0};
    }
    if (std::isnan(narrowed)) {
        return {autocore::InvalidFloatOperation().what(), 0};
    }
    return {{}, bitsOf(narrowed)};
}

Narrowed narrowedByExtended(const Extended& x) {
    try {
        return {{}, bitsOf(autocore::toDouble(x))};
    } catch (const autocore::FloatOverflow&) {
        return {autocore::FloatOverflow().what(), 0};
    } catch (const autocore::InvalidFloatOperation&) {
        return {autocore::InvalidFloatOperation().what(), 0};
    }
}

std::string roundedByHardware(long double x) {
    const long double rounded = std::nearbyint(x);
    constexpr long double limit = 9223372036854775808.0L; // 2^63
    if (!(rounded >= -limit && rounded < limit)) {
        return "Ungültige Gleitkommaoperation";
    }
    return std::to_string(static_cast<std::int64_t>(rounded));
}

std::string roundedByExtended(const Extended& x) {
    try {
        return std::to_string(autocore::roundHalfEven(x));
    } catch (const autocore::Error& e) {
        return e.what();
    }
}

std::int32_t clampedByHardware(long double x, std::int32_t low, std::int32_t high) {
    if (x <= low) {
        return low;
    }
    if (x >= high) {
        return high;
    }
    return static_cast<std::int32_t>(std::nearbyint(x));
}

// The 18 significant digits, rounded to nearest with halves to even, as std::to_chars gives them
// for the hardware's long double: "d.ddddddddddddddddde+x".
std::string digitsByHardware(long double x) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x,
                                      std::chars_format::scientific, 17);
    return std::string(buffer.data(), result.ptr);
}

// ---------------------------------------------------------------------------------------------
// Operands

// Every binary exponent equally likely, one draw in 16 subnormal (with leading bits cleared so
// that the smallest appear too); one in 8 a short decimal as typed into the car (litres, km).
double randomDouble(Rng& rng) {
    const std::uint64_t sign = rng() & kTopBit;
    const std::uint64_t fraction = rng() & ((std::uint64_t{1} << 52) - 1);
    switch (below(rng, 16)) {
    case 0:
        return fromBits(sign | (fraction >> below(rng, 53)));
    case 1:
    case 2: {
        constexpr std::array<double, 4> scales{1, 10, 100, 1000};
        const double typed = static_cast<double>(below(rng, 1'000'000)) /
                             scales[static_cast<std::size_t>(below(rng, scales.size()))];
        return sign != 0 ? -typed : typed;
    }
    default:
        return fromBits(sign | ((1 + below(rng, 2046)) << 52) | fraction);
    }
}

// A second operand close to the first in one case of four, so that subtraction cancels and
// addition carries, and results land on rounding ties more often.
double partnerOf(Rng& rng, double a) {
    if (below(rng, 4) != 0 || !std::isfinite(a) || a == 0) {
        return randomDouble(rng);
    }
    const int ulps = static_cast<int>(below(rng, 2048));
    double b = a;
    for (int i = 0; i < ulps % 8; ++i) {
        b = std::nextafter(b, below(rng, 2) == 0 ? 0.0 : std::copysign(1e308, a));
    }
    b = ulps >= 1024 ? -b : b;
    return below(rng, 4) == 0 ? std::ldexp(b, static_cast<int>(below(rng, 130)) - 65) : b;
}

// Any extended value from its parts: random significand and an exponent in [low, high]; one in
// four has its low 11 or 40 bits at a tie (for rounding to a double and to a whole number).
Extended randomExtended(Rng& rng, std::int32_t low, std::int32_t high) {
    std::uint64_t m = rng() | kTopBit;
    switch (below(rng, 8)) {
    case 0:
        m = (m & ~std::uint64_t{0x7FF}) | 0x400;
        break;
    case 1:
        m = (m & ~std::uint64_t{0xFF'FFFF'FFFF}) | 0x80'0000'0000;
        break;
    default:
        break;
    }
    const auto e = static_cast<std::int32_t>(
        low + static_cast<std::int32_t>(below(rng, static_cast<std::uint64_t>(high - low + 1))));
    return Extended::fromParts(below(rng, 2) == 0, m, e);
}

// ---------------------------------------------------------------------------------------------
// The tally of the comparisons with the x87, each mismatch shown as the operation and both
// answers.

class X87Tally : public Tally {
public:
    explicit X87Tally(std::string name) : Tally("x87", std::move(name), seed()) {}

    // 'what' names the operation; called only for a mismatch that is reported.
    template <typename T, typename What>
    void check(const T& extended, const T& hardware, const What& what) {
        count(extended == hardware, [&](std::ostream& out) {
            out << what() << " gave " << describe(extended) << ", the x87 " << describe(hardware);
        });
    }

private:
    static std::string describe(const Parts& p) { return show(p); }
    static std::string describe(const std::string& s) { return s; }
    static std::string describe(const Narrowed& n) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "0x%016llx", static_cast<unsigned long long>(n.bits));
        return n.error.empty() ? buffer : std::string(n.error);
    }
    static std::string describe(std::int32_t v) { return std::to_string(v); }
};

enum class Operation { Add, Subtract, Multiply, Divide };

const char* symbol(Operation op) {
    constexpr std::array<const char*, 4> symbols{" + ", " - ", " * ", " / "};
    return symbols[static_cast<std::size_t>(op)];
}

// The same operation on Extended or on the hardware's long double.
template <typename T> T apply(Operation op, const T& a, const T& b) {
    switch (op) {
    case Operation::Add:
        return a + b;
    case Operation::Subtract:
        return a - b;
    case Operation::Multiply:
        return a * b;
    case Operation::Divide:
        break;
    }
    if constexpr (std::is_same_v<T, Extended>) {
        return autocore::divide(a, b);
    } else {
        return a / b;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

// One operation on two doubles, and a second one on its 64-bit result and a third double, so
// that operands with all 64 bits in use are covered as well.
TEST(ExtendedAgainstX87, BasicOperations) {
    SKIP_WITHOUT_X87();
    Rng rng = rngFor(1);
    X87Tally tally("add, subtract, multiply, divide");
    const std::uint64_t count = share(300);
    for (std::uint64_t i = 0; i < count; ++i) {
        const double a = randomDouble(rng);
        const double b = partnerOf(rng, a);
        const double c = randomDouble(rng);
        const auto first = static_cast<Operation>(i % 4);
        const auto second = static_cast<Operation>(below(rng, 4));
        if ((first == Operation::Divide && b == 0) || (second == Operation::Divide && c == 0)) {
            continue; // the faults are compared in ExtendedAgainstX87.CarFormulas
        }
        const Extended x = apply<Extended>(first, a, b);
        const long double hx = apply<long double>(first, a, b);
        tally.check(partsOf(x), partsOf(hx),
                    [&] { return hexFloat(a) + symbol(first) + hexFloat(b); });
        const Extended y = apply<Extended>(second, x, c);
        const long double hy = apply<long double>(second, hx, c);
        tally.check(partsOf(y), partsOf(hy), [&] {
            return "(" + hexFloat(a) + symbol(first) + hexFloat(b) + ")" + symbol(second) +
                   hexFloat(c);
        });
    }
    EXPECT_GE(tally.compared(), count * 19 / 10);
}

// Every double, and operations' results, back to a double: the nearest one, halves to even, also
// where the double is subnormal or the value is too small even for that; too large overflows.
TEST(ExtendedAgainstX87, NarrowingToDouble) {
    SKIP_WITHOUT_X87();
    Rng rng = rngFor(2);
    X87Tally tally("narrowing to double");
    const std::uint64_t count = share(150);
    std::uint64_t subnormal = 0;
    std::uint64_t overflowed = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        Extended x;
        switch (i % 4) {
        case 0: // the double range's lower end: subnormals, underflow to zero, the smallest normals
            x = randomExtended(rng, -1080, -1020);
            break;
        case 1: // its upper end: the largest doubles and overflow, also by rounding up
            x = randomExtended(rng, 1020, 1025);
            break;
        case 2:
            x = randomExtended(rng, -1100, 1100);
            break;
        default:
            x = Extended(randomDouble(rng));
        }
        const long double h = toLongDouble(x);
        const Narrowed expected = narrowedByHardware(h);
        tally.check(narrowedByExtended(x), expected, [&] { return show(partsOf(x)); });
        const double narrowed = static_cast<double>(h);
        subnormal += std::fpclassify(narrowed) == FP_SUBNORMAL ? 1 : 0;
        overflowed += std::isinf(narrowed) ? 1 : 0;
    }
    EXPECT_GE(subnormal, count / 20);
    EXPECT_GE(overflowed, count / 100);
}

// Rounding to a whole number (halves to even, the 64-bit range) and the display's clamped form.
TEST(ExtendedAgainstX87, RoundingToWholeNumbers) {
    SKIP_WITHOUT_X87();
    Rng rng = rngFor(3);
    X87Tally rounded("round half even");
    X87Tally clamped("round clamped");
    const std::uint64_t count = share(100);
    for (std::uint64_t i = 0; i < count; ++i) {
        Extended x;
        if (i % 8 == 0) {
            // An exact half: an odd multiple of 1/2.
            const auto whole = static_cast<double>(below(rng, 1'000'000)) + 0.5;
            x = Extended(below(rng, 2) == 0 ? whole : -whole);
        } else {
            x = randomExtended(rng, -3, 65);
        }
        const long double h = toLongDouble(x);
        rounded.check(roundedByExtended(x), roundedByHardware(h), [&] { return show(partsOf(x)); });
        const auto low = static_cast<std::int32_t>(below(rng, 200)) - 100;
        const std::int32_t high = low + static_cast<std::int32_t>(below(rng, 1000));
        const long double scaled = h / (i % 2 == 0 ? 1 : 1e17L);
        clamped.check(
            autocore::roundClamped(autocore::divide(x, i % 2 == 0 ? 1.0 : 1e17), low, high),
            clampedByHardware(scaled, low, high), [&] { return show(partsOf(x)); });
    }
}

// The car's formulas on random fuel, capacities, consumptions and distances of every magnitude,
// faults included: range Tankinhalt / Verbrauch × 100, fuel left Tankinhalt − Entfernung / 100 ×
// Verbrauch, the sum Tankinhalt + Menge, and the fill level Tankinhalt × 100 / Tankvolumen.
TEST(ExtendedAgainstX87, CarFormulas) {
    SKIP_WITHOUT_X87();
    Rng rng = rngFor(4);
    X87Tally tally("car formulas");
    const std::uint64_t count = share(100);
    for (std::uint64_t i = 0; i < count; ++i) {
        const double tank = randomDouble(rng);
        double other = partnerOf(rng, tank);
        if (below(rng, 64) == 0) {
            other = below(rng, 2) == 0 ? 0.0 : -0.0;
        }
        const double distance = randomDouble(rng);
        const auto args = [&] {
            return hexFloat(tank) + ", " + hexFloat(other) + ", " + hexFloat(distance);
        };

        const auto outcome = [](auto f) -> std::string {
            try {
                return f();
            } catch (const autocore::Error& e) {
                return e.what();
            }
        };
        const auto narrowedOutcome = [](auto f) -> Narrowed {
            try {
                return f();
            } catch (const autocore::FloatDivisionByZero&) {
                return {autocore::FloatDivisionByZero().what(), 0};
            } catch (const autocore::InvalidFloatOperation&) {
                return {autocore::InvalidFloatOperation().what(), 0};
            }
        };
        const auto hardwareDivide = [](long double a, long double b) {
            if (b == 0) {
                if (a == 0) {
                    throw autocore::InvalidFloatOperation();
                }
                throw autocore::FloatDivisionByZero();
            }
            return a / b;
        };
        tally.check(narrowedOutcome(
                        [&] { return narrowedByExtended(autocore::divide(tank, other) * 100.0); }),
                    narrowedOutcome(
                        [&] { return narrowedByHardware(hardwareDivide(tank, other) * 100.0L); }),
                    [&] { return "range " + args(); });
        tally.check(narrowedByExtended(tank - autocore::divide(distance, 100.0) * other),
                    narrowedByHardware(tank - static_cast<long double>(distance) / 100.0L * other),
                    [&] { return "fuel left " + args(); });
        tally.check(narrowedByExtended(Extended(tank) + other),
                    narrowedByHardware(static_cast<long double>(tank) + other),
                    [&] { return "sum " + args(); });
        tally.check(
            outcome([&] { return std::to_string(autocore::fillPercent(tank, other)); }),
            outcome([&] {
                return std::to_string(clampedByHardware(
                    hardwareDivide(static_cast<long double>(tank) * 100.0L, other), 0, 100));
            }),
            [&] { return "fill level " + args(); });
    }
}

// The overflow's excess as text: its 18 digits against those std::to_chars gives for the
// hardware's long double (formatFloat then applies the 15-digit rule and layout that the GMP
// tests prove for doubles). Random differences of doubles, and exact ties at the 19th digit (m ×
// 2^-k with m × 5^k of 19 digits ending in 5), where the 18th digit goes to even and may make the
// 16th a 5.
TEST(ExtendedAgainstX87, ExcessText) {
    SKIP_WITHOUT_X87();
    Rng rng = rngFor(5);
    X87Tally tally("excess text");
    const std::uint64_t count = share(50);
    std::uint64_t ties = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        Extended x;
        long double h = 0;
        if (i % 2 == 0) {
            const double tank = randomDouble(rng);
            const double capacity = partnerOf(rng, tank);
            x = Extended(tank) - capacity;
            h = static_cast<long double>(tank) - capacity;
        } else {
            // m odd with m × 5^k in [1E18, 1E19) and m < 2^64: 1 <= k <= 27.
            const auto k = static_cast<int>(1 + below(rng, 27));
            long double five = 1;
            for (int j = 0; j < k; ++j) {
                five *= 5;
            }
            const auto lowest = static_cast<std::uint64_t>(std::ceil(1e18L / five));
            const auto highest = static_cast<std::uint64_t>(
                std::min(std::floor((1e19L - 1) / five), 18446744073709551615.0L));
            const std::uint64_t m = (lowest + below(rng, highest - lowest + 1)) | 1;
            h = std::ldexp(static_cast<long double>(m), -k) * (below(rng, 2) == 0 ? 1 : -1);
            const Parts p = partsOf(h);
            x = Extended::fromParts(p.negative, p.significand, p.exponent);
            ++ties;
        }
        ASSERT_EQ(partsOf(x), partsOf(h));
        if (x.kind() == Extended::Kind::Infinite) {
            continue; // an infinite operand: no excess the car could show
        }
        const auto what = [&] { return show(partsOf(x)); };
        if (x.kind() == Extended::Kind::Zero) {
            tally.check(autocore::formatFloat(x, "."), std::string("0"), what);
        } else {
            tally.check(autocore::scientific18(x), digitsByHardware(h), what);
        }
    }
    EXPECT_GE(ties, count / 3);
}
