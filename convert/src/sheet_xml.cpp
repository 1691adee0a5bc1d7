/*
 * Writes a worksheet's XML into a ZIP entry through a buffer. PartWriter collects markup, escaped
 * text and decimal numbers, and passes the buffer to the ZipWriter once it reaches handOnSize, and
 * again on close. SheetWriter writes through a PartWriter, numbering rows from 1 and columns from
 * 0 and giving each written cell its A1-style reference. beginWorksheet must come before the first
 * row and endWorksheet after the last, then close. rowsPerSheet lets tests lower the row limit
 * through an atomic.
 */
#include "sheet_xml.h"

#include <atomic>

#include "workbook/xml_text.h"

namespace kavro::workbook {
namespace {

// A buffer at or past this size is handed on after the append that reached it, so it can exceed
// the size by at most one append.
constexpr std::size_t handOnSize = 256 * 1024;
// Zero means no test setting; being atomic, a store while another thread loads is no data race.
std::atomic<std::uint64_t> testRowsPerSheet{0};

bool needsPreserve(std::string_view text) {
    if (text.empty()) return false;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    return blank(text.front()) || blank(text.back()) ||
           text.find_first_of("\n\t\r") != std::string_view::npos;
}

}  // namespace

std::uint64_t rowsPerSheet() {
    const std::uint64_t rows = testRowsPerSheet.load();
    // With no test setting this gives 1048575, the rows below the heading row.
    return rows != 0 ? rows : sheetRowLimit - 1;
}

void testing::setRowsPerSheet(std::uint64_t rows) { testRowsPerSheet.store(rows); }

PartWriter::PartWriter(ZipWriter& zip, std::string_view name, bool mayBeLarge) : zip_(zip) {
    // open_ keeps whether the entry began; while it is false, handOn drops the buffer instead of
    // writing it.
    open_ = zip_.begin(name, mayBeLarge);
    buffer_.reserve(handOnSize + 4096);
}

PartWriter::~PartWriter() {
    if (open_) close();
}

// The buffer is cleared even when the entry did not open, so it never grows much past handOnSize.
void PartWriter::handOn() {
    if (open_) zip_.write(buffer_);
    buffer_.clear();
}

PartWriter& PartWriter::raw(std::string_view markup) {
    buffer_.append(markup);
    if (buffer_.size() >= handOnSize) handOn();
    return *this;
}

PartWriter& PartWriter::text(std::string_view utf8) {
    appendXmlText(buffer_, utf8);
    if (buffer_.size() >= handOnSize) handOn();
    return *this;
}

PartWriter& PartWriter::number(std::uint64_t value) {
    // Digits are written backwards from the array's end; 24 bytes hold the 20 digits of the
    // largest uint64. For 305, at receives '5', '0', '3' and the view is "305"; the do loop still
    // writes "0" for 0.
    char digits[24];
    char* at = digits + sizeof digits;
    do {
        *--at = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return raw(std::string_view(at, static_cast<std::size_t>(digits + sizeof digits - at)));
}

bool PartWriter::close() {
    // A second close returns false; the destructor closes only a part not closed yet.
    if (!open_) return false;
    handOn();
    open_ = false;
    return zip_.end() && !zip_.failed();
}

std::string columnName(std::uint32_t column) {
    std::string name;
    // Bijective base 26, with uint64 so that column + 1 cannot overflow: column 27 gives left 28,
    // letter (27 % 26) 'B', then left 27 / 26 = 1, letter 'A', so "AB".
    for (std::uint64_t left = std::uint64_t(column) + 1; left > 0; left = (left - 1) / 26) {
        name.insert(name.begin(), static_cast<char>('A' + (left - 1) % 26));
    }
    return name;
}

void SheetWriter::beginRow() {
    // row_ starts at 0 and is raised before it is written, so the first row is 1.
    ++row_;
    column_ = 0;
    part_.raw("<row r=\"").number(row_).raw("\">");
}

void SheetWriter::endRow() { part_.raw("</row>"); }

void SheetWriter::reference() {
    // The c element is left open for the caller's attributes and content; the column moves on for
    // the next cell.
    part_.raw("<c r=\"").raw(columnName(column_)).number(row_).raw("\"");
    ++column_;
}

void SheetWriter::textCell(std::string_view utf8, CellStyle style) {
    // An empty plain cell only moves the column; an empty styled cell is still written so that its
    // style shows.
    if (utf8.empty()) return style == CellStyle::Plain ? skipCell() : emptyCell(style);
    reference();
    if (style != CellStyle::Plain) part_.raw(" s=\"").number(unsigned(style)).raw("\"");
    // Leading or trailing blanks, or a tab or line break anywhere, get xml:space="preserve" so
    // that readers keep them.
    part_.raw(needsPreserve(utf8) ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                  : " t=\"inlineStr\"><is><t>");
    part_.text(utf8).raw("</t></is></c>");
}

void SheetWriter::numberCell(std::uint64_t value) {
    reference();
    part_.raw("><v>").number(value).raw("</v></c>");
}

void SheetWriter::emptyCell(CellStyle style) {
    reference();
    part_.raw(" s=\"").number(unsigned(style)).raw("\"/>");
}

void beginWorksheet(PartWriter& part, std::string_view columnWidths) {
    part.raw(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" "
        "activePane=\"bottomLeft\" state=\"frozen\"/></sheetView></sheetViews>"
        "<sheetFormatPr defaultRowHeight=\"15\"/>");
    part.raw(columnWidths).raw("<sheetData>");
}

void endWorksheet(PartWriter& part, bool withComments) {
    part.raw("</sheetData>");
    // The comments' shapes; Calc and Excel show no comment without them.
    if (withComments) part.raw("<legacyDrawing r:id=\"rId2\"/>");
    part.raw("</worksheet>");
}

}  // namespace kavro::workbook
