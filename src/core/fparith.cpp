// SPDX-License-Identifier: MIT
#include "fparith.h"

#include "errors.h"

#include <boost/multiprecision/cpp_bin_float.hpp>

#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>

namespace autocore {

// Boost.Multiprecision's 64-bit binary float does the rounding: integer arithmetic only, the same
// on every processor. Its own numbers stay inside this file.
using Wide = boost::multiprecision::cpp_bin_float_double_extended;
using Backend = Wide::backend_type;

namespace {
constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;
} // namespace

struct ExtendedAccess {
    static Wide toWide(const Extended& x) {
        Wide w;
        Backend& b = w.backend();
        switch (x.kind_) {
        case Extended::Kind::Zero:
            b.exponent() = Backend::exponent_zero;
            break;
        case Extended::Kind::Infinite:
            b.exponent() = Backend::exponent_infinity;
            break;
        case Extended::Kind::NaN:
            b.exponent() = Backend::exponent_nan;
            break;
        case Extended::Kind::Finite:
            b.bits() = static_cast<unsigned long long>(x.significand_);
            b.exponent() = static_cast<Backend::exponent_type>(x.exponent_);
            break;
        }
        b.sign() = x.negative_;
        return w;
    }

    static Extended fromWide(const Wide& w) {
        const Backend& b = w.backend();
        Extended x;
        x.negative_ = b.sign();
        switch (b.exponent()) {
        case Backend::exponent_zero:
            x.kind_ = Extended::Kind::Zero;
            return x;
        case Backend::exponent_infinity:
            x.kind_ = Extended::Kind::Infinite;
            return x;
        case Backend::exponent_nan:
            x.kind_ = Extended::Kind::NaN;
            x.negative_ = false;
            return x;
        default:
            break;
        }
        // The significand fills one 64-bit limb, or two 32-bit ones where limbs are 32 bits wide.
        std::uint64_t significand = 0;
        constexpr unsigned limbBits = std::numeric_limits<boost::multiprecision::limb_type>::digits;
        for (std::size_t i = 0; i < b.bits().size(); ++i) {
            significand |= static_cast<std::uint64_t>(b.bits().limbs()[i]) << (i * limbBits);
        }
        x.kind_ = Extended::Kind::Finite;
        x.significand_ = significand;
        x.exponent_ = b.exponent();
        return x;
    }

    static Extended finite(bool negative, std::uint64_t significand, std::int32_t exponent) {
        Extended x;
        x.kind_ = Extended::Kind::Finite;
        x.negative_ = negative;
        x.significand_ = significand;
        x.exponent_ = exponent;
        return x;
    }
};

Extended::Extended(double value) : Extended(ExtendedAccess::fromWide(Wide(value))) {}

Extended Extended::fromParts(bool negative, std::uint64_t significand, std::int32_t exponent) {
    if ((significand & kTopBit) == 0 || exponent < Backend::min_exponent ||
        exponent > Backend::max_exponent) {
        throw std::invalid_argument("Extended::fromParts: not a normalised finite value");
    }
    return ExtendedAccess::finite(negative, significand, exponent);
}

Extended operator+(const Extended& a, const Extended& b) {
    return ExtendedAccess::fromWide(ExtendedAccess::toWide(a) + ExtendedAccess::toWide(b));
}

Extended operator-(const Extended& a, const Extended& b) {
    return ExtendedAccess::fromWide(ExtendedAccess::toWide(a) - ExtendedAccess::toWide(b));
}

Extended operator*(const Extended& a, const Extended& b) {
    return ExtendedAccess::fromWide(ExtendedAccess::toWide(a) * ExtendedAccess::toWide(b));
}

Extended divide(const Extended& a, const Extended& b) {
    if (b.kind() == Extended::Kind::Zero) {
        if (a.kind() == Extended::Kind::Zero) {
            throw InvalidFloatOperation();
        }
        throw FloatDivisionByZero();
    }
    return ExtendedAccess::fromWide(ExtendedAccess::toWide(a) / ExtendedAccess::toWide(b));
}

double toDouble(const Extended& value) {
    // Boost rounds the significand once to the bits the double keeps (fewer where the result is
    // subnormal) and assembles it with ldexp, which is then exact; zero keeps its sign.
    const auto narrowed = ExtendedAccess::toWide(value).convert_to<double>();
    if (std::isinf(narrowed)) {
        throw FloatOverflow();
    }
    if (std::isnan(narrowed)) {
        throw InvalidFloatOperation();
    }
    return narrowed;
}

std::int64_t roundHalfEven(const Extended& value) {
    switch (value.kind()) {
    case Extended::Kind::Zero:
        return 0;
    case Extended::Kind::Infinite:
    case Extended::Kind::NaN:
        throw InvalidFloatOperation();
    case Extended::Kind::Finite:
        break;
    }
    const std::uint64_t m = value.significand();
    const std::int32_t e = value.exponent(); // value = m × 2^(e - 63), 2^e <= |value| < 2^(e+1)
    if (e < -1) {
        return 0; // below one half
    }
    std::uint64_t whole = 0;
    if (e == -1) {
        whole = m > kTopBit ? 1 : 0; // [1/2, 1): exactly one half goes to the even 0
    } else if (e >= 63) {
        whole = e == 63 && m == kTopBit ? kTopBit : ~std::uint64_t{0}; // 2^63, or beyond
    } else {
        const auto shift = static_cast<unsigned>(63 - e);
        whole = m >> shift;
        if (shift > 0) {
            const std::uint64_t rest = m & ((std::uint64_t{1} << shift) - 1);
            const std::uint64_t half = std::uint64_t{1} << (shift - 1);
            if (rest > half || (rest == half && (whole & 1) != 0)) {
                ++whole; // at most 2^63
            }
        }
    }
    if (value.negative()) {
        if (whole > kTopBit) {
            throw InvalidFloatOperation();
        }
        return whole == kTopBit ? std::numeric_limits<std::int64_t>::min()
                                : -static_cast<std::int64_t>(whole);
    }
    if (whole >= kTopBit) {
        throw InvalidFloatOperation();
    }
    return static_cast<std::int64_t>(whole);
}

std::int32_t roundClamped(const Extended& value, std::int32_t low, std::int32_t high) {
    // Rounding is monotonic and the bounds are whole, so rounding first and clamping then gives
    // the same result as the other way round; values of 2^62 and beyond lie outside any 32-bit
    // bound and never reach the rounding.
    switch (value.kind()) {
    case Extended::Kind::NaN:
        throw InvalidFloatOperation();
    case Extended::Kind::Infinite:
        return value.negative() ? low : high;
    case Extended::Kind::Zero:
    case Extended::Kind::Finite:
        break;
    }
    if (value.kind() == Extended::Kind::Finite && value.exponent() >= 62) {
        return value.negative() ? low : high;
    }
    const std::int64_t rounded = roundHalfEven(value);
    if (rounded <= low) {
        return low;
    }
    if (rounded >= high) {
        return high;
    }
    return static_cast<std::int32_t>(rounded);
}

std::int32_t fillPercent(double tankinhalt, double tankvolumen) {
    return roundClamped(divide(Extended(tankinhalt) * 100.0, tankvolumen), 0, 100);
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
