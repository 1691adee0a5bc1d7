/*
 * Tests displayText, which makes feed bytes displayable as UTF-8: text that is wholly well-formed
 * UTF-8 comes back unchanged, and any other text is converted byte by byte as Windows-1252, all of
 * it at once. Its callback form must deliver the same result in pieces, each non-empty, at most
 * displayPieceSize bytes long and made of whole characters.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kavro/check.h"

namespace kavro::testing {
namespace {

TEST(DisplayText, Utf8StaysAndAnythingElseIsReadAsWindows1252) {
    // One invalid sequence anywhere sends every byte through Windows-1252, so in the mixed case
    // the valid two-byte character comes back as four bytes.
    const struct {
        const char* what;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"plain ASCII", "Honda Civic", "Honda Civic"},
        {"UTF-8 as it is", "Citro\xC3\xABn \xE2\x82\xAC \xF0\x9F\x9A\x97",
         "Citro\xC3\xABn \xE2\x82\xAC \xF0\x9F\x9A\x97"},
        {"a Windows-1252 letter", "Citro\xEBn", "Citro\xC3\xABn"},
        {"the euro sign and curly quotes", "\x80 \x93x\x94",
         "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
        {"undefined bytes become C1 controls", "\x81\x8D\x8F\x90\x9D",
         "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"one bad byte makes the whole text 1252", "\xC3\xAB and \xEB",
         "\xC3\x83\xC2\xAB and \xC3\xAB"},
        {"a sequence cut at the end", "ab\xE2\x82", "ab\xC3\xA2\xE2\x80\x9A"},
        {"an overlong form is not UTF-8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"a surrogate is not UTF-8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"NUL and line ends stay", std::string("a\0\r\n", 4), std::string("a\0\r\n", 4)},
        {"empty", "", ""},
        {"the highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"Latin-1 letters and the no-break space", "caf\xE9\xA0\xFF",
         "caf\xC3\xA9\xC2\xA0\xC3\xBF"},
        {"the code page's own characters", "\x85\x8A\x99\x9F",
         "\xE2\x80\xA6\xC5\xA0\xE2\x84\xA2\xC5\xB8"},
        {"an overlong three-byte form", "\xE0\x80\xAF", "\xC3\xA0\xE2\x82\xAC\xC2\xAF"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
        {"a lone continuation byte", "a\xBF", "a\xC2\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(displayText(c.bytes), c.shown);
    }
}

// The pieces of a long text.
std::vector<std::string> piecesOf(std::string_view bytes) {
    std::vector<std::string> pieces;
    displayText(bytes, [&pieces](std::string_view piece) { pieces.emplace_back(piece); });
    return pieces;
}

TEST(DisplayText, LongTextComesInPiecesOfWholeCharacters) {
    std::string euros;
    // These are displayPieceSize three-byte characters, three times the piece size in bytes, so at
    // least three pieces are needed.
    for (std::size_t i = 0; i < displayPieceSize; ++i) euros += "\xE2\x82\xAC";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"UTF-8 whose characters straddle the piece size", euros},
        {"Windows-1252 that grows threefold", std::string(displayPieceSize + 7, '\x80')},
        {"ASCII", std::string(3 * displayPieceSize, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> pieces = piecesOf(c.bytes);
        std::string joined;
        for (const std::string& piece : pieces) {
            EXPECT_FALSE(piece.empty());
            EXPECT_LE(piece.size(), displayPieceSize);
            // A piece comes back from displayText unchanged only if it is valid UTF-8 by itself; a
            // cut inside a character would be reread as Windows-1252 and grow.
            EXPECT_EQ(displayText(piece), piece) << "a piece ends inside a character";
            joined += piece;
        }
        // Each input converts to more than displayPieceSize bytes, so it must arrive in more than
        // one piece.
        EXPECT_GT(pieces.size(), 1u);
        EXPECT_EQ(joined, displayText(c.bytes));
    }
}

}  // namespace
}  // namespace kavro::testing
