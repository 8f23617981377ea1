// SPDX-License-Identifier: MIT
// Replays the fuzz corpus through the fuzz targets' own checks, without libFuzzer, so every
// build runs it. Each text is also tried with every other separator, where it mostly turns into
// a rejection that must still quote the text exactly.
//
// AUTO_FUZZ_CORPUS names another directory to replay, e.g. a corpus grown by scripts/fuzz.sh or
// a crash file's directory.
#include "parse_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct CorpusFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

std::filesystem::path corpusDirectory() {
    const char* other = std::getenv("AUTO_FUZZ_CORPUS");
    return other != nullptr && *other != '\0' ? other : AUTO_FUZZ_CORPUS_DIR;
}

std::vector<CorpusFile> loadCorpus() {
    std::vector<CorpusFile> files;
    for (const auto& entry : std::filesystem::directory_iterator(corpusDirectory())) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        files.push_back({entry.path().filename().string(),
                         {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}});
    }
    std::sort(files.begin(), files.end(),
              [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
    return files;
}

class FuzzCorpus : public testing::Test {
protected:
    static void SetUpTestSuite() { corpus_ = new std::vector<CorpusFile>(loadCorpus()); }
    static void TearDownTestSuite() {
        delete corpus_;
        corpus_ = nullptr;
    }
    static std::vector<CorpusFile>* corpus_;
};

std::vector<CorpusFile>* FuzzCorpus::corpus_ = nullptr;

} // namespace

TEST_F(FuzzCorpus, ReplaysAsTheFuzzTargetsSeeIt) {
    ASSERT_FALSE(corpus_->empty()) << "no files in " << corpusDirectory();
    for (const auto& file : *corpus_) {
        const auto input = autofuzz::splitInput(file.bytes.data(), file.bytes.size());
        EXPECT_EQ(autofuzz::checkContract(input.text, input.separator), "") << file.name;
        EXPECT_EQ(autofuzz::checkAgainstReference(input.text, input.separator), "") << file.name;
    }
}

TEST_F(FuzzCorpus, EveryTextWithEverySeparator) {
    for (const auto& file : *corpus_) {
        const auto input = autofuzz::splitInput(file.bytes.data(), file.bytes.size());
        for (const auto separator : autofuzz::kSeparators) {
            EXPECT_EQ(autofuzz::checkAgainstReference(input.text, separator), "") << file.name;
        }
    }
}

// A seed corpus that only ever reaches one outcome would let whole paths go unreplayed; the
// grown corpora of scripts/fuzz.sh are not held to this.
TEST_F(FuzzCorpus, SeedsReachEveryKindOfOutcome) {
    if (std::getenv("AUTO_FUZZ_CORPUS") != nullptr) {
        GTEST_SKIP() << "another corpus replayed";
    }
    int rejected = 0, overflow = 0, negativeZero = 0, subnormal = 0, normal = 0;
    for (const auto& file : *corpus_) {
        const auto input = autofuzz::splitInput(file.bytes.data(), file.bytes.size());
        const auto reading = autofuzz::referenceReading(input.text, input.separator);
        switch (reading.kind) {
        case autofuzz::Reading::Kind::Rejected:
            ++rejected;
            break;
        case autofuzz::Reading::Kind::Overflow:
            ++overflow;
            break;
        case autofuzz::Reading::Kind::Value:
            if (reading.value == 0.0 && std::signbit(reading.value)) {
                ++negativeZero;
            } else if (std::fpclassify(reading.value) == FP_SUBNORMAL) {
                ++subnormal;
            } else if (std::isnormal(reading.value)) {
                ++normal;
            }
            break;
        }
    }
    EXPECT_GT(rejected, 0);
    EXPECT_GT(overflow, 0);
    EXPECT_GT(negativeZero, 0);
    EXPECT_GT(subnormal, 0);
    EXPECT_GT(normal, 0);
}
