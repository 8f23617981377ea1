// SPDX-License-Identifier: MIT
#include "numtext.h"

#include "errors.h"

#include <charconv>
#include <cstddef>
#include <string>
#include <system_error>

namespace autocore {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// The parts of a text that the grammar accepted. Offsets index the original text.
struct NumberShape {
    std::size_t signPos;       // position of '-' or '+', or npos
    std::size_t mantissaBegin; // first digit or the separator
    std::size_t end;           // one past the last character of the number (before blanks)
    std::size_t separatorPos;  // npos when there is none
    bool negative;
    bool anyDigit;           // the mantissa has at least one digit
    std::size_t exponentPos; // position of 'E'/'e', or npos
    int exponent;            // as the grammar read it, with its sign; 0 without one
};

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t skipDigits(std::string_view text, std::size_t i) {
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    return i;
}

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
    i = skipDigits(text, i);
    shape.anyDigit = i != shape.mantissaBegin;
    shape.separatorPos = npos;
    if (text.substr(i).starts_with(separator)) {
        shape.separatorPos = i;
        i += separator.size();
        const std::size_t fractionBegin = i;
        i = skipDigits(text, i);
        shape.anyDigit = shape.anyDigit || i != fractionBegin;
    }
    if (!shape.anyDigit && shape.separatorPos == npos) {
        return false; // empty mantissa
    }
    shape.exponentPos = npos;
    shape.exponent = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        shape.exponentPos = i;
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        // Digits are taken only while the exponent so far is below 500; a further digit is
        // left over and makes the text invalid below.
        int exponent = 0;
        while (i < n && isDigit(text[i]) && exponent < 500) {
            exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        shape.exponent = negativeExponent ? -exponent : exponent;
    }
    shape.end = i;
    while (i < n && text[i] == ' ') {
        ++i;
    }
    return i == n;
}

// Sign of the decimal magnitude of an accepted number whose value did not fit: >= 0 means too
// large, < 0 too small. Only the position of the first significant digit and the exponent (as
// the grammar read it) matter.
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
    return magnitude + shape.exponent >= 0;
}

// from_chars wants "[-]digits[.digits][e[-]digits]" with '.' as separator and no '+'.
double convertAccepted(std::string_view text, std::string_view separator,
                       const NumberShape& shape) {
    const std::size_t first = shape.negative ? shape.signPos : shape.mantissaBegin;
    std::string_view number = text.substr(first, shape.end - first);
    std::string rewritten;
    if (shape.separatorPos != npos && separator != ".") {
        const std::size_t before = shape.separatorPos - first;
        rewritten.reserve(number.size());
        rewritten.append(number.substr(0, before));
        rewritten.push_back('.');
        rewritten.append(number.substr(before + separator.size()));
        number = rewritten;
    }

    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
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

double parseFloat(std::string_view text, std::string_view separator) {
    NumberShape shape{};
    if (!matchGrammar(text, separator, shape)) {
        throw ConversionError(text);
    }
    if (!shape.anyDigit) {
        return shape.negative ? -0.0 : 0.0; // a separator alone
    }
    return convertAccepted(text, separator, shape);
}

} // namespace autocore
