// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// The decimal separator of the user's regional settings, as the car writes it into its messages.
// It is "." until the program sets it. The window reads it from the system at start and whenever
// the settings change.
namespace autocore {

std::string decimalSeparator();

// Accepts exactly one Unicode code point in UTF-8; anything else throws std::invalid_argument.
void setDecimalSeparator(std::string_view separator);

// True when text is exactly one well-formed UTF-8 code point.
bool isSingleCodePoint(std::string_view text);

} // namespace autocore
