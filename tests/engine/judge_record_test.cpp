// One record judged alone, against the check of the whole file it stands in.
#include "kavro/judge_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "input_source.h"
#include "inventory_generator.h"
#include "record_reader.h"
#include "test_support.h"
#include "wording.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kavro {
namespace {

namespace fs = std::filesystem;

// Every part of a finding that the two must agree on, as one line: a mismatch shows whole.
std::string describe(const Finding& finding) {
    // A missing number prints as "-", so an unset field never matches one that is set to 0.
    const auto number = [](const std::optional<std::uint64_t>& n) {
        return n ? std::to_string(*n) : std::string("-");
    };
    // The layout is: kind id, severity, "record", lines first-last, bytes offset+length, field
    // number and name, then the value if any, then the message. The matchers below search this
    // text.
    std::string text = std::string(kindId(finding.kind)) + " " +
                       std::string(severityName(finding.severity)) + " record " +
                       number(finding.record) + " lines " + number(finding.firstLine) + "-" +
                       number(finding.line) + " bytes " + number(finding.offset) + "+" +
                       number(finding.length) + " field " + std::to_string(finding.fieldNumber) +
                       " '" + std::string(finding.fieldName) + "'";
    if (finding.value) text += " value '" + std::string(*finding.value) + "'";
    return text + ": " + std::string(finding.message);
}

// Collects each finding as one line in the order it is given, so two runs can be compared as
// vectors.
class Described : public CheckObserver {
  public:
    void finding(const Finding& finding) override { lines.push_back(describe(finding)); }
    std::vector<std::string> lines;
};

// The line must begin with the QuotesRequired id and name the Location field's number. This relies
// on describe's " field N " layout.
bool isLocationQuotingError(const std::string& line) {
    return line.rfind(std::string(kindId(FindingKind::QuotesRequired)) + " ", 0) == 0 &&
           line.find(" field " + std::to_string(field::location) + " ") != std::string::npos;
}

bool hasLocationQuotingError(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (isLocationQuotingError(line)) return true;
    }
    return false;
}

// In describe's layout the severity name is followed by " record ", which matches the severity
// word just after the kind id.
bool hasSeverity(const std::vector<std::string>& lines, Severity severity) {
    const std::string name = " " + std::string(severityName(severity)) + " record ";
    for (const std::string& line : lines) {
        if (line.find(name) != std::string::npos) return true;
    }
    return false;
}

bool hasError(const std::vector<std::string>& lines) { return hasSeverity(lines, Severity::Error); }

// Where a record lies, and how many bytes it takes, so that the record can be cut out of the file.
struct ReadPlace {
    RecordPlace place;
    std::uint64_t length = 0;
};

// Where each record of the bytes lies and which record and line it begins, as the reader
// counts them one record after another.
std::vector<ReadPlace> readPlaces(const std::string& bytes) {
    std::vector<ReadPlace> places;
    RecordState state;
    InputSource input(bytes);
    while (input.good()) {
        beginRecord(state);
        readRecord(input, state);
        // A read that took no bytes is not a record, so it gets no place.
        if (state.recordLength > 0) {
            RecordPlace place;
            // firstRecord is left unset here; expectJudgedAsChecked fills it in from the records
            // it has judged.
            place.record = std::uint64_t(state.recordNumber);
            place.firstLine = std::uint64_t(state.firstLine);
            place.offset = state.recordOffset;
            places.push_back({place, state.recordLength});
        }
        state.currentLine = {};
    }
    return places;
}

