// kavro-workbook: writes the seeded bench feed as an .xlsx workbook, as spreadsheet programs
// save one: the text in shared strings, the prices as numbers under 0.00, the flags as boolean
// cells, the rest of the numbers as numbers.
//   kavro-workbook --records N --out FILE.xlsx [--seed N]
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "inventory_generator.h"
#include "kavro/check.h"

namespace {

using kavro::bench::InventoryGenerator;

// The fields of one record in the import's format: \" is a quote inside a quoted value.
std::vector<std::string> fieldsOf(const std::string& record) {
    // Starts with one empty field, so a record with no commas yields one field and each comma
    // outside quotes adds one more.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t at = 0; at < record.size(); ++at) {
        const char c = record[at];
        if (quoted) {
            // Inside quotes, \" stands for a quote and consumes both bytes; any other quote closes
            // the value, and CR or LF inside quotes are kept.
            if (c == '\\' && at + 1 < record.size() && record[at + 1] == '"') {
                fields.back() += '"';
                ++at;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"' && fields.back().empty()) {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c != '\r' && c != '\n') {
            fields.back() += c;
        }
    }
    return fields;
}

// Escapes the characters that XML element content needs escaped, and writes CR as a character
// reference, because an XML parser would otherwise normalize it to LF; quotes are left alone since
// they never fall inside an attribute here.
void escapeInto(std::string& out, const std::string& text) {
    for (const char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += c;
        }
    }
}

// Bijective base 26: index 0 gives A and 25 gives Z; for index 26, n = 27 gives 'A', then n = 26 /
// 26 = 1 gives another 'A' in front, so the result is AA.
std::string column(std::size_t index) {
    std::string letters;
    for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26)
        letters.insert(0, 1, char('A' + (n - 1) % 26));
    return letters;
}

// Raw deflate at level 6, with negative window bits so there is no zlib header or checksum, as a
// zip entry of method 8 holds. The whole input is compressed in one Z_FINISH call into a buffer of
// deflateBound's size, and total_out trims that buffer to the bytes written.
std::string deflated(const std::string& data) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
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

