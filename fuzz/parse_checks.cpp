// SPDX-License-Identifier: MIT
#include "parse_checks.h"

#include "errors.h"
#include "numtext.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <locale.h>
#include <stdexcept>

namespace autofuzz {
namespace {

constexpr std::string_view kConversionTail = "' ist kein gültiger Gleitkommawert";
constexpr std::string_view kOverflowText = "Gleitkommaüberlauf";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string describe(double value) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%.17g (%a, bits %016llx)", value, value,
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
    return buffer;
}

std::string subject(std::string_view text, std::string_view separator) {
    return "text \"" + escaped(text) + "\" with separator \"" + escaped(separator) + "\"";
}

// what() is a C string: a text with a NUL byte can only show up to that byte.
std::string expectedConversionMessage(std::string_view text) {
    std::string message = "'";
    message.append(text);
    message.append(kConversionTail);
    return message.substr(0, message.find('\0'));
}

// What parseFloat did, in the same terms as the reference reading.
struct Outcome {
    Reading::Kind kind = Reading::Kind::Rejected;
    double value = 0.0;
    std::string failure; // a broken contract, whatever the reference says
};

Outcome run(std::string_view text, std::string_view separator) {
    Outcome outcome;
    try {
        outcome.value = autocore::parseFloat(text, separator);
        outcome.kind = Reading::Kind::Value;
        if (!std::isfinite(outcome.value)) {
            outcome.failure = "returned " + describe(outcome.value) + ", not a finite number";
        }
    } catch (const autocore::ConversionError& e) {
        outcome.kind = Reading::Kind::Rejected;
        const std::string expected = expectedConversionMessage(text);
        if (e.what() != expected) {
            outcome.failure = "ConversionError says \"" + escaped(e.what()) + "\", expected \"" +
                              escaped(expected) + "\"";
        }
    } catch (const autocore::FloatOverflow& e) {
        outcome.kind = Reading::Kind::Overflow;
        if (e.what() != kOverflowText) {
            outcome.failure = "FloatOverflow says \"" + escaped(e.what()) + "\"";
        }
    } catch (const std::exception& e) {
        outcome.failure = "threw an undocumented exception: " + escaped(e.what());
    } catch (...) {
        outcome.failure = "threw something that is not a std::exception";
    }
    return outcome;
}

std::string describe(const Reading::Kind kind, double value) {
    switch (kind) {
    case Reading::Kind::Rejected:
        return "ConversionError";
    case Reading::Kind::Overflow:
        return "FloatOverflow";
    case Reading::Kind::Value:
        break;
    }
    return describe(value);
}

#ifdef _WIN32
// MinGW's strtod is its own gdtoa, correctly rounded like glibc's and linked into the program,
// so the reference is the same under Wine and on every Windows; _strtod_l would be whatever the
// installed msvcrt.dll does. It takes the process locale's decimal point, which these checks
// never change; were it not '.', strtod would stop early and the check below would say so.
double readCText(const char* text, char** end) {
    return std::strtod(text, end);
}
#else
// The C library's reader with '.' as separator, whatever the process locale says.
double readCText(const char* text, char** end) {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(text, end, locale);
}
#endif

} // namespace

ParseInput splitInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return {kSeparators[0], {}};
    }
    return {kSeparators[data[0] % 4], {reinterpret_cast<const char*>(data + 1), size - 1}};
}

std::string escaped(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte >= 0x20 && byte < 0x7F) {
            out.push_back(c);
        } else {
            out.append("\\x");
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    return out;
}

Reading referenceReading(std::string_view text, std::string_view separator) {
    // Walks the grammar one character at a time and writes what strtod understands:
    // "[-]digits[.digits][e[-]digits]" with nothing around it.
    Reading reading;
    std::string& out = reading.normalised;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ') {
        ++i;
    }
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') {
            out.push_back('-');
        }
        ++i;
    }
    std::size_t mantissaDigits = 0;
    while (i < n && isDigit(text[i])) {
        out.push_back(text[i]);
        ++i;
        ++mantissaDigits;
    }
    bool hasSeparator = false;
    if (text.substr(i).starts_with(separator)) {
        hasSeparator = true;
        i += separator.size();
        out.push_back('.');
        while (i < n && isDigit(text[i])) {
            out.push_back(text[i]);
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) {
        if (!hasSeparator) {
            return reading; // neither digits nor a separator
        }
        out.pop_back(); // a separator alone stands for zero
        out.push_back('0');
    }
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        std::string exponent;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            if (text[i] == '-') {
                exponent.push_back('-');
            }
            ++i;
        }
        int value = 0;
        std::size_t digits = 0;
        while (i < n && isDigit(text[i]) && value < 500) {
            value = value * 10 + (text[i] - '0');
            exponent.push_back(text[i]);
            ++i;
            ++digits;
        }
        if (digits > 0) { // "5E" and "5E-" mean 5
            out.push_back('e');
            out.append(exponent);
        }
    }
    while (i < n && text[i] == ' ') {
        ++i;
    }
    if (i != n) {
        return reading; // anything else left over, also an exponent digit beyond the limit
    }

    char* end = nullptr;
    errno = 0;
    const double value = readCText(out.c_str(), &end);
    if (end != out.c_str() + out.size()) {
        // The reference itself is broken; no comparison can be trusted.
        std::fprintf(stderr, "strtod stopped early in \"%s\"\n", escaped(out).c_str());
        std::abort();
    }
    // On underflow glibc returns the correctly rounded subnormal or signed zero (with ERANGE);
    // only an infinity means the number is too large.
    if (std::isinf(value)) {
        reading.kind = Reading::Kind::Overflow;
    } else {
        reading.kind = Reading::Kind::Value;
        reading.value = value;
    }
    return reading;
}

std::string checkContract(std::string_view text, std::string_view separator) {
    const Outcome outcome = run(text, separator);
    if (outcome.failure.empty()) {
        return {};
    }
    return subject(text, separator) + ": " + outcome.failure;
}

std::string checkAgainstReference(std::string_view text, std::string_view separator) {
    const Outcome outcome = run(text, separator);
    const Reading expected = referenceReading(text, separator);
    std::string failure = outcome.failure;
    if (failure.empty()) {
        const bool same =
            outcome.kind == expected.kind && (outcome.kind != Reading::Kind::Value ||
                                              std::bit_cast<std::uint64_t>(outcome.value) ==
                                                  std::bit_cast<std::uint64_t>(expected.value));
        if (same) {
            return {};
        }
        failure = "parseFloat gave " + describe(outcome.kind, outcome.value) + ", the reference " +
                  describe(expected.kind, expected.value);
    }
    if (expected.kind != Reading::Kind::Rejected) {
        failure += " (reference read \"" + escaped(expected.normalised) + "\")";
    }
    return subject(text, separator) + ": " + failure;
}

} // namespace autofuzz
