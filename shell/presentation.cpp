/*
 * Formats the texts a window shows around a check. Counts and report lines come from the check and
 * the wording, and two helpers format numbers and flatten text for table cells.
 */
#include "presentation.h"

namespace kavro::shell {

std::string summaryLine(const Summary& summary) { return summaryCounts(summary); }

std::string withThousands(std::uint64_t number) {
    std::string digits = std::to_string(number);
    // Commas go in from the right: 1234567 gets one at position 4, then at 1, giving 1,234,567.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
    return digits;
}

std::string moreLine(std::uint64_t moreBytes, std::uint64_t moreLines) {
    return wording::moreOfReport(moreBytes, moreLines);
}

std::string singleLineText(std::string_view bytes) {
    std::string text = displayText(bytes);
    std::string line;
    line.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        // A CR directly before LF is skipped, so the pair yields one blank, not two.
        if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') continue;
        line += (c == '\r' || c == '\n') ? ' ' : c;
    }
    return line;
}

}  // namespace kavro::shell
