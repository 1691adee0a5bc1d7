#include <gtest/gtest.h>

#include <string>

#include "kavro/check.h"

namespace kavro::testing {
namespace {

TEST(DisplayText, Utf8StaysAndAnythingElseIsReadAsWindows1252) {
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(displayText(c.bytes), c.shown);
    }
}

}  // namespace
}  // namespace kavro::testing
