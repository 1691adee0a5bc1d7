/*
 * Escapes UTF-8 text for an XML 1.0 part, and measures and trims it to a spreadsheet cell's
 * length. appendXmlText copies runs of plain ASCII in bulk and hands every other byte to
 * appendSpecial, which writes an entity or re-encodes one character through decode, standIn and
 * appendUtf8. cellLength and fitToCell walk the text with the same decode. They count a code point
 * at or above U+10000 as two UTF-16 units and every other decode result, an invalid byte included,
 * as one.
 */
#include "xml_text.h"

namespace kavro::workbook {
namespace {

constexpr char32_t replacement = 0xFFFD;

struct Decoded {
    char32_t code;
    std::size_t length;  // bytes taken; an invalid byte is taken alone
};

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Surrogates are decoded as any other code point (CESU-8 has them), for the caller to refuse.
Decoded decode(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1};
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // A lone continuation byte, a lead above F4 or a sequence cut off by the text's end yields
    // U+FFFD for that one byte only, so the next call starts on the byte after the lead.
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return {replacement, 1};
    // Example: C3 A9 has length 2, the mask 0x7F >> 2 = 0x1F keeps 0x03, and 0x03 << 6 | 0x29
    // gives U+00E9 with length 2.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!continuation(byte)) return {replacement, 1};
        code = code << 6 | (byte & 0x3F);
    }
    // Rejects overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte form must reach, so it
    // becomes U+FFFD.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF) return {replacement, 1};
    return {code, length};
}

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// What stands in the XML for a character it cannot hold as it is.
char32_t standIn(char32_t code) {
    // NUL becomes U+2400 and 0x1B becomes U+241B; tab, LF and CR never get here, as appendSpecial
    // handles them first.
    if (code < 0x20) return 0x2400 + code;
    if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return replacement;
    return code;
}

bool plain(unsigned char byte) {
    return byte >= 0x20 && byte < 0x80 && byte != '&' && byte != '<' && byte != '>' &&
           byte != '"' && byte != '\'';
}

void appendSpecial(std::string& out, std::string_view text, std::size_t& at) {
    switch (text[at]) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '\t':
            out += '\t';
            break;
        case '\n':
            out += '\n';
            break;
        case '\r':
            out += "&#13;";
            break;
        // Any other byte is a C0 control or a non-ASCII lead; this case advances `at` by the bytes
        // decode took, the cases above by one.
        default: {
            const Decoded decoded = decode(text, at);
            appendUtf8(out, standIn(decoded.code));
            at += decoded.length;
            return;
        }
    }
    ++at;
}

}  // namespace

void appendXmlText(std::string& out, std::string_view utf8) {
    std::size_t at = 0;
    while (at < utf8.size()) {
        // Runs of plain characters go in whole.
        std::size_t end = at;
        while (end < utf8.size() && plain(static_cast<unsigned char>(utf8[end]))) ++end;
        out.append(utf8, at, end - at);
        at = end;
        // appendSpecial advances at least one byte on every call, so the loop always ends.
        if (at < utf8.size()) appendSpecial(out, utf8, at);
    }
}

std::size_t cellLength(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const Decoded decoded = decode(utf8, at);
        units += decoded.code >= 0x10000 ? 2 : 1;
        at += decoded.length;
    }
    return units;
}

std::string fitToCell(std::string_view utf8) {
    if (utf8.size() <= cellLimit) return std::string(utf8);  // no more units than bytes
    const std::size_t whole = cellLength(utf8);
    if (whole <= cellLimit) return std::string(utf8);
    // Example: a 40000-unit text gets a 31-byte ASCII note, leaving room for 32736 units, so text
    // and note stay within cellLimit.
    const std::string note = " [cut: " + std::to_string(whole) + " characters in all]";
    const std::size_t room = cellLimit - note.size();
    std::size_t at = 0;
    for (std::size_t units = 0; at < utf8.size();) {
        const Decoded decoded = decode(utf8, at);
        const std::size_t width = decoded.code >= 0x10000 ? 2 : 1;
        // Stops before a character that would pass the room, so no multi-byte sequence or
        // surrogate pair is split.
        if (units + width > room) break;
        units += width;
        at += decoded.length;
    }
    return std::string(utf8.substr(0, at)) + note;
}

}  // namespace kavro::workbook
