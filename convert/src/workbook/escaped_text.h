// Office Open XML writes a character that XML cannot carry, or that a program chose to keep
// from the XML parser (a carriage return), as _xHHHH_: its UTF-16 code unit in hex. A literal
// "_x" that would read as such is itself written _x005F_x.
#pragma once

#include <cstddef>
#include <string>

namespace kavro::workbook {

// Replaces every _xHHHH_ of `text` from `from` on by the character it stands for, in UTF-8. A
// surrogate pair is two of them; a surrogate alone, which UTF-8 cannot hold, becomes U+FFFD.
void unescapeCharacters(std::string& text, std::size_t from = 0);
// The same in place on `size` bytes at `text`, returning the size they shrink to.
std::size_t unescapeCharacters(char* text, std::size_t size);

}  // namespace kavro::workbook