// Judges every record of the bytes alone and compares the findings with those the check of
// the whole file gave for it. Once the check has given the Location quoting error, it passes
// over that field in later records; judged alone, a record earns the error again, and its
// judging stops there as at any field error: what came before it must still agree.
void expectJudgedAsChecked(const std::string& bytes) {
    testing::ScratchDir scratch;
    const std::string input = scratch.file("feed.csv");
    testing::writeFile(input, bytes);
    testing::FindingRecorder recorder;
    const Summary summary = checkFile(fs::path(input), recorder);
    // Both runs must see the same bytes. An input or output failure would make the whole check's
    // findings incomplete.
    ASSERT_TRUE(summary.ioErrors.empty());
    std::map<std::uint64_t, std::vector<std::string>> checkedAt;
    for (const testing::RecordedFinding& recorded : recorder.findings) {
        // A record alone has no earlier records to repeat.
        const FindingKind kind = recorded.finding.kind;
        if (kind == FindingKind::DuplicateVin || kind == FindingKind::DuplicateStockNumber) {
            continue;
        }
        // Findings are keyed by the byte offset where their record begins. A finding with no
        // offset belongs to no record and is left out.
        if (recorded.finding.offset) {
            checkedAt[*recorded.finding.offset].push_back(describe(recorded.finding));
        }
    }
    bool locationReported = false;
    // This holds the number of the first record that is not blank, or 0 until there is one. For
    // the header row after blank lines, the blank records leave it 0, so the header row is its own
    // first record and earns HeaderRow, as in the check.
    std::uint64_t firstRecord = 0;
    Summary judged;
    for (const ReadPlace& read : readPlaces(bytes)) {
        RecordPlace place = read.place;
        place.firstRecord = firstRecord == 0 ? place.record : firstRecord;
        SCOPED_TRACE("record " + std::to_string(place.record));
        Described alone;
        const RecordVerdict verdict = judgeRecord(
            std::string_view(bytes).substr(std::size_t(place.offset), std::size_t(read.length)),
            alone, place);
        // Copying the entry and then erasing it leaves behind only findings at offsets where no
        // read record begins; the check after the loop catches those.
        std::vector<std::string> checked = checkedAt[place.offset];
        checkedAt.erase(place.offset);
        // This is true when the check gave the Location error on an earlier record but not on this
        // one, and the judging alone ended with it.
        const bool earnedAgain = locationReported && !hasLocationQuotingError(checked) &&
                                 !alone.lines.empty() && isLocationQuotingError(alone.lines.back());
        locationReported = locationReported || hasLocationQuotingError(checked);
        // The check's verdict on the record, where the judging's differs.
        Summary checkedRecord;
        if (earnedAgain) {
            // Here the record's verdict is taken from the check's findings. The judging stopped at
            // the repeated error, so its own verdict would overstate the record.
            checkedRecord.rejected = hasError(checked) ? 1 : 0;
            checkedRecord.withWarnings =
                !hasError(checked) && hasSeverity(checked, Severity::Warning) ? 1 : 0;
            // The check's findings before the repeated error must match. For example, if alone has
            // three lines, the check's first two are kept and the Location error is appended.
            checked.resize(std::min(checked.size(), alone.lines.size() - 1));
            checked.push_back(alone.lines.back());
        }
        EXPECT_EQ(alone.lines, checked);
        // Each finding counts once among errors, warnings or advice.
        EXPECT_EQ(verdict.errors + verdict.warnings + verdict.advice, alone.lines.size());
        // A blank record has no findings and does not count toward the totals.
        if (verdict.blank) {
            EXPECT_TRUE(alone.lines.empty());
            continue;
        }
        if (firstRecord == 0) firstRecord = place.record;
        ++judged.records;
        if (earnedAgain) {
            EXPECT_TRUE(verdict.rejected);
            judged.rejected += checkedRecord.rejected;
            judged.withWarnings += checkedRecord.withWarnings;
        } else {
            judged.rejected += verdict.rejected ? 1 : 0;
            judged.withWarnings += verdict.warned ? 1 : 0;
        }
    }
    // The message dereferences begin() only when the expectation fails, and then the map is not
    // empty.
    EXPECT_TRUE(checkedAt.empty())
        << "findings at " << checkedAt.begin()->first << " belong to no record read";
    // The sums over the records judged alone must equal the whole check's summary.
    EXPECT_EQ(judged.records, summary.records);
    EXPECT_EQ(judged.rejected, summary.rejected);
    EXPECT_EQ(judged.withWarnings, summary.withWarnings);
}

// The catalogue's names as a record, Location's as exports shorten it: a header row.
std::string headerRow() {
    // The header row uses the catalogue's names in order. Fields are numbered from 1, so Location
    // is the entry at index location − 1, matched by its address.
    std::string names;
    for (const FieldSpec& entry : fieldCatalogue) {
        const bool location = &entry == &fieldCatalogue[field::location - 1];
        names += (names.empty() ? "" : ",") + std::string(location ? "Location" : entry.name);
    }
    return names;
}

TEST(JudgeRecord, AgreesWithTheCheckOnEveryGoldenInput) {
    const std::vector<fs::path> inputs = testing::goldenInputs(KAVRO_SOURCE_DIR);
    // An empty list would let the test pass without checking anything.
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& golden : inputs) {
        SCOPED_TRACE(golden.filename().string());
        expectJudgedAsChecked(testing::readFile(golden.string()).value());
    }
}

