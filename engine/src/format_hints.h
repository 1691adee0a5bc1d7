// Hints on the format of a feed, decided on the start of the file before the check proper:
// the mistakes that spreadsheet exports make in every record at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {

enum class HintKind { Workbook, Separator, ByteOrderMark, Utf16, DoubledQuotes };

// How much of the file's start the hints are decided on.
constexpr std::size_t hintSampleBytes = 1 << 20;

struct FormatHint {
    HintKind kind;
    std::string message;  // one sentence, no line break
};

// The hints for a file that starts with `head` (at most hintSampleBytes of it; `wholeFile` is
// true when head is the whole file, so its last record is complete). In the order of HintKind.
std::vector<FormatHint> detectFormatHints(std::string_view head, bool wholeFile);

}  // namespace kavro
