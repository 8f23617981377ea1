// SPDX-License-Identifier: MIT
#include "numtext.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

namespace autocore {
namespace {

constexpr int kExactDigits = 18;
constexpr int kShownDigits = 15;

// A finite non-zero value rounded to 18 significant digits: d.ddddddddddddddddd × 10^exponent.
struct Digits18 {
    bool negative;
    std::array<char, kExactDigits> digits;
    int exponent;
};

// Adds one unit in the place of the digit before 'end', carrying through 9s; when every digit
// carries, the value becomes the next power of ten.
void roundUp(Digits18& d, std::size_t end) {
    std::size_t i = end;
    while (i > 0 && d.digits[i - 1] == '9') {
        d.digits[--i] = '0';
    }
    if (i == 0) {
        d.digits[0] = '1';
        ++d.exponent;
    } else {
        ++d.digits[i - 1];
    }
}

Digits18 eighteenDigits(double value) {
    // "-d.ddddddddddddddddde-dddd": to_chars rounds exactly, halves to even.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific, kExactDigits - 1);
    const char* p = buffer.data();
    Digits18 d{};
    d.negative = *p == '-';
    if (d.negative) {
        ++p;
    }
    d.digits[0] = *p++;
    ++p; // the '.' of to_chars
    for (std::size_t i = 1; i < d.digits.size(); ++i) {
        d.digits[i] = *p++;
    }
    ++p; // 'e'
    std::from_chars(*p == '+' ? p + 1 : p, result.ptr, d.exponent);
    return d;
}

// No standard conversion writes the 64-bit format, so its digits come from the exact value as a
// big integer: m × 2^k is the integer m × 2^k for k >= 0 and m × 5^-k × 10^k for k < 0. Its
// decimal digits are then rounded once, to nearest with halves to even, by looking at all of them.
Digits18 eighteenDigits(const Extended& value) {
    using boost::multiprecision::cpp_int;
    const int k = value.exponent() - 63;
    cpp_int n = value.significand();
    int lastDigitPower = 0;
    if (k >= 0) {
        n <<= static_cast<unsigned>(k);
    } else {
        n *= boost::multiprecision::pow(cpp_int(5), static_cast<unsigned>(-k));
        lastDigitPower = k;
    }
    const std::string all = n.str();
    const auto length = static_cast<int>(all.size());

    Digits18 d{};
    d.negative = value.negative();
    d.exponent = length - 1 + lastDigitPower;
    d.digits.fill('0');
    for (std::size_t i = 0; i < d.digits.size() && i < all.size(); ++i) {
        d.digits[i] = all[i];
    }
    if (all.size() > d.digits.size()) {
        const char next = all[d.digits.size()];
        const bool beyond = all.find_first_not_of('0', d.digits.size() + 1) != std::string::npos;
        const bool odd = (d.digits.back() - '0') % 2 != 0;
        if (next > '5' || (next == '5' && (beyond || odd))) {
            roundUp(d, d.digits.size());
        }
    }
    return d;
}

// Writes the value from its 18 digits: second rounding to 15, then plain or scientific layout.
std::string layout(Digits18 d, std::string_view separator) {
    // Second rounding to 15 digits: the 16th alone decides, 5 or more rounds the magnitude up.
    if (d.digits[kShownDigits] >= '5') {
        roundUp(d, kShownDigits);
    }
    const auto& digits = d.digits;
    const int exponent = d.exponent;
    std::size_t count = kShownDigits;
    while (count > 1 && digits[count - 1] == '0') {
        --count;
    }
    const std::string_view shown(digits.data(), count);

    std::string out;
    if (d.negative) {
        out.push_back('-');
    }
    if (exponent >= -4 && exponent <= 14) {
        if (exponent < 0) {
            out.push_back('0');
            out.append(separator);
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out.append(shown);
        } else {
            const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
            out.append(shown.substr(0, integerDigits));
            if (count > integerDigits) {
                out.append(separator);
                out.append(shown.substr(integerDigits));
            } else {
                out.append(integerDigits - count, '0');
            }
        }
    } else {
        out.push_back(shown[0]);
        if (count > 1) {
            out.append(separator);
            out.append(shown.substr(1));
        }
        out.push_back('E');
        out.append(std::to_string(exponent));
    }
    return out;
}

// Never produced by the checked arithmetic; written the way the general format names them.
std::string nonFinite(bool nan, bool negative) {
    if (nan) {
        return "NAN";
    }
    return negative ? "-INF" : "INF";
}

} // namespace

std::string formatFloat(double value, std::string_view separator) {
    if (value == 0) {
        return "0";
    }
    if (!std::isfinite(value)) {
        return nonFinite(std::isnan(value), value < 0);
    }
    return layout(eighteenDigits(value), separator);
}

std::string formatFloat(const Extended& value, std::string_view separator) {
    switch (value.kind()) {
    case Extended::Kind::Zero:
        return "0";
    case Extended::Kind::Infinite:
    case Extended::Kind::NaN:
        return nonFinite(value.kind() == Extended::Kind::NaN, value.negative());
    case Extended::Kind::Finite:
        break;
    }
    return layout(eighteenDigits(value), separator);
}

std::string scientific18(const Extended& value) {
    if (value.kind() != Extended::Kind::Finite) {
        return formatFloat(value, ".");
    }
    const Digits18 d = eighteenDigits(value);
    std::string out = d.negative ? "-" : "";
    out.push_back(d.digits[0]);
    out.push_back('.');
    out.append(d.digits.data() + 1, d.digits.size() - 1);
    out.append(d.exponent < 0 ? "e-" : "e+");
    const std::string exponent = std::to_string(d.exponent < 0 ? -d.exponent : d.exponent);
    if (exponent.size() < 2) {
        out.push_back('0');
    }
    out.append(exponent);
    return out;
}

std::string formatInteger(std::int64_t value) {
    return std::to_string(value);
}

} // namespace autocore
