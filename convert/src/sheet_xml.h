// The XML of a workbook's sheets written row by row into a ZIP entry: a buffer handed on to
// the archive whenever it fills, so that a sheet of any size takes little memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/zip_writer.h"

namespace kavro::workbook {

// The most rows a sheet holds, its heading row included.
inline constexpr std::uint64_t sheetRowLimit = 1048576;
// The rows a sheet takes below its heading: sheetRowLimit - 1, unless a test set fewer.
std::uint64_t rowsPerSheet();
namespace testing {
// Fewer rows a sheet, so that a test reaches the next sheet without a million rows; 0 restores
// the limit.
void setRowsPerSheet(std::uint64_t rows);
}  // namespace testing

// Cell styles, as styles.xml lists them.
enum class CellStyle { Plain = 0, Failing = 1, Heading = 2 };

class PartWriter {
  public:
    PartWriter(ZipWriter& zip, std::string_view name, bool mayBeLarge);
    ~PartWriter();
    PartWriter(const PartWriter&) = delete;
    PartWriter& operator=(const PartWriter&) = delete;

    // Markup as it stands, and text escaped.
    PartWriter& raw(std::string_view markup);
    PartWriter& text(std::string_view utf8);
    PartWriter& number(std::uint64_t value);
    // Ends the part; false when anything failed on the way.
    bool close();

  private:
    void handOn();

    ZipWriter& zip_;
    std::string buffer_;
    bool open_ = false;
};

// "A", "B", … "Z", "AA", … for a column counted from 0.
std::string columnName(std::uint32_t column);

// A sheet's rows and cells, in order.
class SheetWriter {
  public:
    explicit SheetWriter(PartWriter& part) : part_(part) {}

    void beginRow();
    void endRow();
    // Text goes in the cell itself, not in a table of shared strings: such a table would have
    // to be held whole until the rows that use it are written. An empty plain cell is left out.
    void textCell(std::string_view utf8, CellStyle style = CellStyle::Plain);
    void numberCell(std::uint64_t value);
    // A cell with a style and no value.
    void emptyCell(CellStyle style);
    // Moves to the next cell without writing one.
    void skipCell() { ++column_; }
    std::uint64_t row() const { return row_; }

  private:
    void reference();

    PartWriter& part_;
    std::uint64_t row_ = 0;
    std::uint32_t column_ = 0;
};

// The start of a worksheet part up to its first row, with the first row frozen, and its end.
void beginWorksheet(PartWriter& part, std::string_view columnWidths);
void endWorksheet(PartWriter& part, bool withComments);

}  // namespace kavro::workbook
