// The texts that a window shows around a check: the summary line, the sentences for a check
// that was cancelled or failed, and the line that stands for the part of a report not shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kavro/check.h"

namespace kavro::shell {

inline constexpr std::string_view cancelledSentence =
    "The check was cancelled; the side files are as they were before it.";
inline constexpr std::string_view outOfMemoryNotice =
    "The check of this file was stopped because the computer ran out of memory, so there is no "
    "report to show. Close other programs, or split the file into smaller files, and check it "
    "again.";

// "N records: A accepted (W with warnings), R rejected".
std::string summaryLine(const Summary& summary);

// 1234567 as "1,234,567".
std::string withThousands(std::uint64_t number);

// The line shown after the first part of a report in place of the rest of it.
std::string moreLine(std::uint64_t moreBytes, std::uint64_t moreLines);

// The bytes as kavro::displayText shows them, on one line for a table cell: each line break
// (CR LF, CR or LF) becomes one blank.
std::string singleLineText(std::string_view bytes);

}  // namespace kavro::shell