TEST(JudgeRecord, AgreesWithTheCheckOnGeneratedFeeds) {
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Even seeds get a fault rate of 0.3 and odd seeds 0.05. Each feed is 48 << 10 = 49152
        // bytes in size.
        const double faultRate = seed % 2 == 0 ? 0.3 : 0.05;
        expectJudgedAsChecked(bench::generateInventory(seed, faultRate, 48 << 10).bytes);
        // The test stops at the first failing seed, so that one feed's failures are not followed
        // by the traces of the rest.
        if (HasFailure()) return;
    }
}

// Small files where the place of a record in its file changes its findings.
TEST(JudgeRecord, AgreesWithTheCheckWhereTheRecordsPlaceMatters) {
    using testing::makeRecord;
    const std::string names = headerRow();
    const std::string unquotedLocation = makeRecord({{field::location, "Store"}}) + "\r\n";
    // A quoted note holds CR LF, LF and CR line breaks. Field 21 is "x", which is judged
    // IllegalBit, so the record has a finding at a known line.
    const std::string multiLine =
        makeRecord({{field::adNotes, "\"one\r\ntwo\nthree\rfour\""}, {21, "x"}}) + "\r\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    // In each case, a record's findings depend on where it stands: before or after a header row,
    // after blank lines, after an earlier Location error, or at the end with no line break.
    const Case cases[] = {
        {"header row first", names + "\r\n" + makeRecord() + "\r\n"},
        {"header row after blank lines", "\r\n  \n" + names + "\r\n" + makeRecord() + "\r\n"},
        {"header row second", makeRecord() + "\r\n" + names + "\r\n"},
        {"Location unquoted throughout",
         unquotedLocation + makeRecord({{5, "\"\""}, {field::location, "Store"}, {22, ""}}) +
             "\r\n" + unquotedLocation},
        {"multi-line records", multiLine + makeRecord() + "\r\n" + multiLine},
        {"no line end at the end", makeRecord() + "\r\n" + makeRecord({{21, "2"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectJudgedAsChecked(c.bytes);
    }
}

enum class Verdict { Blank, Accepted, Warned, Rejected };

// Rejected is tested before warned, so a record with both errors and warnings counts as rejected.
Verdict verdictOf(const RecordVerdict& verdict) {
    if (verdict.blank) return Verdict::Blank;
    if (verdict.rejected) return Verdict::Rejected;
    return verdict.warned ? Verdict::Warned : Verdict::Accepted;
}

TEST(JudgeRecord, GivesTheVerdictOfARecordAlone) {
    using testing::makeRecord;
    const std::string names = headerRow();
    struct Case {
        const char* name;
        std::string bytes;
        RecordPlace place;
        Verdict verdict;
        std::vector<FindingKind> kinds;
    };
    // Each place is given as {record, firstLine, offset, firstRecord}. A header row whose first
    // record is itself earns HeaderRow; at record 2 after record 1, it is judged as data and fails
    // an integer field.
    const Case cases[] = {
        {"nothing", "", {}, Verdict::Blank, {}},
        {"blanks", " \t \r\n", {}, Verdict::Blank, {}},
        {"blank fields", " , ,,\t\n", {5, 9}, Verdict::Blank, {}},
        {"valid", makeRecord() + "\r\n", {}, Verdict::Accepted, {}},
        {"valid without line end", makeRecord(), {}, Verdict::Accepted, {}},
        {"warned", makeRecord({{5, "\"\""}}), {}, Verdict::Warned, {FindingKind::RequiredEmpty}},
        {"header row at record 1", names + "\r\n", {}, Verdict::Rejected, {FindingKind::HeaderRow}},
        {"header row at record 2",
         names,
         {2, 2, 0, 1},
         Verdict::Rejected,
         {FindingKind::IllegalInteger}},
        {"header row first after blank lines",
         names,
         {3, 3, 4, 3},
         Verdict::Rejected,
         {FindingKind::HeaderRow}},
        {"too few fields", "1,2,3\n", {}, Verdict::Rejected, {FindingKind::NotEnoughFields}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FindingRecorder recorder;
        const RecordVerdict verdict = judgeRecord(c.bytes, recorder, c.place);
        EXPECT_EQ(verdictOf(verdict), c.verdict);
        EXPECT_EQ(recorder.kinds(), c.kinds);
    }
}

// The Location quoting error that a check gives once is given on every call.
TEST(JudgeRecord, GivesTheLocationQuotingErrorEveryTime) {
    const std::string record = testing::makeRecord({{field::location, "Store"}}) + "\r\n";
    // The same record at numbers 1 to 3 gives the error every time, unlike a check, which gives it
    // once.
    for (std::uint64_t number = 1; number <= 3; ++number) {
        testing::FindingRecorder recorder;
        const RecordVerdict verdict = judgeRecord(record, recorder, {number, number});
        ASSERT_EQ(recorder.findings.size(), 1u);
        const Finding& finding = recorder.findings[0].finding;
        EXPECT_EQ(finding.kind, FindingKind::QuotesRequired);
        EXPECT_EQ(finding.fieldNumber, field::location);
        EXPECT_EQ(finding.record, number);
        EXPECT_TRUE(verdict.rejected);
    }
}

// A line break inside quotes moves the line numbers on; CR LF counts once.
TEST(JudgeRecord, CountsTheLinesOfAMultiLineRecordFromItsFirstLine) {
    const std::string record =
        testing::makeRecord({{field::adNotes, "\"one\r\ntwo\nthree\rfour\""}, {21, "x"}}) + "\r\n";
    testing::FindingRecorder recorder;
    // The CR LF counts as one line, the LF and the CR one each: 10 + 3 = 13. The length stops at
    // the record's end, so "next" is not included.
    judgeRecord(record + "next\r\n", recorder, {7, 10, 5000});
    ASSERT_EQ(recorder.findings.size(), 1u);
    const Finding& finding = recorder.findings[0].finding;
    EXPECT_EQ(finding.kind, FindingKind::IllegalBit);
    EXPECT_EQ(finding.record, 7u);
    EXPECT_EQ(finding.firstLine, 10u);
    EXPECT_EQ(finding.line, 13u);
    EXPECT_EQ(finding.offset, 5000u);
    EXPECT_EQ(finding.length, record.size());
}

// Room for more bytes than the longest record. Faulting a gibibyte in in small pages takes
// seconds: on Linux it is asked for in huge pages, where the system has them.
class LargeBuffer {
  public:
    // The buffer is mapped anonymous and private. madvise is only a hint, and its result is
    // ignored. If mapping fails, the buffer is allocated on the heap instead.
    explicit LargeBuffer(std::size_t size) : size_(size) {
#ifdef __linux__
        void* mapped =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            bytes_ = static_cast<char*>(mapped);
            madvise(mapped, size, MADV_HUGEPAGE);
            return;
        }
#endif
        owned_ = std::make_unique<char[]>(size);
        bytes_ = owned_.get();
    }
    ~LargeBuffer() {
#ifdef __linux__
        // A null owned_ means that the bytes were mapped, so only then are they unmapped, using
        // the size kept for that purpose.
        if (!owned_) munmap(bytes_, size_);
#endif
    }
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    char* data() { return bytes_; }

  private:
    std::size_t size_;
    std::unique_ptr<char[]> owned_;
    char* bytes_ = nullptr;
};

// The limit a check applies unless told otherwise; the bytes of the next line are not read.
TEST(JudgeRecord, RejectsARecordLongerThanTheDefaultLimit) {
    const std::uint64_t limit = CheckControl().longestRecord;
    const std::string_view lineEndAndMore = "\r\n\"the next\",record\n";
    // The record is limit + 1 'v' bytes, one byte past the limit, followed by a line end and
    // another record.
    const std::size_t size = std::size_t(limit) + 1 + lineEndAndMore.size();
    LargeBuffer buffer(size);
    std::memset(buffer.data(), 'v', std::size_t(limit) + 1);
    std::memcpy(buffer.data() + limit + 1, lineEndAndMore.data(), lineEndAndMore.size());
    testing::FindingRecorder recorder;
    const RecordVerdict verdict =
        judgeRecord(std::string_view(buffer.data(), size), recorder, {4, 4});
    ASSERT_EQ(recorder.findings.size(), 1u);
    const Finding& finding = recorder.findings[0].finding;
    EXPECT_EQ(finding.kind, FindingKind::RecordTooLong);
    EXPECT_EQ(finding.message, wording::withoutFinalLineBreak(wording::recordTooLong(limit)));
    EXPECT_EQ(finding.line, 4u);
    EXPECT_EQ(finding.length, limit + 3);
    EXPECT_TRUE(verdict.rejected);
}

}  // namespace
}  // namespace kavro
