#include <algorithm>
#include <string>

#include "engine_internal.h"

namespace kavro {

namespace {
constexpr std::string_view leadingBlanks(" \t");
constexpr std::string_view trailingBlanks(" \0", 2);
}  // namespace

void trimLeft(std::string& text) {
    text.erase(0, std::min(text.find_first_not_of(leadingBlanks), text.size()));
}

void trimRight(std::string& text) {
    const std::size_t last = text.find_last_not_of(trailingBlanks);
    text.erase(last == std::string::npos ? 0 : last + 1);
}

void stripQuotes(std::string& text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return;
    text.pop_back();
    text.erase(0, 1);
    trimLeft(text);
    trimRight(text);
}

void toLower(std::string& text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
}

bool isBlankAfterTrim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(leadingBlanks);
    return first == std::string_view::npos ||
           text.find_first_not_of(trailingBlanks, first) == std::string_view::npos;
}

}  // namespace kavro
