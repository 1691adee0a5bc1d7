// Workbooks made part by part for the converter's tests: ZIP archives of deflated XML parts,
// and the bad workbooks that the converter refuses.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kavro::testing {

using Parts = std::vector<std::pair<std::string, std::string>>;

extern const char* const mainSpace;  // of Office Open XML's spreadsheets

// A ZIP archive of the parts, each deflated, as every workbook program writes them.
std::string zipOf(const Parts& parts, int level = 9);

// An .xlsx of one sheet, "Data", whose <sheetData> holds `rows`.
std::string xlsxOf(const std::string& rows, const std::string& sharedStrings = "",
                   const std::string& styles = "", bool from1904 = false, int level = 9);
// Column letters of a field numbered from 1.
std::string columnOf(int number);
// A row of the valid record's values as inline text, those of `cells` (field number, the <c>
// element's attributes and content) in their place.
std::string xlsxRow(int row, const std::vector<std::pair<int, std::string>>& cells);

// An .ods whose spreadsheet holds `tables`, with the cell styles ce1 (000000) and ce2 (0.00).
std::string odsOf(const std::string& tables);
std::string odsText(const std::string& text);
// The valid record's cells, those of `cells` (field number, whole cell element) in place, and
// the empty cells that fill a row to the sheet's last column.
std::string odsRow(const std::vector<std::pair<int, std::string>>& cells,
                   const std::string& repeat = "");

struct BadWorkbook {
    const char* name;
    std::string bytes;
    const char* file;   // the name it is converted under
    const char* cause;  // part of the refusal's message
};

// Each kind of workbook refused: encrypted, old or binary, truncated, corrupt, a ZIP bomb,
// entities, absurd dimensions, an over-long cell, broken XML.
std::vector<BadWorkbook> badWorkbooks();

}  // namespace kavro::testing
