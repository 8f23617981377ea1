// SPDX-License-Identifier: MIT
#include "numtext.h"

#include "errors.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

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
        const auto end = std::to_chars(exponentText.data(),
                                       exponentText.data() + exponentText.size(), exponent);
        out.append(exponentText.data(), end.ptr);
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

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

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

bool matchGrammar(std::string_view text, std::string_view separator, NumberShape& shape) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ') {
        ++i;
    }
    shape.signPos = npos;
    shape.negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        shape.signPos = i;
        shape.negative = text[i] == '-';
        ++i;
    }
    shape.mantissaBegin = i;
    shape.anyDigit = false;
    while (i < n && isDigit(text[i])) {
        ++i;
        shape.anyDigit = true;
    }
    shape.separatorPos = npos;
    if (text.substr(i).starts_with(separator)) {
        shape.separatorPos = i;
        i += separator.size();
        while (i < n && isDigit(text[i])) {
            ++i;
            shape.anyDigit = true;
        }
    }
    if (!shape.anyDigit && shape.separatorPos == npos) {
        return false; // empty mantissa
    }
    shape.exponentPos = npos;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        shape.exponentPos = i;
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        // Digits are taken only while the exponent so far is below 500; a further digit is
        // left over and makes the text invalid below.
        int exponent = 0;
        while (i < n && isDigit(text[i]) && exponent < 500) {
            exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
    }
    shape.end = i;
    while (i < n && text[i] == ' ') {
        ++i;
    }
    return i == n;
}

// Sign of the decimal magnitude of an accepted number whose value did not fit: >= 0 means too
// large, < 0 too small. Only the position of the first significant digit matters.
bool tooLarge(std::string_view text, const NumberShape& shape) {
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
    if (shape.exponentPos != npos) {
        std::size_t i = shape.exponentPos + 1;
        bool negativeExponent = false;
        if (i < shape.end && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        long long exponent = 0;
        for (; i < shape.end; ++i) {
            exponent = exponent * 10 + (text[i] - '0');
        }
        magnitude += negativeExponent ? -exponent : exponent;
    }
    return magnitude >= 0;
}

// from_chars wants "[-]digits[.digits][e[-]digits]" with '.' as separator and no '+'.
double convertAccepted(std::string_view text, std::string_view separator,
                       const NumberShape& shape) {
    if (!shape.anyDigit) {
        return shape.negative ? -0.0 : 0.0; // a separator alone reads as zero
    }
    const char* first = text.data() + (shape.negative ? shape.signPos : shape.mantissaBegin);
    const char* last = text.data() + shape.end;

    std::string rewritten;
    std::array<char, 256> local{};
    if (shape.separatorPos != npos && separator != ".") {
        const std::size_t before = shape.separatorPos - static_cast<std::size_t>(first - text.data());
        const std::size_t after = static_cast<std::size_t>(last - first) - before - separator.size();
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
        if (tooLarge(text, shape)) {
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
    if (!matchGrammar(text, separator, shape)) {
        throw ConversionError(text);
    }
    return convertAccepted(text, separator, shape);
}

} // namespace autocore
