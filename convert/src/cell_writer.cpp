/*
 * Writes workbook rows as records of the import's format. Each cell goes out by the catalogue
 * field its column falls in: quoted or bare as that field wants, with quotes escaped by
 * backslashes and line breaks written CR LF. Its text is copied as UTF-8 or turned into
 * Windows-1252 bytes. Along the way, each change is tallied per field in counts_, and damaged
 * values go to the damage log, which writeRow first points at the row. rowAsCsv stands apart: it
 * renders a row as plain CSV.
 */
#include "cell_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "import_writer.h"
#include "workbook/number_format.h"

namespace kavro::conversion {
namespace {

using workbook::Cell;
using workbook::CellKind;

// The characters of Windows' Western code page at 0x80 to 0x9F; 0 where it has none.
constexpr char32_t windows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte for the character, or 0 when the code page has none.
unsigned char windows1252Byte(char32_t c) {
    // Characters below 0x80 and from 0xA0 to 0xFF are their own byte; any other is looked up in
    // the table, whose index gives a byte from 0x80 to 0x9F.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    for (unsigned i = 0; i < 32; ++i) {
        if (windows1252High[i] == c) return static_cast<unsigned char>(0x80 + i);
    }
    return 0;
}

// Decodes one character of UTF-8 (which the XML parser has checked) at `at`, moving past it.
char32_t nextCharacter(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    // The lead byte gives the length, cut to what is left so a truncated sequence reads no further
    // than the end. The mask keeps the lead byte's payload bits: for example, C3 A9 has length 2,
    // 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    std::size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
    length = std::min(length, text.size() - at);
    char32_t c = length == 1 ? first : first & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(at + i) & 0x3F);
    at += length;
    return c;
}

bool readsSameUnquoted(std::string_view value) {
    for (const char c : value) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return false;
    }
    // An empty value does not read the same, so it is written between quotes.
    return !value.empty();
}

// Whether any of the eight bytes is `c`.
bool holdsByte(std::uint64_t bytes, unsigned char c) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    // The XOR zeroes exactly the bytes equal to c; the subtract-and-mask test is then nonzero just
    // when some byte is zero.
    const std::uint64_t matched = bytes ^ (ones * c);
    return ((matched - ones) & ~matched & (ones << 7)) != 0;
}

// Where the next quote or line break is, or the text's end. Most of a note has none: it is
// passed over eight bytes at a time.
std::size_t nextSpecial(std::string_view text, std::size_t from) {
    for (; from + 8 <= text.size(); from += 8) {
        std::uint64_t bytes;
        std::memcpy(&bytes, text.data() + from, 8);
        // A hit stops the fast scan; the byte loop then starts at that word's first byte, finding
        // the exact place, and also covers the last few bytes.
        if (holdsByte(bytes, '"') || holdsByte(bytes, '\r') || holdsByte(bytes, '\n')) break;
    }
    for (; from < text.size(); ++from) {
        const char c = text[from];
        if (c == '"' || c == '\r' || c == '\n') return from;
    }
    return from;
}

}  // namespace

std::string rowAsCsv(const std::vector<Cell>& cells) {
    std::string line;
    std::uint32_t column = 0;
    for (const Cell& cell : cells) {
        // column counts the commas so far: a cell at column 3 after one at column 0 gets three,
        // leaving empty fields for the gaps.
        for (; column < cell.column; ++column) line += ',';
        const std::string text = cell.kind == CellKind::Number
                                     ? workbook::numberText(cell.number, cell.format)
                                     : std::string(cell.text);
        line += '"';
        // Quotes are doubled here, not escaped with a backslash as writeText does.
        for (const char c : text) line += c == '"' ? std::string("\"\"") : std::string(1, c);
        line += '"';
    }
    return line + "\r\n";
}

void CellWriter::writeRow(std::uint64_t rowNumber, const std::vector<Cell>& cells) {
    row_ = rowNumber;
    // The row number serves as both the record and the line of any damage site in this row.
    damage_.startRecord(rowNumber, rowNumber);
    // Cells are taken in ascending column order. A row whose last cell is in column 40 gets 41
    // fields, and an empty row still gets fieldCount, so only wider rows are counted below.
    const std::size_t width =
        std::max<std::size_t>(fieldCount, cells.empty() ? 0 : cells.back().column + 1);
    std::size_t next = 0;
    for (std::size_t column = 0; column < width; ++column) {
        if (column > 0) out_.put(',');
        const Cell* cell =
            next < cells.size() && cells[next].column == column ? &cells[next++] : nullptr;
        // Every column past the catalogue shares the slot pastLastField.
        writeCell(std::min(column, pastLastField), cell);
    }
    out_.append("\r\n");
    if (width != fieldCount) ++counts_.wrongFieldCount;
}

