// Feeds that spreadsheet programs and data scripts saved (fixtures/README.md): after conversion
// every record of the original feed is accepted and holds its values, but for those the program
// itself damaged beyond repair, which each program's rule names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "convert_test_support.h"
#include "format_hints.h"
#include "inventory_generator.h"

namespace kavro::testing {
namespace {

constexpr std::uint64_t fixtureSeed = 14;
constexpr std::size_t vinField = 3;          // its index
constexpr std::size_t stockNumberField = 4;  // its index
constexpr std::size_t adNotesField = 18;     // its index

using Record = std::vector<std::string>;
using Records = std::vector<Record>;

// A value changed by hand in a dealer's copy of the feed, as the import writes it.
struct Edit {
    std::size_t record;  // numbered from 1
    std::size_t field;   // its index
    const char* value;
};

const std::vector<Edit> noEdits;
// Digits alone in a VIN or a stock number, as dealers type them.
const std::vector<Edit> dealerEdits = {
    {2, vinField, "\"10000987654312104\""},
    {3, stockNumberField, "\"004512\""},
    {6, vinField, "\"40000123456789012\""},
    {7, stockNumberField, "\"0000871\""},
};

std::string joined(const Record& record) {
    std::string text;
    for (const std::string& value : record) text += (text.empty() ? "" : ",") + value;
    return text + "\r\n";
}

// The feed that the program was given: the first `count` generated records, edited.
std::string originalBytes(std::size_t count, const std::vector<Edit>& edits) {
    bench::InventoryGenerator generator(fixtureSeed, 0.0, bench::Identities::Random);
    std::string feed;
    for (std::size_t i = 0; i < count; ++i) generator.appendRecord(feed);
    if (edits.empty()) return feed;
    Records records = importRecords(feed);
    for (const Edit& edit : edits) records.at(edit.record - 1).at(edit.field) = edit.value;
    std::string edited;
    for (const Record& record : records) edited += joined(record);
    return edited;
}

std::string adNotesContent(const Record& record) {
    const std::string& notes = record[adNotesField];
    return notes.size() < 2 ? std::string() : notes.substr(1, notes.size() - 2);
}

// Calc takes the quote of a \" in AdNotes for the closing quote when a comma or the value's end
// follows, or, where a line break follows the first \", gives up on the quotes: it splits the
// value into cells at its commas and into rows at its line breaks.
bool calcSplits(const Record& record) {
    const std::string content = adNotesContent(record);
    const std::size_t quote = content.find("\\\"");
    if (quote == std::string::npos) return false;
    const bool endsInQuote =
        content.size() >= 2 && content.compare(content.size() - 2, 2, "\\\"") == 0;
    return content.find("\\\",") != std::string::npos || endsInQuote ||
           content.find("\r\n", quote) != std::string::npos;
}

// Gnumeric's reader and Python's excel dialect know no \": the quote of the first one closes the
// value, and the rest of it is split at its commas and line breaks.
bool backslashQuoteSplits(const Record& record) {
    return adNotesContent(record).find("\\\"") != std::string::npos;
}

// in2csv writes every line break inside a value as two LFs.
bool lineBreakDoubled(const Record& record) {
    return adNotesContent(record).find("\r\n") != std::string::npos;
}

bool nothingDamaged(const Record&) { return false; }

// Calc reads a quoted value of digits alone as a number: it drops its leading zeros, and writes
// more than 15 digits rounded, in scientific notation.
bool calcTakesForNumber(const std::string& value) {
    if (value.size() < 2 || value.front() != '"') return false;
    const std::string digits = value.substr(1, value.size() - 2);
    const bool allDigits =
        !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
    return allDigits && (digits.front() == '0' || digits.size() > 15);
}

bool calcSplitsOrTakesForNumber(const Record& record) {
    return calcSplits(record) || std::any_of(record.begin(), record.end(), calcTakesForNumber);
}

// The records of the feed that Calc damaged beyond repair, by their numbers in it: 92 of 200.
const std::vector<std::size_t> damagedByCalc = {
    1,   7,   8,   9,   11,  13,  14,  16,  18,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,
    31,  34,  36,  37,  42,  45,  47,  53,  56,  58,  60,  61,  63,  64,  65,  66,  68,  72,  75,
    76,  77,  78,  80,  82,  83,  86,  87,  88,  91,  95,  100, 101, 103, 105, 107, 108, 113, 117,
    118, 120, 123, 124, 125, 126, 127, 129, 132, 135, 136, 138, 141, 149, 153, 154, 156, 160, 161,
    163, 165, 166, 167, 168, 172, 173, 177, 181, 184, 189, 190, 192, 195, 197, 200};

struct Fixture {
    const char* name;
    char separator;
    std::size_t records;  // the feed's first records that the program was given
    const std::vector<Edit>* edits;
    bool (*damaged)(const Record& original);
    std::size_t damagedCount;  // what the rule gives on the feed, to tell a changed generator
    bool keepsRecords;         // one row a record: the check is to reject none, header or other
    std::vector<std::string> damageNamed = {};  // the values the converter names, in input order
};

void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.name; }

const Fixture fixtures[] = {
    {"calc-comma.csv", ',', 200, &noEdits, calcSplits, 92, false},
    {"calc-semicolon.csv", ';', 200, &noEdits, calcSplits, 92, false},
    {"calc-tab.csv", '\t', 200, &noEdits, calcSplits, 92, false},
    {"calc-quoted-text.csv", ',', 200, &noEdits, calcSplits, 92, false},
    {"calc-dealer-copy.csv",
     ';',
     40,
     &dealerEdits,
     calcSplitsOrTakesForNumber,
     26,
     false,
     {"1.00009876543121E+016", "4.0000123456789E+016"}},
    {"gnumeric.csv", ',', 200, &noEdits, backslashQuoteSplits, 173, false},
    {"pandas-index-bool.csv", ',', 200, &noEdits, nothingDamaged, 0, true},
    {"pandas-unnamed-index.csv", ',', 50, &noEdits, nothingDamaged, 0, true},
    {"pandas-quote-all.csv", ',', 200, &noEdits, nothingDamaged, 0, true},
    {"pandas-semicolon-decimal.csv", ';', 200, &noEdits, nothingDamaged, 0, true},
    {"csvkit-in2csv.csv", ',', 200, &noEdits, lineBreakDoubled, 58, true},
    {"csvkit-pipe.csv", '|', 200, &noEdits, nothingDamaged, 0, true},
    {"python-csv.csv", ',', 200, &noEdits, backslashQuoteSplits, 173, false},
};

std::string fixtureBytes(const Fixture& fixture) {
    const std::optional<std::string> bytes =
        readFile(std::string(KAVRO_CONVERT_FIXTURES) + "/" + fixture.name);
    EXPECT_TRUE(bytes.has_value()) << fixture.name;
    return bytes.value_or("");
}

bool isNumberField(std::size_t index) {
    const FieldType type = fieldCatalogue[index].type;
    return type == FieldType::Decimal || type == FieldType::SqlInt || type == FieldType::SmallInt ||
           type == FieldType::TinyInt;
}

std::string withLineFeeds(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

// An unquoted number of the same value: programs drop a price's trailing zeros (44995.00 comes
// back as 44995 or 44995.0), which no converter can put back and the import does not mind.
bool sameNumber(const std::string& before, const std::string& after) {
    if (after.empty() || after.front() == '"') return false;
    char* end = nullptr;
    const double value = std::strtod(after.c_str(), &end);
    return *end == '\0' && value == std::strtod(before.c_str(), nullptr);
}

// Whether a value holds its source's, but for what programs change in every record and no
// converter can undo: trailing decimal zeros, and line breaks inside values written as LF.
bool sameValue(std::size_t index, const std::string& before, const std::string& after) {
    if (before == after) return true;
    if (isNumberField(index)) return sameNumber(before, after);
    return withLineFeeds(before) == after;
}

bool sameRecord(const Record& original, const Record& converted) {
    if (original.size() != converted.size()) return false;
    for (std::size_t i = 0; i < original.size(); ++i) {
        if (!sameValue(i, original[i], converted[i])) return false;
    }
    return true;
}

// The text of a field on a physical line of IN, its quotes left out: the fields before it must
// hold neither separators nor line breaks.
std::string fieldOnLine(const std::string& input, std::uint64_t line, int fieldNumber,
                        char separator) {
    std::size_t begin = 0;
    for (std::uint64_t i = 1; i < line && begin != std::string::npos; ++i) {
        begin = input.find('\n', begin);
        if (begin != std::string::npos) ++begin;
    }
    if (begin == std::string::npos) return "";
    for (int i = 1; i < fieldNumber; ++i) begin = input.find(separator, begin) + 1;
    std::string field = input.substr(begin, input.find_first_of({separator, '\n'}, begin) - begin);
    if (field.size() >= 2 && field.front() == '"') field = field.substr(1, field.size() - 2);
    return field;
}

// The values the converter names as damage, as IN holds them.
std::vector<std::string> damageNamed(const ConversionResult& result, const std::string& input) {
    std::vector<std::string> values;
    for (const Damage& damage : result.damage) {
        for (const DamageSite& site : damage.sites) {
            values.push_back(fieldOnLine(input, site.line, site.fieldNumber, result.separator));
        }
    }
    return values;
}

// The original record that an accepted one stands for: the one of the same VIN or, where the
// program changed the VIN, of the same stock number.
std::optional<std::size_t> originOf(const Record& accepted, const Records& original) {
    for (const std::size_t key : {vinField, stockNumberField}) {
        const auto same = [&](const Record& r) { return r[key] == accepted.at(key); };
        const auto found = std::find_if(original.begin(), original.end(), same);
        if (found != original.end()) return std::size_t(found - original.begin());
    }
    return std::nullopt;
}

// The accepted records by the index of their original. Every one of them must have one: no part
// of a split record passes for a record of its own, and none is there twice.
std::map<std::size_t, Record> byOrigin(const Records& accepted, const Records& original) {
    std::map<std::size_t, Record> found;
    for (const Record& record : accepted) {
        const std::optional<std::size_t> origin = originOf(record, original);
        EXPECT_TRUE(origin.has_value()) << record.at(vinField);
        if (origin) {
            EXPECT_TRUE(found.emplace(*origin, record).second) << record.at(vinField);
        }
    }
    return found;
}

std::vector<std::size_t> namedBy(const Fixture& fixture, const Records& original) {
    std::vector<std::size_t> numbers;
    for (std::size_t i = 0; i < original.size(); ++i) {
        if (fixture.damaged(original[i])) numbers.push_back(i + 1);
    }
    return numbers;
}

// The rule is Calc's doing, and follows from the original values alone.
TEST(SpreadsheetFixtures, CalcsRuleNamesTheRecordsItSplit) {
    EXPECT_EQ(namedBy(fixtures[0], importRecords(originalBytes(200, noEdits))), damagedByCalc);
}

class SpreadsheetFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(SpreadsheetFixture, RecordsComeBackButThoseTheProgramDamaged) {
    const Fixture& fixture = GetParam();
    ScratchDir dir;
    const std::string originalText = originalBytes(fixture.records, *fixture.edits);
    const Records original = importRecords(originalText);
    ASSERT_EQ(original.size(), fixture.records);
    writeFile(dir.file("feed.csv"), originalText);
    Summary originalSummary;
    reportOf(dir.file("feed.csv"), &originalSummary);
    ASSERT_EQ(originalSummary.accepted, fixture.records);
    const std::vector<std::size_t> named = namedBy(fixture, original);
    ASSERT_EQ(named.size(), fixture.damagedCount);

    const std::string input = fixtureBytes(fixture);
    const Converted converted = convertBytes(dir, input);
    ASSERT_EQ(converted.result.status, ConvertStatus::Converted) << converted.result.message;
    EXPECT_EQ(converted.result.separator, fixture.separator);
    EXPECT_EQ(converted.result.quoteStyle, QuoteStyle::Doubled);
    EXPECT_EQ(damageNamed(converted.result, input), fixture.damageNamed);

    Summary summary;
    reportOf(dir.file("out.csv"), &summary);
    const Records acceptedRecords =
        importRecords(readFile(dir.file("out.csv.OK.txt")).value_or(""));
    EXPECT_EQ(summary.accepted, acceptedRecords.size());
    if (fixture.keepsRecords) {
        EXPECT_EQ(summary.rejected, 0u);
    }
    const std::map<std::size_t, Record> accepted = byOrigin(acceptedRecords, original);
    std::vector<std::size_t> damaged;
    for (std::size_t i = 0; i < original.size(); ++i) {
        const auto found = accepted.find(i);
        if (found == accepted.end() || !sameRecord(original[i], found->second)) {
            damaged.push_back(i + 1);
        }
    }
    // Some of the damaged are accepted all the same, with a value cut short or a number's digits.
    EXPECT_EQ(damaged, named);
}

// The check's hints tell a feed that is not comma-separated from its first records, and a
// spreadsheet's doubled quotes, whatever else the program did to it.
TEST_P(SpreadsheetFixture, HintsNameTheSeparatorAndDoubledQuotes) {
    const Fixture& fixture = GetParam();
    const std::string bytes = fixtureBytes(fixture);
    ASSERT_LE(bytes.size(), hintSampleBytes);
    std::vector<HintKind> kinds;
    for (const FormatHint& hint : detectFormatHints(bytes, true)) kinds.push_back(hint.kind);
    const auto holds = [&](HintKind kind) {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    };
    EXPECT_EQ(holds(HintKind::Separator), fixture.separator != ',');
    EXPECT_TRUE(holds(HintKind::DoubledQuotes));
}

// Calc's "Unicode" export is UTF-16 and its workbooks are not text whatever they are called: the
// check's first hint says what they are. The converter reads the .xlsx and .ods workbooks, and
// refuses UTF-16 text and the old binary workbook.
TEST(SpreadsheetFixtures, FilesNotOfTextAreRefusedAndHintedFirst) {
    struct NotText {
        const char* name;
        ConvertStatus status;
        HintKind hint;
    };
    for (const NotText& file : {
             NotText{"calc-utf16.csv", ConvertStatus::Utf16Input, HintKind::Utf16},
             NotText{"calc-workbook.xlsx", ConvertStatus::Converted, HintKind::Workbook},
             NotText{"calc-workbook.ods", ConvertStatus::Converted, HintKind::Workbook},
             NotText{"calc-workbook.xls", ConvertStatus::WorkbookInput, HintKind::Workbook},
         }) {
        SCOPED_TRACE(file.name);
        const std::optional<std::string> bytes =
            readFile(std::string(KAVRO_CONVERT_FIXTURES) + "/" + file.name);
        ASSERT_TRUE(bytes.has_value());
        ScratchDir dir;
        const Converted converted = convertBytes(dir, *bytes);
        EXPECT_EQ(converted.result.status, file.status);
        EXPECT_EQ(converted.output.has_value(), file.status == ConvertStatus::Converted);
        const std::vector<FormatHint> hints = detectFormatHints(*bytes, true);
        ASSERT_FALSE(hints.empty());
        EXPECT_EQ(hints.front().kind, file.hint);
    }
}

std::string testName(const ::testing::TestParamInfo<Fixture>& info) {
    std::string name = info.param.name;
    name.erase(name.find(".csv"));
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Programs, SpreadsheetFixture, ::testing::ValuesIn(fixtures), testName);

}  // namespace
}  // namespace kavro::testing
