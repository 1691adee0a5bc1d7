/*
 * Tests detectFormatHints, which reads the start of a feed and returns hints about workbook files,
 * a separator other than commas, a UTF-8 mark, UTF-16 text and doubled quotes. Helpers build
 * records from kavro::testing::validFields with chosen fields replaced, and whole feeds from
 * bench::InventoryGenerator. hintKinds reduces the hints to their kinds and checks that every
 * message is one sentence. The second argument says whether the bytes are the whole file or only
 * its first part; in the second case a record cut off at the end is not judged. Expected kinds are
 * listed in the order the hints come back, which in these cases follows the HintKind order that
 * PrintTo names.
 */
#include "format_hints.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "inventory_generator.h"
#include "kavro/feed_format.h"
#include "test_support.h"

namespace kavro {

// gtest finds this overload by argument-dependent lookup in namespace kavro, so failing EXPECT_EQ
// calls on Kinds print kind names instead of raw numbers.
void PrintTo(HintKind kind, std::ostream* out) {
    // Indexed by the enum's integer value, so this list must keep the same order as the HintKind
    // enumerators.
    constexpr const char* names[] = {"Workbook", "Separator", "ByteOrderMark", "Utf16",
                                     "DoubledQuotes"};
    *out << names[static_cast<int>(kind)];
}

namespace {

using Kinds = std::vector<HintKind>;

// Put in front of a feed to test the UTF-8 mark hint; the same bytes placed after the first record
// must give no hint.
const std::string byteOrderMark = "\xEF\xBB\xBF";
// Tests that need a quoted value with quotes or separators inside it use this field, so the other
// 30 fields stay valid.
constexpr std::size_t adNotes = 18;  // index of the field

// The kinds of the hints for `bytes`; every message must be one sentence on one line.
Kinds hintKinds(std::string_view bytes, bool wholeFile = true) {
    // The message checks run for every hint, so each test that calls hintKinds also checks the
    // style of the text.
    Kinds kinds;
    for (const FormatHint& hint : detectFormatHints(bytes, wholeFile)) {
        // A message must not hold a line break, must not hold ". " (a second sentence), and must
        // end with a full stop.
        EXPECT_EQ(hint.message.find_first_of("\r\n"), std::string::npos) << hint.message;
        EXPECT_EQ(hint.message.find(". "), std::string::npos) << hint.message;
        EXPECT_EQ(hint.message.back(), '.') << hint.message;
        kinds.push_back(hint.kind);
    }
    return kinds;
}

// A valid record with the values at the given indexes replaced, and its CR LF.
std::string record(char separator = ',',
                   std::initializer_list<std::pair<std::size_t, std::string>> overrides = {}) {
    // validFields supplies the 31 values of a valid record, copied here so they can be replaced.
    const auto valid = kavro::testing::validFields();
    std::vector<std::string> values(valid.begin(), valid.end());
    // at() throws std::out_of_range for an index past the last field, so a bad override fails the
    // test instead of writing out of bounds.
    for (const auto& [index, value] : overrides) values.at(index) = value;
    std::string text;
    for (const std::string& value : values) {
        if (!text.empty()) text += separator;
        text += value;
    }
    // Every record ends with CR LF; withoutLastLineEnd relies on these two bytes to make a record
    // that is cut off.
    return text + "\r\n";
}

std::string recordWithNotes(const std::string& notes, char separator = ',') {
    return record(separator, {{adNotes, notes}});
}

const std::string doubledRecord = recordWithNotes("\"A \"\"like new\"\" car\"");

std::string repeated(const std::string& text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
}

// Precondition: text ends with the CR LF that record adds; removing those two bytes makes the last
// record look cut off by the sample.
std::string withoutLastLineEnd(std::string text) {
    text.resize(text.size() - 2);
    return text;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // matched again. For example, replacing \" with \"" goes on after the new \"" and does not
    // loop.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string utf16(const std::string& text, bool littleEndian) {
    // Writes the byte order mark, then widens each byte to two bytes with a zero byte high or low.
    // This is only correct for ASCII text, which is all these tests pass.
    std::string encoded = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : text) {
        encoded += littleEndian ? c : '\0';
        encoded += littleEndian ? '\0' : c;
    }
    return encoded;
}

// The generated bytes, plus how many doubled-quote faults landed in the records that the hint
// sample covers.
struct GeneratedSample {
    std::string bytes;
    std::uint64_t sampledDoubledQuotes = 0;  // faults among the records that are sampled
};

GeneratedSample generatedSample(std::uint64_t seed, double faultRate, std::size_t records) {
    bench::InventoryGenerator generator(seed, faultRate);
    GeneratedSample sample;
    for (std::size_t i = 0; i < records; ++i) {
        const bench::Fault fault = generator.appendRecord(sample.bytes);
        // Only faults among the first feedSampleRecords records count, because later records are
        // not part of the sample.
        if (fault == bench::Fault::DoubledQuote && i < feedSampleRecords) {
            ++sample.sampledDoubledQuotes;
        }
    }
    return sample;
}

// A clean generated feed with its \" as a spreadsheet program writes them: doubled when the
// program wrote the values itself, \"" when it read the feed and saved it again.
std::string spreadsheetFeed(const std::string& quoteInValue) {
    // Uses seed 1 with no faults and 150 records, so the only quotes that change are the \" the
    // generator writes inside values.
    return replaceAll(generatedSample(1, 0.0, 150).bytes, "\\\"", quoteInValue);
}

struct HintCase {
    const char* what;
    std::string input;
    Kinds expected;
};

void expectHints(const std::vector<HintCase>& cases) {
    for (const HintCase& c : cases) {
        // SCOPED_TRACE adds the case name to any failure in the loop, so it is clear which case
        // failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hintKinds(c.input), c.expected);
    }
}

TEST(FormatHintsSeparator, NamesTheSeparatorThatSplitsTheFirstRecordInto31Fields) {
    struct SeparatorCase {
        const char* what;
        std::string input;
        const char* name;
    };
    // Forty-one comma-separated options inside one quoted value; the commas are inside quotes, so
    // they must not be counted as field separators.
    std::string manyOptions = "Sunroof";
    for (int i = 0; i < 40; ++i) manyOptions += ",Heated seats";
    const std::vector<SeparatorCase> cases = {
        {"semicolons", repeated(record(';'), 3), "semicolons"},
        {"tabs", repeated(record('\t'), 3), "tabs"},
        {"vertical bars", repeated(record('|'), 3), "vertical bars"},
        {"commas inside quoted values", record(';', {{29, "\"" + manyOptions + "\""}}),
         "semicolons"},
        {"decimal commas", record(';', {{12, "18995,00"}, {13, "19995,00"}}), "semicolons"},
        {"after blank lines", "\r\n\n\r" + record(';'), "semicolons"},
        {"semicolons inside a quoted value", recordWithNotes("\"OIL;TIR;BRK\"", ';'), "semicolons"},
        {"a quoted value over three lines", recordWithNotes("\"One\r\ntwo\nthree\"", '|'),
         "vertical bars"},
        {"comma records before and after", record() + repeated(record('\t'), 5) + record(), "tabs"},
        {"a broken first record", "1001;\"D-17\"\r\n" + repeated(record(';'), 3), "semicolons"},
    };
    for (const SeparatorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The hints are read twice; the ASSERT below checks that there is exactly one hint before
        // hints[0] is indexed.
        const std::vector<FormatHint> hints = detectFormatHints(c.input, true);
        ASSERT_EQ(hintKinds(c.input), Kinds{HintKind::Separator});
        EXPECT_NE(hints[0].message.find(c.name), std::string::npos) << hints[0].message;
        // Each separator message must also say that commas are the separator to use.
        EXPECT_NE(hints[0].message.find("with commas as the separator"), std::string::npos);
    }
}

TEST(FormatHintsSeparator, NotWithoutExactly31FieldsOutsideQuotes) {
    // Erasing the first field and its semicolon leaves 30 fields split by semicolons.
    std::string thirtyOnSemicolons = record(';');
    thirtyOnSemicolons.erase(0, thirtyOnSemicolons.find(';') + 1);
    // Putting 30 semicolons inside the quoted notes and cutting off the first five bytes leaves 30
    // comma fields. This only works if the first valid value is 1001.
    const std::string thirtyOnCommas =
        recordWithNotes("\"" + std::string(30, ';') + "\"").substr(std::string("1001,").size());
    // Each of the 30 inserts adds one ';' and one ','. Split on semicolons, "a;,a;,…a" gives "a"
    // then 30 times ",a", which is 31 fields. Split on commas it gives 30 times "a;" then "a",
    // also 31. Because both separators fit, no separator hint is given.
    std::string alsoSemicolons = "a";
    for (int i = 1; i < 31; ++i) alsoSemicolons.insert(0, "a;,");
    expectHints({
        {"a comma file", repeated(record(), 3), {}},
        {"30 comma fields, semicolons inside a quoted value", thirtyOnCommas, {}},
        {"31 fields on commas and on semicolons", alsoSemicolons + "\r\n", {}},
        {"30 fields on semicolons", thirtyOnSemicolons, {}},
        {"32 fields on semicolons", "0;" + record(';'), {}},
        {"semicolons in one record of six", record() + record(';') + repeated(record(), 4), {}},
    });
}

TEST(FormatHintsSeparator, FirstRecordCutOffBySampleIsNotJudged) {
    // One semicolon record without its CR LF: as a whole file it is judged, but as a sample it may
    // be cut off, so it is not judged.
    const std::string input = withoutLastLineEnd(record(';'));
    EXPECT_EQ(hintKinds(input, true), Kinds{HintKind::Separator});
    EXPECT_EQ(hintKinds(input, false), Kinds{});
}

TEST(FormatHintsEncoding, MarksAtTheStartOfTheFile) {
    // The UTF-16 cases contain semicolons and doubled quotes, yet expect only the Utf16 hint; no
    // other hint is given for UTF-16 text here.
    const std::string semicolonsDoubled = repeated(recordWithNotes("\"\"\"x\"\"\"", ';'), 5);
    expectHints({
        {"UTF-8 mark", byteOrderMark + record(), {HintKind::ByteOrderMark}},
        {"UTF-8 mark before semicolons",
         byteOrderMark + record(';'),
         {HintKind::Separator, HintKind::ByteOrderMark}},
        {"UTF-8 mark after the start", record() + byteOrderMark + record(), {}},
        {"UTF-16 little-endian", utf16(semicolonsDoubled, true), {HintKind::Utf16}},
        {"UTF-16 big-endian", utf16(semicolonsDoubled, false), {HintKind::Utf16}},
        {"UTF-16 mark only", "\xFE\xFF", {HintKind::Utf16}},
    });
}

TEST(FormatHintsEncoding, Utf16HintSaysHowToSave) {
    // UTF-16 text with commas gives a single hint, whose message must name both ways of saving.
    const std::vector<FormatHint> hints = detectFormatHints(utf16(record(), true), true);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_NE(hints[0].message.find("\"Unicode text\""), std::string::npos) << hints[0].message;
    EXPECT_NE(hints[0].message.find("8-bit text (CSV)"), std::string::npos) << hints[0].message;
}

// The first two cases replace \" in a generated feed with "" and with \"" respectively. The other
// cases place the doubled quote just before the closing quote of the value.
TEST(FormatHintsDoubledQuotes, QuotingOfSpreadsheetPrograms) {
    expectHints({
        {"written by a spreadsheet program", spreadsheetFeed("\"\""), {HintKind::DoubledQuotes}},
        {"saved again by a spreadsheet program",
         spreadsheetFeed("\\\"\""),
         {HintKind::DoubledQuotes}},
        {"a doubled quote closing the value",
         repeated(recordWithNotes("\"Say \"\"hi\"\"\""), 5),
         {HintKind::DoubledQuotes}},
        {"\\\"\" closing the value",
         repeated(recordWithNotes("\"Say \\\"\"hi\\\"\"\""), 5),
         {HintKind::DoubledQuotes}},
        {"semicolons",
         repeated(recordWithNotes("\"A \"\"like new\"\" car\"", ';'), 5),
         {HintKind::Separator, HintKind::DoubledQuotes}},
        {"after a UTF-8 mark",
         byteOrderMark + spreadsheetFeed("\"\""),
         {HintKind::ByteOrderMark, HintKind::DoubledQuotes}},
    });
    // Only the \"" feed must have a message saying the quotes were written as \".
    const std::vector<FormatHint> hints = detectFormatHints(spreadsheetFeed("\\\"\""), true);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_NE(hints[0].message.find("written as \\\""), std::string::npos) << hints[0].message;
}

TEST(FormatHintsDoubledQuotes, NotOnQuotesWrittenTheWayTheImportExpects) {
    // Empty quoted values "" in the first field, the notes and the last field must not count as
    // doubled quotes, even over 20 records.
    const std::string emptyValues = record(',', {{0, "\"\""}, {adNotes, "\"\""}, {30, "\"\""}});
    expectHints({
        {"empty quoted values", repeated(emptyValues, 20), {}},
        {"\\\" closing a value", repeated(recordWithNotes("\"A \\\"like new\\\"\""), 20), {}},
        {"\\\" closing the record", repeated(record(',', {{30, "\"\\\"x\\\"\""}}), 20), {}},
        {"doubled quotes in unquoted values", repeated(record(',', {{15, "Blue\"\"Sky"}}), 20), {}},
    });
}

// The results show where the line lies: a single record never triggers the hint (one of one), 5 of
// 100 sampled records gives no hint, and 15 or 20 of 100 gives one. Lines that are empty or hold
// only separators and empty quoted values are not counted.
TEST(FormatHintsDoubledQuotes, DecidedByShareOfFirst100NonBlankRecords) {
    const std::string clean = record();
    // Each repetition adds four blank lines: an empty one, ",,", a bare LF line and "","".
    const std::string blankLines = repeated("\r\n,,\r\n\n\"\",\"\"\r\n", 5);
    const auto everyNth = [&](std::size_t nth, std::size_t records) {
        std::string text;
        // Record i is doubled when i is a multiple of nth. everyNth(200, 400) has doubled records
        // at 200 and 400 only, so none among the first 100. everyNth(50, 99) has exactly one, at
        // 50.
        for (std::size_t i = 1; i <= records; ++i) text += i % nth == 0 ? doubledRecord : clean;
        return text;
    };
    expectHints({
        {"one record in 200", everyNth(200, 400), {}},
        {"one record in the sample", everyNth(50, 99), {}},
        {"the only record", doubledRecord, {}},
        {"every fifth record", everyNth(5, 400), {HintKind::DoubledQuotes}},
        {"two records of two", repeated(doubledRecord, 2), {HintKind::DoubledQuotes}},
        {"only after 100 records", repeated(clean, 100) + repeated(doubledRecord, 300), {}},
        {"among blank lines",
         repeated(doubledRecord + blankLines, 15) + repeated(clean, 200),
         {HintKind::DoubledQuotes}},
        {"before many blank lines",
         repeated(doubledRecord, 5) + repeated(blankLines, 20) + repeated(clean, 95),
         {}},
    });
}

TEST(FormatHintsDoubledQuotes, LastRecordCutOffBySampleIsNotCounted) {
    // Two doubled records of three when the whole file is read; when the input is a sample, the
    // unterminated third is dropped, leaving one of two, which gives no hint.
    const std::string head = record() + doubledRecord + withoutLastLineEnd(doubledRecord);
    EXPECT_EQ(hintKinds(head, true), Kinds{HintKind::DoubledQuotes});
    EXPECT_EQ(hintKinds(head, false), Kinds{});
}

TEST(FormatHints, ReadsNoFurtherThanTheSampleBytes) {
    // 110 << 10 is 112640 bytes of notes per record; ten such records come to more than
    // hintSampleBytes, which the ASSERT checks.
    const std::string longClean = recordWithNotes("\"" + std::string(110 << 10, 'n') + "\"");
    const std::string input = repeated(longClean, 10) + repeated(doubledRecord, 40);
    ASSERT_GT(repeated(longClean, 10).size(), hintSampleBytes);
    // The 40 doubled records lie past the sample bytes, so getting no hint shows they were never
    // read.
    EXPECT_EQ(hintKinds(input, true), Kinds{});
}

// Feeds as spreadsheet programs save them: quotes only around values that hold the separator
// or a quote, so the decimal commas and the Options and Images lists split records on commas.
TEST(FormatHintsSpreadsheetExports, SeparatorAndDoubledQuotesOnOrdinaryExports) {
    const struct {
        char separator;
        Kinds expected;
    } exports[] = {
        {';', {HintKind::Separator, HintKind::DoubledQuotes}},
        {'\t', {HintKind::Separator, HintKind::DoubledQuotes}},
        {'|', {HintKind::Separator, HintKind::DoubledQuotes}},
        {',', {HintKind::DoubledQuotes}},
    };
    for (const auto& exported : exports) {
        // Three seeds, so the result does not depend on one random feed.
        for (const std::uint64_t seed : {1, 2, 14}) {
            SCOPED_TRACE(std::string("separator '") + exported.separator + "', seed " +
                         std::to_string(seed));
            bench::InventoryGenerator generator(seed, 0.0);
            std::string feed;
            for (int i = 0; i < 150; ++i) generator.appendOrdinaryRecord(feed, exported.separator);
            EXPECT_EQ(hintKinds(feed), exported.expected);
            // A UTF-8 mark in front adds exactly one hint to whatever the export already gets.
            EXPECT_EQ(hintKinds(byteOrderMark + feed).size(), exported.expected.size() + 1);
        }
    }
}

// Exports that real programs made: Python's csv module (fixtures/README.md) and LibreOffice
// Calc (tests/convert/fixtures/README.md).
TEST(FormatHintsSpreadsheetExports, HintsOnSavedExports) {
    const Kinds separatorAndQuotes = {HintKind::Separator, HintKind::DoubledQuotes};
    const struct {
        const char* path;
        Kinds expected;
    } exports[] = {
        {"/tests/engine/fixtures/python-csv-comma.csv", {HintKind::DoubledQuotes}},
        {"/tests/engine/fixtures/python-csv-semicolon.csv", separatorAndQuotes},
        {"/tests/engine/fixtures/python-csv-tab.csv", separatorAndQuotes},
        {"/tests/engine/fixtures/python-csv-bar.csv", separatorAndQuotes},
        {"/tests/engine/fixtures/python-csv-semicolon-quote-all.csv", separatorAndQuotes},
        {"/tests/convert/fixtures/calc-comma.csv", {HintKind::DoubledQuotes}},
        {"/tests/convert/fixtures/calc-semicolon.csv", separatorAndQuotes},
    };
    for (const auto& exported : exports) {
        SCOPED_TRACE(exported.path);
        std::ifstream file(std::string(KAVRO_SOURCE_DIR) + exported.path, std::ios::binary);
        // A missing file reads as an empty string, which the ASSERT below turns into a clear
        // failure instead of a misleading hint result.
        const std::string feed{std::istreambuf_iterator<char>(file), {}};
        ASSERT_FALSE(feed.empty());
        EXPECT_EQ(hintKinds(feed), exported.expected);
    }
}

TEST(FormatHintsWorkbook, AWorkbookGetsItsHintAlone) {
    // The length is given because the bytes contain zero bytes, and building from a C string would
    // stop at the first one.
    const std::string zip("PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00", 14);
    const std::string ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\x00\x00\x00", 12);
    // A workbook signature at the start produces the Workbook hint alone, even when semicolon
    // records follow it.
    expectHints({
        {"xlsx or ods", zip + repeated(record(';'), 3), {HintKind::Workbook}},
        {"xls", ole2 + std::string(500, '\0'), {HintKind::Workbook}},
        {"xls cut short by the sample", ole2, {HintKind::Workbook}},
        {"the signature after the start", record() + zip, {}},
        {"a ZIP signature cut short", "PK\x03" + record(), {}},
    });
    // The message for a workbook must name the conversion command, loading the file in the window,
    // and saving as .xlsx.
    const std::vector<FormatHint> hints = detectFormatHints(zip, false);
    ASSERT_EQ(hints.size(), 1u);
    for (const char* step :
         {"kavro-convert FILE FILE.import.csv", "load it in the window", "saved as .xlsx"}) {
        EXPECT_NE(hints[0].message.find(step), std::string::npos) << hints[0].message;
    }
}

// A hint that converting mends names both ways to convert; UTF-16 text says how to save instead.
TEST(FormatHints, EachHintNamesItsFix) {
    // A UTF-8 mark, semicolons and doubled quotes together give three hints, and each one must
    // name both kavro-convert and the window's menu item.
    const std::string input = byteOrderMark + repeated(recordWithNotes("\"A \"\"b\"\"\"", ';'), 5);
    std::vector<FormatHint> hints = detectFormatHints(input, true);
    ASSERT_EQ(hints.size(), 3u);
    for (const FormatHint& hint : hints) {
        EXPECT_NE(hint.message.find("kavro-convert"), std::string::npos) << hint.message;
        EXPECT_NE(hint.message.find("\"Convert for import...\" in the window"), std::string::npos)
            << hint.message;
    }
    hints = detectFormatHints(utf16(record(), true), true);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_NE(hints[0].message.find("save it from the spreadsheet program as"), std::string::npos)
        << hints[0].message;
    EXPECT_NE(hints[0].message.find("CSV"), std::string::npos) << hints[0].message;
}

// Reads the whole file as bytes; if the file cannot be opened, the result is empty.
std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The import-format feeds that the project keeps: the example, the windows' fixture and the
// records of the example that the fuzzer starts from.
TEST(FormatHintsWellFormed, NoHintOnTheKeptFeeds) {
    std::vector<std::string> paths = {KAVRO_SOURCE_DIR "/examples/stock.csv",
                                      KAVRO_SOURCE_DIR "/tests/win/fixtures/faulty.csv"};
    // directory_iterator throws std::filesystem::filesystem_error if the corpus directory is
    // missing.
    for (const auto& entry :
         std::filesystem::directory_iterator(KAVRO_SOURCE_DIR "/tests/fuzz/corpus")) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 only matches at the start of the name, so this tests for the
        // prefix.
        if (name.rfind("stock-record-", 0) == 0) paths.push_back(entry.path().string());
    }
    // Two fixed files plus more than eight corpus records, so an empty or wrong corpus directory
    // fails here instead of passing with nothing tested.
    ASSERT_GT(paths.size(), 10u);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::string feed = fileText(path);
        ASSERT_FALSE(feed.empty());
        EXPECT_EQ(hintKinds(feed, true), Kinds{});
        // The first half, passed as a sample, may end in the middle of a record; it must still
        // give no hint.
        EXPECT_EQ(hintKinds(feed.substr(0, feed.size() / 2), false), Kinds{});
    }
}

