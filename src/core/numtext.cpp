// SPDX-License-Identifier: MIT
#include "numtext.h"

#include "errors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>

namespace autocore {
namespace {

constexpr int kExactDigits = 18;
constexpr int kShownDigits = 15;

// Writes 'value' (finite, non-zero) from its exactly rounded 18-digit scientific form.
template <typename Float> std::string formatFinite(Float value, std::string_view separator) {
    // "-d.ddddddddddddddddde-dddd": to_chars rounds exactly, halves to even.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific, kExactDigits - 1);
    const char* p = buffer.data();
    const bool negative = *p == '-';
    if (negative) {
        ++p;
    }
    std::array<char, kExactDigits> digits{};
    digits[0] = *p++;
    ++p; // the '.' of to_chars
    for (int i = 1; i < kExactDigits; ++i) {
        digits[static_cast<std::size_t>(i)] = *p++;
    }
    ++p; // 'e'
    int exponent = 0;
    std::from_chars(*p == '+' ? p + 1 : p, result.ptr, exponent);

    // Second rounding to 15 digits: the 16th alone decides, 5 or more rounds the magnitude up.
    int count = kShownDigits;
    if (digits[kShownDigits] >= '5') {
        int i = kShownDigits - 1;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
            digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            digits[0] = '1';
            ++exponent;
        } else {
            ++digits[static_cast<std::size_t>(i)];
        }
    }
    while (count > 1 && digits[static_cast<std::size_t>(count - 1)] == '0') {
        --count;
    }

