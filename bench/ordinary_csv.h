// Writes values of the import's format as a spreadsheet program saves them: a chosen
// separator, quotes only around a value that holds the separator, a quote or a line break,
// quotes inside doubled, and a decimal comma where the separator is ';'.
#pragma once

#include <string>
#include <string_view>

namespace kavro::bench {

// `importText` is a field as the import's format has it: a number, or a quoted value with \"
// for a quote inside.
void appendOrdinaryValue(std::string& out, std::string_view importText, char separator);

}  // namespace kavro::bench
