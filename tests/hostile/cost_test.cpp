// Inputs built to make a careless checker slow: each is checked at a quarter of its size and at
// its full size, and the time may grow about linearly, not more. The outcome of the full-size
// check is compared as well, so that speed does not come from skipping work.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "hostile_support.h"
#include "test_support.h"

namespace kavro::testing {
namespace {

struct Timing {
    double seconds = 0;
    CheckOutcome outcome;
};

Timing timeCheck(const ScratchDir& dir, const std::string& input) {
    const std::string path = dir.file("in.csv");
    writeFile(path, input);
    Timing timing;
    const auto start = std::chrono::steady_clock::now();
    timing.outcome.report = checkFile(path, timing.outcome.context);
    timing.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    timing.outcome.ok = readFile(path + std::string(okSuffix));
    timing.outcome.error = readFile(path + std::string(errorSuffix));
    timing.outcome.warning = readFile(path + std::string(warningSuffix));
    return timing;
}

// Checks make(size / 4) and make(size); returns the outcome of the full-size check. Linear cost
// makes the larger check about 4 times slower, quadratic cost 16 times. Caches and fresh
// memory pages alone stretch a linear 4 to about 7 at these sizes, so 10 is the line, with a
// little slack for timer noise on short runs. The best of three turns, each checking both
// sizes, keeps a burst of load on the machine from deciding it.
CheckOutcome expectLinearCost(const std::function<std::string(std::size_t)>& make,
                              std::size_t size) {
    ScratchDir dir;
    size = scaledForBuild(size);
    const std::string quarterInput = make(size / 4);
    const std::string fullInput = make(size);
    double quarter = 0;
    Timing full;
    for (int turn = 0; turn < 3; ++turn) {
        const double quarterTime = timeCheck(dir, quarterInput).seconds;
        Timing fullTime = timeCheck(dir, fullInput);
        if (turn == 0 || quarterTime < quarter) quarter = quarterTime;
        if (turn == 0 || fullTime.seconds < full.seconds) full = std::move(fullTime);
    }
    std::printf("size %zu: %.3f s, size %zu: %.3f s, ratio %.1f\n", size / 4, quarter, size,
                full.seconds, full.seconds / quarter);
    EXPECT_LT(full.seconds, 10 * quarter + 0.05) << "cost grows faster than the input";
    EXPECT_LT(full.seconds, fullSizeSecondsAllowed);
    return std::move(full.outcome);
}

std::string heading(std::size_t record, std::size_t line) {
    return "There is an error in record " + std::to_string(record) + " on line " +
           std::to_string(line) + "\r\n";
}

TEST(LinearCost, UnclosedQuoteTakesTheRestOfTheFile) {
    // Tens of megabytes of separators and line ends, all inside one quoted field; only a CR
    // there starts a new line.
    const auto make = [](std::size_t size) {
        std::string input = "1001,\"never closed";
        const std::string piece = "a,b\n,c\r\n";
        input.reserve(size + piece.size());
        while (input.size() < size) input += piece;
        return input;
    };
    const std::size_t size = 32 << 20;
    const CheckOutcome outcome = expectLinearCost(make, size);
    const std::string input = make(scaledForBuild(size));
    const std::size_t lines = 1 + (input.size() - 18) / 8;
    const std::string errorLines =
        "ERROR: Not enough Fields in this record. Got 2 while expecting 31\r\n\r\n";
    EXPECT_EQ(outcome.report, heading(1, lines) + errorLines);
    EXPECT_EQ(outcome.error, errorLines + "Line: " + input + "\r\n\r\n");
    EXPECT_FALSE(outcome.ok);
}

TEST(LinearCost, TenMillionLeadingBlanksAreTrimmed) {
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
    const std::size_t size = 10000000;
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
    const std::size_t size = 10000000;
    const CheckOutcome outcome = expectLinearCost(make, size);
    EXPECT_EQ(outcome.ok, record("0", "0"));
    EXPECT_EQ(outcome.context.warningRecords, 1u);
    EXPECT_FALSE(outcome.error);
}

TEST(LinearCost, AMillionCommasOnOneLine) {
    // A line of separators alone is blank and passed over; with a letter it has too many fields.
    const auto make = [](std::size_t size) {
        return std::string(size, ',') + "\r\nx" + std::string(size, ',') + "\r\n";
    };
    const std::size_t size = 1000000;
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
    EXPECT_EQ(outcome.context.rejectedRecords, 1u);
}

TEST(LinearCost, TextAfterQuoteRepeatedInOneRecord) {
    // Each "x" after a closing quote is an error of its own in AdNotes, with the hint. The
    // quarter size is the hundred thousand: smaller reports fit in the caches, which would
    // make the comparison unfair.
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

TEST(LinearCost, ReportOfAHundredThousandErrorRecords) {
    // Record errors and field errors alternate, each with its block in the report.
    const std::string shortRecord = "a,b\r\n";
    const std::string badYear = makeRecord({{6, "20x9"}}) + "\r\n";
    const auto make = [&](std::size_t records) {
        std::string input;
        input.reserve(records / 2 * (shortRecord.size() + badYear.size()) + badYear.size());
        for (std::size_t i = 0; i < records; ++i) input += i % 2 == 0 ? shortRecord : badYear;
        return input;
    };
    const std::size_t records = 100000;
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
    EXPECT_EQ(outcome.context.rejectedRecords, scaledForBuild(records));
}

}  // namespace
}  // namespace kavro::testing
