// SPDX-License-Identifier: MIT
// formatFloat and parseFloat against a reference built on integers alone. A finite double is
// exactly m * 2^e, so both its decimal expansion and the double nearest to a decimal text are
// questions about big integers; GMP answers them with none of the floating-point conversions
// (fast paths, std::to_chars, std::from_chars) that the production code relies on, so a shared
// blind spot is unlikely.
//
// AUTO_EXACT_COUNT raises the number of random cases for a long run (default 100000);
// AUTO_EXACT_SEED replaces the fixed seed to explore further.
#include "errors.h"
#include "numtext.h"
#include "random_cases.h"
#include "testhelpers.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

static_assert(sizeof(unsigned long) == sizeof(std::uint64_t), "GMP's ui functions take 64 bits");

using namespace randomcases;
using namespace testhelpers;

constexpr std::uint64_t kDefaultSeed = 0x41'75'74'6F'2D'4E'75'6DULL;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;

std::uint64_t caseCount() {
    return envNumber("AUTO_EXACT_COUNT", 100000);
}

std::uint64_t seed() {
    return envNumber("AUTO_EXACT_SEED", kDefaultSeed);
}

Rng rngFor(std::uint64_t salt) {
    return streamFor(seed(), salt);
}

long between(Rng& rng, long low, long high) {
    return low + static_cast<long>(below(rng, static_cast<std::uint64_t>(high - low + 1)));
}

std::string hexBits(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%016llx",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
    return buffer;
}

// ---------------------------------------------------------------------------------------------
// Big integers

class Big {
public:
    Big() { mpz_init(z_); }
    explicit Big(std::uint64_t u) { mpz_init_set_ui(z_, u); }
    explicit Big(const std::string& decimal) { mpz_init_set_str(z_, decimal.c_str(), 10); }
    Big(const Big& other) { mpz_init_set(z_, other.z_); }
    Big& operator=(const Big& other) {
        mpz_set(z_, other.z_);
        return *this;
    }
    ~Big() { mpz_clear(z_); }

    mpz_ptr z() { return z_; }
    mpz_srcptr z() const { return z_; }

    std::string decimal() const {
        std::string text(mpz_sizeinbase(z_, 10) + 2, '\0');
        mpz_get_str(text.data(), 10, z_);
        text.resize(std::char_traits<char>::length(text.c_str()));
        return text;
    }
    long bits() const { return mpz_sgn(z_) == 0 ? 0 : static_cast<long>(mpz_sizeinbase(z_, 2)); }
    bool odd() const { return mpz_tstbit(z_, 0) != 0; }
    bool isZero() const { return mpz_sgn(z_) == 0; }

private:
    mpz_t z_;
};

Big power(unsigned long base, long exponent) {
    Big result;
    mpz_ui_pow_ui(result.z(), base, static_cast<unsigned long>(exponent));
    return result;
}

Big times(const Big& a, const Big& b) {
    Big result;
    mpz_mul(result.z(), a.z(), b.z());
    return result;
}

Big shiftedLeft(const Big& a, long count) {
    Big result;
    mpz_mul_2exp(result.z(), a.z(), static_cast<mp_bitcnt_t>(count));
    return result;
}

// ---------------------------------------------------------------------------------------------
// Reference writer

struct Binary {
    bool negative;
    std::uint64_t m; // value = m * 2^e
    long e;
};

Binary decompose(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const auto biased = static_cast<long>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & kFractionMask;
    if (biased == 0) {
        return {(bits & kSignBit) != 0, fraction, -1074};
    }
    return {(bits & kSignBit) != 0, fraction | kHidden, biased - 1075};
}

// value = 0.d1 d2 d3 ... * 10^(exponent + 1), i.e. 'exponent' is the power of ten of the first
// digit. Digits never carry leading or trailing zeros; zero is not represented.
struct Decimal {
    std::string digits;
    long exponent;
};

Decimal fromInteger(const Big& n, long powerOfTenOfLastDigit) {
    std::string digits = n.decimal();
    const long length = static_cast<long>(digits.size());
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    return {digits, length - 1 + powerOfTenOfLastDigit};
}

