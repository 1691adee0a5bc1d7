// What the converter decides on the start of its input: the separator and UTF-16.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "convert_test_support.h"
#include "format_detection.h"

namespace kavro::testing {
namespace {

using conversion::findSeparator;
using conversion::looksLikeUtf16;
using conversion::SeparatorSearch;

// Appended to end a record; cases without it show how the search treats a record with no line end.
const std::string crlf = "\r\n";

TEST(SeparatorSearch, TakesTheFirstThatGivesThirtyOneFields) {
    // Forty separators in one quoted value: splitting on that character without honouring quotes
    // would give over 40 fields instead of 31.
    const std::string manyCommas = "\"" + std::string(40, ',') + "\"";
    const std::string manyTabs = "\"" + std::string(40, '\t') + "\"";
    struct Case {
        const char* name;
        std::string text;
        bool wholeFile;
        std::optional<char> separator;
        // The field count of a record padded with trailing empty fields, 0 when unpadded; for
        // example, importRecord's 31 fields plus 22 commas gives 53.
        std::size_t paddedWidth;
        // False when findSeparator needs more input before choosing, as when the first record is
        // unfinished and the file not whole.
        bool decided;
    };
    const Case cases[] = {
        {"commas", importRecord() + crlf, true, ',', 0, true},
        {"semicolons hiding commas in quotes", joined(fieldsWith({{19, manyCommas}}), ';') + crlf,
         true, ';', 0, true},
        {"vertical bars hiding tabs in quotes", joined(fieldsWith({{19, manyTabs}}), '|') + crlf,
         true, '|', 0, true},
        {"a quote inside an unquoted value is text",
         joined(fieldsWith({{9, "20\"x"}, {10, "y\""}}), ';') + crlf, true, ';', 0, true},
        {"blank lines before the first record", crlf + "  " + crlf + importRecord() + crlf, true,
         ',', 0, true},
        {"padded with empty fields", importRecord() + std::string(22, ',') + crlf, true, ',', 53,
         true},
        {"text past the 31st field", importRecord() + ",,x" + crlf, true, std::nullopt, 0, true},
        {"30 fields", importRecord().substr(0, importRecord().rfind(',')) + crlf, true,
         std::nullopt, 0, true},
        {"the whole file without a line end", importRecord(), true, ',', 0, true},
        {"the first record not yet whole", importRecord(), false, ',', 0, false},
        {"an open quote not yet closed", "1001,\"D-17", false, std::nullopt, 0, false},
        {"nothing", "", true, std::nullopt, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // wholeFile says no more bytes follow, so a last record without a line end counts as
        // complete.
        const SeparatorSearch search = findSeparator(c.text, c.wholeFile);
        EXPECT_EQ(search.decided, c.decided);
        // An undecided search has no separator or width to compare.
        if (!c.decided) continue;
        EXPECT_EQ(search.separator, c.separator);
        EXPECT_EQ(search.paddedWidth, c.paddedWidth);
    }
}

TEST(Utf16Detection, SeesTheMarkOrNulsBetweenCharacters) {
    std::string littleEndian;
    std::string bigEndian;
    for (const char c : importRecord()) {
        // Each byte is paired with a NUL, after it for little-endian and before it for big-endian.
        littleEndian += {c, '\0'};
        bigEndian += {'\0', c};
    }
    EXPECT_TRUE(looksLikeUtf16("\xFF\xFE" + littleEndian));
    EXPECT_TRUE(looksLikeUtf16("\xFE\xFF" + bigEndian));
    // Without a byte order mark, only the NULs between characters can reveal UTF-16.
    EXPECT_TRUE(looksLikeUtf16(littleEndian));
    EXPECT_TRUE(looksLikeUtf16(bigEndian));
    EXPECT_FALSE(looksLikeUtf16(importRecord()));
    // The UTF-8 mark alone must not pass for UTF-16.
    EXPECT_FALSE(looksLikeUtf16("\xEF\xBB\xBF" + importRecord()));
    // A NUL or two in 8-bit text is no UTF-16.
    EXPECT_FALSE(looksLikeUtf16(std::string("10\0"
                                            "1,",
                                            5) +
                                importRecord()));
    // Two bytes holding one NUL are too little to show UTF-16.
    EXPECT_FALSE(looksLikeUtf16(std::string("1\0", 2)));
}

}  // namespace
}  // namespace kavro::testing