    std::string out;
    out.reserve(32);
    if (negative) {
        out.push_back('-');
    }
    const auto digit = [&](int i) { return digits[static_cast<std::size_t>(i)]; };
    if (exponent >= -4 && exponent <= 14) {
        if (exponent < 0) {
            out.push_back('0');
            out.append(separator);
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out.append(digits.data(), static_cast<std::size_t>(count));
        } else {
            const int integerDigits = exponent + 1;
            for (int i = 0; i < integerDigits; ++i) {
                out.push_back(i < count ? digit(i) : '0');
            }
            if (count > integerDigits) {
                out.append(separator);
                out.append(digits.data() + integerDigits,
                           static_cast<std::size_t>(count - integerDigits));
            }
        }
    } else {
        out.push_back(digit(0));
        if (count > 1) {
            out.append(separator);
            out.append(digits.data() + 1, static_cast<std::size_t>(count - 1));
        }
        out.push_back('E');
        if (exponent < 0) {
            out.push_back('-');
            exponent = -exponent;
        }
        std::array<char, 8> exponentText{};
        const auto end =
            std::to_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
        out.append(exponentText.data(), end.ptr);
    }
    return out;
}

__extension__ using Uint128 = unsigned __int128;

// --- Powers of ten for the fast paths ---------------------------------------------------------

// 10^k >= (high * 2^64 + low) * 2^exponent > 10^k * (1 - 2^-126), high with its top bit set: a
// lower bound, so a product with it never overshoots; 'high' alone is a lower bound within 2^-63.
struct Power10 {
    std::uint64_t high;
    std::uint64_t low;
    int exponent; // of the 128-bit value
};

// Reading needs 10^-342 to 10^308: with up to 19 digits that spans everything from below half the
// smallest subnormal to above the largest double. Writing needs 10^(14 - X) for X from -325 (one
// below the smallest subnormal's -324) to 308.
constexpr int kMinPower = -342;
constexpr int kMaxPower = 339;

// A 256-bit working value, truncated at every step, so each entry is a lower bound whose error
// (a few hundred units of 2^-255) vanishes beside the cut to 128 bits.
consteval std::array<Power10, kMaxPower - kMinPower + 1> makePowers() {
    std::array<Power10, kMaxPower - kMinPower + 1> table{};
    const auto index = [](int k) { return static_cast<std::size_t>(k - kMinPower); };
    std::uint64_t w[4] = {std::uint64_t{1} << 63, 0, 0, 0};
    int exponent = -255;
    for (int k = 0; k <= kMaxPower; ++k) {
        table[index(k)] = {w[0], w[1], exponent + 128};
        std::uint64_t carry = 0;
        for (int i = 3; i >= 0; --i) {
            const Uint128 product = Uint128{w[i]} * 10 + carry;
            w[i] = static_cast<std::uint64_t>(product);
            carry = static_cast<std::uint64_t>(product >> 64);
        }
        const auto shift = static_cast<int>(std::bit_width(carry)); // 3 or 4
        for (int i = 3; i > 0; --i) {
            w[i] = (w[i] >> shift) | (w[i - 1] << (64 - shift));
        }
        w[0] = (w[0] >> shift) | (carry << (64 - shift));
        exponent += shift;
    }
    w[0] = std::uint64_t{1} << 63;
    w[1] = w[2] = w[3] = 0;
    exponent = -255;
    for (int k = -1; k >= kMinPower; --k) {
        std::uint64_t remainder = 0;
        for (int i = 0; i < 4; ++i) {
            const Uint128 current = (Uint128{remainder} << 64) | w[i];
            w[i] = static_cast<std::uint64_t>(current / 10);
            remainder = static_cast<std::uint64_t>(current % 10);
        }
        const int shift = std::countl_zero(w[0]); // 3 or 4
        for (int i = 0; i < 3; ++i) {
            w[i] = (w[i] << shift) | (w[i + 1] >> (64 - shift));
        }
        w[3] <<= shift;
        exponent -= shift;
        table[index(k)] = {w[0], w[1], exponent + 128};
    }
    return table;
}

constexpr auto kPowers = makePowers();

const Power10& powerOfTen(int k) {
    return kPowers[static_cast<std::size_t>(k - kMinPower)];
}

// --- Fast path for writing doubles ------------------------------------------------------------
//
// The shown 15 digits follow from z = |value| * 10^(14 - X) alone: rounding z to 18 digits
// (z * 1000 to an integer, halves to even) and then by the 16th digit equals floor(z) plus one
// exactly when the fraction of z is at least 0.4995. A 64-bit approximation of 10^k decides that
// for all but a sliver of values; those take the exact path through to_chars above.

constexpr std::uint64_t kTen14 = 100'000'000'000'000;
constexpr std::uint64_t kTen15 = 1'000'000'000'000'000;

// 0.4995 in units of 2^-64 lies strictly between these two (999 * 2^60 / 125 is no integer).
constexpr std::uint64_t kThresholdFloor = static_cast<std::uint64_t>((Uint128{999} << 64) / 2000);
constexpr std::uint64_t kThresholdCeil = kThresholdFloor + 1;
// The approximated fraction falls short of the true one by less than 2^-12 (relative error
// 2^-63 on z < 2^50, plus the cut to 64 bits); below this margin the answer is certain.
constexpr std::uint64_t kSafelyBelow = kThresholdFloor - (std::uint64_t{1} << 52);

constexpr char kDigitPairs[] = "00010203040506070809"
                               "10111213141516171819"
                               "20212223242526272829"
                               "30313233343536373839"
                               "40414243444546474849"
                               "50515253545556575859"
                               "60616263646566676869"
                               "70717273747576777879"
                               "80818283848586878889"
                               "90919293949596979899";

void writeFourDigits(char* out, std::uint32_t v) {
    std::memcpy(out, kDigitPairs + 2 * (v / 100), 2);
    std::memcpy(out + 2, kDigitPairs + 2 * (v % 100), 2);
}

// The 15 digits of 10^14 <= n < 10^15.
void writeFifteenDigits(char* out, std::uint64_t n) {
    const auto high = static_cast<std::uint32_t>(n / 100'000'000); // 7 digits
    const auto low = static_cast<std::uint32_t>(n % 100'000'000);  // 8 digits
    const std::uint32_t top = high / 10'000;                       // 3 digits
    out[0] = static_cast<char>('0' + top / 100);
    std::memcpy(out + 1, kDigitPairs + 2 * (top % 100), 2);
    writeFourDigits(out + 3, high % 10'000);
    writeFourDigits(out + 7, low / 10'000);
    writeFourDigits(out + 11, low % 10'000);
}

// The shown digits as an integer 10^14 <= n < 10^15 and the exponent X of its first digit, or
// false when the approximation cannot tell which side of 0.4995 the fraction lies.
bool shownDigits(double value, std::uint64_t& n, int& x) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int e = -1074;
    if (biased != 0) {
        m |= std::uint64_t{1} << 52;
        e = biased - 1075;
    }
    const int log2 = 63 - std::countl_zero(m) + e;
    x = (log2 * 78913) >> 18; // floor(log2 * log10(2)) on this range: X or one less
    for (;;) {
        const Power10& p = powerOfTen(14 - x);
        const Uint128 product = Uint128{m} * p.high;
        const int shift = -(e + p.exponent + 64); // 10..71 here, as 2^46 <= z < 2^54
        n = static_cast<std::uint64_t>(product >> shift);
        if (n >= kTen15) {
            ++x;
            continue;
        }
        const auto fraction = static_cast<std::uint64_t>((product << (128 - shift)) >> 64);
        if (fraction >= kThresholdCeil) {
            ++n;
            if (n == kTen15) {
                n = kTen14;
                ++x;
            }
        } else if (fraction > kSafelyBelow) {
            return false;
        }
        return true;
    }
}

// Lays out the shown digits in a local buffer so that the string is allocated once, at its size.
std::string formatDouble(double value, std::string_view separator) {
    std::uint64_t n = 0;
    int x = 0;
    if (separator.size() > 8 || !shownDigits(value, n, x)) {
        return formatFinite(value, separator);
    }
    char digits[16];
    writeFifteenDigits(digits, n);
    int count = 15;
    while (digits[count - 1] == '0') {
        --count;
    }
    const auto size = [](int v) { return static_cast<std::size_t>(v); };

    char buffer[48];
    char* out = buffer;
    if (std::signbit(value)) {
        *out++ = '-';
    }
    if (x >= -4 && x <= 14) {
        if (x < 0) {
            *out++ = '0';
            std::memcpy(out, separator.data(), separator.size());
            out += separator.size();
            std::memset(out, '0', size(-x - 1));
            out += -x - 1;
            std::memcpy(out, digits, size(count));
            out += count;
        } else if (count <= x + 1) {
            std::memcpy(out, digits, size(x + 1)); // zeros of the digit string fill the rest
            out += x + 1;
        } else {
            std::memcpy(out, digits, size(x + 1));
            out += x + 1;
            std::memcpy(out, separator.data(), separator.size());
            out += separator.size();
            std::memcpy(out, digits + x + 1, size(count - x - 1));
            out += count - x - 1;
        }
    } else {
        *out++ = digits[0];
        if (count > 1) {
            std::memcpy(out, separator.data(), separator.size());
            out += separator.size();
            std::memcpy(out, digits + 1, size(count - 1));
            out += count - 1;
        }
        *out++ = 'E';
        int magnitude = x;
        if (x < 0) {
            *out++ = '-';
            magnitude = -x;
        }
        if (magnitude >= 100) {
            *out++ = static_cast<char>('0' + magnitude / 100);
            magnitude %= 100;
            std::memcpy(out, kDigitPairs + 2 * magnitude, 2);
            out += 2;
        } else if (magnitude >= 10) {
            std::memcpy(out, kDigitPairs + 2 * magnitude, 2);
            out += 2;
        } else {
            *out++ = static_cast<char>('0' + magnitude);
        }
    }
    return std::string(buffer, out);
}

template <typename Float> std::string formatAny(Float value, std::string_view separator) {
    if (value == 0) {
        return "0";
    }
    // Never produced by the checked arithmetic; written the way the general format names them.
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-INF" : "INF";
    }
    if constexpr (std::is_same_v<Float, double>) {
        return formatDouble(value, separator);
    } else {
        return formatFinite(value, separator);
    }
}

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Eight ASCII digits read as one little-endian word: each byte 0x30..0x39.
constexpr bool isEightDigits(std::uint64_t chunk) {
    static_assert(std::endian::native == std::endian::little);
    return ((chunk & 0xF0F0F0F0F0F0F0F0) |
            (((chunk + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) == 0x3333333333333333;
}

// Their value, by pairing neighbours three times over in one word.
constexpr std::uint32_t eightDigitsValue(std::uint64_t chunk) {
    chunk -= 0x3030303030303030;
    chunk = chunk * 10 + (chunk >> 8); // pairs in every other byte
    constexpr std::uint64_t kMask = 0x000000FF000000FF;
    constexpr std::uint64_t kPairWeights = 100 + (1'000'000ULL << 32);
    constexpr std::uint64_t kQuadWeights = 1 + (10'000ULL << 32);
    return static_cast<std::uint32_t>(
        (((chunk & kMask) * kPairWeights) + (((chunk >> 16) & kMask) * kQuadWeights)) >> 32);
}

static_assert(isEightDigits(0x3938373635343332) &&
              eightDigitsValue(0x3938373635343332) == 23456789);
static_assert(!isEightDigits(0x393837363534332E) && !isEightDigits(0x3A38373635343332));

// The parts of a text that the grammar accepted. Offsets index the original text.
struct NumberShape {
    std::size_t signPos;       // position of '-' or '+', or npos
    std::size_t mantissaBegin; // first digit or the separator
    std::size_t end;           // one past the last character of the number (before blanks)
    std::size_t separatorPos;  // npos when there is none
    bool negative;
    bool anyDigit;           // the mantissa has at least one digit
    std::size_t exponentPos; // position of 'E'/'e', or npos
};

constexpr std::size_t npos = std::string_view::npos;

// Up to 19 significant digits of the mantissa as one integer: value = digits * 10^(exponent +
// shift). Most texts the program meets are converted from this alone.
struct Digits {
    std::uint64_t value = 0;
    int count = 0;        // significant digits taken
    bool complete = true; // false once a 20th significant digit appeared
    long long shift = 0;  // minus the places after the separator up to the last digit taken
    int exponent = 0;     // as written, with its sign
};

// Leading zeros carry no digit; the first 19 significant ones are taken, eight at a time where
// possible; any beyond them only mark the digits incomplete. Returns the end of the digits.
[[gnu::always_inline]] inline std::size_t takeDigits(const char* s, std::size_t i, std::size_t n,
                                                     bool fraction, Digits& digits) {
    if (digits.value == 0) {
        const std::size_t zerosBegin = i;
        while (i < n && s[i] == '0') {
            ++i;
        }
        digits.shift -= fraction ? static_cast<long long>(i - zerosBegin) : 0;
    }
    const std::size_t takenBegin = i;
    const std::size_t room = static_cast<std::size_t>(19 - digits.count);
    const std::size_t limit = i + std::min(room, n - i);
    while (limit - i >= 8) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, s + i, 8);
        if (!isEightDigits(chunk)) {
            break;
        }
        digits.value = digits.value * 100'000'000 + eightDigitsValue(chunk);
        i += 8;
    }
    for (; i < limit && isDigit(s[i]); ++i) {
        digits.value = digits.value * 10 + static_cast<unsigned>(s[i] - '0');
    }
    const auto taken = static_cast<int>(i - takenBegin);
    digits.count += taken;
    digits.shift -= fraction ? taken : 0;
    const std::size_t restBegin = i;
    while (i < n && isDigit(s[i])) {
        ++i;
    }
    digits.complete = digits.complete && i == restBegin;
    return i;
}

bool matchGrammar(std::string_view text, std::string_view separator, NumberShape& shape,
                  Digits& digits) {
    const std::size_t n = text.size();
    const char* const s = text.data();
    std::size_t i = 0;
    while (i < n && s[i] == ' ') {
        ++i;
    }
    shape.signPos = npos;
    shape.negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        shape.signPos = i;
        shape.negative = s[i] == '-';
        ++i;
    }
    shape.mantissaBegin = i;
    const std::size_t firstDigit = i;
    i = takeDigits(s, i, n, false, digits);
    shape.anyDigit = i != firstDigit;
    shape.separatorPos = npos;
    const bool separatorFollows = separator.size() == 1 ? i < n && s[i] == separator[0]
                                                        : text.substr(i).starts_with(separator);
    if (separatorFollows) {
        shape.separatorPos = i;
        i += separator.size();
        const std::size_t fractionBegin = i;
        i = takeDigits(s, i, n, true, digits);
        shape.anyDigit = shape.anyDigit || i != fractionBegin;
    }
    if (!shape.anyDigit && shape.separatorPos == npos) {
        return false; // empty mantissa
    }
    shape.exponentPos = npos;
    if (i < n && (s[i] == 'E' || s[i] == 'e')) {
        shape.exponentPos = i;
        ++i;
        bool negativeExponent = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) {
            negativeExponent = s[i] == '-';
            ++i;
        }
        // Digits are taken only while the exponent so far is below 500; a further digit is
        // left over and makes the text invalid below.
        int exponent = 0;
        while (i < n && isDigit(s[i]) && exponent < 500) {
            exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        digits.exponent = negativeExponent ? -exponent : exponent;
    }
    shape.end = i;
    while (i < n && s[i] == ' ') {
        ++i;
    }
    return i == n;
}

// Exact powers of ten: a double holds 10^22 exactly, an integer 10^19.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t kIntegerPowers[] = {1,
                                            10,
                                            100,
                                            1'000,
                                            10'000,
                                            100'000,
                                            1'000'000,
                                            10'000'000,
                                            100'000'000,
                                            1'000'000'000,
                                            10'000'000'000,
                                            100'000'000'000,
                                            1'000'000'000'000,
                                            10'000'000'000'000,
                                            100'000'000'000'000,
                                            1'000'000'000'000'000};

// When both the digits and the power of ten are exact doubles, one multiplication or division
// rounds correctly by itself (round to nearest even, the mode the program never changes).
bool exactlyConverted(const Digits& digits, double& value) {
    constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;
    if (digits.value > kExactLimit) {
        return false;
    }
    const long long power = digits.exponent + digits.shift;
    const auto mantissa = static_cast<double>(digits.value);
    if (power >= 0 && power <= 22) {
        value = mantissa * kExactPowers[power];
        return true;
    }
    if (power < 0 && power >= -22) {
        value = mantissa / kExactPowers[-power];
        return true;
    }
    // 123E30: the surplus power joins the digits as long as they stay exact.
    if (power > 22 && power <= 22 + 15) {
        const std::uint64_t scale = kIntegerPowers[power - 22];
        if (digits.value <= kExactLimit / scale) {
            value = static_cast<double>(digits.value * scale) * 1e22;
            return true;
        }
    }
    return false;
}

// digits * 10^power from the 128-bit lower bound of 10^power: the 192-bit product falls short of
// the true value by less than 2^65 units of its last bit, so the rounding is certain unless the
// bits below the result lie that close to one half. Such near-ties (every true tie among them),
// results too large or too tiny for this path are left to from_chars.
bool approximatelyConverted(const Digits& digits, double& value) {
    const long long power = digits.exponent + digits.shift;
    if (power < kMinPower || power > 308) {
        return false;
    }
    const int lz = std::countl_zero(digits.value);
    const std::uint64_t w = digits.value << lz;
    const Power10& p = powerOfTen(static_cast<int>(power));
    const Uint128 lowProduct = Uint128{w} * p.low;
    const Uint128 highProduct = Uint128{w} * p.high;
    const Uint128 middle = static_cast<std::uint64_t>(highProduct) + (lowProduct >> 64);
    const auto mid = static_cast<std::uint64_t>(middle);
    const auto top = static_cast<std::uint64_t>(highProduct >> 64) +
                     static_cast<std::uint64_t>(middle >> 64); // 2^62 <= top < 2^64

    // The product has 191 or 192 bits; 53 of them make a normal result.
    const int highBit = static_cast<int>(top >> 63);
    int shift = 10 + highBit; // within 'top'
    int biased = 128 + shift + p.exponent - lz + 1075;
    if (biased < 1) {
        shift += 1 - biased; // subnormal: the last bit weighs 2^-1074
        biased = 0;
        if (shift > 62) {
            return false;
        }
    }
    std::uint64_t mantissa = top >> shift;
    const std::uint64_t rest = top & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    constexpr std::uint64_t kMargin = 4; // 2^66 in units of the product's last bit
    if (rest == half) {
        if (mid < kMargin) {
            return false;
        }
        ++mantissa;
    } else if (rest == half - 1) {
        if (mid > ~std::uint64_t{0} - kMargin) {
            return false;
        }
    } else if (rest > half) {
        ++mantissa;
    }
    if (biased == 0) {
        value = std::bit_cast<double>(mantissa); // 2^52 here is the smallest normal, as it should
        return true;
    }
    if (mantissa == std::uint64_t{1} << 53) {
        mantissa >>= 1;
        ++biased;
    }
    if (biased >= 0x7FF) {
        return false;
    }
    value = std::bit_cast<double>((static_cast<std::uint64_t>(biased) << 52) |
                                  (mantissa & ((std::uint64_t{1} << 52) - 1)));
    return true;
}

// Sign of the decimal magnitude of an accepted number whose value did not fit: >= 0 means too
// large, < 0 too small. Only the position of the first significant digit and the exponent (as
// the grammar read it) matter.
bool tooLarge(std::string_view text, const NumberShape& shape, int exponent) {
    const std::size_t mantissaEnd = shape.exponentPos == npos ? shape.end : shape.exponentPos;
    long long magnitude = 0;
    bool found = false;
    const std::size_t integerEnd = shape.separatorPos == npos ? mantissaEnd : shape.separatorPos;
    for (std::size_t i = shape.mantissaBegin; i < integerEnd; ++i) {
        if (text[i] != '0') {
            magnitude = static_cast<long long>(integerEnd - i) - 1;
            found = true;
            break;
        }
    }
    if (!found && shape.separatorPos != npos) {
        // Digits after the separator; its own length is skipped by the index arithmetic.
        std::size_t i = shape.separatorPos;
        while (i < mantissaEnd && !isDigit(text[i])) {
            ++i;
        }
        for (long long place = -1; i < mantissaEnd; ++i, --place) {
            if (text[i] != '0') {
                magnitude = place;
                break;
            }
        }
    }
    return magnitude + exponent >= 0;
}

// from_chars wants "[-]digits[.digits][e[-]digits]" with '.' as separator and no '+'.
// A mantissa without digits (a separator alone) never gets here: parseFloat answers it as zero.
double convertAccepted(std::string_view text, std::string_view separator, const NumberShape& shape,
                       int exponent) {
    const char* first = text.data() + (shape.negative ? shape.signPos : shape.mantissaBegin);
    const char* last = text.data() + shape.end;

    std::string rewritten;
    std::array<char, 256> local; // filled before it is read
    if (shape.separatorPos != npos && separator != ".") {
        const std::size_t before =
            shape.separatorPos - static_cast<std::size_t>(first - text.data());
        const std::size_t after =
            static_cast<std::size_t>(last - first) - before - separator.size();
        char* out = local.data();
        if (before + 1 + after > local.size()) {
            rewritten.resize(before + 1 + after);
            out = rewritten.data();
        }
        std::memcpy(out, first, before);
        out[before] = '.';
        std::memcpy(out + before + 1, first + before + separator.size(), after);
        first = out;
        last = out + before + 1 + after;
    }

    double value = 0.0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range) {
        if (tooLarge(text, shape, exponent)) {
            throw FloatOverflow();
        }
        return shape.negative ? -0.0 : 0.0;
    }
    if (result.ec != std::errc()) {
        throw ConversionError(text); // unreachable once the grammar accepted the text
    }
    return value;
}

} // namespace

std::string formatFloat(double value, std::string_view separator) {
    return formatAny(value, separator);
}

std::string formatFloat(long double value, std::string_view separator) {
    return formatAny(value, separator);
}

std::string formatInteger(std::int64_t value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

double parseFloat(std::string_view text, std::string_view separator) {
    NumberShape shape{};
    Digits digits;
    if (!matchGrammar(text, separator, shape, digits)) {
        throw ConversionError(text);
    }
    if (digits.complete) {
        if (digits.value == 0) {
            return shape.negative ? -0.0 : 0.0; // also a separator alone
        }
        double value = 0.0;
        if (exactlyConverted(digits, value) || approximatelyConverted(digits, value)) {
            return shape.negative ? -value : value;
        }
    }
    return convertAccepted(text, separator, shape, digits.exponent);
}

} // namespace autocore