void CellWriter::writeCell(std::size_t slot, const Cell* cell) {
    const bool quoted = slot < fieldCatalogue.size() ? fieldCatalogue[slot].quoted : true;
    // A missing cell writes "" in a quoted field (a slot past the catalogue counts as quoted) and
    // nothing otherwise.
    if (cell == nullptr) {
        if (quoted) out_.append("\"\"");
        return;
    }
    switch (cell->kind) {
        case CellKind::Empty:
            if (quoted) out_.append("\"\"");
            return;
        case CellKind::Number: {
            const std::string text = workbook::numberText(cell->number, cell->format);
            if (quoted) ++counts_.numbersInTextFields[slot];
            return writeValue(slot, text, quoted);
        }
        case CellKind::Boolean:
            return writeValue(slot, cell->text, quoted);
        case CellKind::Date:
            ++counts_.datesWritten[slot];
            return writeValue(slot, cell->text, quoted);
        case CellKind::Error:
            ++counts_.errorCells[slot];
            return writeValue(slot, cell->text, quoted);
        case CellKind::Text:
            break;
    }
    const bool bit = slot < fieldCatalogue.size() && fieldCatalogue[slot].type == FieldType::Bit;
    // In a bit field, a yes/no word is written bare as '1' or '0' with no damage check.
    const char word = bit ? bitOfBooleanWord(cell->text) : 0;
    if (word != 0) {
        out_.put(word);
        ++counts_.booleanWords[slot];
        return;
    }
    writeValue(slot, cell->text, quoted);
}

void CellWriter::writeValue(std::size_t slot, std::string_view value, bool quoted) {
    if (slot < fieldCatalogue.size()) {
        if (const auto damage = damageOfValue(fieldCatalogue[slot], value)) {
            damage_.note(*damage, slot);
        }
    }
    // Only a non-empty value with no comma, quote or line break goes out bare; anything else is
    // quoted even in an unquoted field.
    if (!quoted && readsSameUnquoted(value)) {
        writeEncoded(slot, value);
        return;
    }
    writeText(slot, value);
}

// Between quotes: each quote as \" (one after a backslash kept), each line break as CR LF, a
// space after a final backslash so that it escapes no quote. The runs between those go out as
// they are: straight into the output for UTF-8, through the code page's bytes otherwise.
void CellWriter::writeText(std::size_t slot, std::string_view text) {
    const bool direct = encoding_ == TextEncoding::Utf8;
    scratch_.clear();
    const auto emit = [&](std::string_view piece) {
        if (direct) {
            out_.append(piece);
        } else {
            scratch_.append(piece);
        }
    };
    emit("\"");
    std::size_t from = 0;
    for (std::size_t at = nextSpecial(text, 0); at < text.size(); at = nextSpecial(text, from)) {
        emit(text.substr(from, at - from));
        const char c = text[at];
        from = at + 1;
        if (c == '"') {
            // A quote right after a backslash is already escaped by it, so only the quote is
            // added.
            emit(at == 0 || text[at - 1] != '\\' ? "\\\"" : "\"");
            continue;
        }
        emit("\r\n");
        // A CR LF pair is taken whole; a lone CR or LF is counted and still written CR LF.
        if (c == '\r' && from < text.size() && text[from] == '\n') {
            ++from;
        } else {
            ++counts_.lineFeedEnds;
        }
    }
    emit(text.substr(from));
    // A final backslash would escape the closing quote, so a space goes between them.
    if (!text.empty() && text.back() == '\\') {
        emit(" ");
        ++counts_.trailingBackslash[slot];
    }
    emit("\"");
    if (!direct) out_.append(encoded(slot, scratch_));
}

void CellWriter::writeEncoded(std::size_t slot, std::string_view utf8) {
    if (encoding_ == TextEncoding::Utf8) {
        out_.append(utf8);
    } else {
        out_.append(encoded(slot, utf8));
    }
}

std::string CellWriter::encoded(std::size_t slot, std::string_view utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    bool replaced = false;
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t c = nextCharacter(utf8, at);
        const unsigned char byte = windows1252Byte(c);
        // A 0 byte for character 0 is a real NUL and is written; for any other character it means
        // the code page has none.
        if (byte == 0 && c != 0) {
            bytes += '?';
            ++counts_.charactersReplaced[slot];
            replaced = true;
        } else {
            bytes += static_cast<char>(byte);
        }
    }
    std::vector<std::uint64_t>& rows = counts_.replacedRows[slot];
    // Rows arrive in order, so comparing with the last records each row once, up to
    // namedReplacedRows of them.
    if (replaced && rows.size() < namedReplacedRows && (rows.empty() || rows.back() != row_)) {
        rows.push_back(row_);
    }
    return bytes;
}

}  // namespace kavro::conversion
