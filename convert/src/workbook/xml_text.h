// Text made fit for an XML 1.0 part: the markup characters escaped, and what XML 1.0 cannot
// hold replaced by a visible stand-in, so that a cell shows where the input had it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavro::workbook {

// Appends `utf8` escaped for element text and attribute values alike: & < > " ' as entities,
// CR as a character reference (a parser would make it LF), a C0 control other than tab, LF
// and CR as its control picture (U+2400 on), and a surrogate, U+FFFE, U+FFFF or a byte that is
// no UTF-8 as U+FFFD.
void appendXmlText(std::string& out, std::string_view utf8);

// The characters of `utf8` as spreadsheet programs count them: UTF-16 code units.
std::size_t cellLength(std::string_view utf8);

// The most characters a spreadsheet cell holds.
inline constexpr std::size_t cellLimit = 32767;

// `utf8` as a cell holds it: whole when it fits, else cut at a character's end with a note of
// the whole length at the end, the two within cellLimit.
std::string fitToCell(std::string_view utf8);

}  // namespace kavro::workbook
