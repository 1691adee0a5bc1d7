// A record's text read back from the input for the findings view.
#include "record_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.h"

namespace kavro::shell {
namespace {

using kavro::testing::ScratchDir;

TEST(RecordText, ReadsTheRecordAtItsOffset) {
    ScratchDir scratch;
    const std::string path = scratch.file("stock.csv");
    kavro::testing::writeFile(path, "first\r\nsecond\r\nthird");
    struct Case {
        std::uint64_t offset;
        std::uint64_t length;
        std::size_t limit;
        std::string bytes;
        bool cut;
        bool readable;
    };
    const Case cases[] = {
        {0, 7, recordTextLimit, "first\r\n", false, true},
        {7, 8, recordTextLimit, "second\r\n", false, true},
        {15, 5, recordTextLimit, "third", false, true},
        {7, 8, 3, "sec", true, true},
        {15, 9, recordTextLimit, "third", false, false},  // the file has shrunk since
        {100, 4, recordTextLimit, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const RecordText record = readRecordText(path, c.offset, c.length, c.limit);
        EXPECT_EQ(record.bytes, c.bytes);
        EXPECT_EQ(record.cut, c.cut);
        EXPECT_EQ(record.readable, c.readable);
    }
    EXPECT_FALSE(readRecordText(scratch.file("gone.csv"), 0, 4).readable);
}

// The cut record keeps its first recordTextLimit bytes unchanged and gets a note after them, found
// here only by its wording. "Caf\xE9" is not UTF-8, so the lone E9 byte comes back as the two-byte
// UTF-8 é.
TEST(RecordText, ShownWithANoteWhenCutOrUnreadable) {
    const std::string cut = shownRecordText({std::string(recordTextLimit, 'r'), true, true});
    EXPECT_EQ(cut.substr(0, recordTextLimit), std::string(recordTextLimit, 'r'));
    EXPECT_NE(cut.find("longer than 65536 bytes"), std::string::npos);
    EXPECT_EQ(shownRecordText({"Caf\xE9", false, true}), "Caf\xC3\xA9");
    EXPECT_NE(shownRecordText({"", false, false}).find("could not be read"), std::string::npos);
}

// A limit that falls inside a UTF-8 character leaves the start of the record UTF-8.
TEST(RecordText, ShownCutBetweenCharacters) {
    struct Case {
        std::string bytes;
        bool cut;
        std::string shown;
    };
    const Case cases[] = {
        {"ab\xC3\xA9\xE2\x82", true, "ab\xC3\xA9"},                    // € cut after 2 of 3
        {"ab\xC3\xA9\xF0\x9F\x98", true, "ab\xC3\xA9"},                // an emoji after 3 of 4
        {"abc\xC3\xA9\xC3", true, "abc\xC3\xA9"},                      // é after 1 of 2
        {"abc\xC3\xA9\xE2\x82\xAC", true, "abc\xC3\xA9\xE2\x82\xAC"},  // whole
        {"Caf\xE9 \xE9\xE9", true, "Caf\xC3\xA9 \xC3\xA9\xC3\xA9"},    // not UTF-8 at all
        {"Caf\xC3\xA9\xC3", false, "Caf\xC3\x83\xC2\xA9\xC3\x83"},     // not cut: as read
    };
    // Cut records lose only a trailing, incomplete UTF-8 sequence. The last case is not cut, but
    // its lone trailing C3 makes the whole text invalid UTF-8, so every byte is converted alone:
    // C3 A9 C3 becomes C3 83, C2 A9, C3 83.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string shown = shownRecordText({c.bytes, c.cut, true});
        // Only the text before a "\n[" is compared, which leaves out any note added to a cut
        // record; where no note is added, find gives npos and substr keeps everything.
        EXPECT_EQ(shown.substr(0, shown.find("\n[")), c.shown);
    }
}

// One expected row of a pane. restOfLine stays false except where the split gives up and the field
// holds the rest of the line.
struct Line {
    int number;
    std::string name;
    std::string value;
    bool marked;
    bool restOfLine = false;
};

// The sizes are asserted first so that the loop never indexes past either vector.
void expectLines(const std::vector<RecordFieldLine>& got, const std::vector<Line>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].number, expected[i].number);
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(got[i].value, expected[i].value);
        EXPECT_EQ(got[i].marked, expected[i].marked);
        EXPECT_EQ(got[i].restOfLine, expected[i].restOfLine);
    }
}

// Picks rows by 1-based field number; at() throws if a number exceeds the rows the pane has.
std::vector<RecordFieldLine> some(const std::vector<RecordFieldLine>& fields,
                                  std::initializer_list<int> numbers) {
    std::vector<RecordFieldLine> picked;
    for (int number : numbers) picked.push_back(fields.at(static_cast<std::size_t>(number - 1)));
    return picked;
}

// The record at the second place of a file, so that the offset counts.
RecordPane paneOf(const ScratchDir& scratch, const std::string& record, int markedField) {
    // The record sits after a valid first record and before a third one that has no line end, so
    // the pane has to honour both offset and length.
    const std::string path = scratch.file("stock.csv");
    const std::string first = kavro::testing::makeRecord() + "\r\n";
    kavro::testing::writeFile(path, first + record + kavro::testing::makeRecord());
    return recordPane(path, first.size(), record.size(), markedField);
}

