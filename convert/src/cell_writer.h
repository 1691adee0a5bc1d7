// Writes a workbook's rows in the import's format, each cell by the catalogue's field it falls
// in: text quoted with \" inside, numbers as their format shows them, booleans 1/0, dates
// yyyy-mm-dd, error cells as their text; CR LF after each record and for each line break.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "change_counts.h"
#include "damage_log.h"
#include "output_buffer.h"
#include "workbook/workbook.h"

namespace kavro::conversion {

class CellWriter {
  public:
    CellWriter(OutputBuffer& out, TextEncoding encoding, ChangeCounts& counts, DamageLog& damage)
        : out_(out), encoding_(encoding), counts_(counts), damage_(damage) {}

    // The row's fields: 31, or as many as its last value needs.
    void writeRow(std::uint64_t rowNumber, const std::vector<workbook::Cell>& cells);

  private:
    void writeCell(std::size_t slot, const workbook::Cell* cell);
    void writeValue(std::size_t slot, std::string_view value, bool quoted);
    void writeText(std::size_t slot, std::string_view text);
    void writeEncoded(std::size_t slot, std::string_view utf8);
    // Windows-1252's bytes for the text, '?' for a character it lacks.
    std::string encoded(std::size_t slot, std::string_view utf8);

    OutputBuffer& out_;
    TextEncoding encoding_;
    ChangeCounts& counts_;
    DamageLog& damage_;
    std::uint64_t row_ = 0;
    std::string scratch_;
};

// The row's texts as one CSV record, for the rules that find a header row.
std::string rowAsCsv(const std::vector<workbook::Cell>& cells);

}  // namespace kavro::conversion
