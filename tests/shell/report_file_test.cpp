// The report in its temporary file: the first part cut at a line end, what is left, the copy.
#include "report_file.h"

#include <gtest/gtest.h>

#include <sstream>

#include "test_support.h"

namespace kavro::shell {
namespace {

using kavro::testing::ScratchDir;

std::string lines(std::size_t count, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += std::string(length - 2, 'x') + "\r\n";
    return text;
}

std::string copied(const ReportFile& report) {
    std::ostringstream out;
    EXPECT_TRUE(report.copyTo(out));
    return out.str();
}

// The report arrives in pieces of any size; the head and the copy must not depend on them.
void appendInPieces(ReportFile& report, const std::string& text, std::size_t piece) {
    for (std::size_t at = 0; at < text.size(); at += piece) {
        report.append(std::string_view(text).substr(at, piece));
    }
}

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
