// A record longer than the longest the check reads is rejected with an error of its own, and
// the check goes on after its line end: the records after it are judged, on their own lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace kavro::testing {
namespace {

constexpr std::uint64_t longest = 64 << 10;
// Far past the bytes at hand, so that the limit is passed while the record is being read.
constexpr std::size_t farPast = 3 << 20;

// A valid record of `length` bytes with its CR LF, made up to that length in its AdNotes.
std::string recordOfLength(std::size_t length) {
    const std::size_t withoutNotes = makeRecord({{19, "\"\""}}).size() + 2;
    return makeRecord({{19, "\"" + std::string(length - withoutNotes, 'n') + "\""}}) + "\r\n";
}

struct Case {
    const char* name;
    std::string overLong;    // the record, with the line end that closes it
    std::uint64_t lastLine;  // of the over-long record
};

TEST(RecordLimit, OverLongRecordIsRejectedAndTheNextOneJudged) {
    const std::string valid = makeRecord() + "\r\n";
    // Not valid's VIN and StockNumber: no advice among the findings.
    const std::string other = makeDistinctRecord(2) + "\r\n";
    const Case cases[] = {
        {"a byte past the limit, ended within the bytes at hand", recordOfLength(longest + 1), 1},
        {"far past it, one unquoted run", std::string(farPast, 'x') + "\r\n", 1},
        {"NUL bytes, ended by a lone LF", std::string(farPast, '\0') + "\n", 1},
        {"ended by a lone CR", std::string(farPast, 'x') + "\r", 1},
        {"a line break inside quotes before the limit, none after",
         "\"a\r\nb\nc" + std::string(farPast, 'y') + "\r\n", 3},
        {"a quote open at the limit: the skip stops at the next line break all the same",
         "\"" + std::string(farPast, 'q') + "\r\n", 1},
        {"a CR LF inside quotes before the limit, counted as one line",
         "\"" + std::string(longest, 'r') + "\r\n" + std::string(farPast, 'r') + "\r\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.file("stock.csv");
        writeFile(path, valid + c.overLong + other);
        FindingRecorder recorder;
        CheckControl control;
        control.longestRecord = longest;
        const Summary summary = checkFile(path, recorder, control);

        EXPECT_EQ(summary.accepted, 2u);
        EXPECT_EQ(summary.rejected, 1u);
        ASSERT_EQ(recorder.kinds(), std::vector<FindingKind>{FindingKind::RecordTooLong});
        const Finding& finding = recorder.findings.front().finding;
        EXPECT_EQ(finding.record, 2u);
        EXPECT_EQ(finding.firstLine, 2u);
        EXPECT_EQ(finding.line, 1 + c.lastLine);
        EXPECT_EQ(finding.length, c.overLong.size());
        EXPECT_EQ(finding.message,
                  "The record is longer than 65536 bytes; it was not read to its end.");
        EXPECT_EQ(readFile(path + std::string(okSuffix)), valid + other);
        EXPECT_EQ(readFile(path + std::string(errorSuffix)),
                  "ERROR: The record is longer than 65536 bytes; it was not read to its end.\r\n"
                  "\r\nLine: \r\n\r\n");
    }
}

// A record that the input ends inside is rejected as well, and nothing follows it.
TEST(RecordLimit, EndlessRecordEndsWithTheInput) {
    ScratchDir dir;
    const std::string path = dir.file("stock.csv");
    writeFile(path, makeRecord() + "\r\n" + std::string(farPast, '\0'));
    FindingRecorder recorder;
    CheckControl control;
    control.longestRecord = longest;
    const Summary summary = checkFile(path, recorder, control);
    EXPECT_EQ(summary.records, 2u);
    EXPECT_EQ(summary.rejected, 1u);
    EXPECT_EQ(recorder.kinds(), std::vector<FindingKind>{FindingKind::RecordTooLong});
}

TEST(RecordLimit, RecordOfTheLongestLengthIsRead) {
    ScratchDir dir;
    const std::string path = dir.file("stock.csv");
    const std::string atLimit = recordOfLength(longest);
    ASSERT_EQ(atLimit.size(), longest);
    writeFile(path, atLimit);
    FindingRecorder recorder;
    CheckControl control;
    control.longestRecord = longest;
    EXPECT_EQ(checkFile(path, recorder, control).accepted, 1u);
    EXPECT_TRUE(recorder.findings.empty());
}

}  // namespace
}  // namespace kavro::testing
