/*
 * Checks two groups of helpers in isolation: the lookup of a field's name by its number, valid
 * from 1 through 31, and the in-place text helpers that trim, strip quotes and lowercase, with the
 * blank test required to agree with trimming both sides.
 */
#include <gtest/gtest.h>

#include "kavro/check.h"
#include "text.h"

namespace kavro {
namespace {

TEST(FieldNameByNumber, NamesFieldsFromOneAndUnknownOutside) {
    // 0 and 32 sit just outside the named range, and a far-off number also gives "Unknown".
    const std::pair<std::uint64_t, const char*> cases[] = {
        {1, "VendorID"},     {3, "KavroDealerID"}, {20, "Location/Reserved Field 20"},
        {31, "Images"},      {0, "Unknown"},       {32, "Unknown"},
        {1000000, "Unknown"}};
    for (const auto& [number, name] : cases) EXPECT_EQ(fieldNameByNumber(number), name) << number;
}

TEST(TextHelpers, TrimAndStripAsTheFileFormatNeeds) {
    struct Case {
        void (*helper)(std::string&);
        std::string input;
        std::string expected;
    };
    // The cases show that trimLeft drops spaces and tabs but not NUL, while trimRight drops spaces
    // and NUL but not tabs. stripQuotes removes one pair only when the value both starts and ends
    // with a quote and has at least two bytes, and trims the spaces inside. toLower changes 'Z'
    // but leaves the byte 0xC4 unchanged.
    const Case cases[] = {
        {trimLeft, " \t a b \t", "a b \t"},
        {trimLeft, std::string("\0 x", 3), std::string("\0 x", 3)},
        {trimLeft, " \t ", ""},
        {trimRight, std::string("a \0 \0", 5), "a"},
        {trimRight, "a\t ", "a\t"},
        {trimRight, "   ", ""},
        {stripQuotes, "\" a \"", "a"},
        {stripQuotes, "\"\"", ""},
        {stripQuotes, "\"", "\""},
        {stripQuotes, "\"\"\"\"", "\"\""},
        {stripQuotes, "\"a", "\"a"},
        {toLower, "TrUe\xC4Z", "true\xC4z"},
    };
    for (const Case& c : cases) {
        std::string text = c.input;
        c.helper(text);
        EXPECT_EQ(text, c.expected) << "input: " << c.input;
    }
}

// Because the two sides trim different bytes, "\0\t" is not blank: trimLeft keeps the leading NUL
// and trimRight keeps the trailing tab.
TEST(TextHelpers, BlankTestMatchesTrimming) {
    const std::string samples[] = {"",      " ", "\t",  std::string("\0", 1),  " \t\0 ",
                                   "\t\0x", "a", " a ", std::string("\0\t", 2)};
    for (const std::string& sample : samples) {
        std::string trimmed = sample;
        trimLeft(trimmed);
        trimRight(trimmed);
        EXPECT_EQ(isBlankAfterTrim(sample), trimmed.empty()) << sample;
    }
}

}  // namespace
}  // namespace kavro
