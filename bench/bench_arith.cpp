// SPDX-License-Identifier: MIT
// The cost of the portable arithmetic: the car's formulas in Extended (Boost.Multiprecision's
// 64-bit binary float, as the program computes them) against the same formulas in the hardware's
// long double, which is the x87's 80-bit format on x86 and something else elsewhere. Both sides
// check their faults the same way. For information only; the figures are in the README.
#include "errors.h"
#include "fparith.h"
#include "messages.h"
#include "unitTAuto.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kSetSize = 1024;

// Fuel, distances and consumptions as a user types them.
struct Trip {
    double fuel;
    double distance;
    double consumption;
};

const std::vector<Trip>& trips() {
    static const std::vector<Trip> instance = [] {
        std::mt19937_64 rng(20240601);
        std::vector<Trip> list;
        for (std::size_t i = 0; i < kSetSize; ++i) {
            list.push_back({static_cast<double>(1 + rng() % 600) / 10.0,
                            static_cast<double>(1 + rng() % 5000) / 10.0,
                            static_cast<double>(30 + rng() % 120) / 10.0});
        }
        return list;
    }();
    return instance;
}

double hardwareToDouble(long double value) {
    const auto narrowed = static_cast<double>(value);
    if (std::isinf(narrowed)) {
        throw autocore::FloatOverflow();
    }
    if (std::isnan(narrowed)) {
        throw autocore::InvalidFloatOperation();
    }
    return narrowed;
}

long double hardwareDivide(long double a, long double b) {
    if (b == 0) {
        if (a == 0) {
            throw autocore::InvalidFloatOperation();
        }
        throw autocore::FloatDivisionByZero();
    }
    return a / b;
}

void rangeExtended(benchmark::State& state) {
    for (auto _ : state) {
        for (const Trip& t : trips()) {
            benchmark::DoNotOptimize(
                autocore::toDouble(autocore::divide(t.fuel, t.consumption) * 100.0));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSetSize));
}

void rangeLongDouble(benchmark::State& state) {
    for (auto _ : state) {
        for (const Trip& t : trips()) {
            benchmark::DoNotOptimize(
                hardwareToDouble(hardwareDivide(t.fuel, t.consumption) * 100.0L));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSetSize));
}

// One cycle of the car: refuel, ask the range, drive if it reaches (the fuel used, the odometer).
void cycleExtended(benchmark::State& state) {
    const auto previous = autocore::setMessageHandler([](const std::string&) {});
    for (auto _ : state) {
        for (const Trip& t : trips()) {
            TAuto car("A", 1e9, t.consumption);
            car.Tanken(t.fuel);
            car.Fahren(t.distance);
            benchmark::DoNotOptimize(car.GetTankinhalt());
        }
    }
    autocore::setMessageHandler(previous);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSetSize));
}

// The same cycle with the formulas in long double, on an object like TAuto (a model name, the
// operations virtual), so that only the arithmetic differs.
class HardwareCar {
public:
    explicit HardwareCar(double verbrauch) : Verbrauch(verbrauch) {}
    virtual ~HardwareCar() = default;
    HardwareCar(const HardwareCar&) = delete;
    HardwareCar& operator=(const HardwareCar&) = delete;
    virtual void Tanken(double Menge) {
        Tankinhalt = hardwareToDouble(static_cast<long double>(Tankinhalt) + Menge);
    }
    virtual double GetReichweite() const {
        return hardwareToDouble(hardwareDivide(Tankinhalt, Verbrauch) * 100.0L);
    }
    virtual void Fahren(double Entfernung) {
        if (Tankinhalt != 0.0 && GetReichweite() >= Entfernung) {
            kmStand = autocore::addInt32(
                kmStand, autocore::roundHalfEven(Entfernung)); // the same integer rounding
            Tankinhalt = hardwareToDouble(Tankinhalt - static_cast<long double>(Entfernung) /
                                                           100.0L * Verbrauch);
        }
    }
    double Tankinhalt = 0.0;
    std::int32_t kmStand = 0;
    double Verbrauch;
    std::string Modell = "A";
};

void cycleLongDouble(benchmark::State& state) {
    for (auto _ : state) {
        for (const Trip& t : trips()) {
            HardwareCar car(t.consumption);
            car.Tanken(t.fuel);
            car.Fahren(t.distance);
            benchmark::DoNotOptimize(car.Tankinhalt);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSetSize));
}

} // namespace

BENCHMARK(rangeExtended)->Name("range/Extended");
BENCHMARK(rangeLongDouble)->Name("range/long_double");
BENCHMARK(cycleExtended)->Name("cycle/Extended");
BENCHMARK(cycleLongDouble)->Name("cycle/long_double");

BENCHMARK_MAIN();
