#include "escaped_text.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace kavro::workbook {
namespace {

constexpr std::size_t escapeLength = 7;  // _xHHHH_
constexpr char32_t replacementCharacter = 0xFFFD;

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

// The code unit of the escape at `at`, if one stands there.
std::optional<char16_t> escapeAt(std::string_view text, std::size_t at) {
    if (text.size() - at < escapeLength || text[at] != '_' || text[at + 1] != 'x' ||
        text[at + 6] != '_') {
        return std::nullopt;
    }
    unsigned unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0) return std::nullopt;
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<char16_t>(unit);
}

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Writes the character at `to`, returning the bytes written: at most 4, fewer than an escape.
std::size_t writeUtf8(char* to, char32_t character) {
    if (character < 0x80) {
        to[0] = static_cast<char>(character);
        return 1;
    }
    if (character < 0x800) {
        to[0] = static_cast<char>(0xC0 | (character >> 6));
        to[1] = static_cast<char>(0x80 | (character & 0x3F));
        return 2;
    }
    if (character < 0x10000) {
        to[0] = static_cast<char>(0xE0 | (character >> 12));
        to[1] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        to[2] = static_cast<char>(0x80 | (character & 0x3F));
        return 3;
    }
    to[0] = static_cast<char>(0xF0 | (character >> 18));
    to[1] = static_cast<char>(0x80 | ((character >> 12) & 0x3F));
    to[2] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    to[3] = static_cast<char>(0x80 | (character & 0x3F));
    return 4;
}

// The character of the escape at `at`, and how many bytes its escapes take.
std::pair<char32_t, std::size_t> characterAt(std::string_view text, std::size_t at, char16_t unit) {
    if (isHighSurrogate(unit)) {
        const std::optional<char16_t> low = escapeAt(text, at + escapeLength);
        if (low && isLowSurrogate(*low)) {
            const char32_t character =
                0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(*low) - 0xDC00);
            return {character, 2 * escapeLength};
        }
    }
    if (isHighSurrogate(unit) || isLowSurrogate(unit)) return {replacementCharacter, escapeLength};
    return {unit, escapeLength};
}

}  // namespace

// In place: every character is shorter than its escape, so the writing never overtakes the
// reading, and a long text of many strings is not copied for each.
std::size_t unescapeCharacters(char* text, std::size_t size) {
    const std::string_view view(text, size);
    std::size_t at = view.find("_x");
    if (at == std::string_view::npos) return size;
    std::size_t written = at;
    while (at < size) {
        const std::optional<char16_t> unit = escapeAt(view, at);
        if (!unit) {
            text[written++] = text[at++];
            continue;
        }
        const auto [character, length] = characterAt(view, at, *unit);
        written += writeUtf8(text + written, character);
        at += length;
    }
    return written;
}

void unescapeCharacters(std::string& text, std::size_t from) {
    if (from >= text.size()) return;
    text.resize(from + unescapeCharacters(&text[from], text.size() - from));
}

}  // namespace kavro::workbook
