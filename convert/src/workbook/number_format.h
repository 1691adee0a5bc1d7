// Number formats as a spreadsheet program's format codes give them, and numbers shown by them.
#pragma once

#include <string>
#include <string_view>

#include "workbook.h"

namespace kavro::workbook {

// The format that a format code gives: digits for 000000 and 0.00 (#,##0.00 without its
// grouping), dates for codes of days, months and years, the general way for the rest.
NumberFormat formatOfCode(std::string_view code);
// The format of one of the built-in numbers of Office Open XML.
NumberFormat builtInFormat(int id);

// The number as the format shows it; in the general way with at most 15 significant digits and
// never in scientific notation.
std::string numberText(double value, const NumberFormat& format);

}  // namespace kavro::workbook
