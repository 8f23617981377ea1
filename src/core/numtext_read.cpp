// SPDX-License-Identifier: MIT
#include "numtext.h"

#include "errors.h"

#include <fast_float/fast_float.h>

#include <cmath>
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
    bool anyDigit; // the mantissa has at least one digit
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
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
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

// fast_float wants "[-]digits[.digits][e[-]digits]" with '.' as separator and no '+'.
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

    // fast_float rounds exactly, as std::from_chars does, and exists wherever the program is
    // built: the C++ library of emscripten has no std::from_chars for double. A value beyond the
    // format comes back as infinity and one below it as zero of its sign; fast_float 3.9 (Debian
    // 12) reports no error then, 8.0 (Debian 13) result_out_of_range.
    double value = 0.0;
    // An exponent without digits ("5E", which the grammar takes as "5") ends the number before it.
    const auto result = fast_float::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec != std::errc() && result.ec != std::errc::result_out_of_range) {
        throw ConversionError(text); // unreachable once the grammar accepted the text
    }
    if (std::isinf(value)) {
        throw FloatOverflow();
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
