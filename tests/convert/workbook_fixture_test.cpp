// Workbooks that spreadsheet programs and a data script saved from a generated feed
// (fixtures/README.md), converted directly: every record comes back field by field as the feed
// had it, but for the cells the workbook was given on purpose and for what the program itself
// damaged; the check accepts them, and every change line is the one the workbook calls for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "convert_test_support.h"
#include "inventory_generator.h"

namespace kavro::testing {
namespace {

using Record = std::vector<std::string>;
using Records = std::vector<Record>;

constexpr std::uint64_t fixtureSeed = 14;
constexpr std::size_t fixtureRecords = 20;
constexpr std::size_t adNotesField = 18;  // its index

// A value the script gave the workbook in place of the feed's, as the import writes it.
struct Edit {
    std::size_t record;  // numbered from 1
    std::size_t field;   // its index
    const char* value;
};

const std::vector<Edit> noEdits;
// make-workbooks.py: the stock number 4007 shown by 000000, one typed as text with its leading
// zero, a date, and an error cell.
const std::vector<Edit> scriptEdits = {
    {2, 19, "\"2024-03-15\""},
    {3, 4, "\"004007\""},
    {5, 4, "\"012345\""},
    {6, 22, "\"#N/A\""},
};

Records feedRecords(const std::vector<Edit>& edits) {
    bench::InventoryGenerator generator(fixtureSeed, 0.0, bench::Identities::Random);
    std::string feed;
    for (std::size_t i = 0; i < fixtureRecords; ++i) generator.appendRecord(feed);
    Records records = importRecords(feed);
    for (const Edit& edit : edits) records.at(edit.record - 1).at(edit.field) = edit.value;
    return records;
}

bool nothingDamaged(const Record&) { return false; }

// Calc's CSV import, on the way into its workbook, splits a value at a \" before a comma or a
// line break (see the CSV fixtures' test): those records are lost before the workbook.
bool calcSplits(const Record& record) {
    const std::string& notes = record[adNotesField];
    const std::string content = notes.size() < 2 ? "" : notes.substr(1, notes.size() - 2);
    const std::size_t quote = content.find("\\\"");
    if (quote == std::string::npos) return false;
    const bool endsInQuote =
        content.size() >= 2 && content.compare(content.size() - 2, 2, "\\\"") == 0;
    return content.find("\\\",") != std::string::npos || endsInQuote ||
           content.find("\r\n", quote) != std::string::npos;
}

// Gnumeric's OpenDocument writes the CR of a line break as text before its break element,
// white space that a reader takes for a space.
bool holdsLineBreak(const Record& record) {
    return record[adNotesField].find("\r\n") != std::string::npos;
}

bool isNumberField(std::size_t index) {
    const FieldType type = fieldCatalogue[index].type;
    return type == FieldType::Decimal || type == FieldType::SqlInt || type == FieldType::SmallInt ||
           type == FieldType::TinyInt;
}

struct Fixture {
    const char* name;
    const char* sheet;
    const std::vector<Edit>* edits;
    bool (*damaged)(const Record& original);
    // Prices typed as numbers under 0.00 keep their digits; Calc's import typed them under its
    // general format, which shows 44995.00 as 44995.
    bool exactNumbers;
    std::vector<std::pair<ChangeKind, int>> changes;  // kind and field number (0: none)
    std::vector<std::uint64_t> changeCounts;
    // The records the check accepts: those that came back whole, and those the program damaged
    // in a way the check does not see.
    std::uint64_t accepted;
};

void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.name; }

using K = ChangeKind;
const std::vector<std::pair<ChangeKind, int>> scriptChanges = {
    {K::HeaderRemoved, 0}, {K::NumberInTextField, 5}, {K::DateWritten, 20}, {K::ErrorCell, 23}};
const std::vector<std::pair<ChangeKind, int>> gnumericChanges = {{K::HeaderRemoved, 0},
                                                                 {K::LineEnds, 0},
                                                                 {K::NumberInTextField, 5},
                                                                 {K::DateWritten, 20},
                                                                 {K::ErrorCell, 23}};
// The rows that Calc's import split hold numbers in text fields and values past the 31st.
const std::vector<std::pair<ChangeKind, int>> calcChanges = {
    {K::TrailingBackslash, 19}, {K::LineEnds, 0},           {K::FieldCount, 0},
    {K::NumberInTextField, 4},  {K::NumberInTextField, 9},  {K::NumberInTextField, 10},
    {K::NumberInTextField, 11}, {K::NumberInTextField, 16}, {K::NumberInTextField, 17},
    {K::NumberInTextField, 20}, {K::NumberInTextField, 23}, {K::NumberInTextField, 25},
    {K::NumberInTextField, 30}, {K::NumberInTextField, 31}, {K::NumberInTextField, 32}};
const std::vector<std::uint64_t> calcCounts = {5, 3, 5, 1, 1, 2, 1, 2, 2, 1, 1, 1, 2, 2, 10};
// Without the stock number column typed as text, Calc's import takes one of digits alone for a
// number, in a record that it split besides.
const std::vector<std::pair<ChangeKind, int>> calcUntypedChanges = {
    {K::TrailingBackslash, 19}, {K::LineEnds, 0},           {K::FieldCount, 0},
    {K::NumberInTextField, 4},  {K::NumberInTextField, 5},  {K::NumberInTextField, 9},
    {K::NumberInTextField, 10}, {K::NumberInTextField, 11}, {K::NumberInTextField, 16},
    {K::NumberInTextField, 17}, {K::NumberInTextField, 20}, {K::NumberInTextField, 23},
    {K::NumberInTextField, 25}, {K::NumberInTextField, 30}, {K::NumberInTextField, 31},
    {K::NumberInTextField, 32}};
const std::vector<std::uint64_t> calcUntypedCounts = {5, 3, 5, 1, 2, 1, 2, 1,
                                                      2, 2, 1, 1, 1, 2, 2, 10};

const Fixture fixtures[] = {
    {"openpyxl-stock.xlsx",
     "Stock",
     &scriptEdits,
     nothingDamaged,
     true,
     scriptChanges,
     {1, 1, 1, 1},
     20},
    {"openpyxl-1904.xlsx",
     "Stock",
     &scriptEdits,
     nothingDamaged,
     true,
     scriptChanges,
     {1, 1, 1, 1},
     20},
    {"gnumeric-stock.xlsx",
     "Stock",
     &scriptEdits,
     nothingDamaged,
     true,
     gnumericChanges,
     {1, 9, 1, 1, 1},
     20},
    {"gnumeric-stock.ods",
     "Stock",
     &scriptEdits,
     holdsLineBreak,
     true,
     gnumericChanges,
     {1, 9, 1, 1, 1},
     20},
    {"calc-typed.xlsx", "calc-typed", &noEdits, calcSplits, false, calcChanges, calcCounts, 11},
    {"calc-typed.ods", "calc-typed", &noEdits, calcSplits, false, calcChanges, calcCounts, 11},
    {"calc-workbook.xlsx", "feed20", &noEdits, calcSplits, false, calcUntypedChanges,
     calcUntypedCounts, 11},
    {"calc-workbook.ods", "feed20", &noEdits, calcSplits, false, calcUntypedChanges,
     calcUntypedCounts, 11},
};

bool sameValue(std::size_t index, const std::string& before, const std::string& after,
               bool exactNumbers) {
    if (before == after) return true;
    if (exactNumbers || !isNumberField(index) || after.empty() || after.front() == '"') {
        return false;
    }
    char* end = nullptr;
    const double value = std::strtod(after.c_str(), &end);
    return *end == '\0' && value == std::strtod(before.c_str(), nullptr);
}

class WorkbookFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(WorkbookFixture, RecordsComeBackFieldByField) {
    const Fixture& fixture = GetParam();
    ScratchDir dir;
    const Records original = feedRecords(*fixture.edits);
    const std::filesystem::path out = dir.file("out.csv");
    const ConversionResult result =
        convertFile(std::string(KAVRO_CONVERT_FIXTURES) + "/" + fixture.name, out);
    ASSERT_EQ(result.status, ConvertStatus::Converted) << result.message;
    EXPECT_EQ(result.sheet, fixture.sheet);

