/*
 * Tests the splitting of the Options field, held at index 29 and reported as field 30, into at
 * most 40 option slots. The first test drives splitOptions directly on a RecordState and checks
 * which slots it fills, which it leaves alone, and the one TooManyOptions warning. The later tests
 * run whole checks through checkBytes and compare the report, warning, ok and error outputs. The
 * helpers build comma lists and records whose default quoted options are swapped for a given list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options_splitter.h"
#include "record_state.h"
#include "test_support.h"

namespace kavro::testing {
namespace {

// Expected once at the start of the report, before the first warning line of the run.
const std::string preamble =
    "Warnings are probably not errors, but should be treated as pointers to improve the "
    "datafile.\r\nThey are given only ONCE for each field and type of error.\r\n\r\n";
const std::string tooManyOptions = "Too many options; a maximum of 40 options is supported.";

// "o1,o2,...,oN"
std::string options(int count) {
    // Builds the list for count pieces, e.g. options(3) is "o1,o2,o3"; options(0) is empty.
    std::string list;
    for (int i = 1; i <= count; ++i) list += (i > 1 ? ",o" : "o") + std::to_string(i);
    return list;
}

// The slots that splitting options(count) should fill when count is at most 40.
std::vector<std::string> pieces(int count) {
    std::vector<std::string> result;
    for (int i = 1; i <= count; ++i) result.push_back("o" + std::to_string(i));
    return result;
}

// Only the first 4000 characters are split. With 3961 x's and 39 commas the cut lands before
// ",o41", so 40 pieces and no warning. With 3999 x's the cut keeps the comma, giving an empty
// second piece. A trailing comma after forty pieces makes a 41st, empty piece and a warning.
TEST(OptionsSplitter, StoresThePiecesBetweenCommasInTheFirstSlots) {
    const std::string marker = "untouched";
    const std::string long4000 = std::string(4000, 'x');
    const struct {
        const char* what;
        std::string value;
        std::vector<std::string> stored;
        bool warned;
    } cases[] = {
        {"empty", "", {""}, false},
        {"one option", "Sunroof", {"Sunroof"}, false},
        {"three",
         "Sunroof,Heated seats,Tow hitch",
         {"Sunroof", "Heated seats", "Tow hitch"},
         false},
        {"two commas alone", ",,", {"", "", ""}, false},
        {"blanks stay with their pieces", " a , b ", {" a ", " b "}, false},
        {"quotes and backslashes are plain text",
         "\"a,b\",c\\,d",
         {"\"a", "b\"", "c\\", "d"},
         false},
        {"forty", options(40), pieces(40), false},
        {"forty-one", options(41), pieces(40), true},
        {"forty and a trailing comma", options(40) + ",", pieces(40), true},
        {"forty empty options and more", std::string(45, ','), std::vector<std::string>(40), true},
        {"commas only after 4000 characters",
         long4000 + std::string(999, ',') + "y",
         {long4000},
         false},
        {"4000 characters ending in a comma piece",
         std::string(3998, 'x') + ",y",
         {std::string(3998, 'x'), "y"},
         false},
        {"the cut leaves a last comma",
         std::string(3999, 'x') + ",y",
         {std::string(3999, 'x'), ""},
         false},
        {"the forty-first cut off", std::string(3961, 'x') + std::string(39, ',') + ",o41",
         [&] {
             std::vector<std::string> stored(40);
             stored[0] = std::string(3961, 'x');
             return stored;
         }(),
         false},
    };
    // Slots are filled with a marker first, so the test can see that splitting writes only the
    // slots it has pieces for.
    for (const auto& c : cases) {
        RecordState state;
        state.lineNumber = 7;
        FindingRecorder recorder;
        state.observer = &recorder;
        state.recordFields[29] = c.value;
        state.optionValues.fill(marker);
        // splitOptions returns false exactly when it warned.
        EXPECT_EQ(splitOptions(state), !c.warned) << c.what;

        EXPECT_EQ(state.recordFields[29], c.value) << c.what;
        for (std::size_t slot = 0; slot < state.optionValues.size(); ++slot) {
            const std::string& expected = slot < c.stored.size() ? c.stored[slot] : marker;
            EXPECT_EQ(state.optionValues[slot], expected) << c.what << ", slot " << slot + 1;
        }
        EXPECT_EQ(state.hasWarning, c.warned) << c.what;
        ASSERT_EQ(recorder.findings.size(), c.warned ? 1u : 0u) << c.what;
        if (!c.warned) continue;
        const Finding& warning = recorder.findings[0].finding;
        EXPECT_EQ(warning.kind, FindingKind::TooManyOptions) << c.what;
        EXPECT_EQ(warning.severity, Severity::Warning) << c.what;
        EXPECT_EQ(warning.line, 7u) << c.what;
        // fieldNumber is 1-based: the field at index 29 is reported as field 30.
        EXPECT_EQ(warning.fieldNumber, 30) << c.what;
        EXPECT_EQ(warning.fieldName, "Options") << c.what;
        // The warning carries the whole field text, including any part past the 4000-character
        // cut.
        EXPECT_EQ(warning.value, c.value) << c.what;
        EXPECT_EQ(warning.message, tooManyOptions) << c.what;
    }
}

// makeRecord's default options are "Sunroof,Heated seats" in quotes; the first occurrence is
// replaced, so the new list stays quoted. A trailing CR LF is added.
std::string recordWithOptions(const std::string& list,
                              std::initializer_list<std::pair<int, std::string>> others = {}) {
    std::string record = makeRecord(others);
    const std::string defaultOptions = "\"Sunroof,Heated seats\"";
    record.replace(record.find(defaultOptions), defaultOptions.size(), "\"" + list + "\"");
    return record + "\r\n";
}

// A block in the warning or error output: the finding lines, then "Line: " with the record text,
// then an empty line.
std::string block(const std::string& lines, const std::string& recordText) {
    return lines + "Line: " + recordText + "\r\n\r\n";
}

TEST(OptionsSplitter, TooManyOptionsIsReportedOnceAndWarnedInEveryRecord) {
    ScratchDir dir;
    const std::string first = recordWithOptions(options(41));
    const std::string plain = makeRecord() + "\r\n";
    const std::string third = recordWithOptions(options(40) + ",");
    const CheckOutcome outcome = checkBytes(dir, first + plain + third);

    EXPECT_EQ(outcome.report, preamble + "Warning: on line 1, " + tooManyOptions + "\r\n");
    const std::string warningLine = "Warning: " + tooManyOptions + "\r\n";
    EXPECT_EQ(outcome.warning, block(warningLine, first) + block(warningLine, third));
    EXPECT_EQ(outcome.ok, first + plain + third);
    EXPECT_FALSE(outcome.error.has_value());
}

TEST(OptionsSplitter, PreambleOnlyWhenTheOptionsWarningIsTheRunsFirst) {
    ScratchDir dir;
    const std::string emptyPrice =
        "the field \"SalePrice\" is required to have a value, a value of 0 is not displayed. (no "
        "quotes allowed!)";
    const std::string first = makeRecord({{13, ""}}) + "\r\n";
    const std::string second = recordWithOptions(options(41), {{13, ""}});
    const CheckOutcome outcome = checkBytes(dir, first + second);

    EXPECT_EQ(outcome.report, preamble + "Warning: on line 1, " + emptyPrice + "\r\n" +
                                  "Warning: on line 2, " + tooManyOptions + "\r\n");
    EXPECT_EQ(
        outcome.warning,
        block("Warning: " + emptyPrice + "\r\n", first) +
            block("Warning: " + emptyPrice + "\r\nWarning: " + tooManyOptions + "\r\n", second));
}

TEST(OptionsSplitter, RejectedRecordIsNotSplit) {
    ScratchDir dir;
    const std::string rejected = recordWithOptions(options(41), {{31, "a.jpg"}});
    const std::string accepted = recordWithOptions(options(41));
    const CheckOutcome outcome = checkBytes(dir, rejected + accepted);

    const std::string errorLines =
        "The Field:  Images\r\nContaining: a.jpg\r\nError:The field Images is required to be "
        "quoted and missing values should be handled as empty quotes: \"\".\r\n";
    EXPECT_EQ(outcome.report, "There is an error in record 1 on line 1\r\n" + errorLines + "\r\n" +
                                  preamble + "Warning: on line 2, " + tooManyOptions + "\r\n");
    EXPECT_EQ(outcome.error, block(errorLines, rejected));
    EXPECT_EQ(outcome.ok, accepted);
}

}  // namespace
}  // namespace kavro::testing
