// Workbooks made here, part by part, for what the programs' fixtures do not hold: each kind of
// cell and format, the encodings, OpenDocument's repeated rows and columns, and bad input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "convert_test_support.h"
#include "workbook/number_format.h"

namespace kavro::testing {
namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

void put16(std::string& out, unsigned value) {
    out += char(value & 0xFF);
    out += char(value >> 8 & 0xFF);
}
void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

std::string deflated(const std::string& data) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, uLong(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A ZIP archive of the parts, each deflated, as every workbook program writes them.
std::string zipOf(const Parts& parts) {
    std::string archive;
    std::string directory;
    for (const auto& [name, data] : parts) {
        const std::string packed = deflated(data);
        const auto crc =
            std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        const auto offset = std::uint32_t(archive.size());
        std::string common;
        put16(common, 20);
        put16(common, 0);
        put16(common, 8);
        put32(common, 0);
        put32(common, crc);
        put32(common, std::uint32_t(packed.size()));
        put32(common, std::uint32_t(data.size()));
        put16(common, unsigned(name.size()));
        put16(common, 0);
        put32(archive, 0x04034b50);
        archive += common + name + packed;
        put32(directory, 0x02014b50);
        put16(directory, 20);
        directory += common;
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += name;
    }
    const auto directoryOffset = std::uint32_t(archive.size());
    archive += directory;
    put32(archive, 0x06054b50);
    put32(archive, 0);
    put16(archive, unsigned(parts.size()));
    put16(archive, unsigned(parts.size()));
    put32(archive, std::uint32_t(directory.size()));
    put32(archive, directoryOffset);
    put16(archive, 0);
    return archive;
}

constexpr const char* mainSpace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// An .xlsx of one sheet, "Data", whose <sheetData> holds `rows`.
std::string xlsxOf(const std::string& rows, const std::string& sharedStrings = "",
                   const std::string& styles = "", bool from1904 = false) {
    const std::string ns = std::string("xmlns=\"") + mainSpace + "\"";
    const std::string rel =
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    Parts parts = {
        {"xl/workbook.xml", "<workbook " + ns + " " + rel + ">" +
                                (from1904 ? "<workbookPr date1904=\"1\"/>" : "") +
                                "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>"
                                "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" Type=\"worksheet\"/>"
         "</Relationships>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet " + ns + "><sheetData>" + rows + "</sheetData></worksheet>"},
    };
    if (!sharedStrings.empty()) {
        parts.push_back({"xl/sharedStrings.xml", "<sst " + ns + ">" + sharedStrings + "</sst>"});
    }
    if (!styles.empty()) {
        parts.push_back({"xl/styles.xml", "<styleSheet " + ns + ">" + styles + "</styleSheet>"});
    }
    return zipOf(parts);
}

// Column letters of a field numbered from 1.
std::string columnOf(int number) {
    std::string letters;
    for (; number > 0; number = (number - 1) / 26)
        letters.insert(0, 1, char('A' + (number - 1) % 26));
    return letters;
}

// A row of the valid record's values as inline text, those of `cells` (field number, the
// <c> element's attributes and content) in their place.
std::string xlsxRow(int row, const std::vector<std::pair<int, std::string>>& cells) {
    const std::array<std::string, fieldCount> values = fieldsWith();
    std::string xml = "<row r=\"" + std::to_string(row) + "\">";
    for (int field = 1; field <= fieldCount; ++field) {
        std::string cell;
        for (const auto& [number, text] : cells) {
            if (number == field) cell = text;
        }
        const std::string reference = " r=\"" + columnOf(field) + std::to_string(row) + "\"";
        if (!cell.empty()) {
            xml += "<c" + reference + cell + "</c>";
            continue;
        }
        std::string value = values[std::size_t(field - 1)];
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        if (value.empty()) continue;
        xml += "<c" + reference + " t=\"inlineStr\"><is><t>" + value + "</t></is></c>";
    }
    for (const auto& [number, text] : cells) {
        if (number > fieldCount) {
            xml += "<c r=\"" + columnOf(number) + std::to_string(row) + "\"" + text + "</c>";
        }
    }
    return xml + "</row>";
}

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
    outcome.output = readFile(dir.file("out.csv"));
    outcome.temporaries = holdsTemporaries(dir.path());
    return outcome;
}

TEST(NumberFormats, NumbersShowAsTheirFormatsShowThem) {
    struct Case {
        double value;
        const char* code;
        const char* shown;
    };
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
    EXPECT_EQ(workbook::formatOfCode("\"d\"0").kind, workbook::NumberFormat::Kind::Fixed);
}

TEST(WorkbookDates, SerialsCountFromEitherSystemsStart) {
    struct Case {
        double serial;
        bool from1904;
        const char* date;
    };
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
    const std::string styles =
        "<numFmts><numFmt numFmtId=\"164\" formatCode=\"000000\"/></numFmts>"
        "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"2\"/>"
        "<xf numFmtId=\"14\"/></cellXfs>";
    const std::string strings =
        "<si><r><t>Sun</t></r><r><rPr/><t xml:space=\"preserve\">roof, \"new\"</t></r>"
        "<rPh><t>PHONETIC</t></rPh></si><si><t>line one\nline two</t></si>";
    struct Case {
        const char* name;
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
        const Outcome outcome = convertWorkbookBytes(xlsxOf(xlsxRow(1, c.cells), strings, styles));
        ASSERT_EQ(outcome.result.status, ConvertStatus::Converted) << outcome.result.message;
        const auto records = importRecords(outcome.output.value_or(""));
        ASSERT_EQ(records.size(), 1u);
        ASSERT_EQ(records[0].size(), std::size_t(fieldCount));
        EXPECT_EQ(records[0][std::size_t(c.field - 1)], c.written);
        const std::map<ChangeKind, std::uint64_t> counts = countsByKind(outcome.result);
        if (c.change == ChangeKind::FieldCount) {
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
    const std::string rows =
        xlsxRow(1, {{19, " t=\"inlineStr\"><is><t>" + notes + "</t></is>"}}) + xlsxRow(2, {}) +
        xlsxRow(3, {{19, " t=\"inlineStr\"><is><t>\xE2\x84\xA2 \xCE\xA9</t></is>"}});
    struct Case {
        TextEncoding encoding;
        std::vector<std::string> notes;
        std::vector<std::uint64_t> replacedRows;
    };
    const std::string plain = fieldsWith()[18];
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

// An OpenDocument sheet as Calc writes one: repeated cells, a million repeated empty rows at
// its end, spaces as elements, comments that are no value.
std::string odsOf(const std::string& tables) {
    const std::string content =
        "<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\">"
        "<office:automatic-styles>"
        "<number:number-style style:name=\"N6\"><number:number number:decimal-places=\"0\" "
        "number:min-integer-digits=\"6\"/></number:number-style>"
        "<number:number-style style:name=\"N2\"><number:number number:decimal-places=\"2\" "
        "number:min-integer-digits=\"1\" number:grouping=\"true\"/></number:number-style>"
        "<style:style style:name=\"ce1\" style:family=\"table-cell\" style:data-style-name=\"N6\"/>"
        "<style:style style:name=\"ce2\" style:family=\"table-cell\" style:data-style-name=\"N2\"/>"
        "</office:automatic-styles><office:body><office:spreadsheet>" +
        tables + "</office:spreadsheet></office:body></office:document-content>";
    return zipOf(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
}

std::string odsText(const std::string& text) {
    return "<table:table-cell office:value-type=\"string\"><text:p>" + text +
           "</text:p></table:table-cell>";
}

// The valid record's cells, those of `cells` (field number, whole cell element) in place.
std::string odsRow(const std::vector<std::pair<int, std::string>>& cells,
                   const std::string& repeat = "") {
    const std::array<std::string, fieldCount> values = fieldsWith();
    std::string xml = "<table:table-row" + repeat + ">";
    for (int field = 1; field <= fieldCount; ++field) {
        std::string cell;
        for (const auto& [number, text] : cells) {
            if (number == field) cell = text;
        }
        if (!cell.empty()) {
            xml += cell;
            continue;
        }
        std::string value = values[std::size_t(field - 1)];
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        xml += value.empty() ? "<table:table-cell/>" : odsText(value);
    }
    return xml + "<table:table-cell table:number-columns-repeated=\"16353\"/></table:table-row>";
}

TEST(OdsSheets, RepeatedRowsAndCellsAreExpandedOnlyWhereTheyHoldValues) {
    const std::string empty =
        "<table:table table:name=\"Cover\"><table:table-row "
        "table:number-rows-repeated=\"1048576\"><table:table-cell "
        "table:number-columns-repeated=\"1024\"/></table:table-row>"
        "</table:table>";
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

std::string ole(bool encrypted) {
    std::string bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    bytes.resize(1024, '\0');
    if (encrypted) {
        for (const char c : std::string("EncryptedPackage")) bytes += {c, '\0'};
    }
    bytes.resize(4096, '\0');
    return bytes;
}

std::string billionLaughs() {
    std::string doctype = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    std::string previous = "lol";
    for (int i = 1; i <= 9; ++i) {
        const std::string name = "lol" + std::to_string(i);
        doctype += "<!ENTITY " + name + " \"";
        for (int j = 0; j < 10; ++j) doctype += "&" + previous + ";";
        doctype += "\">";
        previous = name;
    }
    return doctype + "]>";
}

std::string withSheet(const std::string& sheetXml) {
    std::string zip = xlsxOf("");
    return zipOf({{"xl/workbook.xml",
                   std::string("<workbook xmlns=\"") + mainSpace +
                       "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                       "relationships\"><sheets><sheet name=\"Data\" r:id=\"rId1\"/></sheets>"
                       "</workbook>"},
                  {"xl/_rels/workbook.xml.rels",
                   "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
                   "</Relationships>"},
                  {"xl/worksheets/sheet1.xml", sheetXml}});
}

TEST(WorkbookRefusals, BadWorkbooksAreRefusedWithTheirCauseAndNothingWritten) {
    const std::string good = xlsxOf(xlsxRow(1, {}));
    std::string corrupt = good;
    corrupt[corrupt.find("xl/worksheets/sheet1.xml") + 30] ^= 0x55;  // in its deflated bytes
    const std::string sheetStart =
        std::string("<worksheet xmlns=\"") + mainSpace + "\"><sheetData>";
    const std::string sheetEnd = "</sheetData></worksheet>";
    struct Case {
        const char* name;
        std::string bytes;
        const char* file;
        const char* cause;
    };
    const std::vector<Case> cases = {
        {"encrypted", ole(true), "stock.xlsx", "it is an encrypted workbook"},
        {"old binary", ole(false), "stock.xls", "save it as .xlsx or CSV"},
        {"binary xlsb", zipOf({{"xl/workbook.bin", "x"}}), "stock.xlsb",
         "(.xlsb): save it as .xlsx or CSV"},
        {"truncated", good.substr(0, good.size() / 2), "stock.xlsx",
         "the ZIP archive is truncated"},
        {"corrupt", corrupt, "stock.xlsx", "the ZIP archive is damaged"},
        {"no workbook inside", zipOf({{"word/document.xml", "<w/>"}}), "stock.xlsx",
         "holds no workbook"},
        {"ZIP bomb", withSheet(sheetStart + std::string(std::size_t(300) << 20, ' ') + sheetEnd),
         "stock.xlsx", "(a ZIP bomb)"},
        {"entities",
         withSheet(billionLaughs() + sheetStart +
                   "<row><c t=\"inlineStr\"><is><t>"
                   "&lol9;</t></is></c></row>" +
                   sheetEnd),
         "stock.xlsx", "declares a document type, whose entities are never expanded"},
        {"too many rows",
         withSheet(sheetStart + "<row r=\"1048577\"><c><v>1</v></c></row>" + sheetEnd),
         "stock.xlsx", "more than 1,048,576 rows"},
        {"too many columns",
         withSheet(sheetStart + "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>" + sheetEnd),
         "stock.xlsx", "more than 16,384 columns"},
        {"repeated past the columns",
         odsOf("<table:table table:name=\"S\"><table:table-row><table:table-cell "
               "table:number-columns-repeated=\"20000\" office:value-type=\"float\" "
               "office:value=\"1\"/></table:table-row></table:table>"),
         "stock.ods", "more than 16,384 columns"},
        {"repeated past the rows",
         odsOf("<table:table table:name=\"S\"><table:table-row "
               "table:number-rows-repeated=\"2000000\">" +
               odsText("x") + "</table:table-row></table:table>"),
         "stock.ods", "more than 1,048,576 rows"},
        {"long cell",
         xlsxOf(xlsxRow(
             1, {{19, " t=\"inlineStr\"><is><t>" + std::string(32768, 'x') + "</t></is>"}})),
         "stock.xlsx", "a cell holds more than 32,767 characters"},
        {"not XML", withSheet(sheetStart + "<row><c></row>"), "stock.xlsx",
         "is not well-formed XML"},
    };
    for (const Case& c : cases) {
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

}  // namespace
}  // namespace kavro::testing
