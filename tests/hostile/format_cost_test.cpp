// Starts of files built to make a careless reader of the feed's format slow. The converter reads
// the format of a first record of any length, so the reader must stay linear beyond the hints'
// 1 MiB: each input is read at an eighth of its size and at its full size, and linear cost makes
// the larger about 8 times dearer, quadratic cost 64 times; 24 is the line, as in cost_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "hostile_support.h"
#include "kavro/feed_format.h"

namespace kavro::testing {
namespace {

// The CPU time of reading the format of `text` often enough to take 50 ms at least.
double secondsPerRead(const std::string& text) {
    std::size_t reads = 0;
    std::size_t sampled = 0;
    const double start = processCpuSeconds();
    double spent = 0;
    do {
        sampled += readFeedFormat(text, false).sampledRecords;
        ++reads;
        spent = processCpuSeconds() - start;
    } while (spent < 0.05);
    EXPECT_EQ(sampled, 0u);  // keeps the reads from being left out
    return spent / static_cast<double>(reads);
}

void expectLinearCost(const std::function<std::string(std::size_t)>& make, std::size_t size) {
    constexpr std::size_t sizeFactor = 8;
    constexpr double costLimit = 24;
    size = scaledForBuild(size);
    const std::string small = make(size / sizeFactor);
    const std::string full = make(size);
    double smallTime = 0;
    double fullTime = 0;
    for (int turn = 0; turn < 3; ++turn) {
        const double smallTurn = secondsPerRead(small);
        const double fullTurn = secondsPerRead(full);
        if (turn == 0 || smallTurn < smallTime) smallTime = smallTurn;
        if (turn == 0 || fullTurn < fullTime) fullTime = fullTurn;
    }
    std::printf("size %zu: %.6f s, size %zu: %.6f s, ratio %.1f (limit %.0f)\n", size / sizeFactor,
                smallTime, size, fullTime, fullTime / smallTime, costLimit);
    EXPECT_LT(fullTime, costLimit * smallTime) << "cost grows faster than the input";
}

// Each of them is one record that never ends: the reader takes all of it.
TEST(FormatReaderCost, BackslashesInAQuotedValueThatNeverCloses) {
    expectLinearCost([](std::size_t size) { return "1001,\"" + std::string(size, '\\'); }, 4 << 20);
}

TEST(FormatReaderCost, SeparatorsOfEveryKindOnOneLine) {
    const auto make = [](std::size_t size) {
        std::string text;
        while (text.size() < size) text += ",;\t|\"\"";
        return text;
    };
    expectLinearCost(make, 4 << 20);
}

TEST(FormatReaderCost, QuotesOpeningAndClosing) {
    const auto make = [](std::size_t size) {
        std::string text;
        while (text.size() < size) text += "\"a\\\"\"\"b\",";
        return text;
    };
    expectLinearCost(make, 4 << 20);
}

}  // namespace
}  // namespace kavro::testing
