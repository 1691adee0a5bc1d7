// Memory is bounded by the longest record, not by the file: kavro-check checks a 1 GiB file of
// ordinary records in well under 64 MiB of resident memory, in either output format.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include "test_support.h"

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t fileSize = std::uintmax_t{1} << 30;
constexpr long residentLimitKiB = 64 * 1024;

// About 1 MiB of records: clean ones, one with a warning and one rejected; the file is such
// blocks one after another. The report stays small, since a warning is reported once and each
// error briefly. Every record has a VIN and a stock number of its own, so that the file draws
// no advice, which would otherwise be most of the output. Their notes make them as long as a
// dealer's records are (about 3 KB): the duplicate sets take 8 bytes per distinct value, so a
// gigabyte of the short records of makeRecord alone peaked at 186 MiB.
struct Block {
    std::string input;
    std::string ok;
    std::size_t accepted = 1;  // the warned record
};

// Of one width in every block, so that the blocks are of one size.
std::string numbered(const char* prefix, std::uint64_t n) {
    std::string digits = std::to_string(n);
    return std::string("\"") + prefix + std::string(11 - digits.size(), '0') + digits + "\"";
}

// The block whose first record is the file's accepted record number `first` (from 0).
Block recordBlock(std::uint64_t first) {
    static const std::string notes = "\"" + std::string(2700, 'n') + "\"";
    Block block;
    const std::string warned =
        makeRecord({{4, numbered("WVWZZZ", first)}, {5, numbered("ST", first)}, {13, ""}}) + "\r\n";
    block.input = warned + "a,b\r\n";
    block.ok = warned;
    for (int n = 1; block.input.size() < (1 << 20); ++n) {
        const std::string record = makeRecord({{4, numbered("WVWZZZ", first + n)},
                                               {5, numbered("ST", first + n)},
                                               {15, std::to_string(n)},
                                               {19, notes}}) +
                                   "\r\n";
        block.input += record;
        block.ok += record;
        ++block.accepted;
    }
    return block;
}

void writeBlocks(const std::string& path, std::size_t perBlock, std::size_t count) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string input = recordBlock(i * perBlock).input;
        ASSERT_EQ(std::fwrite(input.data(), 1, input.size(), file), input.size());
    }
    ASSERT_EQ(std::fclose(file), 0);
}

// Whether the file is the blocks' accepted records, read a block at a time.
bool holdsAccepted(const std::string& path, std::size_t perBlock, std::size_t count) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bool same = true;
    std::string buffer;
    for (std::size_t i = 0; same && i < count; ++i) {
        const std::string ok = recordBlock(i * perBlock).ok;
        buffer.resize(ok.size());
        same = std::fread(buffer.data(), 1, ok.size(), file) == ok.size() && buffer == ok;
    }
    same = same && std::fread(buffer.data(), 1, 1, file) == 0;
    std::fclose(file);
    return same;
}

