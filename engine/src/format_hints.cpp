#include "format_hints.h"

#include <array>

#include "kavro/feed_format.h"
#include "wording.h"

namespace kavro {
namespace {

// A spreadsheet program doubles every quote of every value, so in a feed it saved most records
// that quote anything at all show doubled quotes. Typing mistakes stay at a few records in a
// hundred: one in 34 in examples/stock.csv, about one in 180 in a 5%-faulty generated feed. One
// sampled record in ten, and never fewer than two records, lies clear of both and still
// catches a feed where only every fifth ad quotes a word.
constexpr std::size_t doubledQuoteShareDivisor = 10;
constexpr std::size_t doubledQuoteMinimumRecords = 2;

constexpr std::array<std::string_view, feedSeparators.size()> separatorNames = {
    "commas", "semicolons", "tabs", "vertical bars"};

bool quotesDoubled(const FeedFormat& format) {
    const std::size_t doubled = format.recordsWithDoubledQuotes;
    return doubled >= doubledQuoteMinimumRecords &&
           doubled * doubledQuoteShareDivisor >= format.sampledRecords;
}

FormatHint workbookHint() { return {HintKind::Workbook, std::string(wording::workbookHint())}; }

FormatHint separatorHint(char separator) {
    return {HintKind::Separator,
            wording::separatorHint(separatorNames[feedSeparators.find(separator)])};
}

FormatHint byteOrderMarkHint() { return {HintKind::ByteOrderMark, wording::byteOrderMarkHint()}; }

FormatHint utf16Hint() { return {HintKind::Utf16, std::string(wording::utf16Hint())}; }

FormatHint doubledQuotesHint() { return {HintKind::DoubledQuotes, wording::doubledQuotesHint()}; }

}  // namespace

std::vector<FormatHint> detectFormatHints(std::string_view head, bool wholeFile) {
    if (head.size() > hintSampleBytes) {
        head = head.substr(0, hintSampleBytes);
        wholeFile = false;
    }
    const FeedFormat format = readFeedFormat(head, wholeFile);
    if (format.workbook) return {workbookHint()};
    if (format.utf16) return {utf16Hint()};
    std::vector<FormatHint> hints;
    if (format.separator && *format.separator != ',') {
        hints.push_back(separatorHint(*format.separator));
    }
    if (format.byteOrderMark) hints.push_back(byteOrderMarkHint());
    if (quotesDoubled(format)) hints.push_back(doubledQuotesHint());
    return hints;
}

}  // namespace kavro