// Field 7 holds Windows-1252 bytes and AdNotes holds a CRLF, a comma and backslash-escaped quotes.
// The expected rows show the quotes stripped, the line break shown as a blank, the backslashes
// kept, and the Windows-1252 bytes shown as UTF-8.
TEST(RecordPane, ListsTheFieldsByNumberAndNameWithTheMarkedOne) {
    ScratchDir scratch;
    const std::string record =
        kavro::testing::makeRecord({{7, "\"Citro\xEBn\""}, {19, "\"two\r\nlines, \\\"ok\\\"\""}}) +
        "\r\n";
    const RecordPane pane = paneOf(scratch, record, 19);
    EXPECT_FALSE(pane.wholeFile);
    EXPECT_EQ(pane.rawText, shownRecordText({record, false, true}));
    ASSERT_EQ(pane.fields.size(), std::size_t{fieldCount});
    expectLines(some(pane.fields, {1, 2, 7, 19, 20, 30, 31}),
                {{1, "VendorID", "1001", false},
                 {2, "VendorDealerID", "D-17", false},
                 {7, "Make", "Citro\xC3\xABn", false},
                 {19, "AdNotes", "two lines, \\\"ok\\\"", true},
                 {20, "Location/Reserved Field 20", "", false},
                 {30, "Options", "Sunroof,Heated seats", false},
                 {31, "Images", "https://img.example/1.jpg", false}});
    // Only the row numbered by markedField, here 19, is marked.
    const auto marked = std::count_if(pane.fields.begin(), pane.fields.end(),
                                      [](const RecordFieldLine& line) { return line.marked; });
    EXPECT_EQ(marked, 1);
}

TEST(RecordPane, ListsWhatTheRecordHolds) {
    ScratchDir scratch;
    const std::string tooMany = kavro::testing::makeRecord() + ",extra, \"more\"\r\n";
    // A markedField of 0 marks no row. Surplus fields 32 and 33 get no name, and " \"more\"" loses
    // its blank and its quotes.
    const RecordPane surplus = paneOf(scratch, tooMany, 0);
    ASSERT_EQ(surplus.fields.size(), 33u);
    expectLines(some(surplus.fields, {32, 33}),
                {{32, "", "extra", false}, {33, "", "more", false}});
    EXPECT_TRUE(std::none_of(surplus.fields.begin(), surplus.fields.end(),
                             [](const RecordFieldLine& line) { return line.marked; }));

    // A record of two fields lists just those two, with no empty rows added up to 31. Marked field
    // 3 does not exist, so no row is marked.
    const RecordPane few = paneOf(scratch, "1001,\"D-17\"\n", 3);
    expectLines(few.fields, {{1, "VendorID", "1001", false}, {2, "VendorDealerID", "D-17", false}});

    // The check reads no further than a quote after a closing quote: the rest stays as it is.
    const RecordPane broken = paneOf(scratch, "1001,\"D\"\"17\",4711\n", 2);
    // Field 2 keeps everything from its opening quote to the line end as raw text, without the
    // "\n", and it is marked and flagged as the rest of the line.
    expectLines(broken.fields, {{1, "VendorID", "1001", false},
                                {2, "VendorDealerID", "\"D\"\"17\",4711", true, true}});
}

TEST(RecordPane, SplitsWhatWasReadOfARecordCutAtTheLimit) {
    ScratchDir scratch;
    std::string notes;
    while (notes.size() < 2 * recordTextLimit) notes += "\xC3\xA9, ";
    std::string record = kavro::testing::makeRecord({{19, "\"" + notes + "\""}}) + "\r\n";
    // Padded so that the limit falls right after the first byte of an é.
    const std::size_t notesRead = recordTextLimit - record.find(notes);
    record.insert(record.find(notes), (notesRead + 3) % 4, 'x');
    const RecordPane pane = paneOf(scratch, record, 19);
    // The notes run past the limit, so the record ends inside them.
    ASSERT_EQ(pane.fields.size(), 19u);
    EXPECT_TRUE(pane.fields.back().marked);
    const std::string& value = pane.fields.back().value;
    // The stray C3 lead byte at the cut is dropped, and the value ends in a whole é and its comma.
    EXPECT_EQ(value.substr(value.size() - 3), "\xC3\xA9,");
    // Read as UTF-8, not byte by byte: no "Ã".
    EXPECT_EQ(value.find("\xC3\x83"), std::string::npos);
    EXPECT_EQ(pane.rawText.find("\xC3\x83"), std::string::npos);
    EXPECT_NE(pane.rawText.find("longer than 65536 bytes"), std::string::npos);
}

TEST(RecordPane, HasNoFieldsWhenTheRecordCannotBeRead) {
    ScratchDir scratch;
    const std::string path = scratch.file("stock.csv");
    kavro::testing::writeFile(path, "1001,2\r\n");
    // The file is 8 bytes long. From offset 4 only 4 of the 8 requested bytes exist, and offset
    // 100 is past the end; a missing file also gives no fields.
    for (const std::uint64_t offset : {std::uint64_t{4}, std::uint64_t{100}}) {
        SCOPED_TRACE(offset);
        const RecordPane pane = recordPane(path, offset, 8, 1);
        EXPECT_TRUE(pane.fields.empty());
        EXPECT_NE(pane.rawText.find("could not be read"), std::string::npos);
    }
    EXPECT_TRUE(recordPane(scratch.file("gone.csv"), 0, 8, 1).fields.empty());
}

}  // namespace
}  // namespace kavro::shell
