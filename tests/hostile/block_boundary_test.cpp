// The input is read in blocks: a record must read the same wherever a block ends within it,
// in a line end, a quote, an escape or a quote error.
#include <gtest/gtest.h>

#include <string>

#include "input_source.h"
#include "test_support.h"

namespace kavro::testing {
namespace {

// Records whose every byte is worth cutting at.
std::string trickyRecords() {
    return "a,b\r\n"                                  // CR LF
           "\r"                                       // a lone CR
           "c\n\r"                                    // LF then CR
           "1,\"quoted\r\nline end\",\"x\\\"y\"\r\n"  // CR LF and an escaped quote in quotes
           "2,\"a\"\"b\",c\r\n"                       // a quote after a closing quote
           "3,\"a\"x,\"b\" \r\n" +                    // text after a closing quote
           makeRecord({{18, "true"}, {5, "\"" + std::string(30, '7') + "\""}}) +
           "\r\n" +
           "   \t  \r\n"  // blank
           "4,\"never closed,\r\n";
}

TEST(BlockBoundary, RecordsReadTheSameWhereverABlockEnds) {
    // A blank first line (NULs, trimmed away at the end of a value) pads the records so that
    // the first block ends at each of their bytes in turn; the outcome must be that of the
    // records after a short blank line.
    const std::string records = trickyRecords();
    ScratchDir dir;
    const CheckOutcome expected = checkBytes(dir, "\r\n" + records, "short.csv");
    ASSERT_TRUE(expected.ok && expected.error && expected.warning);
    for (std::size_t cut = 0; cut <= records.size(); ++cut) {
        const std::string padding = std::string(InputSource::blockSize - cut - 2, '\0') + "\r\n";
        const CheckOutcome outcome = checkBytes(dir, padding + records, "padded.csv");
        ASSERT_EQ(outcome.report, expected.report) << "block ends before byte " << cut;
        ASSERT_EQ(outcome.ok, expected.ok) << "block ends before byte " << cut;
        ASSERT_EQ(outcome.error, expected.error) << "block ends before byte " << cut;
        ASSERT_EQ(outcome.warning, expected.warning) << "block ends before byte " << cut;
    }
}

TEST(BlockBoundary, LongRecordsCrossingBlocksKeepEveryByte) {
    // The start of a record that crosses into the next block is carried over in the room
    // before that block, or, when it is longer than that room, in a buffer of its own. The
    // padding makes the part carried over one byte shorter than the room, as long as it, and
    // one byte longer; the second long record starts inside the carried-over bytes, and the
    // file ends in a short block.
    const std::size_t longer = InputSource::seamSize + InputSource::blockSize / 2;
    const std::string records = recordWithNotes(longer) + recordWithNotes(longer) +
                                recordWithNotes(3 * InputSource::blockSize) + makeRecord() +
                                "\r\n" + makeRecord();
    ScratchDir dir;
    for (const std::size_t carried :
         {InputSource::seamSize - 1, InputSource::seamSize, InputSource::seamSize + 1}) {
        const std::string padding =
            std::string(InputSource::blockSize - carried - 2, '\0') + "\r\n";
        const CheckOutcome outcome = checkBytes(dir, padding + records, "long.csv");
        EXPECT_EQ(outcome.report, "") << "carried over: " << carried;
        EXPECT_EQ(outcome.ok, records) << "carried over: " << carried;
        EXPECT_EQ(outcome.summary.accepted, 5u) << "carried over: " << carried;
    }
}

}  // namespace
}  // namespace kavro::testing
