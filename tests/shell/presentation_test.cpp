// The texts around a check: the summary line, numbers, table cells and the "more" line, all
// with numbers in the plain digits that kavro-check prints.
#include "presentation.h"

#include <gtest/gtest.h>

namespace kavro::shell {
namespace {

// The summary line prints plain digits without grouping, and a default Summary prints all zeros.
TEST(Presentation, SummaryLineCountsRecords) {
    Summary summary;
    summary.records = 1234567;
    summary.accepted = 1234000;
    summary.withWarnings = 12;
    summary.rejected = 567;
    EXPECT_EQ(summaryLine(summary),
              "1234567 records: 1234000 accepted (12 with warnings), 567 rejected");
    EXPECT_EQ(summaryLine(Summary{}), "0 records: 0 accepted (0 with warnings), 0 rejected");
}

// Commas go every three digits from the right, up to the largest 64-bit value.
TEST(Presentation, ThousandsAreGrouped) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {100000, "100,000"},
        {1000000, "1,000,000"},
        {18446744073709551615u, "18,446,744,073,709,551,615"},
    };
    for (const auto& [number, text] : cases) EXPECT_EQ(withThousands(number), text);
}

// The first argument is the byte count and the second the line count. The result is a single line
// that points to "Save report as".
TEST(Presentation, MoreLineTellsLinesAndBytes) {
    const std::string line = moreLine(389123456, 3359000);
    EXPECT_NE(line.find("3359000 more lines"), std::string::npos) << line;
    EXPECT_NE(line.find("389123456 bytes"), std::string::npos) << line;
    EXPECT_NE(line.find("Save report as"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

// CRLF, a lone CR and a lone LF each become one space, so two CRLFs give two spaces. A byte that
// is not valid UTF-8 is read as Windows-1252 and re-encoded, while valid UTF-8 passes through
// unchanged.
TEST(Presentation, SingleLineTextJoinsLinesAndKeepsBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"two\r\nlines", "two lines"},
        {"lone\rcr and\nlf", "lone cr and lf"},
        {"\r\n\r\n", "  "},
        {"Caf\xE9", "Caf\xC3\xA9"},  // Windows-1252 shown as UTF-8
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},
    };
    for (const auto& [bytes, shown] : cases) EXPECT_EQ(singleLineText(bytes), shown) << bytes;
}

}  // namespace
}  // namespace kavro::shell
