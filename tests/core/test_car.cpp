// SPDX-License-Identifier: MIT
#include "message_recording.h"
#include "messages.h"
#include "regional.h"
#include "testhelpers.h"
#include "unitTAuto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace autocore;
using testhelpers::errorOf;

namespace {

// Each test runs on a fresh fixture object, so messages starts empty and the decimal separator is
// "," unless the test changes it.
class CarTest : public MessageRecordingTest {
protected:
    // Snapshot of everything the queries reveal, to prove that a refusal or a fault changed
    // nothing.
    struct State {
        std::int32_t km;
        double tank;
        bool due;
        // Doubles are compared exactly, so even a last-bit change of the tank counts as a change.
        bool operator==(const State&) const = default;
    };
    // GetReichweite is left out because it throws at zero consumption, a case that
    // FaultsLeaveTheCarAsItWas snapshots. The inspection mark has no query of its own here and
    // shows only through InspektionFaellig.
    static State stateOf(const TAuto& car) {
        return {car.GetkmStand(), car.GetTankinhalt(), car.InspektionFaellig()};
    }
};

} // namespace

TEST_F(CarTest, NewCar) {
    TAuto car("Käfer 1302 🚗", 50, 8);
    EXPECT_EQ(car.GetModell(), "Käfer 1302 🚗");
    EXPECT_EQ(car.GetkmStand(), 0);
    EXPECT_EQ(car.GetTankinhalt(), 0.0);
    EXPECT_EQ(car.GetTankvolumen(), 50.0);
    EXPECT_EQ(car.GetVerbrauch(), 8.0);
    EXPECT_EQ(car.GetReichweite(), 0.0);
    EXPECT_FALSE(car.InspektionFaellig());
    // An empty tank refuses both directions, with one message per attempt; the negative drive
    // would otherwise add fuel.
    car.Fahren(10);
    car.Fahren(-10);
    EXPECT_EQ(messages, (std::vector<std::string>{"Der Tank ist leer!", "Der Tank ist leer!"}));
    EXPECT_EQ(car.GetkmStand(), 0);
}

TEST_F(CarTest, DrivingExactlyTheRangeEmptiesTheTank) {
    TAuto car("A", 50, 8);
    car.Tanken(40);
    // The range is 40 / 8 * 100 = 500 km, and a distance equal to it is accepted: 40 - 500 / 100 *
    // 8 leaves exactly 0. Only the next kilometre meets the empty tank.
    car.Fahren(500);
    EXPECT_EQ(car.GetkmStand(), 500);
    EXPECT_EQ(car.GetTankinhalt(), 0.0);
    EXPECT_TRUE(messages.empty());
    car.Fahren(1);
    EXPECT_EQ(messages, std::vector<std::string>{"Der Tank ist leer!"});
}

TEST_F(CarTest, RangeMessageUsesTheRegionalSeparator) {
    TAuto car("A", 60, 7.5);
    car.Tanken(40);
    EXPECT_DOUBLE_EQ(car.GetReichweite(), 533.333333333333333);
    const auto before = stateOf(car);
    // 600 km exceeds the range of 40 / 7.5 * 100, so the drive is refused whole instead of going
    // as far as the fuel lasts. The message shows the range to 15 significant digits.
    car.Fahren(600);
    EXPECT_EQ(messages,
              std::vector<std::string>{
                  "Wir haben ein Problem ... der Tank reicht nur für 533,333333333333 km !"});
    EXPECT_EQ(stateOf(car), before);

    // The separator is read when the message is built, so the same car switches at once. TearDown
    // sets "." as well, so nothing leaks into other tests.
    setDecimalSeparator(".");
    car.Fahren(600);
    EXPECT_EQ(messages.back(),
              "Wir haben ein Problem ... der Tank reicht nur für 533.333333333333 km !");
}