    std::vector<std::pair<ChangeKind, int>> changes;
    std::vector<std::uint64_t> counts;
    for (const Change& change : result.changes) {
        changes.emplace_back(change.kind, change.fieldNumber);
        counts.push_back(change.count);
    }
    EXPECT_EQ(changes, fixture.changes);
    EXPECT_EQ(counts, fixture.changeCounts);

    const Records converted = importRecords(readFile(out.string()).value_or(""));
    // Each record of the feed stands in its row, the header before them left out; a record
    // that the program split is followed by its parts' rows.
    std::size_t row = 0;
    std::size_t keptWhole = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        ASSERT_LT(row, converted.size());
        const Record& back = converted[row];
        if (fixture.damaged(original[i])) {
            // Calc's split record takes rows until the next record's VIN.
            ++row;
            while (row < converted.size() && i + 1 < original.size() && converted[row].size() > 3 &&
                   converted[row][3] != original[i + 1][3]) {
                ++row;
            }
            continue;
        }
        ASSERT_EQ(back.size(), original[i].size());
        for (std::size_t field = 0; field < back.size(); ++field) {
            EXPECT_TRUE(sameValue(field, original[i][field], back[field], fixture.exactNumbers))
                << fieldCatalogue[field].name << ": " << original[i][field] << " → " << back[field];
        }
        ++keptWhole;
        ++row;
    }
    EXPECT_EQ(row, converted.size());

