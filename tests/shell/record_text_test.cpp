// A record's text read back from the input for the findings view.
#include "record_text.h"

#include <gtest/gtest.h>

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

TEST(RecordText, ShownWithANoteWhenCutOrUnreadable) {
    const std::string cut = shownRecordText({std::string(recordTextLimit, 'r'), true, true});
    EXPECT_EQ(cut.substr(0, recordTextLimit), std::string(recordTextLimit, 'r'));
    EXPECT_NE(cut.find("longer than 65,536 bytes"), std::string::npos);
    EXPECT_EQ(shownRecordText({"Caf\xE9", false, true}), "Caf\xC3\xA9");
    EXPECT_NE(shownRecordText({"", false, false}).find("could not be read"), std::string::npos);
}

}  // namespace
}  // namespace kavro::shell
