// The report in its temporary file: the first part cut at a block's end or a line end, what is
// left, the copy.
#include "report_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "test_support.h"

namespace kavro::shell {
namespace {

using kavro::testing::ScratchDir;

// Builds count lines, each exactly length bytes including its CRLF, so length must be at least 2.
std::string lines(std::size_t count, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += std::string(length - 2, 'x') + "\r\n";
    return text;
}

// Copies the whole report into a string. A failed copy is recorded as a test failure, but whatever
// was written is still returned.
std::string copied(const ReportFile& report) {
    std::ostringstream out;
    EXPECT_TRUE(report.copyTo(out));
    return out.str();
}

// The report arrives in pieces of any size; the head and the copy must not depend on them.
void appendInPieces(ReportFile& report, const std::string& text, std::size_t piece) {
    // The last piece may be shorter than piece, because substr clamps at the end of the text.
    for (std::size_t at = 0; at < text.size(); at += piece) {
        report.append(std::string_view(text).substr(at, piece));
    }
}

// 400 bytes appended 7 at a time all fit in the head, so nothing is counted as more.
TEST(ReportFile, SmallReportIsWholeInItsHead) {
    ScratchDir scratch;
    ReportFile report(scratch.path());
    const std::string text = lines(10, 40);
    appendInPieces(report, text, 7);
    ASSERT_TRUE(report.finish());
    EXPECT_EQ(report.head(), text);
    EXPECT_EQ(report.moreBytes(), 0u);
    EXPECT_EQ(report.moreLines(), 0u);
    EXPECT_EQ(copied(report), text);
}

TEST(ReportFile, HeadEndsAtTheLastLineEndWithinItsLimit) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t expectedHead;
        std::uint64_t moreLines;
    };
    const std::size_t limit = ReportFile::headLimit;
    const std::string exact = lines(limit / 64, 64);  // fills the limit to the byte
    // With 100-byte lines the head holds limit/100 whole lines. A byte past an exact fill, or a
    // tail without a line end, counts as one more line. Text with no line end at all is cut at the
    // limit itself. The exact case fills the limit only if headLimit is a multiple of 64.
    const Case cases[] = {
        {"lines of 100 bytes", lines(10000, 100), limit / 100 * 100, 10000 - limit / 100},
        {"exactly the limit", exact, limit, 0},
        {"one byte past the limit", exact + "y", limit, 1},
        {"a last line without its end", lines(5000, 100) + "tail", limit / 100 * 100,
         5000 - limit / 100 + 1},
        {"no line end at all", std::string(limit * 2, 'z'), limit, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs with three piece sizes, including the whole text at once, and must give
        // the same head, counts and copy every time.
        for (const std::size_t piece : {std::size_t{4096}, std::size_t{65536}, c.text.size()}) {
            ScratchDir scratch;
            ReportFile report(scratch.path());
            appendInPieces(report, c.text, piece);
            ASSERT_TRUE(report.finish());
            EXPECT_EQ(report.size(), c.text.size());
            EXPECT_EQ(report.head(), c.text.substr(0, c.expectedHead));
            EXPECT_EQ(report.moreBytes(), c.text.size() - c.expectedHead);
            EXPECT_EQ(report.moreLines(), c.moreLines);
            EXPECT_EQ(copied(report), c.text);
        }
    }
}

// Blocks as the report writes them: a record's error block with a blank line inside and after
// it, and warning lines with lines of their own after them.
std::string errorBlock(std::size_t record) {
    // The record number is also used as its line number. The blank line inside the block shows
    // that a blank line does not end a block.
    const std::string n = std::to_string(record);
    return std::string(errorBlockStart) + n + " on line " + n +
           "\r\nERROR: There is text after a closing quote.\r\n\r\nHINT: escape it: \\\"\r\n"
           "or remove it.\r\n\r\n";
}

std::string warningLine(std::size_t line) {
    return std::string(warningLineStart) + std::to_string(line) +
           ", the field Make has a length of 40 where 25 is the maximum length.\r\nThe data "
           "might be trimmed or changed.\r\n";
}

TEST(ReportFile, HeadEndsAtABlocksEnd) {
    const std::size_t limit = ReportFile::headLimit;
    std::string errors;
    // The mixed report starts with a preamble, and every third entry is a warning line; each text
    // is built to at least twice the limit.
    std::string mixed = "Warnings are probably not errors.\r\n\r\n";
    for (std::size_t n = 1; errors.size() < 2 * limit; ++n) errors += errorBlock(n);
    for (std::size_t n = 1; mixed.size() < 2 * limit; ++n) {
        mixed += n % 3 ? errorBlock(n) : warningLine(n);
    }
    std::string warnings;
    for (std::size_t n = 1; warnings.size() < 2 * limit; ++n) warnings += warningLine(n);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {{"error blocks", errors}, {"warnings", warnings}, {"both", mixed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::size_t piece : {std::size_t{997}, std::size_t{65536}, c.text.size()}) {
            ScratchDir scratch;
            ReportFile report(scratch.path());
            appendInPieces(report, c.text, piece);
            ASSERT_TRUE(report.finish());
            const std::size_t end = report.head().size();
            EXPECT_LE(end, limit);
            // The 300-byte bound holds only while each block or warning line, with its start text,
            // stays shorter than 300 bytes.
            EXPECT_GT(end, limit - 300) << "the last block that starts within the limit";
            EXPECT_TRUE(c.text.compare(end, errorBlockStart.size(), errorBlockStart) == 0 ||
                        c.text.compare(end, warningLineStart.size(), warningLineStart) == 0)
                << c.text.substr(end, 40);
            EXPECT_EQ(report.head(), c.text.substr(0, end));
            // Every text here ends with CRLF, so the lines left after the head are exactly the
            // '\n' bytes after it.
            EXPECT_EQ(report.moreLines(),
                      static_cast<std::uint64_t>(std::count(
                          c.text.begin() + static_cast<std::ptrdiff_t>(end), c.text.end(), '\n')));
        }
    }
}

// A block longer than the whole head can only be cut inside it, at a line end.
TEST(ReportFile, ABlockLongerThanTheHeadIsCutAtALineEnd) {
    // The run of 100-byte lines holds no block start, so the cut must fall at a line end, within
    // one line (100 bytes) of the limit.
    const std::string text =
        errorBlock(1) + lines(ReportFile::headLimit / 100 + 10, 100) + errorBlock(2);
    ScratchDir scratch;
    ReportFile report(scratch.path());
    appendInPieces(report, text, 4096);
    ASSERT_TRUE(report.finish());
    EXPECT_LE(report.head().size(), ReportFile::headLimit);
    EXPECT_GT(report.head().size(), ReportFile::headLimit - 100);
    EXPECT_EQ(report.head().substr(report.head().size() - 2), "\r\n");
}

// While the report lives, its temporary file is the only entry in the folder, and the file is gone
// once the report is destroyed.
TEST(ReportFile, TemporaryFileGoesWithTheReport) {
    ScratchDir scratch;
    {
        ReportFile report(scratch.path());
        report.append("text\r\n");
        report.finish();
        EXPECT_EQ(kavro::testing::folderSnapshot(scratch.path()).size(), 1u);
    }
    EXPECT_TRUE(kavro::testing::folderSnapshot(scratch.path()).empty());
}

}  // namespace
}  // namespace kavro::shell
