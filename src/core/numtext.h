// SPDX-License-Identifier: MIT
#pragma once

#include "fparith.h"

#include <cstdint>
#include <string>
#include <string_view>

// Number text as the user reads and types it. Exact and independent of the C library's locale:
// the decimal separator is always passed in (one code point in UTF-8, e.g. "." or ","), never
// taken from setlocale, which the toolkit changes at start-up.
namespace autocore {

// General format: rounded to 18 significant digits (halves to even), then to 15, where a 16th
// digit of 5 or more rounds the magnitude up; trailing zeros dropped. Plain notation for
// 1E-4 <= |value| < 1E15 ("533,333333333333", "0,0001", "500"), otherwise scientific
// ("1E15", "1,5E20", "1E-5"). Zero, also -0, is "0". No thousands separators.
std::string formatFloat(double value, std::string_view separator);
// The same rule for an intermediate that never became a double (it may lie beyond the double
// range): its 18 digits come from its exact decimal expansion.
std::string formatFloat(const Extended& value, std::string_view separator);
// formatFloat's first stage for such a value: its 18 significant digits, rounded to nearest with
// halves to even, in std::to_chars' scientific form ("-1.23456789012345678e+308"); finite values.
std::string scientific18(const Extended& value);

// Plain decimal digits with a leading "-" when negative.
std::string formatInteger(std::int64_t value);

// Reads a number: leading blanks, optional sign, digits with an optional separator (either side
// may be empty, but not both digits and separator missing), optional E/e exponent with optional
// sign and digits (taken while the exponent is below 500), trailing blanks, nothing else.
// Throws ConversionError quoting the text for anything else, FloatOverflow for a number too large
// for a double; a number too small becomes subnormal or (signed) zero.
double parseFloat(std::string_view text, std::string_view separator);

} // namespace autocore
