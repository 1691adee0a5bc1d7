// What spreadsheet programs and data scripts put around the records: a header row, an index
// column, a first record that does not fit. The converter leaves out the first two and writes
// the third as it is, each block size putting every byte at a block's edge once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "conversion_internal.h"
#include "convert_test_support.h"

namespace kavro::testing {
namespace {

using Counts = std::map<ChangeKind, std::uint64_t>;

constexpr std::size_t blockSizes[] = {1 << 20, 1, 3, 64};

std::string line(const std::vector<std::string>& cells, char separator) {
    std::string text;
    for (const std::string& cell : cells) {
        if (!text.empty()) text += separator;
        text += cell;
    }
    return text + "\n";
}

std::vector<std::string> cellsOf(std::string (*name)(std::size_t n)) {
    std::vector<std::string> cells;
    for (std::size_t n = 0; n < fieldCount; ++n) cells.push_back(name(n));
    return cells;
}

std::string catalogueName(std::size_t n) { return std::string(fieldCatalogue[n].name); }
std::string shoutedName(std::size_t n) {
    std::string name = " ";
    for (const char c : fieldCatalogue[n].name) {
        name += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        if (c == 'D') name += ' ';
    }
    return name;
}
std::string quotedName(std::size_t n) { return "\"" + catalogueName(n) + "\""; }
std::string fromZero(std::size_t n) { return std::to_string(n); }
std::string fromOne(std::size_t n) { return std::to_string(n + 1); }
// As csvkit names columns: a to z, then aa, bb, cc.
std::string scriptLetters(std::size_t n) { return std::string(n / 26 + 1, char('a' + n % 26)); }
// As spreadsheets name them: A to Z, then AA, AB, AC.
std::string sheetLetters(std::size_t n) {
    return n < 26 ? std::string(1, char('A' + n)) : std::string("A") + char('A' + n - 26);
}

std::string body(char separator, std::size_t records) {
    std::string text;
    for (std::size_t i = 0; i < records; ++i) text += spreadsheetRecord(separator) + "\n";
    return text;
}

// `input` converts to what `plain` converts to, with `extra` changes more.
void expectSameAs(const std::string& input, const std::string& plain, const Counts& extra) {
    ScratchDir dir;
    const Converted reference = convertBytes(dir, plain);
    ASSERT_EQ(reference.result.status, ConvertStatus::Converted) << reference.result.message;
    Counts expected = countsByKind(reference.result);
    for (const auto& [kind, count] : extra) expected[kind] += count;
    for (const std::size_t blockSize : blockSizes) {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        const Converted converted = convertBytes(dir, input, blockSize);
        ASSERT_EQ(converted.result.status, ConvertStatus::Converted) << converted.result.message;
        EXPECT_EQ(converted.output, reference.output);
        EXPECT_EQ(countsByKind(converted.result), expected);
        EXPECT_EQ(converted.result.records, reference.result.records);
    }
}

TEST(HeaderRow, RemovedWhenItNamesTheColumns) {
    const struct {
        const char* what;
        std::vector<std::string> cells;
        char separator;
        const char* from;
    } headers[] = {
        {"the catalogue's names", cellsOf(catalogueName), ',', "field names"},
        {"in capitals and spaced", cellsOf(shoutedName), ';', "field names"},
        {"quoted", cellsOf(quotedName), '\t', "field names"},
        {"numbers from 0", cellsOf(fromZero), ',', "field numbers"},
        {"numbers from 1", cellsOf(fromOne), '|', "field numbers"},
        {"a data script's letters", cellsOf(scriptLetters), ',', "column letters"},
        {"a spreadsheet's letters", cellsOf(sheetLetters), ';', "column letters"},
    };
    for (const auto& header : headers) {
        SCOPED_TRACE(header.what);
        const std::string records = body(header.separator, 3);
        expectSameAs(line(header.cells, header.separator) + records, records,
                     {{ChangeKind::HeaderRemoved, 1}});
        const std::string mark = "\xEF\xBB\xBF";
        expectSameAs(mark + line(header.cells, header.separator) + records, mark + records,
                     {{ChangeKind::HeaderRemoved, 1}});
        ScratchDir dir;
        const ConversionResult result =
            convertBytes(dir, "\n" + line(header.cells, header.separator) + records).result;
        const auto removal = std::find_if(
            result.changes.begin(), result.changes.end(),
            [](const Change& change) { return change.kind == ChangeKind::HeaderRemoved; });
        ASSERT_NE(removal, result.changes.end());
        EXPECT_EQ(removal->fromText, header.from);
        EXPECT_EQ(removal->text, std::string("header row of ") + header.from + " removed");
    }
}

TEST(HeaderRow, AnyOtherFirstRecordStays) {
    std::vector<std::string> swapped = cellsOf(catalogueName);
    std::swap(swapped[0], swapped[1]);
    std::vector<std::string> numbersAndText = cellsOf(fromZero);
    numbersAndText[30] = "Images";
    std::vector<std::string> mixedLetters = cellsOf(sheetLetters);
    mixedLetters[27] = "bb";
    std::vector<std::string> lastNameMissing = cellsOf(catalogueName);
    lastNameMissing.pop_back();
    for (const auto& cells : {swapped, numbersAndText, mixedLetters, lastNameMissing}) {
        SCOPED_TRACE(cells[0] + "," + cells[27]);
        const std::string input = line(cells, ',') + body(',', 3);
        ScratchDir dir;
        const Converted converted = convertBytes(dir, input);
        ASSERT_EQ(converted.result.status, ConvertStatus::Converted);
        EXPECT_EQ(countsByKind(converted.result).count(ChangeKind::HeaderRemoved), 0u);
        EXPECT_EQ(converted.result.records, 4u);
    }
}

// pandas' to_csv writes its index as a first column, headed by nothing, or by "Unnamed: 0"
// when it read a file that had one.
TEST(IndexColumn, RemovedFromEveryRecord) {
    const std::vector<std::string> names = cellsOf(catalogueName);
    const auto indexed = [](const std::string& heading, const std::vector<std::string>& header,
                            std::size_t from, std::size_t records) {
        std::string text = heading + "," + line(header, ',');
        for (std::size_t i = 0; i < records; ++i) {
            text += std::to_string(from + i) + "," + spreadsheetRecord(',') + "\n";
        }
        return text;
    };
    expectSameAs(indexed("", names, 0, 3), body(',', 3),
                 {{ChangeKind::HeaderRemoved, 1}, {ChangeKind::IndexColumnRemoved, 3}});
    expectSameAs(indexed("\"Unnamed: 0\"", names, 1, 150), body(',', 150),
                 {{ChangeKind::HeaderRemoved, 1}, {ChangeKind::IndexColumnRemoved, 150}});
    // A first record taken for the header by the script stays a record, without its index.
    const std::string firstRecord = spreadsheetRecord(',');
    std::vector<std::string> asHeader = {firstRecord};
    expectSameAs(indexed("", asHeader, 0, 2), body(',', 3), {{ChangeKind::IndexColumnRemoved, 3}});
}

TEST(IndexColumn, NotWithoutRowNumbersCountingUp) {
    const std::string header = "," + line(cellsOf(catalogueName), ',');
    const std::string record = spreadsheetRecord(',') + "\n";
    // Without the column, no record splits into 31 fields; with a heading there, the records
    // are converted with the 32 fields they have, for the check to reject.
    const struct {
        const char* what;
        std::string input;
        ConvertStatus status;
    } cases[] = {
        {"numbers from 2", header + "2," + record + "3," + record, ConvertStatus::Converted},
        {"a number left out", header + "0," + record + "2," + record, ConvertStatus::Converted},
        {"a heading of text", "Row" + header + "0," + record + "1," + record,
         ConvertStatus::NoSeparator},
        {"no heading", "0," + record + "1," + record + "2," + record, ConvertStatus::NoSeparator},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const Converted converted = convertBytes(dir, c.input);
        ASSERT_EQ(converted.result.status, c.status) << converted.result.message;
        if (c.status != ConvertStatus::Converted) continue;
        EXPECT_EQ(countsByKind(converted.result).count(ChangeKind::IndexColumnRemoved), 0u);
        EXPECT_EQ(countsByKind(converted.result).at(ChangeKind::FieldCount), 3u);
    }
}

// The separator is the one most records split on, so a broken first record is converted with
// the others and left to the check to reject.
TEST(FirstRecord, ABrokenOneIsWrittenWithTheFieldsItHas) {
    for (const char separator : {',', ';', '\t'}) {
        SCOPED_TRACE(std::string("separator ") + separator);
        const std::string broken = std::string("1001") + separator + "D-17\n";
        const std::string records = body(separator, 4);
        ScratchDir dir;
        const Converted plain = convertBytes(dir, records);
        for (const std::size_t blockSize : blockSizes) {
            const Converted converted = convertBytes(dir, broken + records, blockSize);
            ASSERT_EQ(converted.result.status, ConvertStatus::Converted)
                << converted.result.message;
            EXPECT_EQ(converted.result.separator, separator);
            EXPECT_EQ(converted.output, "1001,\"D-17\"\r\n" + plain.output.value_or(""));
            EXPECT_EQ(countsByKind(converted.result).at(ChangeKind::FieldCount), 1u);
        }
    }
}

// The end of the input is found by a read that gets nothing, after the head was read whole: the
// record is then complete, though no line end closes it.
TEST(FirstRecord, OneRecordAsLongAsTheHeadWithoutALineEnd) {
    const std::string start = spreadsheetRecord(';');
    const std::size_t notes = start.find(";;");  // an empty field to fill
    ASSERT_NE(notes, std::string::npos);
    std::string input = start;
    input.insert(notes + 1, conversion::headBytes - start.size(), 'n');
    ASSERT_EQ(input.size(), conversion::headBytes);
    ScratchDir dir;
    const Converted converted = convertBytes(dir, input, conversion::headBytes);
    ASSERT_EQ(converted.result.status, ConvertStatus::Converted) << converted.result.message;
    EXPECT_EQ(converted.result.separator, ';');
    EXPECT_EQ(converted.result.records, 1u);
}

}  // namespace
}  // namespace kavro::testing
