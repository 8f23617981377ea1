// SPDX-License-Identifier: MIT
#pragma once

// What the core's tests share: the text of the error a call throws, doubles from and to their
// bits, and the tally of the long comparisons against a reference.

#include "errors.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

namespace testhelpers {

// The German text of the error f() throws, as the user would read it; empty when it throws none.
template <typename F> std::string errorOf(F&& f) {
    try {
        f();
    } catch (const autocore::Error& e) {
        return e.what();
    }
    return "";
}

inline double fromBits(std::uint64_t bits) {
    return std::bit_cast<double>(bits);
}

// The double exactly, in hexadecimal ("%a"): the form the tables hold and a mismatch is shown in.
inline std::string hexFloat(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", v);
    return buffer;
}

// Counts a long random test's comparisons with its reference and the mismatches among them. Only
// the first few mismatches are reported, as one wrong rule gives thousands; at the end the
// totals are written with the seed that repeats the run, and the test fails on any mismatch.
class Tally {
public:
    // 'tag' names the comparison in the totals' line, 'name' the tally's part of it.
    Tally(std::string tag, std::string name, std::uint64_t seed)
        : tag_(std::move(tag)), name_(std::move(name)), seed_(seed) {}
    Tally(const Tally&) = delete;
    Tally& operator=(const Tally&) = delete;
    ~Tally() {
        std::cout << "[" << tag_ << "] " << name_ << ": " << compared_ << " compared, "
                  << mismatches_ << " mismatches (seed " << hexSeed() << ")\n";
        EXPECT_EQ(mismatches_, 0u) << name_ << ", seed " << hexSeed();
    }

    // Counts one comparison. 'describe' writes a reported mismatch to the stream it is given,
    // and is called for no other: writing it costs more than the comparison.
    template <typename Describe> void count(bool same, const Describe& describe) {
        ++compared_;
        if (!same && ++mismatches_ <= kReported) {
            std::ostringstream text;
            describe(text);
            ADD_FAILURE() << name_ << ": " << text.str() << " (seed " << hexSeed() << ")";
        }
    }

    std::uint64_t compared() const { return compared_; }

private:
    static constexpr std::uint64_t kReported = 10;

    std::string hexSeed() const {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(seed_));
        return buffer;
    }

    std::string tag_;
    std::string name_;
    std::uint64_t seed_;
    std::uint64_t compared_ = 0;
    std::uint64_t mismatches_ = 0;
};

} // namespace testhelpers
