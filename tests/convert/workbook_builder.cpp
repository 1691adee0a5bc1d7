// Workbooks made part by part for the converter's tests.
#include "workbook_builder.h"

#include <zlib.h>

#include "convert_test_support.h"

namespace kavro::testing {
namespace {

// Appends the low 16 bits of value in little-endian order, as every ZIP field is stored; for
// example, 0x1234 appends the bytes 0x34 then 0x12, and any higher bits are dropped.
void put16(std::string& out, unsigned value) {
    out += char(value & 0xFF);
    out += char(value >> 8 & 0xFF);
}
// Writes the low half first, so the signature 0x04034b50 comes out as the bytes 50 4b 03 04.
void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Compresses data in one pass; the buffer is sized up front, so a single Z_FINISH call can write
// the whole stream.
std::string deflated(const std::string& data, int level) {
    z_stream stream{};
    // A negative window size asks for a raw deflate stream with no zlib header or checksum, the
    // form that a ZIP entry of method 8 holds.
    deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is an upper bound for the whole input at these settings, which is why one
    // deflate call has room to finish.
    std::string out(deflateBound(&stream, uLong(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // Trims the buffer to the bytes actually written.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace

// Writes each part as a local header, its name and its deflated bytes, while building the central
// directory in a second string; the directory and the end record follow the last part. Offsets and
// sizes are 32-bit and counts are 16-bit, so the archive has no ZIP64 records.
std::string zipOf(const Parts& parts, int level) {
    std::string archive;
    std::string directory;
    for (const auto& [name, data] : parts) {
        const std::string packed = deflated(data, level);
        // The CRC is taken over the uncompressed bytes, as ZIP requires.
        const auto crc =
            std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        // Where this part's local header starts; its directory entry points back here.
        const auto offset = std::uint32_t(archive.size());
        // These fields appear in the same order in both the local header and the directory entry:
        // version 20, flags 0, method 8 (deflate), a zero time and date, CRC, both sizes, name
        // length and a zero extra length.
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
        // A directory entry repeats the shared fields after its signature and a "version made by"
        // of 20.
        put32(directory, 0x02014b50);
        put16(directory, 20);
        directory += common;
        // Comment length, starting disk and internal attributes are zero; the put32 after them
        // zeroes the external attributes.
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += name;
    }
    // The directory starts right after the last part's data; the end record needs this offset.
    const auto directoryOffset = std::uint32_t(archive.size());
    archive += directory;
    // End record: signature, two zero disk numbers written as one put32, the entry count twice,
    // the directory's size and offset, and a zero comment length.
    put32(archive, 0x06054b50);
    put32(archive, 0);
    put16(archive, unsigned(parts.size()));
    put16(archive, unsigned(parts.size()));
    put32(archive, std::uint32_t(directory.size()));
    put32(archive, directoryOffset);
    put16(archive, 0);
    return archive;
}

const char* const mainSpace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Builds a one-sheet package in which the workbook names "Data" and links it through rId1 to
// sheet1.xml. The shared strings and styles parts are added only when their content is non-empty.
std::string xlsxOf(const std::string& rows, const std::string& sharedStrings,
                   const std::string& styles, bool from1904, int level) {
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
    // Empty content leaves the part out of the archive altogether rather than writing an empty
    // element.
    if (!sharedStrings.empty()) {
        parts.push_back({"xl/sharedStrings.xml", "<sst " + ns + ">" + sharedStrings + "</sst>"});
    }
    if (!styles.empty()) {
        parts.push_back({"xl/styles.xml", "<styleSheet " + ns + ">" + styles + "</styleSheet>"});
    }
    return zipOf(parts, level);
}

// Uses bijective base 26, subtracting 1 before each digit. For 28: (27 % 26) gives 'B' and 27 / 26
// gives 1, then (0 % 26) gives 'A', so the result is "AB". For 26 the result is "Z". Zero or a
// negative number gives "".
std::string columnOf(int number) {
    std::string letters;
    for (; number > 0; number = (number - 1) / 26)
        letters.insert(0, 1, char('A' + (number - 1) % 26));
    return letters;
}

// For each field from 1 to fieldCount, a cell in `cells` takes precedence over the default value;
// a default that ends up empty leaves no <c> at all. Numbers above fieldCount are appended
// afterwards, and numbers below 1 are ignored.
std::string xlsxRow(int row, const std::vector<std::pair<int, std::string>>& cells) {
    const std::array<std::string, fieldCount> values = fieldsWith();
    std::string xml = "<row r=\"" + std::to_string(row) + "\">";
    for (int field = 1; field <= fieldCount; ++field) {
        std::string cell;
        for (const auto& [number, text] : cells) {
            // If a field number appears twice in `cells`, the last entry wins.
            if (number == field) cell = text;
        }
        const std::string reference = " r=\"" + columnOf(field) + std::to_string(row) + "\"";
        // The caller's text continues the opening tag, so it must begin with attributes or '>',
        // e.g. ` t="inlineStr"><is>…</is>`.
        if (!cell.empty()) {
            xml += "<c" + reference + cell + "</c>";
            continue;
        }
        std::string value = values[std::size_t(field - 1)];
        // Drops the first and last characters of a value that starts with a quote, so "\"abc\""
        // becomes abc.
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        if (value.empty()) continue;
        // Writing inline strings means the package needs no shared strings part.
        xml += "<c" + reference + " t=\"inlineStr\"><is><t>" + value + "</t></is></c>";
    }
    // Cells past the last field follow in the order given, each with its own column reference.
    for (const auto& [number, text] : cells) {
        if (number > fieldCount) {
            xml += "<c r=\"" + columnOf(number) + std::to_string(row) + "\"" + text + "</c>";
        }
    }
    return xml + "</row>";
}

// Wraps `tables` in content.xml, next to two number styles (N6 has six minimum integer digits, N2
// has two decimals and grouping) and the cell styles ce1 and ce2 that use them.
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
    // The mimetype part is listed first, ahead of content.xml.
    return zipOf(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
}

// The text is inserted as it is, so the caller must pass it already escaped for XML.
std::string odsText(const std::string& text) {
    return "<table:table-cell office:value-type=\"string\"><text:p>" + text +
           "</text:p></table:table-cell>";
}

// ODS cells carry no column reference, so an empty default still writes an empty cell to keep
// later fields in their columns. Field numbers above fieldCount are ignored here. `repeat` goes
// inside the row's opening tag and needs its own leading space.
std::string odsRow(const std::vector<std::pair<int, std::string>>& cells,
                   const std::string& repeat) {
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
    // With 31 fields, these 16353 repeated cells bring the row to 31 + 16353 = 16,384 columns.
    return xml + "<table:table-cell table:number-columns-repeated=\"16353\"/></table:table-row>";
}

namespace {

// Reserving once keeps large repeats, such as the 75 Mi copies in the ZIP bomb case, from
// reallocating on every append.
std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// A 4096-byte file made of eight signature bytes followed by zeros; the encrypted form also writes
// the name "EncryptedPackage" at offset 1024.
std::string ole(bool encrypted) {
    std::string bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    bytes.resize(1024, '\0');
    if (encrypted) {
        // Each character is followed by a zero byte, which gives UTF-16LE, the encoding compound
        // files use for stream names.
        for (const char c : std::string("EncryptedPackage")) bytes += {c, '\0'};
    }
    // Both forms are padded to the same length.
    bytes.resize(4096, '\0');
    return bytes;
}

// Each lolN entity holds ten references to the one before it, so lol9 would expand to 10^9 copies
// of "lol". Only the DOCTYPE is returned, closed with "]>".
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

// Wraps sheetXml verbatim as sheet1.xml next to a bare workbook and its relationships, for cases
// that shape the whole sheet themselves.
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

}  // namespace

std::vector<BadWorkbook> badWorkbooks() {
    const std::string good = xlsxOf(xlsxRow(1, {}));
    std::string corrupt = good;
    // The first match is the local header's name, which is 24 bytes long, so +30 lands 6 bytes
    // into the sheet's compressed data.
    corrupt[corrupt.find("xl/worksheets/sheet1.xml") + 30] ^= 0x55;  // in its deflated bytes
    const std::string sheetStart =
        std::string("<worksheet xmlns=\"") + mainSpace + "\"><sheetData>";
    const std::string sheetEnd = "</sheetData></worksheet>";
    // The limits are each passed by one: row 1048577, column XFE (24·676 + 6·26 + 5 = 16,385) and
    // 32768 characters. The truncated archive loses its central directory, and the "not XML" sheet
    // leaves <c> and the sheet unclosed.
    return {
        {"encrypted", ole(true), "stock.xlsx", "it is an encrypted workbook"},
        {"old binary", ole(false), "stock.xls", "save it as .xlsx or CSV"},
        {"binary xlsb", zipOf({{"xl/workbook.bin", "x"}}), "stock.xlsb",
         "(.xlsb): save it as .xlsx or CSV"},
        {"truncated", good.substr(0, good.size() / 2), "stock.xlsx",
         "the ZIP archive is truncated"},
        {"corrupt", corrupt, "stock.xlsx", "the ZIP archive is damaged"},
        {"no workbook inside", zipOf({{"word/document.xml", "<w/>"}}), "stock.xlsx",
         "holds no workbook"},
        {"ZIP bomb", withSheet(sheetStart + repeated("<x/>", std::size_t(75) << 20) + sheetEnd),
         "stock.xlsx", "(a ZIP bomb)"},
        {"text past any cell's",
         withSheet(sheetStart + std::string((std::size_t(1) << 20) + 1, ' ') + sheetEnd),
         "stock.xlsx", "more than 1 MiB of text between two of its tags"},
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
}

}  // namespace kavro::testing
