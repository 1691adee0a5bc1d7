/*
 * Converts one field of the import's format into the value a spreadsheet program would save.
 * cellValue first removes the outer quotes and turns each \" into a plain quote.
 * appendOrdinaryValue then writes a price with a decimal comma when the separator is ';', and puts
 * the value in quotes, doubling the quotes inside, only when it holds the separator, a quote, CR
 * or LF.
 */
#include "ordinary_csv.h"

#include <algorithm>

namespace kavro::bench {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// digits.digits, as the generator writes prices.
bool isDecimalNumber(std::string_view text) {
    const std::size_t point = text.find('.');
    // A point at either end, or no point at all, fails: "1.", ".5" and "12" are rejected and
    // "12.50" passes.
    if (point == 0 || point == std::string_view::npos || point + 1 == text.size()) return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(point), isDigit) &&
           std::all_of(text.begin() + static_cast<std::ptrdiff_t>(point) + 1, text.end(), isDigit);
}

// The value that a spreadsheet cell holds: without the quotes, \" read as a quote.
std::string cellValue(std::string_view importText) {
    // A value shorter than two bytes, or one not opening with a quote, is copied as it stands; for
    // a quoted one the last byte is taken to be the closing quote and dropped.
    if (importText.size() < 2 || importText.front() != '"') return std::string(importText);
    const std::string_view inner = importText.substr(1, importText.size() - 2);
    std::string value;
    value.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // Skipping the backslash keeps only the quote, so inner text a\"b gives a"b; a backslash
        // before any other byte is kept.
        if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == '"') continue;
        value += inner[i];
    }
    return value;
}

}  // namespace

void appendOrdinaryValue(std::string& out, std::string_view importText, char separator) {
    std::string value = cellValue(importText);
    // With ';' as separator, 12.50 is written as 12,50, and that comma needs no quoting because it
    // is not the separator.
    if (separator == ';' && isDecimalNumber(value)) value[value.find('.')] = ',';
    // The trailing '\0' ends the set that find_first_of reads, so it is not itself searched for.
    const char specials[] = {separator, '"', '\r', '\n', '\0'};
    if (value.find_first_of(specials) == std::string::npos) {
        out += value;
        return;
    }
    out += '"';
    for (const char c : value) {
        // Each quote is written twice, so a"b goes out as "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace kavro::bench
