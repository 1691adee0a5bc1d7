/*
 * Tests readRecord, which takes one record from an InputSource into a RecordState. The state
 * collects up to 31 field texts, the bytes taken appended to currentLine, the line number reached,
 * the record count, field spans and a quote-after-quote flag. recordProblemText renders the
 * problems found. Table cases check a first read with expectFirstRecord, and readAll repeats reads
 * the way the check run does, including with read errors injected after a byte count. The second
 * part compares the plain-record shortcut, for every available ByteScanner, with the state machine
 * alone, both on memory input and across the block seams of a file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "input_source.h"
#include "record_findings.h"
#include "record_reader.h"
#include "test_support.h"
#include "text.h"

namespace kavro {
namespace {

const std::string emptyLine = "The line is empty.";
// Unlike the empty-line text, the field-count messages end in CR LF.
const std::string tooMany = "Too many Fields in this record.\r\n";
// Appended after a text-after-quote message only for AdNotes (field 19) and Options (field 30).
const std::string hint =
    "\r\nHINT: if you want to use a quote inside the AdNotes or Options, escape it: \\\"\r\n"
    "or if that isn't possible, remove it.";

// For example, notEnough(2) reads "...Got 2 while expecting 31" followed by CR LF.
std::string notEnough(int count) {
    return "Not enough Fields in this record. Got " + std::to_string(count) +
           " while expecting 31\r\n";
}

// fieldName follows the field's position: VendorID for 1, VendorDealerID for 2, and Unknown past
// field 31.
std::string textAfterQuote(const std::string& fieldName) {
    return "There is text after a closing quote (\") in the Field: " + fieldName +
           ".\r\nOr there is a quote (\") inside the Field.\r\n";
}

std::string quoteAfterQuote(const std::string& fieldName) {
    return "There is a quote after an already quoted string in Field " + fieldName +
           ".\r\nMaybe the Field separator (,) is missing or there is a quote inside a quoted "
           "field.\r\n";
}

// "f1,f2,...,fN": a record of `count` distinct unquoted fields, without a line end.
std::string numberedFields(int count) {
    // numberedFields(31) is 114 bytes: nine two-byte names, twenty-two three-byte names and 30
    // commas.
    std::string record;
    for (int i = 1; i <= count; ++i) record += (i > 1 ? ",f" : "f") + std::to_string(i);
    return record;
}

std::vector<std::string> numberedValues(int count) {
    std::vector<std::string> values;
    for (int i = 1; i <= count; ++i) values.push_back("f" + std::to_string(i));
    return values;
}

// Empty leading values, used to put a tested value at a later field position.
std::vector<std::string> emptyValues(int count) { return std::vector<std::string>(count); }

// The left vector is taken by value, so the caller's copy is extended and returned.
std::vector<std::string> operator+(std::vector<std::string> values,
                                   const std::vector<std::string>& more) {
    values.insert(values.end(), more.begin(), more.end());
    return values;
}

// The 31 slots as a record of `leading` values leaves them in a freshly emptied state.
std::array<std::string, fieldCount> slotsHolding(const std::vector<std::string>& leading) {
    // Values past the 31st are dropped, matching a reader that stores only 31 fields.
    std::array<std::string, fieldCount> slots;
    for (std::size_t i = 0; i < leading.size() && i < slots.size(); ++i) slots[i] = leading[i];
    return slots;
}

// lineNumber is the line the record ended on: a line break inside quotes moves it to 2. taken is
// compared with currentLine, which reads append to.
struct RecordCase {
    const char* what;
    std::string input;
    bool result;
    std::string message;
    std::vector<std::string> fields;  // slots from field 1; the others stay empty
    std::string taken;                // the bytes that currentLine gains
    std::int64_t lineNumber;
};

// Copies the string_views into strings, so whole arrays can be compared and printed.
std::array<std::string, fieldCount> fieldTexts(const RecordState& state) {
    std::array<std::string, fieldCount> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = std::string(state.recordFields[i]);
    return texts;
}

// A fresh state and source each time, so recordNumber must be 1 after the single read.
void expectFirstRecord(const RecordCase& c) {
    SCOPED_TRACE(c.what);
    RecordState state;
    InputSource source(c.input);
    EXPECT_EQ(readRecord(source, state), c.result);
    EXPECT_EQ(recordProblemText(state), c.message);
    EXPECT_EQ(fieldTexts(state), slotsHolding(c.fields));
    EXPECT_EQ(state.currentLine, c.taken);
    EXPECT_EQ(state.lineNumber, c.lineNumber);
    EXPECT_EQ(state.recordNumber, 1);
}

// Blanks alone count as an empty line, but tabs are field text. Input with no bytes still counts
// as a read of an empty line. With more than 31 fields the rest of the line is still taken into
// currentLine, but only 31 values are stored.
TEST(ReadRecord, EmptyLinesAndFieldCounts) {
    const std::string full = numberedFields(31);
    const RecordCase cases[] = {
        {"LF alone", "\nrest", false, emptyLine, {}, "\n", 1},
        {"CR LF alone", "\r\nrest", false, emptyLine, {}, "\r\n", 1},
        {"lone CR", "\rrest", false, emptyLine, {}, "\r", 1},
        {"spaces only", "   \r\n", false, emptyLine, {}, "   \r\n", 1},
        {"no byte at all", "", false, emptyLine, {}, "", 1},
        {"tabs are text", "\t\t\r\n", false, notEnough(1), {"\t\t"}, "\t\t\r\n", 1},
        {"two fields", "a,b\n", false, notEnough(2), {"a", "b"}, "a,b\n", 1},
        {"one comma", ",\r\n", false, notEnough(2), {"", ""}, ",\r\n", 1},
        {"31 fields, CR LF", full + "\r\nnext", true, "", numberedValues(31), full + "\r\n", 1},
        {"31 fields at the end of the input", full, true, "", numberedValues(31), full, 1},
        {"32 fields: only 31 stored", full + ",\r\n", false, tooMany, numberedValues(31),
         full + ",\r\n", 1},
        {"40 fields", numberedFields(40) + "\r\nnext", false, tooMany, numberedValues(31),
         numberedFields(40) + "\r\n", 1},
    };
    for (const RecordCase& c : cases) expectFirstRecord(c);
}

// Quotes stay in the stored value. Line breaks inside quotes count toward lineNumber: CR LF counts
// once, LF CR twice. A backslash keeps the following quote from closing but does not escape
// another backslash. Blanks before an opening quote and after a closing quote are dropped. An
// unquoted field loses only its leading blanks. A quote in mid-field opens a quoted section that
// keeps commas.
TEST(ReadRecord, QuotedSectionsKeepTheirBytes) {
    const RecordCase cases[] = {
        {"comma inside quotes",
         "a,\"x,y\",b\n",
         false,
         notEnough(3),
         {"a", "\"x,y\"", "b"},
         "a,\"x,y\",b\n",
         1},
        {"CR LF inside quotes starts a new line",
         "\"x\r\ny\",b\r\n",
         false,
         notEnough(2),
         {"\"x\r\ny\"", "b"},
         "\"x\r\ny\",b\r\n",
         2},
        {"lone LF inside quotes starts a new line as well",
         "\"x\ny\",b\n",
         false,
         notEnough(2),
         {"\"x\ny\"", "b"},
         "\"x\ny\",b\n",
         2},
        {"LF CR inside quotes is two line breaks",
         "\"x\n\ry\",b\n",
         false,
         notEnough(2),
         {"\"x\n\ry\"", "b"},
         "\"x\n\ry\",b\n",
         3},
        {"lone CR inside quotes",
         "\"x\ry\",b\n",
         false,
         notEnough(2),
         {"\"x\ry\"", "b"},
         "\"x\ry\",b\n",
         2},
        {"escaped quote, nothing unescaped",
         "\"a\\\"b\"\n",
         false,
         notEnough(1),
         {"\"a\\\"b\""},
         "\"a\\\"b\"\n",
         1},
        {"backslash before the closing quote keeps it open",
         "\"a\\\",b\",c\n",
         false,
         notEnough(2),
         {"\"a\\\",b\"", "c"},
         "\"a\\\",b\",c\n",
         1},
        {"a backslash does not escape a backslash",
         "\"a\\\\\",b\"\n",
         false,
         notEnough(1),
         {"\"a\\\\\",b\""},
         "\"a\\\\\",b\"\n",
         1},
        {"empty quoted field", "\"\",x\n", false, notEnough(2), {"\"\"", "x"}, "\"\",x\n", 1},
        {"spaces around quotes dropped, inside kept",
         "  \" a b \"  ,  c d  \n",
         false,
         notEnough(2),
         {"\" a b \"", "c d  "},
         "  \" a b \"  ,  c d  \n",
         1},
        {"quote in the middle of an unquoted field",
         "ab\"c,d\",x\n",
         false,
         notEnough(2),
         {"ab\"c,d\"", "x"},
         "ab\"c,d\",x\n",
         1},
        {"unclosed quote takes the rest of the input",
         "a,\"b\r\nc,d\ne",
         false,
         notEnough(2),
         {"a", "\"b\r\nc,d\ne"},
         "a,\"b\r\nc,d\ne",
         3},
        {"unclosed quote in field 31: the count decides", numberedFields(30) + ",\"x\ny", true, "",
         numberedValues(30) + std::vector<std::string>{"\"x\ny"}, numberedFields(30) + ",\"x\ny",
         2},
    };
    for (const RecordCase& c : cases) expectFirstRecord(c);
}

// The byte after a closing quote is dropped and the field reads on as if quoted again, so later
// commas and line ends are text. For example, "ab"x,y",z stores "ab",y" and z. Each occurrence
// appends one more message. Past field 31 the field name is Unknown, nothing is stored, and no
// count message is added.
TEST(ReadRecord, TextAfterClosingQuote) {
    const std::string before19(18, ','), before20(19, ','), before30(29, ','), before32(31, ',');
    const RecordCase cases[] = {
        {"letter dropped, then read on inside the quotes",
         "\"ab\"x,y\",z\n",
         false,
         textAfterQuote("VendorID"),
         {"\"ab\",y\"", "z"},
         "\"ab\"x,y\",z\n",
         1},
        {"line ends are text again",
         "\"a\"b\r\nc\"\r\n",
         false,
         textAfterQuote("VendorID"),
         {"\"a\"\r\nc\""},
         "\"a\"b\r\nc\"\r\n",
         2},
        {"after spaces",
         "x,\"a\"  b\"\n",
         false,
         textAfterQuote("VendorDealerID"),
         {"x", "\"a\"\""},
         "x,\"a\"  b\"\n",
         1},
        {"repeated in one field",
         "\"a\"b\"c\"\n",
         false,
         textAfterQuote("VendorID") + textAfterQuote("VendorID"),
         {"\"a\"\"\""},
         "\"a\"b\"c\"\n",
         1},
        {"AdNotes gets the hint", before19 + "\"x\"y\"\n", false, textAfterQuote("AdNotes") + hint,
         emptyValues(18) + std::vector<std::string>{"\"x\"\""}, before19 + "\"x\"y\"\n", 1},
        {"Options gets the hint", before30 + "\"x\"y\"\n", false, textAfterQuote("Options") + hint,
         emptyValues(29) + std::vector<std::string>{"\"x\"\""}, before30 + "\"x\"y\"\n", 1},
        {"hint repeated right after its last piece", before19 + "\"x\"y\"z\"\n", false,
         textAfterQuote("AdNotes") + hint + textAfterQuote("AdNotes") + hint,
         emptyValues(18) + std::vector<std::string>{"\"x\"\"\""}, before19 + "\"x\"y\"z\"\n", 1},
        {"field 20 gets no hint", before20 + "\"x\"y\"\n", false,
         textAfterQuote("Location/Reserved Field 20"),
         emptyValues(19) + std::vector<std::string>{"\"x\"\""}, before20 + "\"x\"y\"\n", 1},
        {"past field 31: Unknown, no count message", before32 + "\"x\"y\"\n", false,
         textAfterQuote("Unknown"), emptyValues(31), before32 + "\"x\"y\"\n", 1},
    };
    for (const RecordCase& c : cases) expectFirstRecord(c);
}

// After a second quote follows a closing quote, the rest of the line is taken as raw bytes, even
// an opening quote. Fields finished before the broken one stay stored, and the broken one is not.
// A lone CR ends that line too.
TEST(ReadRecord, QuoteAfterClosingQuoteTakesTheRestOfTheLine) {
    const RecordCase cases[] = {
        {"ended by CR LF",
         "\"a\"\"b\",c\r\nnext",
         false,
         quoteAfterQuote("VendorID"),
         {},
         "\"a\"\"b\",c\r\n",
         1},
        {"ended by LF",
         "\"a\"\"b\",c\nnext",
         false,
         quoteAfterQuote("VendorID"),
         {},
         "\"a\"\"b\",c\n",
         1},
        {"ended by a lone CR",
         "\"a\"\"b\",c\rnext",
         false,
         quoteAfterQuote("VendorID"),
         {},
         "\"a\"\"b\",c\r",
         1},
        {"ended by the end of the input",
         "\"a\"\"b\",c",
         false,
         quoteAfterQuote("VendorID"),
         {},
         "\"a\"\"b\",c",
         1},
        {"rest of the line taken without quote handling",
         "\"a\"\"b\",\"c\r\nnext",
         false,
         quoteAfterQuote("VendorID"),
         {},
         "\"a\"\"b\",\"c\r\n",
         1},
        {"earlier fields stored, the broken one not",
         "x,\"a\" \"b\"\n",
         false,
         quoteAfterQuote("VendorDealerID"),
         {"x"},
         "x,\"a\" \"b\"\n",
         1},
        {"appended to an earlier text-after-quote",
         "\"a\"b\"\"\n",
         false,
         textAfterQuote("VendorID") + quoteAfterQuote("VendorID"),
         {},
         "\"a\"b\"\"\n",
         1},
        {"after a quoted line end",
         "\"a\r\nb\"\"c\r\nd",
         false,
         quoteAfterQuote("VendorID"),
         {},
         "\"a\r\nb\"\"c\r\n",
         2},
    };
    for (const RecordCase& c : cases) expectFirstRecord(c);
}

// The part of each read that the multi-record tests compare.
struct ReadOutcome {
    bool result;
    std::string message;
    std::string taken;
    std::int64_t lineNumber;

    bool operator==(const ReadOutcome& other) const {
        return result == other.result && message == other.message && taken == other.taken &&
               lineNumber == other.lineNumber;
    }
};

// Lets gtest print outcomes when vectors of them differ.
std::ostream& operator<<(std::ostream& out, const ReadOutcome& outcome) {
    return out << "{" << outcome.result << ", \"" << outcome.message << "\", \"" << outcome.taken
               << "\", line " << outcome.lineNumber << "}";
}

// Reads records as the check run does, emptying the record's state before each, until a
// read has found the end of the input.
std::vector<ReadOutcome> readAll(InputSource& source) {
    // readRecord only adds to currentLine and fills the slots it reaches, so both are cleared
    // before each read, as the run does.
    RecordState state;
    std::vector<ReadOutcome> outcomes;
    while (source.good()) {
        state.clearRecordFields();
        state.currentLine = {};
        const bool result = readRecord(source, state);
        outcomes.push_back(
            {result, recordProblemText(state), std::string(state.currentLine), state.lineNumber});
        // Every read, empty ones included, raises recordNumber by one.
        EXPECT_EQ(state.recordNumber, static_cast<std::int64_t>(outcomes.size()));
    }
    return outcomes;
}

std::vector<ReadOutcome> readAll(const std::string& input) {
    InputSource source(input);
    return readAll(source);
}

// Input that ends right after CR LF yields one more read, an empty line. A lone CR as the last
// byte does not, because looking for an LF after it reaches the end. LF CR outside quotes is two
// line ends, so the CR forms an empty line of its own. After a quote-after-quote record, the next
// record starts on the following line.
TEST(ReadRecord, ConsecutiveRecordsOfOneInput) {
    const std::string full = numberedFields(31);
    struct Case {
        const char* what;
        std::string input;
        std::vector<ReadOutcome> records;
    };
    const Case cases[] = {
        {"last line without a line end",
         full + "\r\nx,y",
         {{true, "", full + "\r\n", 1}, {false, notEnough(2), "x,y", 2}}},
        {"input ending right after a line end gives one empty read",
         full + "\r\n",
         {{true, "", full + "\r\n", 1}, {false, emptyLine, "", 2}}},
        {"LF CR: the CR is an empty line of its own",
         "a\n\rb",
         {{false, notEnough(1), "a\n", 1},
          {false, emptyLine, "\r", 2},
          {false, notEnough(1), "b", 3}}},
        {"blank lines count; a CR at the end finds the end",
         "a\r\n\r\n  \nb\r",
         {{false, notEnough(1), "a\r\n", 1},
          {false, emptyLine, "\r\n", 2},
          {false, emptyLine, "  \n", 3},
          {false, notEnough(1), "b\r", 4}}},
        {"too many fields read to the line end",
         numberedFields(40) + "\r\n" + full,
         {{false, tooMany, numberedFields(40) + "\r\n", 1}, {true, "", full, 2}}},
        {"multi-line record moves the next line number",
         "\"a\r\nb\r\nc\",d\r\ne",
         {{false, notEnough(2), "\"a\r\nb\r\nc\",d\r\n", 3}, {false, notEnough(1), "e", 4}}},
        {"after a quote after a quote the next record starts on its own line",
         "\"a\"\"b\",c\r\n" + full + "\r\n\"a\"\"b\rx\n",
         {{false, quoteAfterQuote("VendorID"), "\"a\"\"b\",c\r\n", 1},
          {true, "", full + "\r\n", 2},
          {false, quoteAfterQuote("VendorID"), "\"a\"\"b\r", 3},
          {false, notEnough(1), "x\n", 4},
          {false, emptyLine, "", 5}}},
        {"quote after a quote past a quoted line end",
         "\"a\r\nb\"\"c\r\nd",
         {{false, quoteAfterQuote("VendorID"), "\"a\r\nb\"\"c\r\n", 2},
          {false, notEnough(1), "d", 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readAll(c.input), c.records);
    }
}

// Slots the record does not reach keep their old text, and the bytes taken are appended after
// "prev". This is why readAll clears both before each read.
TEST(ReadRecord, NeverEmptiesWhatTheRecordDoesNotReach) {
    RecordState state;
    for (std::string_view& field : state.recordFields) field = "old";
    state.currentLine = "prev";
    InputSource source("a,b\r\n");
    EXPECT_FALSE(readRecord(source, state));
    std::array<std::string, fieldCount> expected;
    expected.fill("old");
    expected[0] = "a";
    expected[1] = "b";
    EXPECT_EQ(fieldTexts(state), expected);
    EXPECT_EQ(state.currentLine, "preva,b\r\n");
}

// Spans are offsets into currentLine and count what it already held, so "prev" moves them. They
// include the blanks around a field: leading blanks of "  a " and blanks after a closing quote.
TEST(ReadRecord, FieldSpansCoverEachFieldsBytes) {
    struct Case {
        std::string before;  // what currentLine already holds
        std::string input;
        std::vector<std::string> fieldBytes;
    };
    const Case cases[] = {
        {"", "  a ,\"b,c\"  ,d\r\n", {"  a ", "\"b,c\"  ", "d"}},
        {"prev", "x,\"1\r\n2\",y", {"x", "\"1\r\n2\"", "y"}},
        {"", numberedFields(31) + "\n", numberedValues(31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        RecordState state;
        state.currentLine = c.before;
        InputSource source(c.input);
        readRecord(source, state);
        // Only the fields listed for each case are checked, and each span must not be reversed.
        for (std::size_t i = 0; i < c.fieldBytes.size(); ++i) {
            const FieldSpan span = state.fieldSpans[i];
            ASSERT_LE(span.begin, span.end) << "field " << i + 1;
            EXPECT_EQ(state.currentLine.substr(span.begin, span.end - span.begin), c.fieldBytes[i])
                << "field " << i + 1;
        }
    }
}

// failAfter is the number of bytes delivered before the error. The bytes already taken form a
// record that ends as at the end of the input. At 0 this is an empty line; at 4 it is "ab,c".
// Right after a whole record, the next read is empty.
TEST(ReadRecord, ReadErrorEndsTheRecordLikeTheEndOfTheInput) {
    const std::string full = numberedFields(31);
    struct Case {
        const char* what;
        std::string input;
        std::size_t failAfter;
        std::vector<ReadOutcome> records;
    };
    const Case cases[] = {
        {"at the first byte", full + "\r\n", 0, {{false, emptyLine, "", 1}}},
        {"inside a record", "ab,cd\r\nef", 4, {{false, notEnough(2), "ab,c", 1}}},
        {"inside a quoted section",
         "a,\"b\r\nc\",d\n",
         7,
         {{false, notEnough(2), "a,\"b\r\nc", 2}}},
        {"right after a record",
         full + "\r\nzz",
         full.size() + 2,
         {{true, "", full + "\r\n", 1}, {false, emptyLine, "", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputSource source(c.input, c.failAfter);
        EXPECT_EQ(readAll(source), c.records);
        EXPECT_TRUE(source.failed());
    }
}

// The run tells a record cut short by a read error from a whole one by asking the source
// right after the read, so the error must not show before the bytes ahead of it are taken.
TEST(ReadRecord, ReadErrorShowsOnlyOnceTheBytesBeforeItAreTaken) {
    const std::string full = numberedFields(31);
    const std::string input = full + "\r\n" + full + "\r\nzz";
    // Two records of 114 bytes plus CR LF take 232 bytes, so failing after 233 delivers only one
    // "z" before the error.
    InputSource source(input, full.size() * 2 + 5);
    RecordState state;
    EXPECT_TRUE(readRecord(source, state));
    EXPECT_FALSE(source.failed());
    state.currentLine = {};
    EXPECT_TRUE(readRecord(source, state));
    EXPECT_FALSE(source.failed());
    state.currentLine = {};
    // The third read gets the single "z" and only then does the source report the failure and stop
    // being good.
    EXPECT_FALSE(readRecord(source, state));
    EXPECT_EQ(state.currentLine, "z");
    EXPECT_TRUE(source.failed());
    EXPECT_FALSE(source.good());
}

}  // namespace
}  // namespace kavro

namespace kavro {
namespace {

// Everything that a read leaves for the rest of the check.
struct FullOutcome {
    bool result;
    std::string message;
    std::string taken;
    std::int64_t lineNumber;
    // Set when the record hit a quote after a closing quote, since the rest of the check sees this
    // flag too.
    bool quoteAfterQuote;
    std::vector<std::string> fields;
    // Begin and end offsets into currentLine, kept only when the read succeeded.
    std::vector<std::pair<std::size_t, std::size_t>> spans;

    bool operator==(const FullOutcome& other) const {
        return result == other.result && message == other.message && taken == other.taken &&
               lineNumber == other.lineNumber && quoteAfterQuote == other.quoteAfterQuote &&
               fields == other.fields && spans == other.spans;
    }
};

// Prints the result, message, taken bytes, line and fields; spans and the flag are left out.
std::ostream& operator<<(std::ostream& out, const FullOutcome& outcome) {
    out << "{" << outcome.result << ", \"" << outcome.message << "\", \"" << outcome.taken
        << "\", line " << outcome.lineNumber << ", fields";
    for (const std::string& field : outcome.fields) out << " [" << field << "]";
    return out << "}";
}

// The scanner for the shortcut, or none for the state machine alone.
std::vector<FullOutcome> readAllFully(InputSource& source, const ByteScanner* scanner) {
    // The shortcut is enabled only when a scanner is given. A null scanner leaves the state's own
    // scanner and runs the state machine alone.
    RecordState state;
    state.plainRecordShortcut = scanner != nullptr;
    if (scanner != nullptr) state.scanner = scanner;
    std::vector<FullOutcome> outcomes;
    while (source.good()) {
        // beginRecord is called here in place of readAll's clearing, so the shortcut starts each
        // record from the same state as a real run.
        beginRecord(state);
        state.currentLine = {};
        const bool result = readRecord(source, state);
        FullOutcome outcome{result,
                            recordProblemText(state),
                            std::string(state.currentLine),
                            state.lineNumber,
                            state.quoteAfterQuote,
                            {},
                            {}};
        // All 31 slots are copied, so slots left over from an earlier record would show up in the
        // comparison too.
        for (const std::string_view field : state.recordFields) outcome.fields.emplace_back(field);
        // Spans matter only for a record read correctly: only such a record is repaired.
        if (outcome.result) {
            for (const FieldSpan span : state.fieldSpans)
                outcome.spans.emplace_back(span.begin, span.end);
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

std::vector<FullOutcome> readAllFully(const std::string& input, const ByteScanner* scanner) {
    InputSource source(input);
    return readAllFully(source, scanner);
}

// 31 values joined by commas, with the values at the given 0-based positions replaced.
std::string recordOf(std::initializer_list<std::pair<int, std::string>> values, int count = 31) {
    // count changes the number of fields, making records that are too short or too long; positions
    // past count cannot be replaced.
    std::vector<std::string> fields;
    for (int i = 0; i < count; ++i) fields.push_back("v" + std::to_string(i));
    for (const auto& [at, value] : values) fields[at] = value;
    std::string record;
    for (const std::string& field : fields) record += (record.empty() ? "" : ",") + field;
    return record;
}

// The state machine's outcomes are the reference. Every available scanner must match them exactly,
// including fields, spans of good records and the quote-after-quote flag. The cases cover plain
// records and every irregular one: blanks, stray or escaped quotes, open quotes, wrong field
// counts, end-of-input cases, NULs and tabs.
TEST(ReadRecord, PlainRecordsReadAsTheStateMachineReadsThem) {
    const std::string plain = recordOf({});
    const std::string quoted =
        recordOf({{0, "\"a\""}, {18, "\"x,\\\"y\\\"\r\nz\nw\""}, {30, "\"\""}});
    const std::pair<const char*, std::string> cases[] = {
        {"plain, CR LF", plain + "\r\n" + plain + "\r\n"},
        {"LF and lone CR line ends", plain + "\n" + plain + "\r" + plain + "\n\r"},
        {"quoted values with escapes, commas and line ends inside", quoted + "\r\n" + quoted},
        {"empty values", recordOf({{0, ""}, {5, ""}, {30, ""}}) + "\r\n"},
        {"blanks outside quotes", recordOf({{0, " a"}}) + "\r\n" + recordOf({{3, "a b "}}) +
                                      "\r\n" + recordOf({{4, "\"a\" "}}) + "\r\n" +
                                      recordOf({{30, "\t"}}) + "\r\n" + recordOf({{30, "z "}}) +
                                      "\r\n" + recordOf({{30, "\"z\" "}}) + "\r\n"},
        {"a quote inside an unquoted value", recordOf({{2, "a\"b"}}) + "\r\n" + plain + "\r\n"},
        {"text after a closing quote", recordOf({{2, "\"a\"b"}}) + "\r\n" + plain + "\r\n"},
        {"a quote after a closing quote", recordOf({{2, "\"a\"\"b\""}}) + "\r\n" + plain},
        {"an escaped quote where the value would close",
         recordOf({{2, "\"a\\\""}}) + "\r\n" + plain + "\r\n" + recordOf({{5, "\"b\\\","}}) +
             "\"\r\n"},
        {"a quote left open", recordOf({{29, "\"open"}}) + "\r\n" + plain + "\r\n"},
        {"too few and too many fields",
         recordOf({}, 30) + "\r\n" + recordOf({}, 32) + "\r\n" + recordOf({}, 1) + "\r\n"},
        {"the last record without a line end", plain + "\r\n" + plain},
        {"a CR as the last byte", plain + "\r"},
        {"empty and blank lines", "\r\n" + plain + "\r\n  \r\n\r\n"},
        {"NULs and tabs in values", recordOf({{1, std::string("a\0b", 3)}, {2, "\tc"}}) + "\r\n"},
    };
    for (const auto& [what, input] : cases) {
        const std::vector<FullOutcome> expected = readAllFully(input, nullptr);
        for (const ByteScanner* scanner : availableByteScanners()) {
            EXPECT_EQ(readAllFully(input, scanner), expected) << what << ", " << scanner->name;
        }
    }
}

// A record in which every kind of byte that a scan stops at comes within a few bytes.
std::string recordOfEveryStop() {
    return recordOf({{0, "\"a\""},
                     {1, "\"\\\"\\\"\""},
                     {2, "\"b\r\n\rc\n\""},
                     {3, ""},
                     {4, "\"\""},
                     {5, "\"d,e\""}}) +
           "\r\n";
}

// The seam between two blocks of the file falls on each byte of such records in turn, for
// every scanner and for the state machine.
TEST(ReadRecord, RecordsAcrossBlockEndsReadAsTheStateMachineReadsThem) {
    // The filler holds a 3000-byte quoted value at index 18, so a few copies fill most of a block
    // without adding many records.
    const std::string record = recordOfEveryStop();
    const std::string filler = recordOf({{18, "\"" + std::string(3000, 'n') + "\""}}) + "\r\n";
    testing::ScratchDir dir;
    const std::string path = dir.file("seams.csv");
    // The text before the four copies is blockSize - 2r + shift bytes long, where r is the
    // record's size. The block end then lies r - shift bytes into the second copy. Shift 0 puts it
    // at the second copy's end, and shift r at the first copy's end.
    for (std::size_t shift = 0; shift <= record.size(); ++shift) {
        std::string input;
        while (input.size() + filler.size() + 2 * record.size() < InputSource::blockSize) {
            input += filler;
        }
        // The padding is LFs, each read as an empty line, so it moves the seam without affecting
        // the records.
        input +=
            std::string(InputSource::blockSize - input.size() - 2 * record.size() + shift, '\n');
        for (int copy = 0; copy < 4; ++copy) input += record;
        testing::writeFile(path, input);
        InputSource memory(input);
        const std::vector<FullOutcome> expected = readAllFully(memory, nullptr);
        std::vector<const ByteScanner*> scanners = availableByteScanners();
        // The null entry runs the state machine through the file as well, so block reads alone are
        // checked against the memory reference.
        scanners.push_back(nullptr);
        for (const ByteScanner* scanner : scanners) {
            IoWorker worker;
            // A file source reads in blocks through the IoWorker, unlike the memory source used
            // for the expected outcomes.
            std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                                 std::fclose);
            ASSERT_TRUE(file);
            InputSource source(file.get(), worker);
            EXPECT_EQ(readAllFully(source, scanner), expected)
                << "shift " << shift << ", " << (scanner ? scanner->name : "state machine");
        }
    }
}

}  // namespace
}  // namespace kavro
