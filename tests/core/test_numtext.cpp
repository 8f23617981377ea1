// SPDX-License-Identifier: MIT
#include "errors.h"
#include "numtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace autocore;

namespace {

// One row holds a value and its complete expected text under two separators, so the table test
// also catches a separator that slips into a whole number such as 500 or into an exponent such as
// 1E15.
struct FormatCase {
    double value;
    const char* dot;   // with "." as separator
    const char* comma; // with "," as separator
};

// The rows pin both ends of the plain form: 0.0001 stays plain while 0.00009999 becomes 9.999E-5,
// and 999999999999999 stays plain while 1e15 becomes 1E15. The choice follows the rounded digits:
// 999999999999999.5 lies below 1e15, but its 16th digit 5 carries through all the 9s and gives
// 1E15. Negative zero is expected without its sign.
const FormatCase kFormatCases[] = {
    {0.0, "0", "0"},
    {-0.0, "0", "0"},
    {5.0, "5", "5"},
    {500.0, "500", "500"},
    {-10.0, "-10", "-10"},
    {40.0 / 7.5 * 100.0, "533.333333333333", "533,333333333333"},
    {0.0001, "0.0001", "0,0001"},
    {0.00012345, "0.00012345", "0,00012345"},
    {0.00009999, "9.999E-5", "9,999E-5"},
    {1e-5, "1E-5", "1E-5"},
    {1e15, "1E15", "1E15"},
    {1.5e20, "1.5E20", "1,5E20"},
    {-1.5e20, "-1.5E20", "-1,5E20"},
    {999999999999999.0, "999999999999999", "999999999999999"},
    // 16 digits: the 16th rounds the magnitude up and carries into a new power of ten.
    {9999999999999999.0, "1E16", "1E16"},
    {999999999999999.5, "1E15", "1E15"},
    {123456789012345.6, "123456789012346", "123456789012346"},
    {0.1, "0.1", "0,1"},
    {0.3, "0.3", "0,3"},
    {1.0 / 3.0, "0.333333333333333", "0,333333333333333"},
    {2.0 / 3.0, "0.666666666666667", "0,666666666666667"},
    {-2.0 / 3.0, "-0.666666666666667", "-0,666666666666667"},
    {std::numeric_limits<double>::max(), "1.79769313486232E308", "1,79769313486232E308"},
    {std::numeric_limits<double>::min(), "2.2250738585072E-308", "2,2250738585072E-308"},
    {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324", "4,94065645841247E-324"},
    {1.25, "1.25", "1,25"},
    {100.0, "100", "100"},
    {12345678.9, "12345678.9", "12345678,9"},
    // A 16th digit of exactly 5 rounds the magnitude up, also where the 15th digit is even.
    {1234567890123445.0, "1.23456789012345E15", "1,23456789012345E15"},
    {1234567890123455.0, "1.23456789012346E15", "1,23456789012346E15"},
    {-1234567890123445.0, "-1.23456789012345E15", "-1,23456789012345E15"},
};

} // namespace

TEST(FormatFloat, GeneralFormatTable) {
    for (const auto& c : kFormatCases) {
        EXPECT_EQ(formatFloat(c.value, "."), c.dot) << c.dot;
        EXPECT_EQ(formatFloat(c.value, ","), c.comma) << c.comma;
    }
}

TEST(FormatFloat, SeparatorMayBeAnyCodePoint) {
    EXPECT_EQ(formatFloat(2.5, "\u066B"), "2\u066B5"); // Arabic decimal separator
    EXPECT_EQ(formatFloat(1.5e20, "\u00B7"), "1\u00B75E20");
}

TEST(FormatFloat, TiesAtTheEighteenthDigitGoToEven) {
    // 1125899906842624.125 has 19 significant digits ending in 5: the 18-digit rounding is a
    // tie, which goes to the even 12, then 15 digits with a 16th of 1 round down.
    EXPECT_EQ(formatFloat(1125899906842624.125, "."), "1.12589990684262E15");
    // Its neighbour .375 rounds the tie up to 38; the 16th digit 4 leaves the rest.
    EXPECT_EQ(formatFloat(1125899906842624.375, "."), "1.12589990684262E15");
}

TEST(FormatFloat, ExtendedBeyondDoubleRange) {
    // The conversion has to come before the multiplication, because doubling max() as a double
    // would already give infinity.
    const Extended big = Extended(std::numeric_limits<double>::max()) * 2.0;
    EXPECT_EQ(formatFloat(big, ","), "3,59538626972463E308");
}

TEST(FormatInteger, Table) {
    EXPECT_EQ(formatInteger(0), "0");
    EXPECT_EQ(formatInteger(1010), "1010");
    EXPECT_EQ(formatInteger(-1294967296), "-1294967296");
    // The smallest value has no positive counterpart in 64 bits, so negating it before writing the
    // digits would overflow.
    EXPECT_EQ(formatInteger(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

namespace {

struct ParseCase {
    const char* text;
    double value;
};

// Digits may be missing on either side of the separator, or on both, and an exponent letter
// without digits counts as no exponent. Too small a result becomes a zero that keeps its sign, and
// a zero mantissa stays zero even with E500. Leading zeros of the exponent do not count towards
// its length.
const ParseCase kParseDot[] = {
    {"0", 0.0},
    {"5", 5.0},
    {"  5", 5.0},
    {"5  ", 5.0},
    {"  +5  ", 5.0},
    {"-7.5", -7.5},
    {"7.", 7.0},
    {".5", 0.5},
    {"-.5", -0.5},
    {".", 0.0},
    {"-.", -0.0},
    {"5E", 5.0},
    {"5e+", 5.0},
    {"5E-", 5.0},
    {"1E3", 1000.0},
    {"1e-3", 0.001},
    {"1.5E+2", 150.0},
    {".E5", 0.0},
    {"007", 7.0},
    {"1E308", 1e308},
    {"-1E308", -1e308},
    {"1.7976931348623157E308", std::numeric_limits<double>::max()},
    {"4.9406564584124654E-324", std::numeric_limits<double>::denorm_min()},
    {"1E-310", 1e-310},
    {"1E-400", 0.0},
    {"-1E-400", -0.0},
    {"0E499", 0.0},
    {"0E500", 0.0},
    {"1E-500", 0.0},
    {"1E0000000000000000000003", 1000.0},
    {"1000000000000000000000000000000E-500", 0.0}, // underflows to zero
    {"123456789012345678901234567890", 123456789012345678901234567890.0},
};

// Only FloatOverflow counts as true; another exception leaves the helper and fails the calling
// test, so a text refused as malformed cannot pass for an overflow.
bool throwsOverflow(const char* text) {
    try {
        parseFloat(text, ".");
    } catch (const FloatOverflow&) {
        return true;
    }
    return false;
}

} // namespace

TEST(ParseFloat, AcceptedTexts) {
    for (const auto& c : kParseDot) {
        const double value = parseFloat(c.text, ".");
        EXPECT_EQ(value, c.value) << c.text;
        // -0.0 and 0.0 compare equal, so the sign bit needs its own check for rows such as
        // "-1E-400".
        EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
    }
}

TEST(ParseFloat, OverflowIsAnError) {
    // 1.7976931348623159E308 lies just past the point where rounding still reaches the largest
    // double, whereas the accepted table has the same number ending in 7. In the last text the
    // zeros after the separator lower the magnitude, but not enough to bring it back into range.
    for (const char* text :
         {"1E500", "-1E500", "1.8E308", "1E309", "99999E305", "1.7976931348623159E308", "1E499",
          "0.000000000000000000000000000000000000000001E450"}) {
        EXPECT_TRUE(throwsOverflow(text)) << text;
    }
}

TEST(ParseFloat, InvalidTextsQuoteTheText) {
    // Exponent length separates the two errors: 1E500 is an overflow, but 1E5000 is refused as a
    // text, and so is 1E-5000 instead of becoming zero. Tabs, line ends and no-break spaces are
    // not skipped as blanks are.
    const char* invalid[] = {"",      " ",     "abc", "1E5000", "1E50000",  "5E+5000", "+",
                             "-",     "- 5",   "5 5", "1,5",    "1.000,5",  "1 000",   "\t5",
                             "5\t",   "inf",   "nan", "-inf",   "Infinity", "0x10",    "1e5.5",
                             "E5",    "5EE",   "++5", "1.5.",   "5 .",      "\u00A05", "5d",
                             "1_000", "1'000", "٣",   "5\n",    "1E-5000"};
    for (const char* text : invalid) {
        try {
            parseFloat(text, ".");
            // Reached only if parseFloat returned; the failure is not fatal, so the remaining
            // texts are still tried.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("'") + text + "' ist kein gültiger Gleitkommawert");
        }
    }
}

TEST(ParseFloat, GermanSeparator) {
    EXPECT_EQ(parseFloat("45,5", ","), 45.5);
    EXPECT_EQ(parseFloat("-1,5E20", ","), -1.5e20);
    EXPECT_EQ(parseFloat(",", ","), 0.0);
    // The dot is neither a second decimal separator here nor, in the next text, a mark for
    // grouping thousands.
    EXPECT_THROW(parseFloat("45.5", ","), ConversionError);
    EXPECT_THROW(parseFloat("1.000,5", ","), ConversionError);
}

TEST(ParseFloat, MultiByteSeparator) {
    // This separator takes two bytes in UTF-8, so the reader must match both and step over both
    // before it reads the 5.
    EXPECT_EQ(parseFloat("2\u066B5", "\u066B"), 2.5);
    EXPECT_EQ(parseFloat("\u066B25", "\u066B"), 0.25);
    EXPECT_THROW(parseFloat("2.5", "\u066B"), ConversionError);
    // Only the first byte of the separator must not be taken for a separator.
    EXPECT_THROW(parseFloat("2\xD9", "\u066B"), ConversionError);
}

TEST(ParseFloat, RoundTripsTheWrittenForm) {
    // These values have at most 15 significant digits, so the written form loses nothing. 1.0 /
    // 3.0 would not come back, since it is written as 0,333333333333333.
    for (const double v : {533.333333333333, 1.5e20, 1e-5, 0.0001, 123456.789, -42.0}) {
        EXPECT_EQ(parseFloat(formatFloat(v, ","), ","), v);
    }
}
