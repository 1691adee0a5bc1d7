// The texts that a window shows around a check: the summary line, the sentences for a check
// that was cancelled or failed, and the line that stands for the part of a report not shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kavro/check.h"
#include "wording.h"

namespace kavro::shell {

// The faces before the window model spelled their texts with these; wording.h now holds them.
inline constexpr std::string_view cancelledSentence = wording::checkCancelled;
inline constexpr std::string_view outOfMemoryNotice = wording::checkOutOfMemory;

// "N records: A accepted (W with warnings), R rejected", as kavro-check prints it.
std::string summaryLine(const Summary& summary);

// 1234567 as "1,234,567".
std::string withThousands(std::uint64_t number);

// The line shown after the first part of a report in place of the rest of it.
std::string moreLine(std::uint64_t moreBytes, std::uint64_t moreLines);

// The bytes as kavro::displayText shows them, on one line for a table cell: each line break
// (CR LF, CR or LF) becomes one blank.
std::string singleLineText(std::string_view bytes);

}  // namespace kavro::shell
