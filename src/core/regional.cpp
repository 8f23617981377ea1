// SPDX-License-Identifier: MIT
#include "regional.h"

#include <stdexcept>

namespace autocore {
namespace {

// Keeps one separator for the whole process in a function-local static, built on first use.
// Readers get a copy, and the setter stores a new text only after the UTF-8 check passes, so a
// rejected one leaves the old separator in place.
std::string& separatorStorage() {
    static std::string separator = ".";
    return separator;
}

} // namespace

std::string decimalSeparator() {
    return separatorStorage();
}

void setDecimalSeparator(std::string_view separator) {
    if (!isSingleCodePoint(separator)) {
        throw std::invalid_argument("decimal separator must be one UTF-8 code point");
    }
    separatorStorage() = separator;
}

bool isSingleCodePoint(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        return text.size() == 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot start a sequence.
        return false;
    }
    // Refuses truncated and trailing bytes, and keeps text[i] in range below.
    if (text.size() != length) {
        return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80) {
            return false;
        }
        // Each continuation byte adds six bits: D9 AB gives 0x19, then 0x66B.
        value = (value << 6) | (byte & 0x3F);
    }
    // Reject overlong forms, surrogates and values beyond Unicode.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Indexed by sequence length: C0 AE decodes to 0x2E, below 0x80, so a two-byte "." is refused.
    return value >= smallest[length] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

} // namespace autocore
