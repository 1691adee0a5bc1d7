// Inputs built to make a careless checker slow: each is checked at an eighth of its size and at
// its full size, and the cost may grow about linearly, not more. The outcome of the full-size
// check is compared as well, so that speed does not come from skipping work.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "hostile_support.h"
#include "test_support.h"

namespace kavro::testing {
namespace {

struct Timing {
    double cpuSeconds = 0;
    CheckOutcome outcome;
};

// The allocator keeps memory that a large check freed and hands it, already paged in, to the
// next check, which would make a small check after a large one look cheap. Large blocks are
// always fresh pages here, and freed memory goes back before every check, so that each check
// pays for its own pages.
void giveBackFreedMemory() {
#ifdef __GLIBC__
    static const bool fixed = mallopt(M_MMAP_THRESHOLD, 256 << 10) != 0;
    (void)fixed;
    malloc_trim(0);
#endif
}

Timing timeCheck(const ScratchDir& dir, const std::string& input) {
    const std::string path = dir.file("in.csv");
    writeFile(path, input);
    giveBackFreedMemory();
    Timing timing;
    const double start = processCpuSeconds();
    timing.outcome.report = reportOf(path, &timing.outcome.summary);
    timing.cpuSeconds = processCpuSeconds() - start;
    timing.outcome.ok = readFile(path + std::string(okSuffix));
    timing.outcome.error = readFile(path + std::string(errorSuffix));
    timing.outcome.warning = readFile(path + std::string(warningSuffix));
    return timing;
}

// Checks make(size / 8) and make(size); returns the outcome of the full-size check. Linear
// cost makes the larger check about 8 times dearer, quadratic cost 64 times. The cost is the
// CPU time of the whole process, the check's worker thread included, so that a busy neighbour
// that takes the processor away does not count; caches, fresh memory pages and the neighbour's
// share of the memory bus can stretch a linear 8 to perhaps 12, so 24 is the line. The sizes
// are chosen so that the smaller check takes tens of milliseconds at least. The best of three
// turns, each checking both sizes, keeps a burst of load from deciding it.
CheckOutcome expectLinearCost(const std::function<std::string(std::size_t)>& make,
                              std::size_t size) {
    constexpr std::size_t sizeFactor = 8;
    constexpr double costLimit = 24;
    ScratchDir dir;
    size = scaledForBuild(size);
    const std::string smallInput = make(size / sizeFactor);
    const std::string fullInput = make(size);
    double small = 0;
    Timing full;
    for (int turn = 0; turn < 3; ++turn) {
        const double smallTime = timeCheck(dir, smallInput).cpuSeconds;
        Timing fullTime = timeCheck(dir, fullInput);
        if (turn == 0 || smallTime < small) small = smallTime;
        if (turn == 0 || fullTime.cpuSeconds < full.cpuSeconds) full = std::move(fullTime);
    }
    std::printf("size %zu: %.3f s CPU, size %zu: %.3f s CPU, ratio %.1f (limit %.0f)\n",
                size / sizeFactor, small, size, full.cpuSeconds, full.cpuSeconds / small,
                costLimit);
    // The few milliseconds allow for the clock's granularity should a check be very fast.
    EXPECT_LT(full.cpuSeconds, costLimit * small + 0.005) << "cost grows faster than the input";
    return std::move(full.outcome);
}

std::string heading(std::size_t record, std::size_t line) {
    return "There is an error in record " + std::to_string(record) + " on line " +
           std::to_string(line) + "\r\n";
}

TEST(LinearCost, UnclosedQuoteTakesTheRestOfTheFile) {
    // Tens of megabytes of separators and line ends, all inside one quoted field.
    const auto make = [](std::size_t size) {
        std::string input = "1001,\"never closed";
        const std::string piece = "a,b\n,c\r\n";
        input.reserve(size + piece.size());
        while (input.size() < size) input += piece;
        return input;
    };
    const std::size_t size = 128 << 20;
    const CheckOutcome outcome = expectLinearCost(make, size);
    const std::string input = make(scaledForBuild(size));
    // Each piece holds two line breaks: a LF, and a CR LF that counts once.
    const std::size_t lines = 1 + 2 * ((input.size() - 18) / 8);
    const std::string errorLines =
        "ERROR: Not enough Fields in this record. Got 2 while expecting 31\r\n\r\n";
    EXPECT_EQ(outcome.report, heading(1, lines) + errorLines);
    EXPECT_EQ(outcome.error, errorLines + "Line: " + input + "\r\n\r\n");
    EXPECT_FALSE(outcome.ok);
}

TEST(LinearCost, TensOfMillionsOfLeadingBlanksAreTrimmed) {
    // Leading blanks before a plain value, inside quotes, and trailing blanks and NULs after one.
    const auto make = [](std::size_t size) {
        std::string blanks;
        blanks.reserve(size);
        while (blanks.size() < size) blanks += blanks.size() % 3 == 0 ? '\t' : ' ';
        std::string trailing(size / 2, ' ');
        trailing += std::string(size / 2, '\0');
        return makeRecord({{1, blanks + "1001"},
                           {7, "\"" + blanks + "Honda\""},
                           {8, "\"Civic" + trailing + "\""}}) +
               "\r\n";
    };
    const std::size_t size = 40000000;
    const CheckOutcome outcome = expectLinearCost(make, size);
    EXPECT_EQ(outcome.report, "");
    EXPECT_EQ(outcome.ok, make(scaledForBuild(size)));
}

TEST(LinearCost, OverLongValuesAreRepairedInOnePass) {
    // A StockNumber and an IsCertified value of millions of characters, each replaced by one
    // digit in the record's copy in the OK file.
    const auto record = [](const std::string& stock, const std::string& certified) {
        return makeRecord({{5, "\"" + stock + "\""}, {18, certified}}) + "\r\n";
    };
    const auto make = [&](std::size_t size) {
        return record(std::string(size, 'S'), std::string(size, 't'));
    };
    const std::size_t size = 40000000;
    const CheckOutcome outcome = expectLinearCost(make, size);
    EXPECT_EQ(outcome.ok, record("0", "0"));
    EXPECT_EQ(outcome.summary.withWarnings, 1u);
    EXPECT_FALSE(outcome.error);
}

TEST(LinearCost, TensOfMillionsOfCommasOnOneLine) {
    // A line of separators alone is blank and passed over; with a letter it has too many fields.
    const auto make = [](std::size_t size) {
        return std::string(size, ',') + "\r\nx" + std::string(size, ',') + "\r\n";
    };
    const std::size_t size = 32 << 20;
    const CheckOutcome outcome = expectLinearCost(make, size);
    const std::string lines = "ERROR: Too many Fields in this record.\r\n\r\n";
    EXPECT_EQ(outcome.report, heading(2, 2) + lines);
    EXPECT_EQ(outcome.error,
              lines + "Line: x" + std::string(scaledForBuild(size), ',') + "\r\n\r\n\r\n");
}

TEST(LinearCost, TenMillionEmptyLines) {
    // Every kind of line end, each line blank; the record after them keeps its numbers.
    const auto make = [](std::size_t size) {
        std::string input;
        input.reserve(2 * size + 8);
        const char* const ends[] = {"\r\n", "\n", "\r\n", "\r"};
        for (std::size_t i = 0; i < size; ++i) input += ends[i % 4];
        return input + "a,b\r\n";
    };
    const std::size_t size = 10000000;
    const CheckOutcome outcome = expectLinearCost(make, size);
    const std::size_t count = scaledForBuild(size);
    EXPECT_EQ(outcome.report,
              heading(count + 1, count + 1) +
                  "ERROR: Not enough Fields in this record. Got 2 while expecting 31\r\n\r\n");
    EXPECT_EQ(outcome.summary.rejected, 1u);
}

TEST(LinearCost, TextAfterQuoteRepeatedInOneRecord) {
    // Each "x" after a closing quote is an error of its own in AdNotes, with the hint. Even the
    // smaller check, of fifty thousand repeats, gives a report of 10 MB, well past the caches.
    const auto make = [](std::size_t repeats) {
        std::string notes = "\"a\"";
        notes.reserve(3 * repeats + 4);
        for (std::size_t i = 0; i < repeats; ++i) notes += "xa\"";
        return makeRecord({{19, notes}}) + "\r\n";
    };
    const std::size_t repeats = 400000;
    const CheckOutcome outcome = expectLinearCost(make, repeats);
    const std::string once =
        "There is text after a closing quote (\") in the Field: AdNotes.\r\n"
        "Or there is a quote (\") inside the Field.\r\n"
        "\r\nHINT: if you want to use a quote inside the AdNotes or Options, escape it: \\\"\r\n"
        "or if that isn't possible, remove it.";
    std::string lines = "ERROR: ";
    for (std::size_t i = 0; i < scaledForBuild(repeats); ++i) lines += once;
    lines += "\r\n";
    EXPECT_EQ(outcome.report, heading(1, 1) + lines);
    EXPECT_EQ(outcome.error, lines + "Line: " + make(scaledForBuild(repeats)) + "\r\n\r\n");
}

TEST(LinearCost, ReportOfManyErrorRecords) {
    // Record errors and field errors alternate, each with its block in the report.
    const std::string shortRecord = "a,b\r\n";
    const std::string badYear = makeRecord({{6, "20x9"}}) + "\r\n";
    const auto make = [&](std::size_t records) {
        std::string input;
        input.reserve(records / 2 * (shortRecord.size() + badYear.size()) + badYear.size());
        for (std::size_t i = 0; i < records; ++i) input += i % 2 == 0 ? shortRecord : badYear;
        return input;
    };
    const std::size_t records = 800000;
    const CheckOutcome outcome = expectLinearCost(make, records);
    const std::string recordError =
        "ERROR: Not enough Fields in this record. Got 2 while expecting 31\r\n\r\n";
    const std::string fieldError =
        "The Field:  Year\r\nContaining: 20x9\r\nError:The Field contains an illegal "
        "character; expected characters: 0123456789\r\n";
    std::string report;
    for (std::size_t i = 1; i <= scaledForBuild(records); ++i) {
        report += heading(i, i) + (i % 2 == 1 ? recordError : fieldError + "\r\n");
    }
    EXPECT_EQ(outcome.report, report);
    EXPECT_EQ(outcome.summary.rejected, scaledForBuild(records));
}

}  // namespace
}  // namespace kavro::testing