TEST(FormatHintsWellFormed, NoHintOnTheSampleFile) {
    std::ifstream file(KAVRO_SOURCE_DIR "/examples/stock.csv", std::ios::binary);
    const std::string stock{std::istreambuf_iterator<char>(file), {}};
    ASSERT_FALSE(stock.empty());
    EXPECT_EQ(hintKinds(stock, true), Kinds{});
    EXPECT_EQ(hintKinds(stock.substr(0, stock.size() / 2), false), Kinds{});
}

TEST(FormatHintsWellFormed, NoHintOnGeneratedFeeds) {
    const struct {
        std::uint64_t seed;
        double faultRate;
    } feeds[] = {{1, 0.0},  {2, 0.0},  {3, 0.0},  {4, 0.0},  {7, 0.0},  {14, 0.0},
                 {1, 0.05}, {2, 0.05}, {3, 0.05}, {4, 0.05}, {7, 0.05}, {14, 0.05}};
    // Summed over all feeds, because a single feed may have no doubled-quote fault in its sample.
    std::uint64_t sampledDoubledQuotes = 0;
    for (const auto& feed : feeds) {
        SCOPED_TRACE("seed " + std::to_string(feed.seed) + ", fault rate " +
                     std::to_string(feed.faultRate));
        const GeneratedSample sample = generatedSample(feed.seed, feed.faultRate, 150);
        sampledDoubledQuotes += sample.sampledDoubledQuotes;
        EXPECT_EQ(hintKinds(sample.bytes, true), Kinds{});
        // 200 << 10 is 204800 bytes; substr stops at the end of a shorter feed.
        EXPECT_EQ(hintKinds(sample.bytes.substr(0, 200 << 10), false), Kinds{});
    }
    // The faulty feeds hold the typing mistakes that the hint must pass over.
    EXPECT_GE(sampledDoubledQuotes, 3u);
}

}  // namespace
}  // namespace kavro
