#include "format_hints.h"

#include <array>

#include "kavro/feed_format.h"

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

// Where the hint can be mended by converting, it says so: the one step that mends it.
constexpr std::string_view convertStep =
    "kavro-convert, or \"Convert for import...\" in the window, ";

bool quotesDoubled(const FeedFormat& format) {
    const std::size_t doubled = format.recordsWithDoubledQuotes;
    return doubled >= doubledQuoteMinimumRecords &&
           doubled * doubledQuoteShareDivisor >= format.sampledRecords;
}

FormatHint workbookHint() {
    return {HintKind::Workbook,
            "The file is a spreadsheet workbook (.xlsx, .ods or .xls), not CSV text; save it "
            "from the spreadsheet program as CSV and check that file instead."};
}

FormatHint separatorHint(char separator) {
    const std::string name(separatorNames[feedSeparators.find(separator)]);
    return {HintKind::Separator, "The fields are separated by " + name + " instead of commas; " +
                                     std::string(convertStep) +
                                     "writes the file again with commas as the separator."};
}

FormatHint byteOrderMarkHint() {
    return {HintKind::ByteOrderMark,
            "The file starts with an invisible UTF-8 byte-order mark that makes the first record "
            "fail; " +
                std::string(convertStep) + "writes the file again without it."};
}

FormatHint utf16Hint() {
    return {HintKind::Utf16,
            "The file is UTF-16 text, which spreadsheet programs write as \"Unicode text\"; save "
            "it from the spreadsheet program as 8-bit text (CSV) instead."};
}

FormatHint doubledQuotesHint() {
    return {HintKind::DoubledQuotes,
            "Quotes inside values are written doubled (\"\"), as spreadsheet programs write "
            "them, but the import expects a quote inside a value written as \\\"; " +
                std::string(convertStep) +
                "rewrites each \"\" and each \\\"\" inside a value as "
                "\\\"."};
}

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
