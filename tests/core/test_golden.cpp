// SPDX-License-Identifier: MIT
// Golden answers: what the car and the window's fill level gave for these scenarios on x86-64,
// recorded with the hardware's 80-bit long double before the arithmetic became Extended. Every
// machine must give the same doubles, bit for bit (hexadecimal literals, the sign of zero
// included), the same messages and the same errors. The scenarios sit where the arithmetic is
// hard: refusals that extended precision decides, sums and quotients rounded twice (to 64 bits,
// then to a double), products beyond the double range in between, subnormal and tiny results,
// negative zero, 18-digit ties in the overflow text, and the fill level's halves.
#include "fparith.h"
#include "message_recording.h"
#include "testhelpers.h"
#include "unitTAuto.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace autocore;
using namespace testhelpers;

namespace {

// Replays recorded scenarios against TAuto and fillPercent. For each scenario the test builds one
// car and runs the steps on it in order, so a recorded value depends on the steps before it, and
// inserting or reordering steps invalidates the later ones. After each step it compares the
// message or error, a double bit for bit in value and sign, and the odometer. Tanken and Fahren
// change the car, while Reichweite and Prozent only ask for a figure derived from its contents.
enum class Op { Tanken, Fahren, Reichweite, Prozent };

struct Step {
    // Selects both the call made and where the compared double comes from: the tank for Tanken and
    // Fahren, the call's own result for the other two.
    Op op;
    // May be negative. At 10 l/100 km, driving -100 km raises the contents from 50 to 60 litres
    // and takes the odometer to -100.
    double argument;     // litres for Tanken, kilometres for Fahren; unused otherwise
    const char* outcome; // the message shown or the error thrown; "" for neither
    // Hexadecimal because decimal text hides the last bits: the first scenario's message says 122
    // km, yet the recorded range 0x1.e7fffffffffffp+6 is one double below 122. When Tanken or
    // Fahren fails, this is still the contents, which must not have changed; when a query fails,
    // it is not checked.
    double value;        // Tankinhalt after Tanken and Fahren, the range, or the fill level
    // Distances are rounded half to even before they are added: 2.5 km gives 2, then 3.5 km adds 4
    // and makes 6. A further 0.5 km adds nothing here, though it still uses fuel.
    std::int32_t km;     // the odometer after the step
};

// Brace initialisation fills the members by position, so swapping capacity and consumption would
// compile and silently describe another car.
struct Scenario {
    const char* name;
    // Also the level the contents are set to when refuelling overflows: 1286.28 litres into an
    // empty 0.665 litre tank leave 0.665 and report 1285.615 as spilled. Zero and negative
    // capacities are legal inputs here.
    double capacity;
    // Litres per 100 km. Zero makes the range fail, with an invalid operation on an empty tank and
    // a division by zero on a filled one; a negative value gives a negative range, or -0 when the
    // result is too small for a double.
    double consumption;
    // Run on one car without a reset. In the scenario of the sum rounded twice, 1 litre plus
    // slightly more than 2^-53 becomes 1 + 2^-53 in 64 bits, a tie that then falls to 1 as a
    // double; rounding once would give the next double above 1.
    std::vector<Step> steps;
};

// clang-format off
const Scenario kScenarios[] = {
    {"6,1 l at 5 l/100 km reach only 122 km in extended precision", 0x1.f4p+9, 0x1.4p+2,
     {
         {Op::Tanken, 0x1.8666666666666p+2, "", 0x1.8666666666666p+2, 0},
         {Op::Reichweite, 0x0p+0, "", 0x1.e7fffffffffffp+6, 0},
         {Op::Fahren, 0x1.e8p+6, "Wir haben ein Problem ... der Tank reicht nur für 122 km !", 0x1.8666666666666p+2, 0},
         {Op::Prozent, 0x0p+0, "", 0x1p+0, 0},
         {Op::Fahren, 0x1.e7fffffffffffp+6, "", 0x1.998p-52, 122},
         {Op::Reichweite, 0x0p+0, "", 0x1.ffep-48, 122},
     }},
    {"0,7 l at 1,25 l/100 km reach exactly 56 km in extended precision", 0x1.9p+5, 0x1.4p+0,
     {
         {Op::Tanken, 0x1.6666666666666p-1, "", 0x1.6666666666666p-1, 0},
         {Op::Reichweite, 0x0p+0, "", 0x1.cp+5, 0},
         {Op::Fahren, 0x1.cp+5, "", -0x1.998p-55, 56},
         {Op::Reichweite, 0x0p+0, "", -0x1.ffep-49, 56},
     }},
    {"the fuel left decided by the extended intermediates", 0x1p+0, 0x1.d333333333333p+2,
     {
         {Op::Tanken, 0x1.999999999999ap-4, "", 0x1.999999999999ap-4, 0},
         {Op::Fahren, 0x1.199999999999ap+0, "", 0x1.42c3c9eecbfb2p-6, 1},
         {Op::Reichweite, 0x0p+0, "", 0x1.1456f848f1458p-2, 1},
         {Op::Prozent, 0x0p+0, "", 0x1p+1, 1},
     }},
    {"a sum rounded twice, to 64 bits and then to a double", 0x1p+1, 0x1p+0,
     {
         {Op::Tanken, 0x1p+0, "", 0x1p+0, 0},
         {Op::Tanken, 0x1.0000000000001p-53, "", 0x1p+0, 0},
         {Op::Prozent, 0x0p+0, "", 0x1.9p+5, 0},
     }},
    {"a range rounded twice", 0x1.f4p+9, 0x1.ca3d70a3d70a4p+1,
     {
         {Op::Tanken, 0x1.77f851eb851ecp+9, "", 0x1.77f851eb851ecp+9, 0},
         {Op::Reichweite, 0x0p+0, "", 0x1.482fa4782253p+14, 0},
         {Op::Fahren, 0x1.483p+14, "Wir haben ein Problem ... der Tank reicht nur für 21003,9106145251 km !", 0x1.77f851eb851ecp+9, 0},
     }},
    {"the fuel used beyond the double range in between", 0x1.e42d130773b76p+1023, -0x1.1ccf385ebc8ap+1023,
     {
         {Op::Tanken, 0x1.e42d130773b76p+1023, "", 0x1.e42d130773b76p+1023, 0},
         {Op::Reichweite, 0x0p+0, "", -0x1.54p+7, 0},
         {Op::Fahren, -0x1.68p+7, "", -0x1.c7b1f3cac743ap+1019, -180},
         {Op::Reichweite, 0x0p+0, "", 0x1.4000000000005p+3, -180},
         {Op::Prozent, 0x0p+0, "", 0x0p+0, -180},
     }},
    {"1E307 x 100 overflows only when stored", 0x1.1ccf385ebc8ap+1023, 0x1p+0,
     {
         {Op::Tanken, 0x1.c7b1f3cac7433p+1019, "", 0x1.c7b1f3cac7433p+1019, 0},
         {Op::Reichweite, 0x0p+0, "Gleitkommaüberlauf", 0x0p+0, 0},
         {Op::Fahren, 0x1p+0, "Gleitkommaüberlauf", 0x1.c7b1f3cac7433p+1019, 0},
         {Op::Prozent, 0x0p+0, "", 0x1.4p+3, 0},
     }},
    {"1E307 x 100 in between, the range fits", 0x1.1ccf385ebc8ap+1023, 0x1.4p+3,
     {
         {Op::Tanken, 0x1.c7b1f3cac7433p+1019, "", 0x1.c7b1f3cac7433p+1019, 0},
         {Op::Reichweite, 0x0p+0, "", 0x1.1ccf385ebc8ap+1023, 0},
         {Op::Fahren, 0x1.1ccf385ebc8ap+1023, "Ungültige Gleitkommaoperation", 0x1.c7b1f3cac7433p+1019, 0},
         {Op::Fahren, 0x1.6345785d8ap+56, "Integerüberlauf", 0x1.c7b1f3cac7433p+1019, 0},
         {Op::Prozent, 0x0p+0, "", 0x1.4p+3, 0},
     }},
    {"refuelling beyond the double range", 0x1.1ccf385ebc8ap+1023, 0x1p+0,
     {
         {Op::Tanken, 0x1.1ccf385ebc8ap+1023, "", 0x1.1ccf385ebc8ap+1023, 0},
         {Op::Tanken, 0x1.1ccf385ebc8ap+1023, "Gleitkommaüberlauf", 0x1.1ccf385ebc8ap+1023, 0},
         {Op::Tanken, 0x1.fffffffffffffp+1023, "Gleitkommaüberlauf", 0x1.1ccf385ebc8ap+1023, 0},
         {Op::Prozent, 0x0p+0, "", 0x1.9p+6, 0},
     }},
    {"an excess beyond the double range is still written", -0x1.fffffffffffffp+1023, 0x1p+0,
     {
         {Op::Tanken, 0x1.fffffffffffffp+1023, "Leider sind 3,59538626972463E308 Liter übergeflossen...", -0x1.fffffffffffffp+1023, 0},
         {Op::Tanken, 0x1.1ccf385ebc8ap+1023, "Leider sind 1E308 Liter übergeflossen...", -0x1.fffffffffffffp+1023, 0},
         {Op::Prozent, 0x0p+0, "", 0x1.9p+6, 0},
     }},
    {"an excess tie at the 18th digit that makes the 16th a 5", 0x1.2p+2, 0x1p+0,
     {
         {Op::Tanken, 0x1.b69b4ba630f2ap+56, "Leider sind 1,23456789012346E17 Liter übergeflossen...", 0x1.2p+2, 0},
     }},
    {"an excess tie at the 18th digit that stays below", 0x1.6p+2, 0x1p+0,
     {
         {Op::Tanken, 0x1.b69b4ba630f2ap+56, "Leider sind 1,23456789012345E17 Liter übergeflossen...", 0x1.6p+2, 0},
     }},
    {"an excess that a double could not hold exactly", 0x1.547ae147ae148p-1, 0x1p+0,
     {
         {Op::Tanken, 0x1.4191eb851eb85p+10, "Leider sind 1285,615 Liter übergeflossen...", 0x1.547ae147ae148p-1, 0},
     }},
    {"subnormal tank contents", 0x0.00000000007e8p-1022, 0x1.8p+1,
     {
         {Op::Tanken, 0x0.00000000017b8p-1022, "Leider sind 1,99997773436537E-320 Liter übergeflossen...", 0x0.00000000007e8p-1022, 0},
         {Op::Reichweite, 0x0p+0, "", 0x0.000000001078bp-1022, 0},
         {Op::Prozent, 0x0p+0, "", 0x1.9p+6, 0},
         {Op::Fahren, 0x0.00000000943e7p-1022, "Wir haben ein Problem ... der Tank reicht nur für 3,33331269279714E-319 km !", 0x0.00000000007e8p-1022, 0},
         {Op::Reichweite, 0x0p+0, "", 0x0.000000001078bp-1022, 0},
     }},
    {"a range too small for a double is zero, and keeps its sign", 0x1p+0, -0x1.2a05f2p+33,
     {
         {Op::Tanken, 0x0.0000000000001p-1022, "", 0x0.0000000000001p-1022, 0},
         {Op::Reichweite, 0x0p+0, "", -0x0p+0, 0},
         {Op::Fahren, -0x0p+0, "", 0x0.0000000000001p-1022, 0},
         {Op::Prozent, 0x0p+0, "", 0x0p+0, 0},
     }},
    {"a range just inside the subnormals, rounded once", 0x1p+0, 0x1.8p+1,
     {
         {Op::Tanken, 0x0.012688b70e62bp-1022, "", 0x0.012688b70e62bp-1022, 0},
         {Op::Reichweite, 0x0p+0, "", 0x0.2659cd2b34d99p-1022, 0},
         {Op::Tanken, -0x0.012688b70e62bp-1022, "", 0x0p+0, 0},
         {Op::Tanken, 0x1.0000000000001p-1022, "", 0x1.0000000000001p-1022, 0},
         {Op::Reichweite, 0x0p+0, "", 0x1.0aaaaaaaaaaacp-1017, 0},
     }},
    {"negative zero capacity", -0x0p+0, 0x1.4p+2,
     {
         {Op::Tanken, 0x1.4p+2, "Leider sind 5 Liter übergeflossen...", -0x0p+0, 0},
         {Op::Reichweite, 0x0p+0, "", -0x0p+0, 0},
         {Op::Prozent, 0x0p+0, "Ungültige Gleitkommaoperation", 0x0p+0, 0},
         {Op::Fahren, 0x1p+0, "Der Tank ist leer!", -0x0p+0, 0},
     }},
    {"fill level: halves to even and extended precision", 0x1.4p+3, 0x1p+0,
     {
         {Op::Tanken, 0x1.999999999999ap-5, "", 0x1.999999999999ap-5, 0},
         {Op::Prozent, 0x0p+0, "", 0x1p+0, 0},
         {Op::Tanken, 0x1.999999999999ap-4, "", 0x1.3333333333334p-3, 0},
         {Op::Prozent, 0x0p+0, "", 0x1p+1, 0},
         {Op::Tanken, 0x1.999999999999ap-4, "", 0x1p-2, 0},
         {Op::Prozent, 0x0p+0, "", 0x1p+1, 0},
     }},
    {"fill level at the warning marks", 0x1.9p+6, 0x1p+0,
     {
         {Op::Tanken, 0x1.4p+1, "", 0x1.4p+1, 0},
         {Op::Prozent, 0x0p+0, "", 0x1p+1, 0},
         {Op::Tanken, 0x1p-1, "", 0x1.8p+1, 0},
         {Op::Prozent, 0x0p+0, "", 0x1.8p+1, 0},
         {Op::Tanken, 0x1.ep+2, "", 0x1.5p+3, 0},
         {Op::Prozent, 0x0p+0, "", 0x1.4p+3, 0},
         {Op::Tanken, 0x1p-1, "", 0x1.6p+3, 0},
         {Op::Prozent, 0x0p+0, "", 0x1.6p+3, 0},
     }},
    {"fill level of a huge tank", 0x1.ab36d48e1acfp+1023, 0x1p+0,
     {
         {Op::Tanken, 0x1.1ccf385ebc8ap+1023, "", 0x1.1ccf385ebc8ap+1023, 0},
         {Op::Prozent, 0x0p+0, "", 0x1.0cp+6, 0},
         {Op::Fahren, -0x1.2a05f2p+32, "Gleitkommaüberlauf", 0x1.1ccf385ebc8ap+1023, 0},
         {Op::Prozent, 0x0p+0, "", 0x1.0cp+6, 0},
     }},
    {"fill level beyond the capacity and below zero", 0x1.9p+5, 0x1.4p+3,
     {
         {Op::Tanken, 0x1.9p+5, "", 0x1.9p+5, 0},
         {Op::Fahren, -0x1.9p+6, "", 0x1.ep+5, -100},
         {Op::Prozent, 0x0p+0, "", 0x1.9p+6, -100},
         {Op::Tanken, -0x1.9p+7, "", -0x1.18p+7, -100},
         {Op::Prozent, 0x0p+0, "", 0x0p+0, -100},
     }},
    {"fill level without a capacity", 0x0p+0, 0x1p+0,
     {
         {Op::Tanken, 0x1.4p+2, "Leider sind 5 Liter übergeflossen...", 0x0p+0, 0},
         {Op::Prozent, 0x0p+0, "Ungültige Gleitkommaoperation", 0x0p+0, 0},
         {Op::Tanken, -0x1.4p+2, "", -0x1.4p+2, 0},
         {Op::Prozent, 0x0p+0, "Gleitkommadivision durch Null", 0x0p+0, 0},
     }},
    {"no consumption", 0x1.9p+5, 0x0p+0,
     {
         {Op::Reichweite, 0x0p+0, "Ungültige Gleitkommaoperation", 0x0p+0, 0},
         {Op::Tanken, 0x1.4p+3, "", 0x1.4p+3, 0},
         {Op::Reichweite, 0x0p+0, "Gleitkommadivision durch Null", 0x0p+0, 0},
         {Op::Fahren, 0x1.4p+2, "Gleitkommadivision durch Null", 0x1.4p+3, 0},
         {Op::Prozent, 0x0p+0, "", 0x1.4p+4, 0},
     }},
    {"distances rounded to whole kilometres", 0x1.d1a94a2p+39, 0x1p+0,
     {
         {Op::Tanken, 0x1.d1a94a2p+39, "", 0x1.d1a94a2p+39, 0},
         {Op::Fahren, 0x1.4p+1, "", 0x1.d1a94a1ffff33p+39, 2},
         {Op::Fahren, 0x1.cp+1, "", 0x1.d1a94a1fffe14p+39, 6},
         {Op::Fahren, 0x1p-1, "", 0x1.d1a94a1fffdebp+39, 6},
         {Op::Fahren, -0x1p-1, "", 0x1.d1a94a1fffe14p+39, 6},
         {Op::Fahren, 0x1.65a0bcp+31, "Integerüberlauf", 0x1.d1a94a1fffe14p+39, 6},
         {Op::Fahren, -0x1.158e460913dp+63, "Ungültige Gleitkommaoperation", 0x1.d1a94a1fffe14p+39, 6},
     }},
};
// clang-format on

const char* nameOf(Op op) {
    switch (op) {
    case Op::Tanken:
        return "Tanken";
    case Op::Fahren:
        return "Fahren";
    case Op::Reichweite:
        return "GetReichweite";
    case Op::Prozent:
        return "fill level";
    }
    // Reached only for a value outside the enumerators; the switch has no default.
    return "?";
}

// Adds nothing of its own; the base supplies the messages list that the test reads. All scenarios
// run in one test and so share that list.
class Golden : public MessageRecordingTest {};

} // namespace

