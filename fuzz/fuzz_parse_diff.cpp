// SPDX-License-Identifier: MIT
// libFuzzer target: parseFloat against a reading of the same grammar written apart from it and
// converted by the C library. Accepted texts must agree bit for bit, signed zero included;
// overflow must agree with FloatOverflow, rejection with ConversionError.
#include "parse_checks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const autofuzz::ParseInput input = autofuzz::splitInput(data, size);
    const std::string failure = autofuzz::checkAgainstReference(input.text, input.separator);
    if (!failure.empty()) {
        std::fprintf(stderr, "mismatch: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
