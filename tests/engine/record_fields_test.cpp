// A record split into its fields for display, against the check's own reading of the record.
#include "kavro/record_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "input_source.h"
#include "record_reader.h"
#include "test_support.h"
#include "text.h"
#include "wording.h"

namespace kavro {
namespace {

namespace fs = std::filesystem;

struct Expected {
    std::size_t begin;
    std::size_t end;
    std::string value;
    bool readNoFurther = false;
};

// "f1,f2,...,fN" and its fields, a line end after it.
std::string numberedRecord(int count) {
    std::string record;
    for (int i = 1; i <= count; ++i) record += (i > 1 ? ",f" : "f") + std::to_string(i);
    return record + "\r\n";
}

std::vector<Expected> numberedFields(int count) {
    std::vector<Expected> fields;
    std::size_t at = 0;
    for (int i = 1; i <= count; ++i) {
        const std::string value = "f" + std::to_string(i);
        fields.push_back({at, at + value.size(), value});
        at += value.size() + 1;
    }
    return fields;
}

void expectFields(const std::vector<RecordField>& got, const std::vector<Expected>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(got[i].number, i + 1);
        EXPECT_EQ(got[i].begin, expected[i].begin);
        EXPECT_EQ(got[i].end, expected[i].end);
        EXPECT_EQ(got[i].value, expected[i].value);
        EXPECT_EQ(got[i].readNoFurther, expected[i].readNoFurther);
    }
}

TEST(SplitRecord, GivesEachFieldItsSpanAndValue) {
    using namespace std::string_literals;
    struct Case {
        std::string name;
        std::string record;
        std::vector<Expected> fields;
    };
    const Case cases[] = {
        {"plain", "a,bc,d\n", {{0, 1, "a"}, {2, 4, "bc"}, {5, 6, "d"}}},
        {"quoted with comma", "\"x,y\",2\r\n", {{0, 5, "x,y"}, {6, 7, "2"}}},
        {"escaped quotes kept",
         "\"say \\\"hi\\\"\",1\n",
         {{0, 12, "say \\\"hi\\\""}, {13, 14, "1"}}},
        {"doubled quote stops the reading",
         "1,\"a\"\"b\",c\r\n",
         {{0, 1, "1"}, {2, 10, "\"a\"\"b\",c", true}}},
        {"empty fields", ",\"\",\n", {{0, 0, ""}, {1, 3, ""}, {4, 4, ""}}},
        {"blanks around values",
         "  a  , \"b\" ,\t c\n",
         {{0, 5, "a"}, {6, 11, "b"}, {12, 15, "c"}}},
        {"trailing NULs", "a\0\0,b\n"s, {{0, 3, "a"}, {4, 5, "b"}}},
        {"quoted line break", "\"a\r\nb\",c\r\n", {{0, 6, "a\r\nb"}, {7, 8, "c"}}},
        {"byte after a closing quote left out", "\"ab\"x\",1\n", {{0, 6, "ab\""}, {7, 8, "1"}}},
        {"text after quote runs to the end inside quotes", "\"ab\"x,1\n", {{0, 8, "\"ab\",1\n"}}},
        {"CR ends the record", "a,b\rc,d\r\n", {{0, 1, "a"}, {2, 3, "b"}}},
        {"LF ends the record", "a,b\nc,d\n", {{0, 1, "a"}, {2, 3, "b"}}},
        {"cut without line end", "a,\"bc", {{0, 1, "a"}, {2, 5, "\"bc"}}},
        {"quote opened mid-value", "ab\"c,d\",f\n", {{0, 7, "ab\"c,d\""}, {8, 9, "f"}}},
        {"blank line", "   \r\n", {}},
        {"empty line", "\n", {}},
        {"nothing", "", {}},
        {"too few", numberedRecord(3), numberedFields(3)},
        {"all 31", numberedRecord(fieldCount), numberedFields(fieldCount)},
        {"too many", numberedRecord(33), numberedFields(33)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFields(splitRecord(c.record), c.fields);
    }
}

// The check keeps only the start of a long field in a rejected record; a split keeps it all.
TEST(SplitRecord, KeepsALongFieldOfARejectedRecordWhole) {
    const std::string inside(70000, 'b');
    const std::vector<RecordField> fields = splitRecord("\"a\"x" + inside + "\",2\n");
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].value, "a\"" + inside);
    EXPECT_EQ(fields[1].value, "2");
}

// ---- Against the check's findings, over every sample input of the project -------------------

struct RecordPlace {
    std::uint64_t offset;
    std::uint64_t length;
};

// Where each record of the bytes lies, as a check reads them one after another.
std::vector<RecordPlace> recordPlaces(const std::string& bytes) {
    std::vector<RecordPlace> places;
    RecordState state;
    InputSource input(bytes);
    while (input.good()) {
        beginRecord(state);
        readRecord(input, state);
        if (state.recordLength > 0) places.push_back({state.recordOffset, state.recordLength});
        state.currentLine = {};
    }
    return places;
}