    Summary summary;
    reportOf(out, &summary);
    EXPECT_EQ(summary.accepted, fixture.accepted);
    EXPECT_LE(keptWhole, fixture.accepted);
    if (fixture.damaged == nothingDamaged) {
        EXPECT_EQ(summary.rejected, 0u);
    }
}

std::string testName(const ::testing::TestParamInfo<Fixture>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (c == '-' || c == '.') c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Programs, WorkbookFixture, ::testing::ValuesIn(fixtures), testName);

// The script's workbook puts an empty sheet before its data: it is passed over unless named.
TEST(WorkbookSheets, TheSheetIsTheFirstWithDataOrTheOneNamed) {
    const std::string workbook = std::string(KAVRO_CONVERT_FIXTURES) + "/openpyxl-stock.xlsx";
    struct Case {
        const char* sheet;
        ConvertStatus status;
        const char* converted;
        std::uint64_t records;
    };
    const Case cases[] = {
        {"", ConvertStatus::Converted, "Stock", fixtureRecords},
        {"Stock", ConvertStatus::Converted, "Stock", fixtureRecords},
        {"2", ConvertStatus::Converted, "Stock", fixtureRecords},
        {"1", ConvertStatus::Converted, "Read me", 0},
        {"Read me", ConvertStatus::Converted, "Read me", 0},
        {"3", ConvertStatus::WorkbookInput, "", 0},
        {"Sales", ConvertStatus::WorkbookInput, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        ScratchDir dir;
        ConvertOptions options;
        options.sheet = c.sheet;
        const ConversionResult result = convertFile(workbook, dir.file("out.csv"), {}, options);
        EXPECT_EQ(result.status, c.status) << result.message;
        EXPECT_EQ(result.sheet, c.converted);
        EXPECT_EQ(result.records, c.records);
        EXPECT_EQ(std::filesystem::exists(dir.file("out.csv")),
                  c.status == ConvertStatus::Converted);
        if (c.status != ConvertStatus::Converted) {
            EXPECT_NE(result.message.find("has no sheet named " + std::string(c.sheet)),
                      std::string::npos)
                << result.message;
        }
    }
    const SheetListing listing = listSheets(workbook);
    ASSERT_TRUE(listing.ok) << listing.message;
    EXPECT_EQ(listing.names, (std::vector<std::string>{"Read me", "Stock"}));
    EXPECT_EQ(listing.firstWithData, 1u);
}

}  // namespace
}  // namespace kavro::testing
