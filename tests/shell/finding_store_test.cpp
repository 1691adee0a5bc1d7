// The findings store gives back what the check found, row by row, whatever the texts.
#include "finding_store.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kavro::shell {
namespace {

using kavro::testing::FindingRecorder;
using kavro::testing::makeRecord;
using kavro::testing::ScratchDir;

// Every finding of the recorder against the store's row of the same number.
void expectSameFindings(const FindingRecorder& recorder, const FindingStore& store) {
    // ASSERT rather than EXPECT, so the loop below never reads a row that the recorder lacks.
    // total() equals size() here.
    ASSERT_EQ(store.size(), recorder.findings.size());
    EXPECT_EQ(store.total(), recorder.findings.size());
    for (std::size_t i = 0; i < store.size(); ++i) {
        SCOPED_TRACE("finding " + std::to_string(i));
        const Finding& want = recorder.findings[i].finding;
        const FindingRow row = store.row(i);
        const FindingTexts texts = store.texts(i);
        // Kinds are compared through their ids. A finding without a length must read back as
        // length 0, and a string_view value as an owned optional string.
        EXPECT_EQ(kindId(row.kind), kindId(want.kind));
        EXPECT_EQ(row.severity, want.severity);
        EXPECT_EQ(row.record, want.record);
        EXPECT_EQ(row.line, want.line);
        EXPECT_EQ(row.offset, want.offset);
        EXPECT_EQ(row.length, want.length.value_or(0));
        EXPECT_EQ(row.fieldNumber, want.fieldNumber);
        EXPECT_EQ(texts.fieldName, want.fieldName);
        EXPECT_EQ(texts.value, want.value ? std::optional<std::string>(*want.value) : std::nullopt);
        // No value in the stock feed is expected to reach the cut.
        EXPECT_FALSE(texts.valueCut);
        EXPECT_EQ(texts.message, want.message);
    }
}

// Builds a CRLF feed that starts with a byte order mark. makeRecord takes overrides as pairs of
// field number and text. The quoted CRLF in field 19 makes one record span two lines, so later
// line numbers run ahead of record numbers. "a,b" is a record with too few fields. The length 8
// keeps the embedded NUL and the lone 0xE9 byte in that value. The last record carries one field
// too many.
std::string stockFeed() {
    std::string feed = "\xEF\xBB\xBF" + makeRecord() + "\r\n";  // a hint, then the records
    feed += makeRecord({{3, "0"}, {2, ""}}) + "\r\n";           // dealer missing
    feed += makeRecord({{6, "20x9"}, {19, "\"two\r\nlines\""}}) + "\r\n";
    feed += "a,b\r\n";
    feed += makeRecord({{18, "true"}}) + "\r\n";  // repaired, a warning
    feed += makeRecord({{8, "Civic"}}) + "\r\n";  // quotes required
    feed += makeRecord({{16, ""}}) + "\r\n";
    feed += makeRecord({{7, "\"Ho\"nda\""}}) + "\r\n";
    feed += makeRecord({{4, "\"" + std::string(40, 'V') + "\""}}) + "\r\n";
    feed += makeRecord({{1, std::string("\"Caf\xE9\0x\"", 8)}}) + "\r\n";
    feed += makeRecord() + ",extra\r\n";
    return feed;
}

TEST(FindingStore, RowsAreTheCheckFindings) {
    ScratchDir scratch;
    const std::string path = scratch.file("stock.csv");
    kavro::testing::writeFile(path, stockFeed());
    FindingRecorder recorder;
    checkFile(path, recorder);
    // More than ten findings, so the row-by-row comparison covers many kinds.
    ASSERT_GT(recorder.findings.size(), 10u);

    FindingStore store(scratch.path());
    for (const auto& kept : recorder.findings) store.add(kept.finding);
    store.finish();
    expectSameFindings(recorder, store);
    // The feed holds exactly one byte order mark and one short record, so each kind is counted
    // once.
    EXPECT_EQ(store.countOf(FindingKind::ByteOrderMarkHint), 1u);
    EXPECT_EQ(store.countOf(FindingKind::NotEnoughFields), 1u);
}

// More distinct texts than the dictionary of recent ones holds, repeats among them, values with
// any bytes: each row keeps its own.
TEST(FindingStore, ManyDistinctAndRepeatedTexts) {
    // Because 9000 is a multiple of both 3 and 5, value i and value i+9000 are identical. For
    // example, i=0 and i=9000 both give "v0" followed by 600 x's. Each text therefore repeats up
    // to four times, with NUL suffixes of 0 to 2 bytes.
    ScratchDir scratch;
    FindingStore store(scratch.path());
    std::vector<std::string> values;
    for (int i = 0; i < 30000; ++i) {
        std::string value = "v" + std::to_string(i % 9000) + std::string(i % 3, '\0');
        // Every fifth value gets 600 extra bytes.
        if (i % 5 == 0) value += std::string(600, 'x');  // too long to be looked up
        values.push_back(value);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        Finding finding;
        finding.kind = FindingKind::TooLong;
        finding.record = i + 1;
        // Both numbers lie above 32 bits, so any truncation would show.
        finding.line = (std::uint64_t{1} << 39) + i;  // large numbers keep every bit
        finding.offset = (std::uint64_t{1} << 47) + i;
        // Odd rows ask for 5 past lengthLimit and must read back as exactly lengthLimit. Even rows
        // keep i.
        finding.length = i % 2 ? FindingStore::lengthLimit + 5 : i;
        finding.fieldNumber = 31;
        finding.fieldName = "Images";
        finding.value = values[i];
        // Only two distinct messages, alternating by row.
        finding.message = i % 2 ? "odd" : "even";
        store.add(finding);
    }
    store.finish();
    ASSERT_EQ(store.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const FindingTexts texts = store.texts(i);
        ASSERT_EQ(texts.value, values[i]) << i;
        ASSERT_EQ(texts.message, i % 2 ? "odd" : "even") << i;
        ASSERT_EQ(texts.fieldName, "Images");
        const FindingRow row = store.row(i);
        ASSERT_EQ(row.line, (std::uint64_t{1} << 39) + i);
        ASSERT_EQ(row.offset, (std::uint64_t{1} << 47) + i);
        ASSERT_EQ(row.length, i % 2 ? FindingStore::lengthLimit : i);
        ASSERT_EQ(row.fieldNumber, 31);
    }
}

// A value one byte over valueLimit is kept as its first valueLimit bytes with valueCut set, and
// the message is unaffected. The second finding has no value, record or offset, and each reads
// back as nullopt.
TEST(FindingStore, LongValueIsCutForItsCell) {
    ScratchDir scratch;
    FindingStore store(scratch.path());
    const std::string value(FindingStore::valueLimit + 1, 'n');
    Finding finding;
    finding.kind = FindingKind::TooLong;
    finding.value = value;
    finding.message = "m";
    store.add(finding);
    finding.value = std::nullopt;
    store.add(finding);
    store.finish();
    EXPECT_EQ(store.texts(0).value, value.substr(0, FindingStore::valueLimit));
    EXPECT_TRUE(store.texts(0).valueCut);
    EXPECT_EQ(store.texts(0).message, "m");
    EXPECT_EQ(store.texts(1).value, std::nullopt);
    EXPECT_EQ(store.row(1).record, std::nullopt);
    EXPECT_EQ(store.row(1).offset, std::nullopt);
}

}  // namespace
}  // namespace kavro::shell