TEST(BoundedMemory, GigabyteFileInUnder64MiB) {
    ScratchDir dir;
    const Block block = recordBlock(0);
    const std::size_t count = fileSize / block.input.size();
    // The input and its OK copy, with room to spare.
    if (fs::space(dir.path()).available < 2 * fileSize + (fileSize / 4)) {
        GTEST_SKIP() << "needs 2.25 GiB free under " << dir.path();
    }
    const std::string path = dir.file("feed.csv");
    writeBlocks(path, block.accepted, count);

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
        EXPECT_TRUE(holdsAccepted(path + ".OK.txt", block.accepted, count))
            << "the OK file is not whole";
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

// Records that once took several copies of themselves: an over-long value repaired in the OK
// file (its warning quotes it whole), and text after a quote repeated all through a field. Each
// is made only for its own case: a child's peak counts the test's memory at the fork.
struct LongRecordCase {
    const char* name;
    std::string (*record)();
    std::vector<const char*> formats;
    int exitStatus;
};

std::string longStockNumber() {
    return makeRecord({{5, "\"" + std::string(std::size_t{128} << 20, 'S') + "\""}}) + "\r\n";
}

std::string longIsCertified() {
    return makeRecord({{18, std::string(std::size_t{64} << 20, '1')}}) + "\r\n";
}

// Text after a closing quote every 64 KiB: each repeat gathers the field's text anew, and the
// report of them stays small.
std::string textAfterQuoteIn256MiB() {
    const std::string run = std::string(64 << 10, 'x') + "a\"";
    std::string notes = "\"a\"";
    notes.reserve((std::size_t{256} << 20) + run.size());
    while (notes.size() < (std::size_t{256} << 20)) notes += run;
    return makeRecord({{19, notes}}) + "\r\n";
}

TEST(BoundedMemory, LongRecordsOfEveryKindStayWithinTheBound) {
    const LongRecordCase cases[] = {
        {"StockNumber of 128 MiB", longStockNumber, {"--format=text", "--format=json"}, 1},
        {"IsCertified of 64 MiB", longIsCertified, {"--format=text", "--format=json"}, 1},
        {"text after a quote repeated in 256 MiB",
         textAfterQuoteIn256MiB,
         {"--format=text", "--format=json"},
         2},
    };
    for (const LongRecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        long limitKiB = residentLimitKiB;
        {
            const std::string record = c.record();
            writeFile(dir.file("feed.csv"), record);
            limitKiB += 2 * static_cast<long>(record.size() >> 10);
        }
        for (const char* format : c.formats) {
            const ProgramRun run =
                runProgram({KAVRO_CHECK_PROGRAM, format, "feed.csv"}, dir.path());
            std::printf("%s, %s: peak resident %ld KiB, bound %ld KiB\n", c.name, format,
                        run.peakResidentKiB, limitKiB);
            EXPECT_EQ(run.exitStatus, c.exitStatus) << format << ": " << run.err;
            EXPECT_LT(run.peakResidentKiB, limitKiB) << format;
        }
    }
}

#ifndef _WIN32
// Writes NULs, then a line end and a valid record, into the FIFO; the check reads them.
void writeEndlessRecordThenOneMore(const std::string& fifo, std::size_t nuls) {
    const int descriptor = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) return;
    const std::string block(1 << 20, '\0');
    bool open = true;
    for (std::size_t written = 0; open && written < nuls; written += block.size()) {
        open = ::write(descriptor, block.data(), block.size()) == ssize_t(block.size());
    }
    const std::string rest = "\r\n" + makeRecord() + "\r\n";
    if (open) open = ::write(descriptor, rest.data(), rest.size()) == ssize_t(rest.size());
    ::close(descriptor);
}

// As /dev/zero gives them, NULs without a line end: the record is rejected once it passes the
// longest the check reads (1 GiB), the rest of it is skipped without being held, and the record
// after it is judged.
TEST(BoundedMemory, EndlessRecordIsRejectedWithinTheLongestRecord) {
    std::signal(SIGPIPE, SIG_IGN);
    ScratchDir dir;
    const std::string fifo = dir.file("feed.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    constexpr std::size_t nuls = std::size_t{3} << 30;
    std::thread writer(writeEndlessRecordThenOneMore, fifo, nuls);
    const ProgramRun run =
        runProgram({KAVRO_CHECK_PROGRAM, "--format=json", "feed.csv"}, dir.path());
    writer.join();
    const long limitKiB = residentLimitKiB + 2 * static_cast<long>((std::size_t{1} << 30) >> 10);
    std::printf("%zu GiB of NULs: peak resident %ld KiB\n", nuls >> 30, run.peakResidentKiB);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, "feed.csv: 2 records: 1 accepted (0 with warnings), 1 rejected\n");
    EXPECT_NE(run.out.find("\"kind\":\"record-too-long\""), std::string::npos) << run.out;
    EXPECT_LT(run.peakResidentKiB, limitKiB);
}
#endif

}  // namespace
}  // namespace kavro::testing