// Zip fields are little-endian, low byte first; put32 writes its low half first for the same
// reason.
void put16(std::string& out, unsigned value) {
    out += char(value & 0xFF);
    out += char(value >> 8 & 0xFF);
}
void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Writes each part as a local header followed by its deflated data, and builds the matching
// central directory entry alongside it. The directory and the end record that locates it come
// after all the parts.
bool writeZip(const char* path, const std::vector<std::pair<std::string, std::string>>& parts) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    std::string directory;
    std::uint32_t offset = 0;
    for (const auto& [name, data] : parts) {
        const std::string packed = deflated(data);
        std::string common;
        // Fields shared by the local header and the directory entry: version needed 20, flags 0,
        // method 8 (deflate), a zero time and date, the CRC-32 of the uncompressed data, the
        // compressed and uncompressed sizes, the name length, and an extra length of 0.
        put16(common, 20);
        put16(common, 0);
        put16(common, 8);
        put32(common, 0);
        put32(common, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                          uInt(data.size()))));
        put32(common, std::uint32_t(packed.size()));
        put32(common, std::uint32_t(data.size()));
        put16(common, unsigned(name.size()));
        put16(common, 0);
        std::string local;
        put32(local, 0x04034b50);
        local += common + name;
        std::fwrite(local.data(), 1, local.size(), file);
        std::fwrite(packed.data(), 1, packed.size(), file);
        // A directory entry puts its version-made-by before the shared fields; after them come
        // comment length, disk number, internal and external attributes (all zero), then the
        // offset of the local header.
        put32(directory, 0x02014b50);
        put16(directory, 20);
        directory += common;
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += name;
        // The offset grows by each local header and its data, so after the loop it is where the
        // directory starts, which the end record needs.
        offset += std::uint32_t(local.size() + packed.size());
    }
    std::string end;
    // End of central directory: disk numbers 0, the entry count for this disk and in total, the
    // directory's size and start offset, and no comment.
    put32(end, 0x06054b50);
    put32(end, 0);
    put16(end, unsigned(parts.size()));
    put16(end, unsigned(parts.size()));
    put32(end, std::uint32_t(directory.size()));
    put32(end, offset);
    put16(end, 0);
    std::fwrite(directory.data(), 1, directory.size(), file);
    std::fwrite(end.data(), 1, end.size(), file);
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t records = 0;
    std::uint64_t seed = 7;
    const char* out = nullptr;
    // Arguments are read in name-then-value pairs. An unknown name is passed over with its value,
    // and a lone final argument is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--records") == 0)
            records = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--seed") == 0) seed = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
    }
    if (records == 0 || out == nullptr) {
        std::fprintf(stderr, "usage: kavro-workbook --records N --out FILE.xlsx [--seed N]\n");
        return 64;
    }
    const char* ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    // A rate of 0.0 asks the generator for no faulty records, the same as the clean benchmark
    // sample.
    InventoryGenerator generator(seed, 0.0);
    // Maps each distinct quoted text to its position in sharedStrings.xml, so a text that repeats
    // is stored once and referenced by number.
    std::unordered_map<std::string, std::size_t> index;
    std::string strings;
    std::string sheet =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet ") + ns + "><sheetData>";
    for (std::uint64_t row = 1; row <= records; ++row) {
        std::string record;
        generator.appendRecord(record);
        const std::vector<std::string> fields = fieldsOf(record);
        sheet += "<row r=\"" + std::to_string(row) + "\">";
        // Fields beyond the catalogue are dropped, and an empty field writes no cell, which leaves
        // that cell blank.
        for (std::size_t f = 0; f < fields.size() && f < kavro::fieldCatalogue.size(); ++f) {
            if (fields[f].empty()) continue;
            const kavro::FieldSpec& field = kavro::fieldCatalogue[f];
            const std::string reference = column(f) + std::to_string(row);
            if (field.quoted) {
                // emplace adds only a text not seen before, giving it the next index. For a
                // repeated text it returns the existing entry with second set to false, so no new
                // <si> is written.
                const auto found = index.emplace(fields[f], index.size());
                if (found.second) {
                    strings += "<si><t xml:space=\"preserve\">";
                    escapeInto(strings, fields[f]);
                    strings += "</t></si>";
                }
                sheet += "<c r=\"" + reference + "\" t=\"s\"><v>" +
                         std::to_string(found.first->second) + "</v></c>";
            } else if (field.type == kavro::FieldType::Bit) {
                // A Bit field's text is used as the boolean's value exactly as it stands.
                sheet += "<c r=\"" + reference + "\" t=\"b\"><v>" + fields[f] + "</v></c>";
            } else {
                // Style 1 is the second xf in styles.xml, built-in number format 2, which is 0.00;
                // all other numbers use style 0.
                const char* style = field.type == kavro::FieldType::Decimal ? " s=\"1\"" : "";
                sheet += "<c r=\"" + reference + "\"" + style + "><v>" + fields[f] + "</v></c>";
            }
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    const std::string rels =
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // workbook.xml names the sheet through rId1, and workbook.xml.rels resolves that id to
    // worksheets/sheet1.xml.
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"xl/workbook.xml",
         std::string("<workbook ") + ns + " " + rels +
             "><sheets><sheet name=\"Stock\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" "
         "Type=\"http://schemas.openxmlformats.org/"
         "officeDocument/2006/relationships/worksheet\"/></Relationships>"},
        {"xl/styles.xml", std::string("<styleSheet ") + ns +
                              "><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf "
                              "numFmtId=\"2\"/></cellXfs></styleSheet>"},
        {"xl/sharedStrings.xml", std::string("<sst ") + ns + ">" + strings + "</sst>"},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    if (!writeZip(out, parts)) {
        // perror prints the file name followed by the reason errno holds.
        std::perror(out);
        return 1;
    }
    std::printf("%s: %llu records, shared strings %zu bytes, sheet %zu bytes\n", out,
                static_cast<unsigned long long>(records), strings.size(), sheet.size());
    return 0;
}
