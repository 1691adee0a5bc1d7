// What the converter decides on the start of its input before it converts a byte: whether it
// can read it at all, its separator and how it writes quotes inside values.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "kavro/convert.h"

namespace kavro::conversion {

// The separators that spreadsheet exports come with, the import's comma first.
inline constexpr std::string_view candidateSeparators = ",;\t|";
inline constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";
// How many non-blank records the quoting style is judged on.
inline constexpr std::size_t styleSampleRecords = 100;

// A UTF-16 byte-order mark, or ASCII text with a NUL beside every character.
bool looksLikeUtf16(std::string_view head);

struct SeparatorSearch {
    std::optional<char> separator;
    // The first record's fields when empty ones past the 31st pad it, else 0.
    std::size_t paddedWidth = 0;
    // The first non-blank record ended within the text: more text cannot change the answer.
    bool decided = false;
};

// The first of the candidate separators that splits the first non-blank record into 31
// fields outside quotes, or into more of which those past the 31st are empty. A quote opens a
// quoted value after any candidate separator, so that the commas inside a semicolon file's quoted
// values stay hidden, and so do its semicolons in a comma file. `wholeFile`: the text is the whole
// input, so its last record is complete.
SeparatorSearch findSeparator(std::string_view text, bool wholeFile);

// Doubled when a quoted value among the first records holds "", Backslash when none does and
// one holds \", Doubled again when neither is there. \"" counts as doubled (a spreadsheet
// program's way of saving \"), except where its last quote closes the value.
QuoteStyle findQuoteStyle(std::string_view text, char separator, bool wholeFile);

}  // namespace kavro::conversion
