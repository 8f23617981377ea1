// SPDX-License-Identifier: MIT
#include "numtext.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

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
    for (std::size_t i = 1; i < digits.size(); ++i) {
        digits[i] = *p++;
    }
    ++p; // 'e'
    int exponent = 0;
    std::from_chars(*p == '+' ? p + 1 : p, result.ptr, exponent);

    // Second rounding to 15 digits: the 16th alone decides, 5 or more rounds the magnitude up.
    if (digits[kShownDigits] >= '5') {
        std::size_t i = kShownDigits;
        while (i > 0 && digits[i - 1] == '9') {
            digits[--i] = '0';
        }
        if (i == 0) {
            digits[0] = '1';
            ++exponent;
        } else {
            ++digits[i - 1];
        }
    }
    std::size_t count = kShownDigits;
    while (count > 1 && digits[count - 1] == '0') {
        --count;
    }
    const std::string_view shown(digits.data(), count);

    std::string out;
    if (negative) {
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
    return formatFinite(value, separator);
}

} // namespace

std::string formatFloat(double value, std::string_view separator) {
    return formatAny(value, separator);
}

std::string formatFloat(long double value, std::string_view separator) {
    return formatAny(value, separator);
}

std::string formatInteger(std::int64_t value) {
    return std::to_string(value);
}

} // namespace autocore
