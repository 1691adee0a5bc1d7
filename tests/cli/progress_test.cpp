/*
 * Checks two pieces of the checker's error output. progressLine builds one status line from the
 * bytes read, the file size and the seconds elapsed. ErrorOutput writes to a sink it is given: a
 * carriage return comes before each progress text, spaces cover what a longer one left, and an
 * ordinary line clears the progress first. Each test gathers everything written into one string
 * and compares it whole.
 */
#include "progress.h"

#include <gtest/gtest.h>

#include <string>

namespace kavro::cli {
namespace {

TEST(ProgressLine, ShareOfTheFileAndRate) {
    struct Case {
        std::uint64_t bytesRead;
        std::uint64_t fileSize;
        double seconds;
        const char* line;
    };
    // MB is a million bytes and the percent is rounded down. So 999999999 of 1000000000 is 99%, a
    // count past the size stays at 100%, and 425000000 bytes in 2.0 s is 212.5 MB/s.
    const Case cases[] = {
        {0, 1000000000, 1.0, "kavro-check: 0% of 1000.0 MB, 0.0 MB/s"},
        {425000000, 1000000000, 2.0, "kavro-check: 42% of 1000.0 MB, 212.5 MB/s"},
        {999999999, 1000000000, 4.0, "kavro-check: 99% of 1000.0 MB, 250.0 MB/s"},
        {1000000000, 1000000000, 4.0, "kavro-check: 100% of 1000.0 MB, 250.0 MB/s"},
        // A file that grew while it was checked, and one whose size is unknown (a pipe).
        {3000000, 2000000, 1.5, "kavro-check: 100% of 2.0 MB, 2.0 MB/s"},
        {7500000, 0, 3.0, "kavro-check: 7.5 MB, 2.5 MB/s"},
        {7500000, 0, 0.0, "kavro-check: 7.5 MB, 0.0 MB/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(progressLine(c.bytesRead, c.fileSize, c.seconds), c.line);
    }
}

TEST(ErrorOutput, LinesClearTheProgressLineFirst) {
    std::string written;
    ErrorOutput output([&written](std::string_view text) { written += text; });
    output.line("first\n");
    output.showProgress("12345");
    output.showProgress("123");  // blanks over what the longer line left
    output.line("second\n");
    output.line("third\n");
    output.showProgress("9");
    output.clearProgress();
    output.clearProgress();
    // Clearing writes one space for each character drawn, here 3, and then a return. A second
    // clear, or a line when nothing is drawn, adds no clearing.
    EXPECT_EQ(written, "first\n\r12345\r123  \r   \rsecond\nthird\n\r9\r \r");
}

TEST(ErrorOutput, NoProgressLineFromTheEndUntilAllowedAgain) {
    std::string written;
    ErrorOutput output([&written](std::string_view text) { written += text; });
    output.showProgress("12");
    output.endProgress();
    output.showProgress("34");
    output.line("report of the same terminal\n");
    output.allowProgress();
    output.showProgress("56");
    // After endProgress, showProgress writes nothing until allowProgress is called.
    EXPECT_EQ(written, "\r12\r  \rreport of the same terminal\n\r56");
}

}  // namespace
}  // namespace kavro::cli
