/*
 * Turns raw bytes into UTF-8 text for display: input that is valid UTF-8 throughout is kept as it
 * is, and anything else is read byte by byte as Windows-1252. Validity is judged over the whole
 * input first, so one bad byte makes every byte go the Windows-1252 way. One displayText returns
 * the whole text; the other hands it to a sink in pieces of about displayPieceSize bytes, cut only
 * between characters.
 */
#include <array>
#include <string>

#include "kavro/check.h"

namespace kavro {

namespace {

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves undefined keep their own value.
constexpr std::array<char16_t, 32> windows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// The length of the UTF-8 sequence at `at`, or 0 when none starts there: overlong forms,
// surrogates and code points past U+10FFFF are not UTF-8.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // Narrower second-byte ranges reject what the lead alone cannot: after E0 a byte below A0
    // would be an overlong form below U+0800, ED above 9F would be a surrogate, and F4 above 8F
    // would pass U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    // C0 and C1 could only start overlong forms of ASCII, so they fall to the rejecting branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid; this also keeps byte() inside
    // the view.
    if (at + length > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// Three bytes at most: the only caller passes a byte or a char16_t table entry, both below
// 0x10000.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void appendWindows1252(std::string& out, unsigned char byte) {
    const bool high = byte >= 0x80 && byte <= 0x9F;
    // For example 0xE9 lies outside the table and goes on as U+00E9, written as C3 A9.
    appendUtf8(out, high ? windows1252High[byte - 0x80] : char32_t(byte));
}

// Valid UTF-8 goes on as views of the input, cut between characters.
void passUtf8On(std::string_view bytes, const TextSink& sink) {
    while (bytes.size() > displayPieceSize) {
        std::size_t cut = displayPieceSize;
        while ((static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
        sink(bytes.substr(0, cut));
        bytes.remove_prefix(cut);
    }
    if (!bytes.empty()) sink(bytes);
}

void passWindows1252On(std::string_view bytes, const TextSink& sink) {
    constexpr std::size_t longestCharacter = 3;
    std::string piece;
    piece.reserve(displayPieceSize);
    for (const char c : bytes) {
        // Flushes before appending, since one input byte can grow to three bytes of UTF-8.
        if (piece.size() + longestCharacter > displayPieceSize) {
            sink(piece);
            piece.clear();
        }
        appendWindows1252(piece, static_cast<unsigned char>(c));
    }
    if (!piece.empty()) sink(piece);
}

}  // namespace

std::string displayText(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) appendWindows1252(text, static_cast<unsigned char>(c));
    return text;
}

void displayText(std::string_view bytes, const TextSink& sink) {
    if (isValidUtf8(bytes)) {
        passUtf8On(bytes, sink);
    } else {
        passWindows1252On(bytes, sink);
    }
}

}  // namespace kavro
