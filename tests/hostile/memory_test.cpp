// Memory is bounded by the longest record, not by the file: kavro-check checks a 1 GiB file of
// ordinary records in well under 64 MiB of resident memory, in either output format.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t fileSize = std::uintmax_t{1} << 30;
constexpr long residentLimitKiB = 64 * 1024;

// About 1 MiB of records: clean ones, one with a warning and one rejected; the file repeats
// it. The report stays small, since a warning is reported once and each error briefly.
struct Block {
    std::string input;
    std::string ok;
    std::size_t accepted = 1;  // the warned record
};

Block recordBlock() {
    Block block;
    const std::string warned = makeRecord({{13, ""}}) + "\r\n";
    block.input = warned + "a,b\r\n";
    block.ok = warned;
    for (int stock = 0; block.input.size() < (1 << 20); ++stock) {
        const std::string record =
            makeRecord({{5, "\"ST" + std::to_string(stock) + "\""}, {15, std::to_string(stock)}}) +
            "\r\n";
        block.input += record;
        block.ok += record;
        ++block.accepted;
    }
    return block;
}

void writeRepeated(const std::string& path, const std::string& block, std::size_t count) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), file), block.size());
    ASSERT_EQ(std::fclose(file), 0);
}

// Whether the file is `block` repeated `count` times, read a block at a time.
bool holdsRepeated(const std::string& path, const std::string& block, std::size_t count) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::string buffer(block.size() + 1, '\0');
    bool same = true;
    for (std::size_t i = 0; same && i < count; ++i) {
        same = std::fread(buffer.data(), 1, block.size(), file) == block.size() &&
               buffer.compare(0, block.size(), block) == 0;
    }
    same = same && std::fread(buffer.data(), 1, 1, file) == 0;
    std::fclose(file);
    return same;
}

TEST(BoundedMemory, GigabyteFileInUnder64MiB) {
    ScratchDir dir;
    const Block block = recordBlock();
    const std::size_t count = fileSize / block.input.size();
    // The input and its OK copy, with room to spare.
    if (fs::space(dir.path()).available < 2 * fileSize + (fileSize / 4)) {
        GTEST_SKIP() << "needs 2.25 GiB free under " << dir.path();
    }
    const std::string path = dir.file("feed.csv");
    writeRepeated(path, block.input, count);

    for (const char* format : {"--format=text", "--format=json"}) {
        SCOPED_TRACE(format);
        const auto start = std::chrono::steady_clock::now();
        const ProgramRun run = runProgram({KAVRO_CHECK_PROGRAM, format, "feed.csv"}, dir.path());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %zu MiB checked in %.1f s, peak resident %ld KiB, output %zu bytes\n",
                    format, count * block.input.size() >> 20, seconds, run.peakResidentKiB,
                    run.out.size());

        EXPECT_EQ(run.exitStatus, 2);
        const std::string accepted = std::to_string(count * block.accepted);
        const std::string once = std::to_string(count);
        EXPECT_EQ(run.err, "feed.csv: " + std::to_string(count * (block.accepted + 1)) +
                               " records: " + accepted + " accepted (" + once +
                               " with warnings), " + once + " rejected\n");
        EXPECT_LT(run.peakResidentKiB, residentLimitKiB);
        EXPECT_TRUE(holdsRepeated(path + ".OK.txt", block.ok, count)) << "the OK file is not whole";
    }
}

// One record whose rejected, over-long Trim of Windows-1252 bytes is printed whole; in JSON
// the value grows to twice its bytes as two-byte characters.
std::string recordWithLongTrim() {
    return makeRecord({{9, "\"" + std::string(std::size_t{64} << 20, '\xE9') + "\""}}) + "\r\n";
}

ProgramRun checkLongRecord(const ScratchDir& dir, const char* format) {
    const ProgramRun run = runProgram({KAVRO_CHECK_PROGRAM, format, "feed.csv"}, dir.path());
    std::printf("%s: peak resident %ld KiB, output %zu bytes\n", format, run.peakResidentKiB,
                run.out.size());
    EXPECT_EQ(run.exitStatus, 2) << format;
    EXPECT_GT(run.out.size(), std::size_t{64} << 20) << format << ": the value is not printed";
    return run;
}

TEST(BoundedMemory, JsonHoldsNoCopyOfALongValue) {
    // The value leaves in pieces: JSON, whose text is twice the value, takes no more memory
    // than the text report of it.
    ScratchDir dir;
    writeFile(dir.file("feed.csv"), recordWithLongTrim());
    const ProgramRun text = checkLongRecord(dir, "--format=text");
    const ProgramRun json = checkLongRecord(dir, "--format=json");
    EXPECT_LT(json.peakResidentKiB, text.peakResidentKiB + 16 * 1024);
}

// The record is held once, in a buffer that grows by doubling; its field error's value leaves
// for the report and the ERROR file in pieces, without a copy.
TEST(BoundedMemory, LongRecordTakesTwiceItsSizeAtMost) {
    ScratchDir dir;
    const std::string record = recordWithLongTrim();
    writeFile(dir.file("feed.csv"), record);
    const long limitKiB = residentLimitKiB + 2 * static_cast<long>(record.size() >> 10);
    for (const char* format : {"--format=text", "--format=json"}) {
        EXPECT_LT(checkLongRecord(dir, format).peakResidentKiB, limitKiB) << format;
    }
}

// A record of 4 MiB whose text-after-quote error repeats all through it: a million findings of
// one record. Each is reported as it is found; none is gathered.
TEST(BoundedMemory, RecordOfRepeatedErrorsTakesLittleMoreThanItself) {
    ScratchDir dir;
    std::string notes = "\"a\"";
    while (notes.size() < (4u << 20)) notes += "xa\"";
    const std::string record = makeRecord({{19, notes}}) + "\r\n";
    writeFile(dir.file("feed.csv"), record);
    const long limitKiB = residentLimitKiB + 2 * static_cast<long>(record.size() >> 10);
    const std::size_t repeats = (notes.size() - 3) / 3;
    for (const char* format : {"--format=text", "--format=json"}) {
        const ProgramRun run = runProgram({KAVRO_CHECK_PROGRAM, format, "feed.csv"}, dir.path());
        EXPECT_EQ(run.exitStatus, 2) << format;
        EXPECT_GT(run.out.size(), repeats * 200) << format << ": not every repeat was reported";
        EXPECT_LT(run.peakResidentKiB, limitKiB) << format;
    }
}

}  // namespace
}  // namespace kavro::testing
