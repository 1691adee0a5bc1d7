// Workbooks made here, part by part, for what the programs' fixtures do not hold: each kind of
// cell and format, the encodings, OpenDocument's repeated rows and columns, and bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "convert_test_support.h"
#include "workbook/number_format.h"
#include "workbook/xml_stream.h"
#include "workbook_builder.h"

namespace kavro::testing {
namespace {

struct Outcome {
    ConversionResult result;
    std::optional<std::string> output;
    bool temporaries = false;
};

Outcome convertWorkbookBytes(const std::string& bytes, const char* name = "stock.xlsx",
                             ConvertOptions options = {}) {
    ScratchDir dir;
    writeFile(dir.file(name), bytes);
    Outcome outcome;
    outcome.result = convertFile(dir.file(name), dir.file("out.csv"), {}, options);
    // A refused conversion leaves no out.csv, so the optional stays empty and the refusal tests
    // can check has_value().
    outcome.output = readFile(dir.file("out.csv"));
    // This check runs while the ScratchDir is still in scope, before the outcome is returned.
    outcome.temporaries = holdsTemporaries(dir.path());
    return outcome;
}

// Names as both parsers hand them over: the namespace's URI, a separator, the local name.
std::string spaced(const char* uri, const char* local) {
    // For example, spaced(relations, "id") gives the relationships URI, the separator, then "id".
    return std::string(uri) + workbook::nameSeparator + local;
}

TEST(XmlNames, AttributesAreFoundByTheirWholeLocalNameAndNamespace) {
    const char* const main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const char* const relations =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string names[] = {
        "xr",        spaced(relations, "rid"), spaced(main, "id"), spaced(relations, "id"), "r",
        "formatCode"};
    // Names and values alternate and a nullptr ends the list, the form the XmlAttributes
    // constructor reads. Each value "1" to "6" is the pair's position, so a found value shows
    // which attribute matched.
    const char* raw[] = {names[0].c_str(), "1", names[1].c_str(), "2", names[2].c_str(), "3",
                         names[3].c_str(), "4", names[4].c_str(), "5", names[5].c_str(), "6",
                         nullptr};
    const workbook::XmlAttributes attributes(raw);
    struct Case {
        workbook::Space space;  // Other: any namespace
        const char* local;
        const char* value;  // nullptr: none found
    };
    // The cases test both directions of a partial match. A suffix ("r" in "xr", "id" in "rid") and
    // a prefix or piece ("Code", "d", "main") must not match. Only a whole local name matches,
    // within the namespace asked for.
    const Case cases[] = {
        {workbook::Space::Other, "r", "5"},  // not the end of "xr"
        {workbook::Space::Other, "xr", "1"},
        {workbook::Space::Other, "id", "3"},  // the first of that local name
        {workbook::Space::Spreadsheet, "id", "3"},
        {workbook::Space::Relationships, "id", "4"},  // not the end of "rid"
        {workbook::Space::Relationships, "rid", "2"},
        {workbook::Space::Other, "formatCode", "6"},  // a long name without a namespace
        {workbook::Space::Other, "Code", nullptr},
        {workbook::Space::Other, "d", nullptr},
        {workbook::Space::Other, "main", nullptr},
        {workbook::Space::Table, "id", nullptr},
    };
    for (const Case& c : cases) {
        // Other sends the case to the one-argument find, which ignores the namespace. The
        // remaining cases name a namespace and use the two-argument find.
        const char* found = c.space == workbook::Space::Other ? attributes.find(c.local)
                                                              : attributes.find(c.space, c.local);
        EXPECT_STREQ(found, c.value) << c.local;
    }
}

TEST(XmlNames, TheLastNamespaceSeenGivesWayToAnother) {
    const char* const table = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
    const char* const text = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
    struct Case {
        std::string raw;
        workbook::Space space;
        const char* local;
    };
    const Case cases[] = {
        {spaced(table, "table-row"), workbook::Space::Table, "table-row"},
        {spaced(table, "table-cell"), workbook::Space::Table, "table-cell"},
        {spaced(text, "p"), workbook::Space::Text, "p"},
        {"p", workbook::Space::Other, "p"},
        {spaced(text, "span"), workbook::Space::Text, "span"},
        {std::string(text).substr(0, 20) + workbook::nameSeparator + "cut", workbook::Space::Other,
         "cut"},
        {std::string(text), workbook::Space::Other, text},
        {spaced(table, "table-cell"), workbook::Space::Table, "table-cell"},
    };
    // One cache serves every case in order, so each resolve starts from the namespace the previous
    // one left. The cases switch between table and text and back to test that the remembered
    // namespace gives way. A URI cut to 20 characters is not recognised and becomes Other with
    // local name "cut". A string with no separator is taken whole as an Other name.
    workbook::NameCache cache;
    for (const Case& c : cases) {
        const workbook::XmlName name = cache.resolve(c.raw.c_str());
        EXPECT_EQ(name.space, c.space) << c.raw;
        EXPECT_EQ(name.local, c.local) << c.raw;
    }
}

TEST(NumberFormats, NumbersShowAsTheirFormatsShowThem) {
    struct Case {
        double value;
        const char* code;
        const char* shown;
    };
    // The expected texts show the formats' rules. Leading zeros and fixed decimals are kept, while
    // grouping, currency, literal text and colours are dropped. Only the first section is used. A
    // percent is not scaled (0.25 stays 0.25). Halves round away from zero (2.5 to 3, -2.5 to -3).
    // 1.005 rounds up to 1.01 although its double lies just below it. Scientific values are
    // written out in full. General keeps 15 significant digits, so -123456789012345678 becomes
    // -123456789012346000. "#.##" on 7 leaves no trailing point.
    const Case cases[] = {
        {4007, "000000", "004007"},
        {6795, "0.00", "6795.00"},
        {6795, "#,##0.00", "6795.00"},
        {1234567.891, "#,##0", "1234568"},
        {2.5, "0", "3"},
        {-2.5, "0", "-3"},
        {1.005, "0.00", "1.01"},
        {44995, "[$$-409]#,##0.00", "44995.00"},
        {44995, "\"USD \"0.00", "44995.00"},
        {12, "[Red]0.0;[Blue]-0.0", "12.0"},
        {0.25, "0%", "0.25"},
        {1.00009876543121e16, "General", "10000987654312100"},
        {1.00009876543121e16, "0.00E+00", "10000987654312100"},
        {0.1 + 0.2, "General", "0.3"},
        {1e-7, "General", "0.0000001"},
        {-123456789012345678.0, "General", "-123456789012346000"},
        {44995.5, "@", "44995.5"},
        {7, "#.##", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.shown);
        EXPECT_EQ(workbook::numberText(c.value, workbook::formatOfCode(c.code)), c.shown);
    }
    for (const char* date : {"yyyy-mm-dd", "m/d/yy", "[$-409]mmmm d, yyyy", "dd.mm.yyyy hh:mm"}) {
        EXPECT_EQ(workbook::formatOfCode(date).kind, workbook::NumberFormat::Kind::Date) << date;
    }
    // The quoted d is literal text, not a day code, so this code stays Fixed although it contains
    // a date letter.
    EXPECT_EQ(workbook::formatOfCode("\"d\"0").kind, workbook::NumberFormat::Kind::Fixed);
}

TEST(WorkbookDates, SerialsCountFromEitherSystemsStart) {
    struct Case {
        double serial;
        bool from1904;
        const char* date;
    };
    // In the 1900 system the cases skip serial 60, and 61 lands on March 1. That system counts a
    // February 29, 1900 that never existed. The two systems differ by 1462 days (45366 - 43904)
    // for the same date. The fraction .5 adds the time 12:00:00.
    const Case cases[] = {
        {1, false, "1900-01-01"},
        {59, false, "1900-02-28"},
        {61, false, "1900-03-01"},
        {45366, false, "2024-03-15"},
        {0, true, "1904-01-01"},
        {43904, true, "2024-03-15"},
        {45366.5, false, "2024-03-15 12:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(workbook::serialDateText(c.serial, c.from1904), c.date) << c.serial;
    }
}

// Field 5 StockNumber (text), 13 SalePrice (decimal), 18 IsCertified (bit), 19 AdNotes (text),
// 20 Location (text), 23 BookValueSource (text).
TEST(WorkbookCells, EachKindOfCellGoesToItsFieldByTheCatalogue) {
    // A cell's s attribute indexes cellXfs, not cellStyleXfs. s="1" picks the custom 000000 format
    // (id 164), s="2" the built-in fixed format 2 (0.00), and s="3" the built-in date format 14.
    // Index 0 is General.
    const std::string styles =
        "<numFmts><numFmt numFmtId=\"164\" formatCode=\"000000\"/></numFmts>"
        "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"2\"/>"
        "<xf numFmtId=\"14\"/></cellXfs>";
    // String 0 is two rich-text runs that are joined, and the phonetic rPh text is dropped. String
    // 1 holds a bare newline. String 2 spells carriage returns as _x000D_ and as character
    // references. String 3 tests escapes: _x005F_ keeps the following _x000D_ as literal text, a
    // surrogate pair joins into one character, a lone _xD800_ becomes replacement bytes, and the
    // short _x12_ stays as text.
    const std::string strings =
        "<si><r><t>Sun</t></r><r><rPr/><t xml:space=\"preserve\">roof, \"new\"</t></r>"
        "<rPh><t>PHONETIC</t></rPh></si><si><t>line one\nline two</t></si>"
        "<si><t>one_x000D_\ntwo&#13;&#10;three&#x9;four</t></si>"
        "<si><t>_x005F_x000D_ kept, _x00e9_t_xD83D__xDE97_ _xD800_ _x12_</t></si>";
    struct Case {
        const char* name;
        // Each pair is a field number and the attributes and content that the test gives the cell
        // in that field's column, as xlsxRow takes them.
        std::vector<std::pair<int, std::string>> cells;
        int field;
        std::string written;
        ChangeKind change;  // FieldCount stands for none
    };
    const std::vector<Case> cases = {
        {"shared rich text",
         {{19, " t=\"s\"><v>0</v>"}},
         19,
         R"("Sunroof, \"new\"")",
         ChangeKind::FieldCount},
        {"a line break",
         {{19, " t=\"s\"><v>1</v>"}},
         19,
         "\"line one\r\nline two\"",
         ChangeKind::LineEnds},
        {"carriage returns escaped or referred to",
         {{19, " t=\"s\"><v>2</v>"}},
         19,
         "\"one\r\ntwo\r\nthree\tfour\"",
         ChangeKind::FieldCount},
        {"characters escaped",
         {{19, " t=\"s\"><v>3</v>"}},
         19,
         "\"_x000D_ kept, \xC3\xA9t\xF0\x9F\x9A\x97 \xEF\xBF\xBD _x12_\"",
         ChangeKind::FieldCount},
        {"inline text escaped",
         {{19, " t=\"inlineStr\"><is><t>a_x000D_\nb</t></is>"}},
         19,
         "\"a\r\nb\"",
         ChangeKind::FieldCount},
        {"zero-padded number",
         {{5, " s=\"1\"><v>4007</v>"}},
         5,
         "\"004007\"",
         ChangeKind::NumberInTextField},
        {"fixed decimals", {{13, " s=\"2\"><v>6795</v>"}}, 13, "6795.00", ChangeKind::FieldCount},
        {"general number",
         {{13, "><v>1.00009876543121E+16</v>"}},
         13,
         "10000987654312100",
         ChangeKind::FieldCount},
        {"formula's cached value",
         {{13, " s=\"2\"><f>A1*2</f><v>88</v>"}},
         13,
         "88.00",
         ChangeKind::FieldCount},
        {"formula's text",
         {{20, " t=\"str\"><f>A1&amp;\"x\"</f><v>Lot 3</v>"}},
         20,
         "\"Lot 3\"",
         ChangeKind::FieldCount},
        {"boolean true", {{18, " t=\"b\"><v>1</v>"}}, 18, "1", ChangeKind::FieldCount},
        {"boolean false", {{18, " t=\"b\"><v>0</v>"}}, 18, "0", ChangeKind::FieldCount},
        {"a word for yes",
         {{18, " t=\"inlineStr\"><is><t>TRUE</t></is>"}},
         18,
         "1",
         ChangeKind::BooleanWord},
        {"date by its format",
         {{20, " s=\"3\"><v>45366</v>"}},
         20,
         "\"2024-03-15\"",
         ChangeKind::DateWritten},
        {"date cell",
         {{20, " t=\"d\"><v>2024-03-15T00:00:00</v>"}},
         20,
         "\"2024-03-15\"",
         ChangeKind::DateWritten},
        {"error cell",
         {{23, " t=\"e\"><f>NA()</f><v>#N/A</v>"}},
         23,
         "\"#N/A\"",
         ChangeKind::ErrorCell},
        {"final backslash",
         {{20, " t=\"inlineStr\"><is><t>C:\\</t></is>"}},
         20,
         "\"C:\\ \"",
         ChangeKind::TrailingBackslash},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is a workbook of one row, and a row of field names is never given. The single
        // record checked is therefore that row.
        const Outcome outcome = convertWorkbookBytes(xlsxOf(xlsxRow(1, c.cells), strings, styles));
        ASSERT_EQ(outcome.result.status, ConvertStatus::Converted) << outcome.result.message;
        const auto records = importRecords(outcome.output.value_or(""));
        ASSERT_EQ(records.size(), 1u);
        ASSERT_EQ(records[0].size(), std::size_t(fieldCount));
        // Field numbers count from 1; the record's vector counts from 0.
        EXPECT_EQ(records[0][std::size_t(c.field - 1)], c.written);
        const std::map<ChangeKind, std::uint64_t> counts = countsByKind(outcome.result);
        if (c.change == ChangeKind::FieldCount) {
            // The text after << is evaluated only when the expectation fails. So front() is
            // reached only when some change was counted.
            EXPECT_TRUE(counts.empty()) << changeTexts(outcome.result).front();
        } else {
            EXPECT_EQ(counts, (std::map<ChangeKind, std::uint64_t>{{c.change, 1}}));
        }
    }
}

TEST(WorkbookRows, EmptyRowsAndColumnsAreLeftOutAndLongRowsKept) {
    // Row 1: the field names; rows 4 and 6 valid records (rows 2, 3 and 5 empty), the second with a
    // value in column 33; row 7 a formatted cell without a value past the 31st.
    std::string header = "<row r=\"1\">";
    for (int field = 1; field <= fieldCount; ++field) {
        header += "<c r=\"" + columnOf(field) + "1\" t=\"inlineStr\"><is><t>" +
                  std::string(fieldCatalogue[std::size_t(field - 1)].name) + "</t></is></c>";
    }
    header += "</row>";
    // Row 4's only extra cell is a styled cell in column 40 with no value. It does not lengthen
    // the record, which stays a plain importRecord(). Row 6's value in column 33 lengthens its
    // record by two fields: column 32 is written as "" and column 33 as "extra", counted once as
    // FieldCount. Rows 2, 3 and 5 are the three EmptyRowsRemoved. Row 7 yields no record.
    const std::string rows = header + xlsxRow(4, {{40, " s=\"0\">"}}) +
                             xlsxRow(6, {{33, " t=\"inlineStr\"><is><t>extra</t></is>"}}) +
                             "<row r=\"7\"><c r=\"AN7\" s=\"0\"/></row>";
    const Outcome outcome = convertWorkbookBytes(xlsxOf(rows));
    ASSERT_EQ(outcome.result.status, ConvertStatus::Converted) << outcome.result.message;
    EXPECT_EQ(outcome.output, importRecord() + "\r\n" + importRecord() + ",\"\",\"extra\"\r\n");
    EXPECT_EQ(outcome.result.records, 2u);
    EXPECT_EQ(countsByKind(outcome.result),
              (std::map<ChangeKind, std::uint64_t>{{ChangeKind::HeaderRemoved, 1},
                                                   {ChangeKind::EmptyRowsRemoved, 3},
                                                   {ChangeKind::FieldCount, 1}}));
}

TEST(WorkbookEncodings, TextIsUtf8OrWindows1252WithItsMissingCharactersNamed) {
    const std::string notes =
        "Caf\xC3\xA9 \xE2\x82\xAC 5 \xE6\x97\xA5\xE6\x9C\xAC";  // Café € 5 日本
    // Row 2 gives no cells, so its field 19 keeps the default value that fieldsWith() supplies.
    const std::string rows =
        xlsxRow(1, {{19, " t=\"inlineStr\"><is><t>" + notes + "</t></is>"}}) + xlsxRow(2, {}) +
        xlsxRow(3, {{19, " t=\"inlineStr\"><is><t>\xE2\x84\xA2 \xCE\xA9</t></is>"}});
    struct Case {
        TextEncoding encoding;
        std::vector<std::string> notes;
        std::vector<std::uint64_t> replacedRows;
    };
    const std::string plain = fieldsWith()[18];
    // Under windows-1252, characters that have a byte in that code page are written as that byte.
    // Two characters in row 1 and one in row 3 have none and become '?', which gives the count of
    // 3 and the rows {1, 3}. UTF-8 writes every value unchanged and records no change.
    const Case cases[] = {
        {TextEncoding::Utf8, {'"' + notes + '"', plain, "\"\xE2\x84\xA2 \xCE\xA9\""}, {}},
        {TextEncoding::Windows1252, {"\"Caf\xE9 \x80 5 ??\"", plain, "\"\x99 ?\""}, {1, 3}},
    };
    for (const Case& c : cases) {
        ConvertOptions options;
        options.encoding = c.encoding;
        const Outcome outcome = convertWorkbookBytes(xlsxOf(rows), "stock.xlsx", options);
        ASSERT_EQ(outcome.result.status, ConvertStatus::Converted) << outcome.result.message;
        const auto records = importRecords(outcome.output.value_or(""));
        ASSERT_EQ(records.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(records[i][18], c.notes[i]) << i;
        }
        if (c.replacedRows.empty()) {
            EXPECT_TRUE(outcome.result.changes.empty());
            continue;
        }
        // All replacements in a field are gathered into one Change, with a count and the rows it
        // touched, rather than one Change per character.
        ASSERT_EQ(outcome.result.changes.size(), 1u);
        const Change& change = outcome.result.changes.front();
        EXPECT_EQ(change.kind, ChangeKind::CharacterReplaced);
        EXPECT_EQ(change.count, 3u);
        EXPECT_EQ(change.fieldNumber, 19);
        EXPECT_EQ(change.rows, c.replacedRows);
        EXPECT_EQ(change.text,
                  "3 × AdNotes characters outside windows-1252 written as '?', in rows 1, 3");
    }
}

TEST(OdsSheets, RepeatedRowsAndCellsAreExpandedOnlyWhereTheyHoldValues) {
    // The Cover sheet repeats one empty row 1048576 times, each with 1024 empty cells. It must not
    // be expanded into records, and the Stock sheet, which holds the values, is converted. Both
    // names are still reported in sheets.
    const std::string empty =
        "<table:table table:name=\"Cover\"><table:table-row "
        "table:number-rows-repeated=\"1048576\"><table:table-cell "
        "table:number-columns-repeated=\"1024\"/></table:table-row>"
        "</table:table>";
    // The data row is repeated twice, so two identical records are expected and every change count
    // is doubled. The 1048570 empty rows after it add nothing.
    const std::string data =
        "<table:table table:name=\"Stock\">" +
        odsRow({{5,
                 "<table:table-cell table:style-name=\"ce1\" office:value-type=\"float\" "
                 "office:value=\"4007\"><text:p>004007</text:p></table:table-cell>"},
                {13,
                 "<table:table-cell table:style-name=\"ce2\" office:value-type=\"float\" "
                 "office:value=\"6795\"><text:p>6,795.00</text:p></table:table-cell>"},
                {18,
                 "<table:table-cell office:value-type=\"boolean\" "
                 "office:boolean-value=\"true\"><text:p>TRUE</text:p></table:table-cell>"},
                {19,
                 "<table:table-cell office:value-type=\"string\"><office:annotation><text:p>"
                 "a comment</text:p></office:annotation><text:p>two<text:s text:c=\"2\"/>"
                 "spaces,\n   one</text:p><text:p>next<text:line-break/>line</text:p>"
                 "</table:table-cell>"},
                {20,
                 "<table:table-cell office:value-type=\"date\" "
                 "office:date-value=\"2024-03-15\"><text:p>03/15/24</text:p>"
                 "</table:table-cell>"},
                {23,
                 "<table:table-cell table:formula=\"of:=NA()\" office:value-type=\"string\" "
                 "office:string-value=\"\" calcext:value-type=\"error\"><text:p>#N/A</text:p>"
                 "</table:table-cell>"}},
               " table:number-rows-repeated=\"2\"") +
        "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
        "table:number-columns-repeated=\"1024\"/></table:table-row></table:table>";
    const Outcome outcome = convertWorkbookBytes(odsOf(empty + data), "stock.ods");
    ASSERT_EQ(outcome.result.status, ConvertStatus::Converted) << outcome.result.message;
    EXPECT_EQ(outcome.result.sheet, "Stock");
    EXPECT_EQ(outcome.result.sheets, (std::vector<std::string>{"Cover", "Stock"}));
    // Field 5 keeps the shown text 004007 rather than the float. Field 13 uses the value 6795 with
    // fixed decimals instead of the shown 6,795.00. In field 19 the annotation's text is dropped,
    // text:s c="2" gives two spaces, the newline and three spaces collapse to one space, and both
    // the paragraph break and text:line-break become CRLF. That is two line ends per record, hence
    // LineEnds 4. The error type with an empty string value is written as its shown text.
    const std::string expected = importRecord({{5, "\"004007\""},
                                               {13, "6795.00"},
                                               {18, "1"},
                                               {19, "\"two  spaces, one\r\nnext\r\nline\""},
                                               {20, "\"2024-03-15\""},
                                               {23, "\"#N/A\""}}) +
                                 "\r\n";
    EXPECT_EQ(outcome.output, expected + expected);
    EXPECT_EQ(countsByKind(outcome.result),
              (std::map<ChangeKind, std::uint64_t>{{ChangeKind::LineEnds, 4},
                                                   {ChangeKind::NumberInTextField, 2},
                                                   {ChangeKind::DateWritten, 2},
                                                   {ChangeKind::ErrorCell, 2}}));
}

TEST(WorkbookRefusals, BadWorkbooksAreRefusedWithTheirCauseAndNothingWritten) {
    // Each bad workbook must be refused with status WorkbookInput and exit status 3. The message
    // must name the file and the cause. There must be no output, no temporary files and no
    // changes.
    const std::vector<BadWorkbook> cases = badWorkbooks();
    for (const BadWorkbook& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = convertWorkbookBytes(c.bytes, c.file);
        EXPECT_EQ(outcome.result.status, ConvertStatus::WorkbookInput);
        EXPECT_EQ(exitStatusOf(outcome.result), 3);
        EXPECT_NE(outcome.result.message.find(c.file), std::string::npos) << outcome.result.message;
        EXPECT_NE(outcome.result.message.find(c.cause), std::string::npos)
            << outcome.result.message;
        EXPECT_FALSE(outcome.output.has_value());
        EXPECT_FALSE(outcome.temporaries);
        EXPECT_TRUE(outcome.result.changes.empty());
    }
    // A cell of exactly the most characters is a cell like any other.
    const Outcome longest = convertWorkbookBytes(xlsxOf(
        xlsxRow(1, {{19, " t=\"inlineStr\"><is><t>" + std::string(32767, 'x') + "</t></is>"}})));
    EXPECT_EQ(longest.result.status, ConvertStatus::Converted) << longest.result.message;
}

// The shared strings are read beside the sheet: a cell waits for the string it names, and a
// fault of the strings refuses the workbook even where the sheet needed none of what follows it.
// Large enough to be read as a large part is, block by block ahead of the parse.
TEST(WorkbookSharedStrings, CellsWaitForTheirStringsAndTheStringsFaultsComeFirst) {
    // Each entry is about 88 bytes, so 120000 of them make a shared-strings part of roughly 10 MB.
    constexpr int count = 120'000;
    std::string strings;
    for (int index = 0; index < count; ++index) {
        strings +=
            "<si><t>note " + std::to_string(index) + " " + std::string(60, 'x') + "</t></si>";
    }
    // Row n+1 gets one shared-string cell in field 19 naming indexes[n], so each record's notes
    // show which string it received.
    const auto rowsNaming = [](const std::vector<int>& indexes) {
        std::string rows;
        for (std::size_t row = 0; row < indexes.size(); ++row) {
            rows += xlsxRow(int(row) + 1,
                            {{19, " t=\"s\"><v>" + std::to_string(indexes[row]) + "</v>"}});
        }
        return rows;
    };
    const auto note = [](int index) {
        return "\"note " + std::to_string(index) + " " + std::string(60, 'x') + "\"";
    };
    struct Case {
        const char* name;
        std::vector<int> indexes;
        std::string stringsEnd;
        const char* cause;  // none: converted
    };
    // Case one names the last string first, so the first cell must wait until the whole part is
    // read. Case two appends a malformed entry after every string the cells need, and the workbook
    // is still refused. Case three names index count, one past the last entry.
    const std::vector<Case> cases = {
        {"the last string first", {count - 1, count / 2, 0}, "", nullptr},
        {"broken after the strings named",
         {0, 1, 2},
         "<si><t>cut</si>",
         "xl/sharedStrings.xml is not well-formed"},
        {"a string past the end", {0, count}, "", "names a shared string that is not there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = convertWorkbookBytes(
            xlsxOf(rowsNaming(c.indexes), strings + c.stringsEnd, "", false, 1));
        if (c.cause != nullptr) {
            EXPECT_EQ(outcome.result.status, ConvertStatus::WorkbookInput);
            EXPECT_NE(outcome.result.message.find(c.cause), std::string::npos)
                << outcome.result.message;
            EXPECT_FALSE(outcome.output.has_value());
            EXPECT_FALSE(outcome.temporaries);
            continue;
        }
        ASSERT_EQ(outcome.result.status, ConvertStatus::Converted) << outcome.result.message;
        const auto records = importRecords(outcome.output.value_or(""));
        ASSERT_EQ(records.size(), c.indexes.size());
        for (std::size_t row = 0; row < records.size(); ++row) {
            // Index 18 is field 19, AdNotes, where rowsNaming put each string; note() rebuilds the
            // quoted text of the entry named.
            EXPECT_EQ(records[row][18], note(c.indexes[row])) << row;
        }
    }
}

}  // namespace
}  // namespace kavro::testing