TEST_F(CarTest, OdometerAddsTheRoundedDistanceButBurnsTheWholeOne) {
    struct Case {
        double distance;
        std::int32_t km;
    };
    // Halves go to the even neighbour: 2.5 gives 2 but 3.5 gives 4. The fuel follows the unrounded
    // distance, so 2.5 km at 10 litres per 100 km leaves 49.75 of 50 litres although the odometer
    // shows 2.
    const Case cases[] = {{2.5, 2}, {3.5, 4}, {0.5, 0}, {0.4, 0}, {1.5, 2}, {-2.5, -2}, {-10, -10}};
    for (const auto& c : cases) {
        TAuto car("A", 100, 10);
        car.Tanken(50);
        car.Fahren(c.distance);
        EXPECT_EQ(car.GetkmStand(), c.km) << c.distance;
        EXPECT_DOUBLE_EQ(car.GetTankinhalt(), 50 - c.distance / 100 * 10) << c.distance;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(CarTest, NegativeDriveAddsFuelBeyondTheCapacity) {
    TAuto car("A", 50, 10);
    car.Tanken(50);
    // -100 / 100 * 10 burns -10 litres, so 50 becomes 60. Driving doesn't cap the tank at its
    // capacity; only Tanken does.
    car.Fahren(-100);
    EXPECT_EQ(car.GetkmStand(), -100);
    EXPECT_EQ(car.GetTankinhalt(), 60.0);
    EXPECT_TRUE(messages.empty());
    // Refuelling nothing now reports the overflow and caps the tank.
    car.Tanken(0);
    EXPECT_EQ(messages, std::vector<std::string>{"Leider sind 10 Liter übergeflossen..."});
    EXPECT_EQ(car.GetTankinhalt(), 50.0);
}

TEST_F(CarTest, Refuelling) {
    struct Case {
        double start;
        double amount;
        double tank;
        const char* message; // empty: none
    };
    // A sum equal to the capacity is no overflow (45 + 5), and negative amounts are taken as they
    // are, even to a tank below zero (0 - 5).
    const Case cases[] = {
        {45, 10, 50, "Leider sind 5 Liter übergeflossen..."},
        {45, 5, 50, ""},
        {45, 5.5, 50, "Leider sind 0,5 Liter übergeflossen..."},
        {10, -5, 5, ""},
        {0, -5, -5, ""},
        {0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        // The recorder lives as long as the test, so the messages of the previous case must go
        // first.
        messages.clear();
        TAuto car("A", 50, 8);
        car.Tanken(c.start);
        car.Tanken(c.amount);
        EXPECT_EQ(car.GetTankinhalt(), c.tank) << c.start << " + " << c.amount;
        if (*c.message) {
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
        } else {
            // The streamed text is evaluated only when the check fails, so front() is never called
            // on an empty vector.
            EXPECT_TRUE(messages.empty()) << messages.front();
        }
    }
}

TEST_F(CarTest, InspectionIsDueStrictlyBeyondTheMark) {
    // A million litres at 1 litre per 100 km keeps the range far above every distance driven here,
    // so no drive is refused.
    TAuto car("A", 1e6, 1);
    car.Tanken(1e6);
    car.Fahren(1000);
    EXPECT_FALSE(car.InspektionFaellig());
    car.Fahren(1);
    EXPECT_TRUE(car.InspektionFaellig());
    car.Inspektion(); // mark 11000
    EXPECT_FALSE(car.InspektionFaellig());
    car.Inspektion(); // nothing due: the mark still moves, to 21000
    // 1001 + 23999 = 25000, which is beyond the mark of 21000.
    car.Fahren(23999);
    EXPECT_EQ(car.GetkmStand(), 25000);
    EXPECT_TRUE(car.InspektionFaellig());
    car.Inspektion(); // 31000
    EXPECT_FALSE(car.InspektionFaellig());
    EXPECT_TRUE(messages.empty());
}

// A mark counted from the odometer would be 35000 here, and the inspection would no longer be due.
TEST_F(CarTest, InspectionMarkCountsFromThePreviousMark) {
    TAuto car("A", 1e6, 1);
    car.Tanken(1e6);
    car.Fahren(25000);
    car.Inspektion(); // 1000 -> 11000, still due at 25000
    EXPECT_TRUE(car.InspektionFaellig());
}

TEST_F(CarTest, FaultsLeaveTheCarAsItWas) {
    struct Case {
        const char* name;
        double capacity, consumption, fuel, distance;
        const char* error;
    };
    // Each case gets past the range check or fails in it: zero consumption already fails when the
    // range is computed. 3e9 km fits 64 bits but not the 32-bit odometer, while -1e19 lies below
    // -2^63 and fails in the rounding itself. In the last case the odometer would fit, but 1e6 /
    // 100 * 1e308 litres would be added, more than a double holds.
    const Case cases[] = {
        {"no consumption", 50, 0, 10, 5, "Gleitkommadivision durch Null"},
        {"beyond 32 bits", 1e12, 1, 1e12, 3e9, "Integerüberlauf"},
        {"beyond 32 bits backwards", 1e12, 1, 1e12, -3e9, "Integerüberlauf"},
        {"beyond 64 bits backwards", 1e12, 1, 1e12, -1e19, "Ungültige Gleitkommaoperation"},
        {"fuel beyond double", 50, 1e308, 10, -1e6, "Gleitkommaüberlauf"},
    };
    for (const auto& c : cases) {
        TAuto car("A", c.capacity, c.consumption);
        car.Tanken(c.fuel);
        // Cleared after refuelling, so the check below sees only what the failing drive reports.
        messages.clear();
        const auto before = stateOf(car);
        EXPECT_EQ(errorOf([&] { car.Fahren(c.distance); }), c.error) << c.name;
        EXPECT_EQ(stateOf(car), before) << c.name;
        EXPECT_TRUE(messages.empty()) << c.name;
    }
}

TEST_F(CarTest, OdometerStopsAtTheEdgeOfItsRange) {
    TAuto car("A", 1e12, 1);
    car.Tanken(1e12);
    car.Fahren(2147483647);
    EXPECT_EQ(car.GetkmStand(), 2147483647);
    const auto before = stateOf(car);
    // The rounded distance is 1, which would take the odometer past the largest 32-bit value. The
    // comparison below shows that no fuel was burned either.
    EXPECT_EQ(errorOf([&] { car.Fahren(1); }), "Integerüberlauf");
    EXPECT_EQ(stateOf(car), before);
    car.Fahren(0.5); // rounds to 0: still fine
    EXPECT_EQ(car.GetkmStand(), 2147483647);
}

TEST_F(CarTest, InspectionMarkRefusesToWrap) {
    TAuto car("A", 1, 1);
    for (int i = 0; i < 214748; ++i) {
        car.Inspektion(); // 1000 + 214748 * 10000 = 2147481000
    }
    // One more step would give 2147491000, above 2147483647.
    EXPECT_EQ(errorOf([&] { car.Inspektion(); }), "Integerüberlauf");
}

// The numerator decides the error at zero consumption: 0 / 0 is an invalid operation, 1 / 0 a
// division by zero. The third car divides by a valid number, but 1e308 / 1e-10 * 100 = 1e320 is
// too large for a double.
TEST_F(CarTest, RangeFaults) {
    TAuto empty("A", 50, 0);
    EXPECT_EQ(errorOf([&] { (void)empty.GetReichweite(); }), "Ungültige Gleitkommaoperation");
    TAuto fuelled("A", 50, 0);
    fuelled.Tanken(1);
    EXPECT_EQ(errorOf([&] { (void)fuelled.GetReichweite(); }), "Gleitkommadivision durch Null");
    TAuto far("A", 1e308, 1e-10);
    far.Tanken(1e308);
    EXPECT_EQ(errorOf([&] { (void)far.GetReichweite(); }), "Gleitkommaüberlauf");
}

TEST_F(CarTest, RefuelOverflowKeepsTheTank) {
    TAuto car("A", 1e308, 1);
    car.Tanken(1e308);
    // The sum 2e308 exceeds the largest double, about 1.8e308, and the error comes before the tank
    // is stored.
    EXPECT_EQ(errorOf([&] { car.Tanken(1e308); }), "Gleitkommaüberlauf");
    EXPECT_EQ(car.GetTankinhalt(), 1e308);
}

// The new tank content of 1e308 fits a double, but the excess over the negative capacity, 1e308 +
// 1e308, doesn't. It must therefore reach the message without being narrowed to a double. The tank
// is then set to the capacity, negative as it is.
TEST_F(CarTest, ExcessBeyondTheDoubleRangeIsStillReported) {
    TAuto car("A", -1e308, 1);
    car.Tanken(1e308);
    EXPECT_EQ(messages, std::vector<std::string>{"Leider sind 2E308 Liter übergeflossen..."});
    EXPECT_EQ(car.GetTankinhalt(), -1e308);
}

namespace {

// A variant with its own range: driving must ask the overridden query, twice when refusing.
class ShortRangeCar : public TAuto {
public:
    using TAuto::TAuto;
    double GetReichweite() const override {
        ++calls;
        return 12.5;
    }
    // Mutable because the overridden query is const and still has to count.
    mutable int calls = 0;
};

} // namespace

TEST_F(CarTest, DrivingAsksTheCarsOwnRange) {
    ShortRangeCar car("A", 50, 1);
    car.Tanken(50); // the base range would be 5000 km
    car.Fahren(13);
    // One call compares 13 with 12.5, the second supplies the number for the message. An accepted
    // drive, as with 12 km below, needs only the first.
    EXPECT_EQ(car.calls, 2);
    EXPECT_EQ(messages, std::vector<std::string>{
                            "Wir haben ein Problem ... der Tank reicht nur für 12,5 km !"});
    EXPECT_EQ(car.GetkmStand(), 0);
    car.calls = 0;
    car.Fahren(12);
    EXPECT_EQ(car.calls, 1);
    EXPECT_EQ(car.GetkmStand(), 12);
}
