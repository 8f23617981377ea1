// SPDX-License-Identifier: MIT
// Number text against the standard library's own conversions, on the same data: reading against
// std::from_chars, writing against std::to_chars in scientific form with precision 17, the 18
// significant digits that formatFloat must get exactly before it rounds to what it shows. Each
// iteration walks the whole set, so items per second compare directly.
#include "numtext.h"

#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr std::size_t kSetSize = 4096;

struct Data {
    std::vector<std::string> texts; // '.' as separator, readable by both sides
    std::vector<double> values;     // the values of those texts
};

std::string seventeenDigits(double v) {
    std::array<char, 64> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v,
                                   std::chars_format::scientific, 16)
                         .ptr;
    return std::string(buffer.data(), end);
}

// A third each: short inputs as typed, results of the car's arithmetic as displayed, and random
// bit patterns with 17 digits (the hardest case for both sides).
Data makeData() {
    static const char* const kTyped[] = {"5",   "45.5", "0.25", "100",    "7.5", "1000",
                                         "0.1", "60",   "12.5", "3.1415", "950", "40"};
    std::mt19937_64 rng(20240601);
    Data data;
    for (std::size_t i = 0; i < kSetSize; ++i) {
        std::string text;
        switch (i % 3) {
        case 0:
            text = kTyped[rng() % std::size(kTyped)];
            break;
        case 1: {
            // Consumption per 100 km, distances from fuel and the like: a / b * c.
            const auto a = static_cast<double>(1 + rng() % 2000) / 2.0;
            const auto b = static_cast<double>(1 + rng() % 400) / 4.0;
            const auto c = static_cast<double>(1 + rng() % 100);
            text = autocore::formatFloat(a / b * c, ".");
            break;
        }
        default: {
            double v = 0;
            do {
                v = std::bit_cast<double>(rng());
            } while (!std::isfinite(v));
            text = seventeenDigits(v);
        }
        }
        data.values.push_back(autocore::parseFloat(text, "."));
        data.texts.push_back(std::move(text));
    }
    return data;
}

const Data& data() {
    static const Data instance = makeData();
    return instance;
}

void readParseFloat(benchmark::State& state) {
    const auto& texts = data().texts;
    for (auto _ : state) {
        for (const auto& text : texts) {
            benchmark::DoNotOptimize(autocore::parseFloat(text, "."));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void readFromChars(benchmark::State& state) {
    const auto& texts = data().texts;
    for (auto _ : state) {
        for (const auto& text : texts) {
            double v = 0;
            auto result = std::from_chars(text.data(), text.data() + text.size(), v);
            benchmark::DoNotOptimize(v);
            benchmark::DoNotOptimize(result.ec);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void writeFormatFloat(benchmark::State& state) {
    const auto& values = data().values;
    for (auto _ : state) {
        for (const double v : values) {
            std::string text = autocore::formatFloat(v, ".");
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void writeToChars(benchmark::State& state) {
    const auto& values = data().values;
    std::array<char, 64> buffer{};
    for (auto _ : state) {
        for (const double v : values) {
            auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v,
                                        std::chars_format::scientific, 17);
            benchmark::DoNotOptimize(result.ptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

} // namespace

BENCHMARK(readParseFloat)->Name("read/parseFloat");
BENCHMARK(readFromChars)->Name("read/from_chars");
BENCHMARK(writeFormatFloat)->Name("write/formatFloat");
BENCHMARK(writeToChars)->Name("write/to_chars");

BENCHMARK_MAIN();
