// SPDX-License-Identifier: MIT
#pragma once

// What the long random tests share: numbers from the environment (to run longer or with another
// seed), a stream of random numbers per test, and uniform draws from it.

#include <cstdint>
#include <cstdlib>
#include <random>

namespace randomcases {

using Rng = std::mt19937_64;

// The environment variable's number (decimal, or hexadecimal with 0x), or the fallback.
inline std::uint64_t envNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    return std::strtoull(text, nullptr, 0);
}

// Each test draws from its own stream so that adding or filtering tests changes nothing else.
inline Rng streamFor(std::uint64_t seed, std::uint64_t salt) {
    std::seed_seq sequence{seed, salt};
    return Rng(sequence);
}

inline std::uint64_t below(Rng& rng, std::uint64_t n) {
    return rng() % n;
}

} // namespace randomcases
