// SPDX-License-Identifier: MIT
#pragma once

// The checks behind the fuzz targets for autocore::parseFloat. They live apart from libFuzzer so
// that the corpus also replays as an ordinary test in builds without clang.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace autofuzz {

// One fuzz input: the first byte chooses the separator, the remaining bytes are the text.
// The byte is taken modulo 4, so the digits '0' to '3' keep corpus files readable:
// '0' ".", '1' ",", '2' U+066B ARABIC DECIMAL SEPARATOR, '3' U+00B7 MIDDLE DOT.
struct ParseInput {
    std::string_view separator;
    std::string_view text;
};
ParseInput splitInput(const std::uint8_t* data, std::size_t size);

// Every separator a fuzz input can choose, in the order of the selector byte.
inline constexpr std::string_view kSeparators[] = {".", ",", "\u066B", "\u00B7"};

// What an independent reading of the grammar makes of a text.
struct Reading {
    enum class Kind { Rejected, Value, Overflow };
    Kind kind = Kind::Rejected;
    double value = 0.0;     // for Value; underflow already rounded to a subnormal or signed zero
    std::string normalised; // the text as handed to the C library, for messages
};
Reading referenceReading(std::string_view text, std::string_view separator);

// Each returns an empty string when parseFloat behaved, else a description of the failure
// naming the text (escaped).
//
// The contract alone: a finite double, or ConversionError quoting the text, or FloatOverflow.
std::string checkContract(std::string_view text, std::string_view separator);
// Bit for bit the same outcome as referenceReading.
std::string checkAgainstReference(std::string_view text, std::string_view separator);

// Printable ASCII as it is; quotes, backslashes and every other byte escaped (\", \\, \xHH).
std::string escaped(std::string_view bytes);

} // namespace autofuzz
