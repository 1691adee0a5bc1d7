// Text helpers for the fields' values.
#pragma once

#include <string>
#include <string_view>

namespace kavro {

// Text helpers that change a text in place.
void trimLeft(std::string& text);   // leading spaces and tabs
void trimRight(std::string& text);  // trailing spaces and NULs
void stripQuotes(std::string& text);
void toLower(std::string& text);

// True when trimLeft and then trimRight would leave the text empty.
bool isBlankAfterTrim(std::string_view text);
// The bytes that trimLeft and trimRight remove.
inline bool isLeadingBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isTrailingBlank(char c) { return c == ' ' || c == '\0'; }

// What trimLeft then trimRight would leave of the text. Inline: it runs for every field.
inline std::string_view trimmedView(std::string_view text) {
    // Most values have nothing to trim.
    if (text.empty() || (!isLeadingBlank(text.front()) && !isTrailingBlank(text.back()))) {
        return text;
    }
    std::size_t first = 0;
    while (first < text.size() && isLeadingBlank(text[first])) ++first;
    std::size_t last = text.size();
    while (last > first && isTrailingBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// The text in double quotes, as messages show a value.
inline std::string quotedText(std::string_view text) { return "\"" + std::string(text) + "\""; }

// What stripQuotes would leave of the text.
inline std::string_view unquotedView(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return text;
    return trimmedView(text.substr(1, text.size() - 2));
}

}  // namespace kavro