// Exact: m * 2^e for e >= 0, and m * 5^-e * 10^e for e < 0.
Decimal exactDecimal(std::uint64_t m, long e) {
    if (e >= 0) {
        return fromInteger(shiftedLeft(Big(m), e), 0);
    }
    return fromInteger(times(Big(m), power(5, -e)), e);
}

// Adds one unit in the last place of 'd' truncated to 'keep' digits.
Decimal incrementTruncated(const Decimal& d, std::size_t keep) {
    std::string digits = d.digits.substr(0, keep);
    digits.append(keep - digits.size(), '0');
    long exponent = d.exponent;
    std::size_t i = keep;
    while (i > 0 && digits[i - 1] == '9') {
        digits[i - 1] = '0';
        --i;
    }
    if (i == 0) {
        digits = "1";
        ++exponent;
    } else {
        ++digits[i - 1];
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    return {digits, exponent};
}

Decimal truncated(const Decimal& d, std::size_t keep) {
    std::string digits = d.digits.substr(0, keep);
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    return {digits, d.exponent};
}

Decimal roundHalfEven(const Decimal& d, std::size_t keep) {
    if (d.digits.size() <= keep) {
        return d;
    }
    const char first = d.digits[keep];
    bool up = first > '5';
    if (first == '5') {
        const bool beyond = d.digits.find_first_not_of('0', keep + 1) != std::string::npos;
        up = beyond || (d.digits[keep - 1] - '0') % 2 == 1;
    }
    return up ? incrementTruncated(d, keep) : truncated(d, keep);
}

// The displayed 15 digits: only the 16th digit of the 18-digit form decides.
Decimal roundBySixteenth(const Decimal& d18) {
    if (d18.digits.size() >= 16 && d18.digits[15] >= '5') {
        return incrementTruncated(d18, 15);
    }
    return truncated(d18, 15);
}

std::string layout(bool negative, const Decimal& d, std::string_view separator) {
    std::string out = negative ? "-" : "";
    const long count = static_cast<long>(d.digits.size());
    const long x = d.exponent;
    if (x >= -4 && x <= 14) {
        if (x < 0) {
            out += '0';
            out += separator;
            out.append(static_cast<std::size_t>(-x - 1), '0');
            out += d.digits;
        } else if (count <= x + 1) {
            out += d.digits;
            out.append(static_cast<std::size_t>(x + 1 - count), '0');
        } else {
            out += d.digits.substr(0, static_cast<std::size_t>(x + 1));
            out += separator;
            out += d.digits.substr(static_cast<std::size_t>(x + 1));
        }
    } else {
        out += d.digits[0];
        if (count > 1) {
            out += separator;
            out += d.digits.substr(1);
        }
        out += 'E';
        if (x < 0) {
            out += '-';
        }
        out += std::to_string(x < 0 ? -x : x);
    }
    return out;
}

Decimal eighteenDigits(double v) {
    const Binary b = decompose(v);
    return roundHalfEven(exactDecimal(b.m, b.e), 18);
}

std::string referenceFormat(double v, std::string_view separator) {
    const Binary b = decompose(v);
    if (b.m == 0) {
        return "0";
    }
    return layout(b.negative, roundBySixteenth(eighteenDigits(v)), separator);
}

// ---------------------------------------------------------------------------------------------
// Reference reader: the double nearest to (-1)^negative * digits * 10^q, halves to even.

struct Nearest {
    bool overflow;
    std::uint64_t bits;
};

Nearest nearestDouble(bool negative, const std::string& digits, long q) {
    const std::uint64_t sign = negative ? kSignBit : 0;
    Big num(digits);
    if (num.isZero()) {
        return {false, sign};
    }
    Big den(1);
    if (q >= 0) {
        num = times(num, power(10, q));
    } else {
        den = power(10, -q);
    }
    // t = floor(log2(num / den)); the bit lengths bound it to one of two neighbours.
    const long b = num.bits() - den.bits();
    const Big lhs = b < 0 ? shiftedLeft(num, -b) : num;
    const Big rhs = b > 0 ? shiftedLeft(den, b) : den;
    const long t = mpz_cmp(lhs.z(), rhs.z()) >= 0 ? b : b - 1;

    long e = std::max(t - 52, -1074L); // weight of the last mantissa bit
    const Big dividend = e < 0 ? shiftedLeft(num, -e) : num;
    const Big divisor = e > 0 ? shiftedLeft(den, e) : den;
    Big quotient;
    Big remainder;
    mpz_tdiv_qr(quotient.z(), remainder.z(), dividend.z(), divisor.z());
    const int half = mpz_cmp(shiftedLeft(remainder, 1).z(), divisor.z());
    if (half > 0 || (half == 0 && quotient.odd())) {
        mpz_add_ui(quotient.z(), quotient.z(), 1);
    }
    auto m = static_cast<std::uint64_t>(mpz_get_ui(quotient.z()));
    if (m == (kHidden << 1)) {
        m = kHidden;
        ++e;
    }
    if (m < kHidden) {
        return {false, sign | m}; // subnormal (e is -1074 here), or zero after underflow
    }
    const long biased = e + 1075;
    if (biased >= 0x7FF) {
        return {true, 0};
    }
    return {false, sign | (static_cast<std::uint64_t>(biased) << 52) | (m & kFractionMask)};
}

// ---------------------------------------------------------------------------------------------
// Generators

double randomBitPattern(Rng& rng) {
    for (;;) {
        const std::uint64_t bits = rng();
        if (((bits >> 52) & 0x7FF) != 0x7FF) {
            return fromBits(bits);
        }
    }
}

// Uniform over binary exponents, so every decade is as likely as any other; one draw in 16 is
// subnormal, with the leading bits cleared so that even the smallest ones appear.
double randomMagnitude(Rng& rng) {
    const std::uint64_t sign = rng() & kSignBit;
    std::uint64_t fraction = rng() & kFractionMask;
    if (below(rng, 16) == 0) {
        return fromBits(sign | (fraction >> below(rng, 53)));
    }
    const std::uint64_t biased = 1 + below(rng, 2046);
    return fromBits(sign | (biased << 52) | fraction);
}

double randomDouble(Rng& rng) {
    return rng() % 2 == 0 ? randomBitPattern(rng) : randomMagnitude(rng);
}

// A text for (-1)^negative * digits * 10^q in one of the forms the grammar accepts: separator
// anywhere (or none), with or without exponent, sign, leading zeros and blanks. 'point' forces
// the number of digits before the separator.
std::string writeText(Rng& rng, bool negative, const std::string& digits, long q,
                      std::string_view separator, long point = -1) {
    const long n = static_cast<long>(digits.size());
    if (point < 0) {
        switch (below(rng, 4)) {
        case 0:
            point = 1;
            break;
        case 1:
            point = n;
            break;
        case 2:
            point = 0;
            break;
        default:
            point = between(rng, 0, n);
        }
    }
    const long exponent = q + (n - point);
    std::string text(below(rng, 4) == 0 ? below(rng, 3) : 0, ' ');
    if (negative) {
        text += '-';
    } else if (below(rng, 4) == 0) {
        text += '+';
    }
    std::string integerPart = digits.substr(0, static_cast<std::size_t>(point));
    const std::string fractionPart = digits.substr(static_cast<std::size_t>(point));
    if (integerPart.empty() && below(rng, 2) == 0) {
        integerPart = "0";
    }
    if (below(rng, 8) == 0) {
        integerPart.insert(0, 1 + below(rng, 3), '0');
    }
    text += integerPart;
    if (!fractionPart.empty() || below(rng, 4) == 0) {
        text += separator;
        text += fractionPart;
    }
    if (exponent != 0 || below(rng, 4) == 0) {
        text += below(rng, 2) == 0 ? 'E' : 'e';
        if (exponent < 0) {
            text += '-';
        } else if (below(rng, 3) == 0) {
            text += '+';
        }
        if (below(rng, 8) == 0) {
            text += '0';
        }
        text += std::to_string(exponent < 0 ? -exponent : exponent);
    }
    text.append(below(rng, 4) == 0 ? below(rng, 3) : 0, ' ');
    return text;
}

std::string randomDigits(Rng& rng, std::size_t count) {
    std::string digits;
    digits.reserve(count);
    digits += static_cast<char>('1' + below(rng, 9));
    while (digits.size() < count) {
        digits += static_cast<char>('0' + below(rng, 10));
    }
    return digits;
}

// The power of ten of the last digit of 'd' when written with exactly 'count' digits.
long lastDigitPower(const Decimal& d, std::size_t count) {
    return d.exponent - static_cast<long>(count) + 1;
}

std::string padded(const std::string& digits, std::size_t count) {
    return digits + std::string(count - std::min(count, digits.size()), '0');
}

// ---------------------------------------------------------------------------------------------
// The tally of the comparisons with the reference, each mismatch shown as the call, its answer
// and the exact one.

class ExactTally : public Tally {
public:
    explicit ExactTally(std::string name) : Tally("exact", std::move(name), seed()) {}

    void format(double v, std::string_view separator) {
        const std::string expected = referenceFormat(v, separator);
        const std::string actual = autocore::formatFloat(v, separator);
        count(actual == expected, [&](std::ostream& out) {
            out << "formatFloat(" << hexBits(v) << ", \"" << separator << "\") gave \"" << actual
                << "\", exact \"" << expected << "\"";
        });
    }

    void parse(const std::string& text, std::string_view separator, const Nearest& expected) {
        const std::string wanted =
            expected.overflow ? "FloatOverflow" : hexBits(fromBits(expected.bits));
        std::string actual;
        try {
            actual = hexBits(autocore::parseFloat(text, separator));
        } catch (const autocore::FloatOverflow&) {
            actual = "FloatOverflow";
        } catch (const autocore::Error& e) {
            actual = e.what();
        }
        count(actual == wanted, [&](std::ostream& out) {
            out << "parseFloat(\"" << text << "\", \"" << separator << "\") gave " << actual
                << ", exact " << wanted;
        });
    }
};

std::string_view separatorFor(std::uint64_t i) {
    return i % 2 == 0 ? "." : ",";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The reference itself, on values whose written form is beyond doubt.

TEST(ExactReference, KnownValues) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.1, "0.1"},
        {1e15, "1E15"},
        {999999999999999.5, "1E15"},
        {0.00009999, "9.999E-5"},
        {-1.5e20, "-1.5E20"},
        {1125899906842624.125, "1.12589990684262E15"},
        {4.9406564584124654e-324, "4.94065645841247E-324"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(referenceFormat(c.value, "."), c.text) << c.text;
    }
    EXPECT_EQ(nearestDouble(false, "1", -1).bits, std::bit_cast<std::uint64_t>(0.1));
    EXPECT_EQ(nearestDouble(true, "17976931348623157", 292).bits,
              std::bit_cast<std::uint64_t>(-1.7976931348623157e308));
    EXPECT_TRUE(nearestDouble(false, "17976931348623159", 292).overflow);
    EXPECT_EQ(nearestDouble(false, "24703282292062328", -340).bits, 1u); // just above half of min
    EXPECT_EQ(nearestDouble(false, "24703282292062327", -340).bits, 0u);
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(FormatFloatExact, RandomDoublesOfEveryMagnitude) {
    Rng rng = rngFor(1);
    ExactTally tally("formatFloat random doubles");
    std::set<long> decades;
    const std::uint64_t count = caseCount();
    for (std::uint64_t i = 0; i < count; ++i) {
        const double v = i % 2 == 0 ? randomBitPattern(rng) : randomMagnitude(rng);
        tally.format(v, separatorFor(i / 2));
        if (v != 0) {
            const Binary b = decompose(v);
            decades.insert(exactDecimal(b.m, b.e).exponent);
        }
    }
    // Every decade from the smallest subnormal (4.9E-324) to the largest double (1.8E308).
    if (count >= 100000) {
        EXPECT_EQ(decades.size(), 633u);
    }
}

// Doubles whose exact expansion has 19 significant digits ending in 5: m * 2^-k with m odd
// and m * 5^k in [1E18, 1E19), which needs 3 <= k <= 27 for m below 2^53. The expansion then
// ends in 125, 375, 625 or 875, so the tie settles an 18th digit of 2 or 7 and must never
// disturb the digits before it.
TEST(FormatFloatExact, TiesAtTheEighteenthDigit) {
    Rng rng = rngFor(2);
    ExactTally tally("formatFloat 18th-digit ties");
    const std::uint64_t perK = std::max<std::uint64_t>(caseCount() / 250, 20);
    const Big low = power(10, 18);
    const Big high = power(10, 19);
    for (long k = 3; k <= 27; ++k) {
        const Big five = power(5, k);
        Big lowest; // ceil(1E18 / 5^k), odd
        mpz_cdiv_q(lowest.z(), low.z(), five.z());
        Big highest; // floor((1E19 - 1) / 5^k), at most 2^53 - 1
        mpz_sub_ui(highest.z(), high.z(), 1);
        mpz_fdiv_q(highest.z(), highest.z(), five.z());
        const std::uint64_t first = mpz_get_ui(lowest.z()) | 1;
        const std::uint64_t last =
            std::min<std::uint64_t>(mpz_get_ui(highest.z()), 2 * kHidden - 1);
        ASSERT_LE(first, last) << k;
        for (std::uint64_t i = 0; i < perK; ++i) {
            const std::uint64_t m = (first + below(rng, last - first + 1)) | 1;
            if (m > last) {
                continue;
            }
            const double v = std::ldexp(static_cast<double>(m), static_cast<int>(-k));
            const Binary b = decompose(v);
            const Decimal exact = exactDecimal(b.m, b.e);
            ASSERT_EQ(exact.digits.size(), 19u) << m << " * 2^-" << k;
            ASSERT_EQ(exact.digits.back(), '5');
            tally.format(rng() % 2 == 0 ? v : -v, separatorFor(i));
        }
    }
    EXPECT_GE(tally.compared(), 25 * perK * 9 / 10);
}

// Doubles near three kinds of decimal: d1..d15 5 d17 d18, where the 16th digit alone must round
// the magnitude up; a prefix ending in a run of 9s, where that carry ripples (up to a new power
// of ten); and d1..d15 4 9 9 5, where only the first rounding to 18 digits makes the 16th digit
// a 5, so rounding the exact value to 15 digits in one step gives a different answer.
TEST(FormatFloatExact, SixteenthDigitFiveAndCarries) {
    Rng rng = rngFor(3);
    ExactTally tally("formatFloat 16th digit 5 and carries");
    std::uint64_t fives = 0;
    std::uint64_t carries = 0;
    std::uint64_t doubleRoundings = 0;
    const std::uint64_t targets = std::max<std::uint64_t>(caseCount() / 10, 100);
    for (std::uint64_t i = 0; i < targets; ++i) {
        std::string digits = randomDigits(rng, 15);
        switch (i % 3) {
        case 0:
            digits += '5';
            break;
        case 1: {
            const std::size_t run = 1 + below(rng, 15);
            digits.replace(15 - run, run, run, '9');
            digits += static_cast<char>('5' + below(rng, 5));
            break;
        }
        default:
            digits += "499";
        }
        digits += static_cast<char>('0' + below(rng, 10));
        digits += static_cast<char>('0' + below(rng, 10));
        // Half of the decimal exponents around the switch between plain and scientific.
        const long x = below(rng, 2) == 0 ? between(rng, -7, 17) : between(rng, -320, 308);
        const Nearest near = nearestDouble(false, digits, x - static_cast<long>(digits.size()) + 1);
        if (near.overflow || near.bits < 2) {
            continue;
        }
        for (std::uint64_t bits = near.bits - 2; bits <= near.bits + 2; ++bits) {
            if (((bits >> 52) & 0x7FF) == 0x7FF) {
                continue;
            }
            const double v = fromBits(bits);
            const Binary b = decompose(v);
            const Decimal exact = exactDecimal(b.m, b.e);
            const Decimal d18 = roundHalfEven(exact, 18);
            if (d18.digits.size() >= 16 && d18.digits[15] == '5') {
                ++fives;
                if (exact.digits.size() >= 16 && exact.digits[15] == '4') {
                    ++doubleRoundings;
                }
            }
            if (d18.digits.size() >= 16 && d18.digits[15] >= '5' && d18.digits[14] == '9') {
                ++carries;
            }
            tally.format(rng() % 2 == 0 ? v : -v, separatorFor(bits));
        }
    }
    std::cout << "[exact] 16th digit 5: " << fives << ", carry through 9: " << carries
              << ", 5 only after the 18-digit rounding: " << doubleRoundings << "\n";
    EXPECT_GE(fives, targets / 10);
    EXPECT_GE(carries, targets / 10);
    EXPECT_GE(doubleRoundings, targets / 1000);
}

// ---------------------------------------------------------------------------------------------
// Reading

// Random doubles written with 17 (always enough to come back), 18, 19 and 25 significant digits.
TEST(ParseFloatExact, TextsOfRandomDoubles) {
    Rng rng = rngFor(4);
    ExactTally tally("parseFloat 17/18/19/25-digit texts");
    const std::uint64_t count = caseCount() / 4;
    for (std::uint64_t i = 0; i < count; ++i) {
        const double v = randomDouble(rng);
        const Binary b = decompose(v);
        for (const std::size_t n : {17u, 18u, 19u, 25u}) {
            std::string digits = "0";
            long q = 0;
            if (b.m != 0) {
                const Decimal d = roundHalfEven(exactDecimal(b.m, b.e), n);
                digits = padded(d.digits, n);
                q = lastDigitPower(d, n);
            }
            const Nearest expected = nearestDouble(b.negative, digits, q);
            if (n == 17) {
                ASSERT_EQ(expected.bits, std::bit_cast<std::uint64_t>(v)) << hexBits(v);
            }
            const std::string_view separator = separatorFor(i + n);
            tally.parse(writeText(rng, b.negative, digits, q, separator), separator, expected);
        }
    }
}

// The exact decimal expansion of the point halfway between two adjacent doubles (hundreds of
// digits for small values), which must go to the even one, and the same point moved by one unit
// in a far decimal place, which must go to the nearer one.
TEST(ParseFloatExact, MidpointsAndTheirNeighbours) {
    Rng rng = rngFor(5);
    ExactTally tally("parseFloat midpoints and nudges");
    struct Pair {
        std::uint64_t m; // the lower double is m * 2^e, the upper one (m + 1) * 2^e
        long e;
    };
    std::vector<Pair> pairs = {
        {0, -1074},             // zero and the smallest subnormal
        {1, -1074},             // the two smallest subnormals
        {kHidden - 1, -1074},   // the largest subnormal and the smallest normal
        {kHidden, -1074},       // the two smallest normals
        {2 * kHidden - 1, 970}, // below DBL_MAX
        {2 * kHidden - 1, 971}, // DBL_MAX and 2^1024: overflow
        {kHidden, 0},           // 2^52 and its successor
        {2 * kHidden - 1, -53}, // just below 1
    };
    const std::uint64_t count = std::max<std::uint64_t>(caseCount() / 20, 50);
    for (std::uint64_t i = 0; i < count; ++i) {
        // One pair in four near 2^53, where the midpoint needs at most 19 or 20 digits and so
        // can be read without a long-number fallback; every such tie must still be noticed.
        if (i % 4 == 0) {
            pairs.push_back({kHidden | (rng() & kFractionMask), between(rng, -4, 12)});
            continue;
        }
        double v = fromBits(std::bit_cast<std::uint64_t>(randomMagnitude(rng)) & ~kSignBit);
        if (v == std::numeric_limits<double>::max()) {
            continue;
        }
        const Binary b = decompose(v);
        pairs.push_back({b.m, b.e});
    }
    std::uint64_t index = 0;
    for (const Pair& p : pairs) {
        const Decimal mid = exactDecimal(2 * p.m + 1, p.e - 1);
        const Big digits(mid.digits);
        const long q = lastDigitPower(mid, mid.digits.size());
        // One unit j places below the last digit of the unshortened expansion, 10^min(0, e - 1),
        // stays below half the spacing 2^(e - 1); the shortened digits may end much higher.
        const long unit = std::min(0L, p.e - 1) -
                          (below(rng, 4) == 0 ? between(rng, 100, 400) : between(rng, 1, 30));
        const Big shifted = times(digits, power(10, q - unit));
        Big up;
        Big down;
        mpz_add_ui(up.z(), shifted.z(), 1);
        mpz_sub_ui(down.z(), shifted.z(), 1);

        const Nearest atMid = nearestDouble(false, mid.digits, q);
        const Nearest above = nearestDouble(false, up.decimal(), unit);
        const Nearest beneath = nearestDouble(false, down.decimal(), unit);
        // The texts must really be what they claim to be: a tie, just above and just below.
        const std::uint64_t lowerBits =
            p.m < kHidden ? p.m
                          : (static_cast<std::uint64_t>(p.e + 1075) << 52) | (p.m & kFractionMask);
        const std::uint64_t upperBits = lowerBits + 1;
        const bool upperOverflows = upperBits == 0x7FF0'0000'0000'0000ULL;
        ASSERT_FALSE(beneath.overflow);
        ASSERT_EQ(beneath.bits, lowerBits);
        ASSERT_EQ(above.overflow, upperOverflows);
        if (!upperOverflows) {
            ASSERT_EQ(above.bits, upperBits);
        }
        if (p.m % 2 == 0) {
            ASSERT_FALSE(atMid.overflow);
            ASSERT_EQ(atMid.bits, lowerBits);
        } else {
            ASSERT_EQ(atMid.overflow, upperOverflows);
            ASSERT_EQ(atMid.overflow || atMid.bits == upperBits, true);
        }

        for (const bool negative : {false, true}) {
            const auto withSign = [&](Nearest n) {
                if (!n.overflow && negative) {
                    n.bits |= kSignBit;
                }
                return n;
            };
            const std::string_view separator = separatorFor(index++);
            tally.parse(writeText(rng, negative, mid.digits, q, separator), separator,
                        withSign(atMid));
            tally.parse(writeText(rng, negative, up.decimal(), unit, separator), separator,
                        withSign(above));
            tally.parse(writeText(rng, negative, down.decimal(), unit, separator), separator,
                        withSign(beneath));
        }
    }
}

// Hundreds of digits: random ones, and a random head followed by a long run of 0s or 9s.
TEST(ParseFloatExact, LongMantissas) {
    Rng rng = rngFor(6);
    ExactTally tally("parseFloat long mantissas");
    const std::uint64_t count = std::max<std::uint64_t>(caseCount() / 20, 50);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t n = 100 + below(rng, 700);
        std::string digits = randomDigits(rng, n);
        if (i % 3 != 0) {
            const std::size_t head = 1 + below(rng, 20);
            const std::size_t tail = n - std::min(n - 1, head);
            digits.replace(n - tail, tail, tail, i % 3 == 1 ? '0' : '9');
            if (below(rng, 2) == 0) {
                digits.back() = static_cast<char>('1' + below(rng, 8));
            }
        }
        const long x = between(rng, -345, 315);
        const long q = x - static_cast<long>(n) + 1;
        const bool negative = below(rng, 2) == 0;
        const std::string_view separator = separatorFor(i);
        tally.parse(writeText(rng, negative, digits, q, separator), separator,
                    nearestDouble(negative, digits, q));
    }
}

// Written exponents from -330 to -300 and from 300 to 310: subnormals, underflow to zero and
// overflow, with up to 25 mantissa digits around the separator.
TEST(ParseFloatExact, ExponentsNearTheLimits) {
    Rng rng = rngFor(7);
    ExactTally tally("parseFloat exponents near the limits");
    const std::uint64_t count = std::max<std::uint64_t>(caseCount() / 10, 50);
    for (std::uint64_t i = 0; i < count; ++i) {
        const long n = between(rng, 1, 25);
        const std::string digits = randomDigits(rng, static_cast<std::size_t>(n));
        const long written = i % 2 == 0 ? between(rng, -330, -300) : between(rng, 300, 310);
        const long point = between(rng, 0, n);
        const long q = written - (n - point);
        const bool negative = below(rng, 2) == 0;
        const std::string_view separator = separatorFor(i);
        tally.parse(writeText(rng, negative, digits, q, separator, point), separator,
                    nearestDouble(negative, digits, q));
    }
}
