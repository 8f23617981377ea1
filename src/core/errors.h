// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Every error the car or its arithmetic raises carries the German text the user reads,
// in UTF-8, as what(). The window shows what() unchanged (plus its period rule).
namespace autocore {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A non-zero value divided by zero.
class FloatDivisionByZero : public Error {
public:
    FloatDivisionByZero() : Error("Gleitkommadivision durch Null") {}
};

// Zero divided by zero, or a value rounded that lies outside the 64-bit integer range.
class InvalidFloatOperation : public Error {
public:
    InvalidFloatOperation() : Error("Ungültige Gleitkommaoperation") {}
};

// A result too large for a double.
class FloatOverflow : public Error {
public:
    FloatOverflow() : Error("Gleitkommaüberlauf") {}
};

// A whole-number addition whose result leaves the 32-bit range.
class IntegerOverflow : public Error {
public:
    IntegerOverflow() : Error("Integerüberlauf") {}
};

// A text that is not a number; quotes the text exactly as it was typed.
class ConversionError : public Error {
public:
    explicit ConversionError(std::string_view text) : Error(messageFor(text)) {}

private:
    static std::string messageFor(std::string_view text) {
        static constexpr std::string_view tail = "' ist kein gültiger Gleitkommawert";
        std::string message;
        message.reserve(1 + text.size() + tail.size());
        message.push_back('\'');
        message.append(text);
        message.append(tail);
        return message;
    }
};

} // namespace autocore
