/*
 * Edits field texts in place. stripQuotes and isBlankAfterTrim reuse the inline views of text.h,
 * so the in-place edits and the views follow the same rules; trimLeft and trimRight scan with the
 * same blank tests.
 */
#include "text.h"

#include <algorithm>
#include <string>

namespace kavro {

namespace {

// Shrinks the text to `part`, a view into it.
void keepOnly(std::string& text, std::string_view part) {
    // The tail is erased first so the offset still counts from the start: for "ab" in quotes,
    // offset 1 and size 2 erase from 3, then the first byte goes.
    const std::size_t offset = static_cast<std::size_t>(part.data() - text.data());
    text.erase(offset + part.size());
    text.erase(0, offset);
}

}  // namespace

void trimLeft(std::string& text) {
    std::size_t first = 0;
    while (first < text.size() && isLeadingBlank(text[first])) ++first;
    text.erase(0, first);
}

void trimRight(std::string& text) {
    std::size_t last = text.size();
    while (last > 0 && isTrailingBlank(text[last - 1])) --last;
    text.erase(last);
}

void stripQuotes(std::string& text) {
    const std::string_view kept = unquotedView(text);
    if (kept.size() != text.size()) keepOnly(text, kept);
}

void toLower(std::string& text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
}

bool isBlankAfterTrim(std::string_view text) { return trimmedView(text).empty(); }

}  // namespace kavro
