// What the reader of a feed's format finds on sample feeds: encoding, separator, padding,
// quoting style, header row and index column, and whether more bytes could change it.
#include "kavro/feed_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "inventory_generator.h"
#include "kavro/check.h"
#include "test_support.h"

namespace kavro {

// Prints a HeaderRow by name in failure messages; the array is indexed by the enumerator's value,
// so it must follow the enum's order and have an entry for each enumerator.
void PrintTo(HeaderRow header, std::ostream* out) {
    constexpr const char* names[] = {"None", "FieldNames", "FieldNumbers", "ColumnLetters"};
    *out << names[static_cast<int>(header)];
}

namespace {

const std::string crlf = "\r\n";

// A valid record in the import's format with the values at the given indexes replaced.
std::string record(char separator = ',',
                   std::vector<std::pair<std::size_t, std::string>> overrides = {}) {
    // Overrides use zero-based indexes into the valid values and apply in order, so a repeated
    // index keeps the last value; at() throws std::out_of_range for an index past the end.
    const auto valid = kavro::testing::validFields();
    std::vector<std::string> values(valid.begin(), valid.end());
    for (const auto& [index, value] : overrides) values.at(index) = value;
    std::string text;
    for (const std::string& value : values) {
        if (!text.empty()) text += separator;
        text += value;
    }
    return text;
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
}

std::string names(char separator) {
    std::string text;
    for (const FieldSpec& field : fieldCatalogue) {
        if (!text.empty()) text += separator;
        text += field.name;
    }
    return text;
}

// With these defaults a case written {','} expects just that separator, no padding, Doubled
// quoting, no header row and no index column; {} also leaves the separator empty, meaning none was
// found.
struct Expected {
    std::optional<char> separator;
    std::size_t paddedWidth = 0;
    QuoteStyle style = QuoteStyle::Doubled;
    HeaderRow header = HeaderRow::None;
    bool indexColumn = false;
    bool decided = true;
};

struct Case {
    const char* what;
    std::string text;
    bool wholeFile;
    Expected expected;
};

void expectFormats(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The flag says whether the text is the whole file; without it, an unfinished last record
        // can leave the format undecided.
        const FeedFormat format = readFeedFormat(c.text, c.wholeFile);
        EXPECT_FALSE(format.utf16 || format.workbook);
        EXPECT_EQ(format.decided, c.expected.decided);
        if (!c.expected.decided) continue;
        EXPECT_EQ(format.separator, c.expected.separator);
        EXPECT_EQ(format.paddedWidth, c.expected.paddedWidth);
        EXPECT_EQ(format.quoteStyle, c.expected.style);
        EXPECT_EQ(format.headerRow, c.expected.header);
        EXPECT_EQ(format.indexColumn, c.expected.indexColumn);
    }
}

TEST(FeedFormat, SeparatorSplitsMostRecordsInto31Fields) {
    // These are forty separators inside one quoted value: counted with the quotes ignored, they
    // would swamp the real separator, so the expected ';' and '|' show that quoted text is
    // skipped.
    const std::string manyCommas = "\"" + std::string(40, ',') + "\"";
    const std::string manyTabs = "\"" + std::string(40, '\t') + "\"";
    const std::string comma = record() + crlf;
    const std::string semicolon = record(';') + crlf;
    // Padded width is the total field count: 22 commas after a valid record give 31 + 22 = 53. One
    // field fewer (30), or text in a field past the 31st, decides no separator, and an unfinished
    // record without the whole file decides nothing.
    expectFormats({
        {"commas", comma, true, {','}},
        {"semicolons hiding commas in quotes", record(';', {{18, manyCommas}}) + crlf, true, {';'}},
        {"vertical bars hiding tabs in quotes", record('|', {{18, manyTabs}}) + crlf, true, {'|'}},
        {"decimal commas and lists of options",
         repeated(record(';', {{12, "18995,00"}, {29, "Sunroof,Heated seats,Tow hitch"}}) + "\n",
                  3),
         true,
         {';'}},
        {"a quote inside an unquoted value is text",
         record(';', {{9, "20\"x"}, {10, "y\""}}) + crlf,
         true,
         {';'}},
        {"blank lines before the first record", crlf + "  " + crlf + comma, true, {','}},
        {"padded with empty fields", record() + std::string(22, ',') + crlf, true, {',', 53}},
        {"text past the 31st field", record() + ",,x" + crlf, true, {}},
        {"30 fields", record().substr(0, record().rfind(',')) + crlf, true, {}},
        {"a broken first record", "1001;D-17" + crlf + repeated(semicolon, 2), true, {';'}},
        {"a tie goes to the earlier candidate", comma + semicolon, true, {','}},
        {"the whole file without a line end", record(), true, {','}},
        {"the first record not yet whole",
         record(),
         false,
         {std::nullopt, 0, {}, {}, false, false}},
        {"nothing", "", true, {}},
    });
}

TEST(FeedFormat, ReadingAsTheSpreadsheetDidWhenAValueEndsInABackslash) {
    // Read with \" as an escape, the backslash value runs on over the separators after it.
    const std::string text = record(';', {{18, "\"C:\\\""}, {19, "\"a\"\"b\""}}) + crlf;
    // Three identical records are expected as ';' with the Doubled default, so the backslash is
    // taken as the value's last character before its closing quote.
    expectFormats({{"a doubled file", repeated(text, 3), true, {';'}}});
}

TEST(FeedFormat, QuoteStyleFromTheSampledRecords) {
    // Quotes inside the value at index 18 are written three ways: backslash-escaped, doubled, and
    // the backslash form with every quote then doubled.
    const std::string backslash = record(',', {{18, "\"A \\\"like new\\\" car\""}}) + crlf;
    const std::string doubled = record(',', {{18, "\"A \"\"like new\"\" car\""}}) + crlf;
    const std::string resaved = record(',', {{18, "\"A \\\"\"like new\\\"\" car\""}}) + crlf;
    const std::string plain = record() + crlf;
    // Backslash is expected only when \" is in the sample with no "" beside it; the resaved form
    // keeps Doubled, and a doubled record after feedSampleRecords backslash ones lies outside the
    // sample.
    expectFormats({
        {"no quote inside", repeated(plain, 3), true, {','}},
        {"\\\" only", plain + backslash, true, {',', 0, QuoteStyle::Backslash}},
        {"\"\" beside \\\"", backslash + doubled, true, {','}},
        {"\\\"\" as a spreadsheet saves \\\"", resaved, true, {','}},
        {"\"\" only after the sample",
         repeated(backslash, feedSampleRecords) + doubled,
         true,
         {',', 0, QuoteStyle::Backslash}},
    });
}

TEST(FeedFormat, HeaderRowsAndIndexColumns) {
    std::string letters;
    std::string numbers;
    for (std::size_t n = 0; n < fieldCount; ++n) {
        // Column letters repeat one letter: n = 0 gives a, 25 gives z, 26 gives aa and 27 gives
        // bb; the number titles start at 1 with ';' between them.
        letters += (n ? "," : "") + std::string(n / 26 + 1, char('a' + n % 26));
        numbers += (n ? ";" : "") + std::to_string(n + 1);
    }
    const std::string rows = repeated(record() + crlf, 3);
    // A header with one extra first title, then 120 records, each prefixed with its row number 0
    // to 119.
    std::string indexed = "Unnamed: 0," + names(',') + crlf;
    for (int i = 0; i < 120; ++i) indexed += std::to_string(i) + "," + record() + crlf;
    // Row numbers 0 then 2 are not an index column, so the header shifted one field right is not
    // taken as names; names below the first record are no header either.
    expectFormats({
        {"names", names(',') + crlf + rows, true, {',', 0, {}, HeaderRow::FieldNames}},
        {"names before padded rows",
         names(',') + ",,\n" + repeated(record() + ",,\n", 3),
         true,
         {',', 33, {}, HeaderRow::FieldNames}},
        {"numbers",
         numbers + crlf + repeated(record(';') + crlf, 3),
         true,
         {';', 0, {}, HeaderRow::FieldNumbers}},
        {"letters", letters + crlf + rows, true, {',', 0, {}, HeaderRow::ColumnLetters}},
        {"names after the first record", rows + names(',') + crlf, true, {','}},
        {"an index column", indexed, true, {',', 0, {}, HeaderRow::FieldNames, true}},
        {"an index column without a header",
         "," + record() + crlf + "0," + record() + crlf + "1," + record() + crlf,
         true,
         {',', 0, {}, HeaderRow::None, true}},
        {"row numbers that skip one",
         "," + names(',') + crlf + "0," + record() + crlf + "2," + record() + crlf,
         true,
         {','}},
    });
    // A UTF-8 mark and a bare LF come before the names: headerOffset 4 is the 3 mark bytes plus
    // the LF, and headerLength adds 2 for the CR LF.
    const FeedFormat format = readFeedFormat("\xEF\xBB\xBF\n" + names(',') + crlf + rows, true);
    EXPECT_TRUE(format.byteOrderMark);
    EXPECT_EQ(format.headerOffset, 4u);
    EXPECT_EQ(format.headerLength, names(',').size() + 2);
}

TEST(FeedFormat, DecidedByAFullSampleOrTheWholeFile) {
    const std::string rows = repeated(record() + crlf, feedSampleRecords - 1);
    // One record short of a sample, the format is decided only when the text is known to be the
    // whole file, or once one more full record arrives, even with a partial record after it.
    EXPECT_FALSE(readFeedFormat(rows, false).decided);
    EXPECT_TRUE(readFeedFormat(rows, true).decided);
    EXPECT_TRUE(readFeedFormat(rows + record() + crlf + "1001,", false).decided);
    // The unterminated last record of text that is not the whole file is left out of
    // sampledRecords.
    EXPECT_EQ(readFeedFormat(rows + record(), false).sampledRecords, feedSampleRecords - 1);
}

TEST(FeedFormat, NotTextAtAll) {
    std::string littleEndian;
    std::string bigEndian;
    // Every record byte is paired with a NUL, after it for little-endian and before it for
    // big-endian, so UTF-16 is tested both with and without a mark.
    for (const char c : record()) {
        littleEndian += {c, '\0'};
        bigEndian += {'\0', c};
    }
    const struct {
        const char* what;
        std::string head;
        bool utf16;
        bool workbook;
    } cases[] = {
        {"UTF-16 little-endian with its mark", "\xFF\xFE" + littleEndian, true, false},
        {"UTF-16 big-endian with its mark", "\xFE\xFF" + bigEndian, true, false},
        {"UTF-16 little-endian", littleEndian, true, false},
        {"UTF-16 big-endian", bigEndian, true, false},
        {"a ZIP: xlsx, ods", std::string("PK\x03\x04\x14\0\x06\0", 8), false, true},
        {"an OLE2 file: xls", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", false, true},
        {"8-bit text", record(), false, false},
        {"after a UTF-8 mark", "\xEF\xBB\xBF" + record(), false, false},
        {"a NUL or two in 8-bit text",
         std::string("10\0"
                     "1,",
                     5) +
             record(),
         false, false},
        {"two bytes", std::string("1\0", 2), false, false},
    };
    // Scattered NULs in 8-bit text, a two-byte head and a UTF-8 mark are all expected to read as
    // neither UTF-16 nor a workbook.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FeedFormat format = readFeedFormat(c.head, true);
        EXPECT_EQ(format.utf16, c.utf16);
        EXPECT_EQ(format.workbook, c.workbook);
        if (c.utf16 || c.workbook) {
            EXPECT_FALSE(format.separator.has_value());
        }
    }
}

// The import-format feeds that bench/ generates, clean and faulty, as they are and as a
// spreadsheet program saves them with each separator.
TEST(FeedFormat, GeneratedFeeds) {
    for (const double faultRate : {0.0, 0.05}) {
        // A separator of '\0' selects appendRecord, whose import-format feed must read as ',';
        // each other value selects appendOrdinaryRecord with that separator.
        for (const char separator : {'\0', ',', ';', '\t', '|'}) {
            SCOPED_TRACE("fault rate " + std::to_string(faultRate) + ", separator " +
                         std::to_string(int(separator)));
            bench::InventoryGenerator generator(3, faultRate);
            std::string feed;
            for (int i = 0; i < 150; ++i) {
                if (separator == '\0') {
                    generator.appendRecord(feed);
                } else {
                    generator.appendOrdinaryRecord(feed, separator);
                }
            }
            const FeedFormat format = readFeedFormat(feed, true);
            EXPECT_EQ(format.separator, separator == '\0' ? ',' : separator);
            // A "" typed by mistake among the faulty feed's records makes the style Doubled.
            const bool importQuoting = separator == '\0' && faultRate == 0.0;
            EXPECT_EQ(format.quoteStyle,
                      importQuoting ? QuoteStyle::Backslash : QuoteStyle::Doubled);
            EXPECT_EQ(format.sampledRecords, feedSampleRecords);
            EXPECT_EQ(format.headerRow, HeaderRow::None);
            EXPECT_FALSE(format.indexColumn);
        }
    }
}

}  // namespace
}  // namespace kavro