bool isBlank(std::string_view bytes) {
    return bytes.find_first_not_of(std::string_view(" \t\0", 3)) == std::string_view::npos;
}

bool isBlankRecord(std::string_view record, const std::vector<RecordField>& fields) {
    return std::all_of(fields.begin(), fields.end(), [&](const RecordField& field) {
        return !field.readNoFurther && isBlank(record.substr(field.begin, field.end - field.begin));
    });
}

// The fields lie side by side, one separator between them, from the record's first byte on;
// only a line end follows the last.
void expectFieldsTile(std::string_view record, const std::vector<RecordField>& fields) {
    std::size_t next = 0;
    for (const RecordField& field : fields) {
        EXPECT_EQ(field.begin, next) << "field " << field.number;
        EXPECT_LE(field.end, record.size());
        if (field.end < record.size() && &field != &fields.back()) {
            EXPECT_EQ(record[field.end], ',') << "field " << field.number;
        }
        next = field.end + 1;
    }
    if (fields.empty()) return;
    const std::string_view after = record.substr(fields.back().end);
    EXPECT_EQ(after.find_first_not_of("\r\n"), std::string_view::npos) << after;
}

const Finding* findingOf(const std::vector<const Finding*>& findings, FindingKind kind) {
    const auto found =
        std::find_if(findings.begin(), findings.end(),
                     [kind](const Finding* finding) { return finding->kind == kind; });
    return found == findings.end() ? nullptr : *found;
}

// The count of fields that the record's findings imply. A quote after a closing quote ends the
// reading of a record that may also hold text after quotes; either error leaves the count
// unjudged.
void expectFieldCount(const std::vector<RecordField>& fields,
                      const std::vector<const Finding*>& findings) {
    if (const Finding* broken = findingOf(findings, FindingKind::QuoteAfterQuote)) {
        ASSERT_FALSE(fields.empty());
        EXPECT_EQ(fields.back().number, std::uint64_t(broken->fieldNumber));
        EXPECT_TRUE(fields.back().readNoFurther);
        return;
    }
    EXPECT_TRUE(std::none_of(fields.begin(), fields.end(),
                             [](const RecordField& field) { return field.readNoFurther; }));
    if (const Finding* text = findingOf(findings, FindingKind::TextAfterQuote)) {
        EXPECT_GE(fields.size(), std::size_t(text->fieldNumber));
    } else if (const Finding* few = findingOf(findings, FindingKind::NotEnoughFields)) {
        EXPECT_EQ(few->message,
                  wording::withoutFinalLineBreak(wording::notEnoughFields(fields.size())));
    } else if (findingOf(findings, FindingKind::TooManyFields)) {
        EXPECT_GT(fields.size(), std::size_t{fieldCount});
    } else {
        EXPECT_EQ(fields.size(), std::size_t{fieldCount});
    }
}

// A field error's value is the field's text as the check read it; a field warning's is the
// value itself.
void expectFieldValues(const std::vector<RecordField>& fields,
                       const std::vector<const Finding*>& findings) {
    for (const Finding* finding : findings) {
        if (finding->fieldNumber == 0 || !finding->value) continue;
        if (std::size_t(finding->fieldNumber) > fields.size()) continue;
        const std::string& value = fields[std::size_t(finding->fieldNumber) - 1].value;
        SCOPED_TRACE(finding->message);
        if (finding->severity == Severity::Error) {
            EXPECT_EQ(std::string(unquotedView(*finding->value)), value);
        } else if (finding->kind == FindingKind::NumberExpected) {
            EXPECT_EQ(std::string(*finding->value), value);
        }
    }
}

TEST(SplitRecord, AgreesWithTheCheckOnEverySampleInput) {
    const std::vector<fs::path> inputs = testing::goldenInputs(KAVRO_SOURCE_DIR);
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& sample : inputs) {
        SCOPED_TRACE(sample.filename().string());
        testing::ScratchDir scratch;
        const std::string bytes = testing::readFile(sample.string()).value();
        const std::string input = scratch.file("input.csv");
        testing::writeFile(input, bytes);
        testing::FindingRecorder recorder;
        checkFile(fs::path(input), recorder);
        std::map<std::uint64_t, std::vector<const Finding*>> findingsAt;
        for (const testing::RecordedFinding& recorded : recorder.findings) {
            if (recorded.finding.offset) {
                findingsAt[*recorded.finding.offset].push_back(&recorded.finding);
            }
        }
        for (const RecordPlace& place : recordPlaces(bytes)) {
            SCOPED_TRACE("record at " + std::to_string(place.offset));
            const std::string_view record =
                std::string_view(bytes).substr(place.offset, place.length);
            const std::vector<RecordField> fields = splitRecord(record);
            expectFieldsTile(record, fields);
            const auto found = findingsAt.find(place.offset);
            if (found == findingsAt.end() && isBlankRecord(record, fields)) continue;
            const std::vector<const Finding*> none;
            const auto& findings = found == findingsAt.end() ? none : found->second;
            expectFieldCount(fields, findings);
            expectFieldValues(fields, findings);
        }
    }
}

}  // namespace
}  // namespace kavro