TEST_F(Golden, Scenarios) {
    for (const Scenario& scenario : kScenarios) {
        // A new car starts with an empty tank and the odometer at 0, so no scenario inherits
        // contents or kilometres from the one before.
        TAuto car("A", scenario.capacity, scenario.consumption);
        int index = 0;
        for (const Step& step : scenario.steps) {
            ++index;
            // Lives until the end of this iteration, so a failure below names its scenario and
            // step. The argument is printed in hexadecimal to match the table's literals.
            SCOPED_TRACE(std::string(scenario.name) + ", step " + std::to_string(index) + ": " +
                         nameOf(step.op) + " " + hexFloat(step.argument));
            // The list outlives the step; without this, an earlier message would be taken for this
            // step's outcome.
            messages.clear();
            double value = 0;
            const std::string error = errorOf([&] {
                switch (step.op) {
                case Op::Tanken:
                    car.Tanken(step.argument);
                    break;
                case Op::Fahren:
                    // A refused drive must leave both fuel and odometer alone. In the last
                    // scenario 3e9 km fails because the odometer cannot hold it, and about -1e19
                    // km because it exceeds int64 already when rounded.
                    car.Fahren(step.argument);
                    break;
                case Op::Reichweite:
                    value = car.GetReichweite();
                    break;
                case Op::Prozent:
                    // Rounds half to even and clamps to 0 to 100. With a capacity of 10, 0.25
                    // litres is exactly 2.5 and gives 2, but the double nearest 0.05 lies slightly
                    // above it, so its 0.5 percent gives 1 and not 0.
                    value = fillPercent(car.GetTankinhalt(), car.GetTankvolumen());
                    break;
                }
            });
            // A step records a single outcome, so a second message, or a message followed by an
            // error, would go unnoticed below. Being an ASSERT, it ends the whole test, remaining
            // scenarios included.
            ASSERT_LE(messages.size() + (error.empty() ? 0 : 1), 1u);
            const std::string outcome = error.empty() && !messages.empty() ? messages[0] : error;
            EXPECT_EQ(outcome, step.outcome);
            if (step.op == Op::Tanken || step.op == Op::Fahren) {
                // Read even after an error, which proves that a failed call left the tank
                // unchanged.
                value = car.GetTankinhalt();
            } else if (!error.empty()) {
                // Makes the comparison below pass on purpose, since the error text has already
                // been checked.
                value = step.value; // nothing computed
            }
            // Equality alone would accept 0.0 for -0.0, hence the sign check; a NaN would fail, as
            // it equals nothing.
            EXPECT_TRUE(value == step.value && std::signbit(value) == std::signbit(step.value))
                << "got " << hexFloat(value) << ", recorded " << hexFloat(step.value);
            EXPECT_EQ(car.GetkmStand(), step.km);
        }
    }
}
