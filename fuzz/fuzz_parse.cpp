// SPDX-License-Identifier: MIT
// libFuzzer target: whatever the bytes, parseFloat returns a finite number or throws one of its
// two documented errors with its documented text.
#include "parse_checks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const autofuzz::ParseInput input = autofuzz::splitInput(data, size);
    const std::string failure = autofuzz::checkContract(input.text, input.separator);
    if (!failure.empty()) {
        std::fprintf(stderr, "contract broken: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
