// What a check tells its observer: findings with their places, progress, cancel and the
// summary, and the rules that changed how records are numbered and when one is blank.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;

// One valid record with its CR LF, the clean base that most inputs here are built from.
const std::string valid = makeRecord() + "\r\n";

// The parts of a finding that a table can state; -1 stands for "none".
struct Expected {
    FindingKind kind;
    long long record;
    long long line;
    long long firstLine;
    int fieldNumber;
    std::string fieldName;
    std::optional<std::string> value;
    std::string message;
};

// An absent number becomes -1 so that it compares directly with the table's values.
long long orNone(const std::optional<std::uint64_t>& number) {
    return number ? static_cast<long long>(*number) : -1;
}

void expectFindings(const FindingRecorder& recorder, const std::vector<Expected>& expected) {
    // ASSERT stops the comparison on a count mismatch before either vector is indexed past its
    // end.
    ASSERT_EQ(recorder.findings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("finding " + std::to_string(i));
        const Finding& got = recorder.findings[i].finding;
        const Expected& want = expected[i];
        EXPECT_EQ(kindId(got.kind), kindId(want.kind));
        // Severity is not in the table; it must match what severityOf gives for the expected kind.
        EXPECT_EQ(got.severity, severityOf(want.kind));
        EXPECT_EQ(orNone(got.record), want.record);
        EXPECT_EQ(orNone(got.line), want.line);
        EXPECT_EQ(orNone(got.firstLine), want.firstLine);
        EXPECT_EQ(got.fieldNumber, want.fieldNumber);
        EXPECT_EQ(got.fieldName, want.fieldName);
        EXPECT_EQ(got.value ? std::optional<std::string>(*got.value) : std::nullopt, want.value);
        EXPECT_EQ(got.message, want.message);
    }
}

// Writes the input to stock.csv in the scratch folder, checks it into a recorder, and copies the
// summary out only when a pointer is given.
FindingRecorder checkRecorded(const ScratchDir& dir, const std::string& input,
                              Summary* summary = nullptr) {
    const std::string path = dir.file("stock.csv");
    writeFile(path, input);
    FindingRecorder recorder;
    const Summary result = checkFile(path, recorder);
    if (summary != nullptr) *summary = result;
    return recorder;
}

const std::string textAfterQuoteInMake =
    "There is text after a closing quote (\") in the Field: Make.\r\nOr there is a quote (\") "
    "inside the Field.";
const std::string textAfterQuoteInNotes =
    "There is text after a closing quote (\") in the Field: AdNotes.\r\nOr there is a quote (\") "
    "inside the Field.\r\n\r\nHINT: if you want to use a quote inside the AdNotes or Options, "
    "escape it: \\\"\r\nor if that isn't possible, remove it.";

TEST(Findings, CarryKindPlaceFieldValueAndMessage) {
    struct Case {
        const char* what;
        std::string input;
        std::vector<Expected> findings;
    };
    const std::string multiLine = makeRecord({{19, "\"two\r\nlines\""}, {6, "20x9"}}) + "\r\n";
    // Field numbers start at 1 with VendorID, and header and count findings have field 0 and no
    // name. A quote error carries no value, a repair carries the value before it, and the bit
    // error's value " 2" comes back as 2. The duplicate findings follow the record's own warning.
    const Case cases[] = {
        {"field error after a warning of the same record",
         valid + makeRecord({{1, ""}, {6, "20x9"}}) + "\r\n",
         {{FindingKind::RequiredEmpty, 2, 2, 2, 1, "VendorID", "",
           "the field \"VendorID is required, but empty."},
          {FindingKind::IllegalInteger, 2, 2, 2, 6, "Year", "20x9",
           "The Field contains an illegal character; expected characters: 0123456789"}}},
        {"a record over two lines names its last line and its first",
         valid + multiLine,
         {{FindingKind::IllegalInteger, 2, 3, 2, 6, "Year", "20x9",
           "The Field contains an illegal character; expected characters: 0123456789"}}},
        {"each repeat is a finding of its own; a count message has no field",
         makeRecord({{7, "\"Honda\"x\"y\""}}) + "\r\na,b\r\n",
         {{FindingKind::TextAfterQuote, 1, 1, 1, 7, "Make", std::nullopt, textAfterQuoteInMake},
          {FindingKind::TextAfterQuote, 1, 1, 1, 7, "Make", std::nullopt, textAfterQuoteInMake},
          {FindingKind::NotEnoughFields, 2, 2, 2, 0, "", std::nullopt,
           "Not enough Fields in this record. Got 2 while expecting 31"}}},
        {"the hint lines of AdNotes are part of the message",
         makeRecord({{19, "\"a\"b\""}}) + "\r\n",
         {{FindingKind::TextAfterQuote, 1, 1, 1, 19, "AdNotes", std::nullopt,
           textAfterQuoteInNotes}}},
        {"a quote error past the catalogue names the field Unknown",
         std::string(33, ',') + "\"a\"\"\r\n",
         {{FindingKind::QuoteAfterQuote, 1, 1, 1, 34, "Unknown", std::nullopt,
           "There is a quote after an already quoted string in Field Unknown.\r\nMaybe the Field "
           "separator (,) is missing or there is a quote inside a quoted field."}}},
        {"a repair names the value before it; a bit error's value is the Containing text",
         makeRecord({{18, "TRUE"}}) + "\r\n" + makeRecord({{21, " 2"}}) + "\r\n",
         {{FindingKind::OverLongRepaired, 1, 1, 1, 18, "IsCertified", "TRUE",
           "In IsCertified replaced TRUE with 1, so that it can be imported.\r\nthe field "
           "IsCertified has a length of 4 where 1 is the maximum length.\r\nThe data might be "
           "trimmed or changed."},
          {FindingKind::IllegalBit, 2, 2, 2, 21, "WebSpecial", "2", "BitField: 2"}}},
        {"a warning's value is without its quotes; every repeat is there",
         makeRecord({{16, "\" " + std::string(30, 'e') + "\""}}) + "\r\n" +
             makeRecord({{16, "\"" + std::string(30, 'e') + "\""}}) + "\r\n",
         {{FindingKind::OverLongTolerated, 1, 1, 1, 16, "ExteriorColor", std::string(30, 'e'),
           "the field ExteriorColor has a length of 30 where 25 is the maximum length.\r\nThe "
           "data might be trimmed or changed."},
          {FindingKind::OverLongTolerated, 2, 2, 2, 16, "ExteriorColor", std::string(30, 'e'),
           "the field ExteriorColor has a length of 30 where 25 is the maximum length.\r\nThe "
           "data might be trimmed or changed."},
          // The same record twice: the advice follows the record's own findings.
          {FindingKind::DuplicateVin, 2, 2, 2, 4, "VIN", "1HGCM82633A004352",
           "The VIN \"1HGCM82633A004352\" is also in the record on line 1."},
          {FindingKind::DuplicateStockNumber, 2, 2, 2, 5, "StockNumber", "ST1234",
           "The stock number \"ST1234\" is also in the record on line 1."}}},
        {"a header row",
         std::string("VendorIDx,") +
             [] {
                 std::string titles;
                 // These are titles for fields 2 to fieldCount, so with VendorIDx first the line
                 // has fieldCount fields; the first title need not match the catalogue name
                 // exactly for the line to be flagged.
                 for (int i = 2; i <= fieldCount; ++i) titles += (i > 2 ? ",Col" : "Col");
                 return titles;
             }() +
             "\r\n",
         {{FindingKind::HeaderRow, 1, 1, 1, 0, "", std::nullopt, "Don't include the Header row"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        expectFindings(checkRecorded(dir, c.input), c.findings);
    }
}

TEST(Findings, OffsetAndLengthAreTheRecordsBytesInTheInput) {
    ScratchDir dir;
    const std::string bad = makeRecord({{6, "20x9"}}) + "\n";
    // valid is record 1, the blank line takes record 2 and bad is record 3; offset and length cut
    // out bad with its LF, and the last record, which has no line end, as just a,b.
    const std::string input = valid + "\r\n" + bad + "a,b";
    const FindingRecorder recorder = checkRecorded(dir, input);
    ASSERT_EQ(recorder.findings.size(), 2u);
    const Finding& fieldError = recorder.findings[0].finding;
    EXPECT_EQ(input.substr(*fieldError.offset, *fieldError.length), bad);
    EXPECT_EQ(fieldError.record, 3u);
    const Finding& shortRecord = recorder.findings[1].finding;
    EXPECT_EQ(input.substr(*shortRecord.offset, *shortRecord.length), "a,b");
}

TEST(Findings, FailuresOfInputAndOutputHaveNoRecord) {
    ScratchDir dir;
    FindingRecorder unopenable;
    // A missing input yields one InputUnopenable finding with no record, line or offset, whose
    // message ends with the system's reason in parentheses; the summary lists it as an I/O error
    // and the exit status is 3.
    const Summary missing = checkFile(dir.file("missing.csv"), unopenable);
    ASSERT_EQ(unopenable.findings.size(), 1u);
    const Finding& f1 = unopenable.findings[0].finding;
    EXPECT_EQ(f1.kind, FindingKind::InputUnopenable);
    EXPECT_FALSE(f1.record || f1.line || f1.offset);
    EXPECT_EQ(f1.message, "The input file could not be opened: " + dir.file("missing.csv") + " (" +
                              missingFileReason() + ")");
    EXPECT_EQ(missing.ioErrors, std::vector<FindingKind>{FindingKind::InputUnopenable});
    EXPECT_EQ(exitStatusOf(missing), 3);

    const std::string path = dir.file("stock.csv");
    writeFile(path, valid);
    // A directory in place of the Ok side file makes writing it fail, giving an OutputUnwritable
    // finding with no record and an untouched Ok file.
    fs::create_directory(path + std::string(okSuffix));
    FindingRecorder unwritable;
    const Summary blocked = checkFile(path, unwritable);
    ASSERT_EQ(unwritable.kinds(), std::vector<FindingKind>{FindingKind::OutputUnwritable});
    EXPECT_FALSE(unwritable.findings[0].finding.record);
    EXPECT_EQ(blocked.outcome(SideFile::Ok), SideFileOutcome::Untouched);
}

TEST(Findings, HintsComeFirstAndStayOutOfTheReport) {
    ScratchDir dir;
    std::string input = "\xEF\xBB\xBF" + valid;
    // A byte-order mark before the first record and five records with a doubled quote in field 19
    // raise the two hints.
    for (int i = 0; i < 5; ++i) input += makeRecord({{19, "\"a 20\"\" wheel\""}}) + "\r\n";
    const std::string path = dir.file("stock.csv");
    writeFile(path, input);
    FindingRecorder recorder;
    std::string report;
    ReportWriter writer([&report](std::string_view piece) { report += piece; });
    // Passes each finding to both the recorder and the report writer, so one check feeds both;
    // only finding is overridden.
    struct Both : CheckObserver {
        CheckObserver* first;
        CheckObserver* second;
        void finding(const Finding& f) override {
            first->finding(f);
            second->finding(f);
        }
    } both;
    both.first = &recorder;
    both.second = &writer;
    const Summary summary = checkFile(path, both);
    // finish runs after checkFile returns and before the collected report is read.
    writer.finish();
    const std::vector<FindingKind> kinds = recorder.kinds();
    // The hints come first although the mark hint has no record; they count in summary.hints and
    // leave no text in the report, which opens with record 1's error.
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds[0], FindingKind::ByteOrderMarkHint);
    EXPECT_EQ(kinds[1], FindingKind::DoubledQuotesHint);
    EXPECT_EQ(recorder.findings[0].finding.severity, Severity::Hint);
    EXPECT_FALSE(recorder.findings[0].finding.record);
    EXPECT_EQ(summary.hints, 2u);
    EXPECT_EQ(report, reportOf(path));
    EXPECT_EQ(report.find("byte-order"), std::string::npos);
    // rfind from position 0 can match only at the start, so this checks that the report begins
    // with that line.
    EXPECT_EQ(report.rfind("There is an error in record 1 on line 1\r\n", 0), 0u) << report;
}

TEST(Summary, CountsRecordsAndNamesTheSideFiles) {
    ScratchDir dir;
    const std::string path = dir.file("stock.csv");
    // A stale error side file; the check below finds no error, so the file must be removed.
    writeFile(path + std::string(errorSuffix), "stale");
    Summary summary;
    // The input is valid, a record with field 13 empty, a blank line and valid again. The blank
    // line is not counted, so there are 3 records, all accepted and one with a warning, and the
    // exit status is 1.
    checkRecorded(dir, valid + makeRecord({{13, ""}}) + "\r\n\r\n" + valid, &summary);
    EXPECT_EQ(summary.records, 3u);
    EXPECT_EQ(summary.accepted, 3u);
    EXPECT_EQ(summary.withWarnings, 1u);
    EXPECT_EQ(summary.rejected, 0u);
    EXPECT_EQ(summary.warnings, 1u);
    EXPECT_EQ(summary.errors, 0u);
    EXPECT_EQ(summary.outcome(SideFile::Ok), SideFileOutcome::Written);
    EXPECT_EQ(summary.outcome(SideFile::Warning), SideFileOutcome::Written);
    EXPECT_EQ(summary.outcome(SideFile::Error), SideFileOutcome::Removed);
    EXPECT_FALSE(fs::exists(path + std::string(errorSuffix)));
    EXPECT_EQ(exitStatusOf(summary), 1);
}

// Large enough for many blocks of the input.
std::string manyCleanRecords() {
    std::string input;
    while (input.size() < (24u << 20)) input += valid;
    return input;
}

TEST(Progress, RisesToTheFileSize) {
    ScratchDir dir;
    const std::string input = manyCleanRecords();
    const FindingRecorder recorder = checkRecorded(dir, input);
    const auto& reports = recorder.progressReports;
    ASSERT_GT(reports.size(), 10u);
    // bytesRead never falls, and every report after the first gives the file size as the total.
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_LE(reports[i - 1].first, reports[i].first) << "report " << i;
        EXPECT_EQ(reports[i].second, input.size());
    }
    EXPECT_EQ(reports.back().first, input.size());
}

// Cancels the check at its first progress report and counts the reports after it.
class CancellingObserver : public FindingRecorder {
  public:
    void progress(std::uint64_t bytesRead, std::uint64_t fileSize) override {
        FindingRecorder::progress(bytesRead, fileSize);
        // exchange returns the old value: false at the first report, which sets the flag, and true
        // at each later one, which is counted.
        if (cancel.exchange(true)) ++reportsAfterCancel;
    }
    std::atomic<bool> cancel{false};
    int reportsAfterCancel = 0;
};

TEST(Cancel, StopsAtOnceAndLeavesTheEarlierSideFiles) {
    ScratchDir dir;
    const std::string path = dir.file("stock.csv");
    // A first check with a short record and an empty field writes side files, leaving four entries
    // in the folder, the input among them.
    writeFile(path, valid + "a,b\r\n" + makeRecord({{13, ""}}) + "\r\n");
    ASSERT_EQ(reportOf(path).empty(), false);
    const auto earlier = folderSnapshot(dir.path());
    ASSERT_EQ(earlier.size(), 4u);

    const std::string input = manyCleanRecords();
    // The input is replaced by a large clean file before the cancelled check runs on it.
    writeFile(path, input);
    CancellingObserver observer;
    CheckControl control;
    control.cancel = &observer.cancel;
    const Summary summary = checkFile(path, observer, control);

    // A cancelled check exits with 130, touches no side file and stops before a quarter of the
    // input is read; only stock.csv may differ from the earlier snapshot.
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(exitStatusOf(summary), 130);
    // The check ends at the next block it would read: a fraction of a megabyte, microseconds.
    EXPECT_EQ(observer.reportsAfterCancel, 0);
    EXPECT_LT(observer.progressReports.back().first, input.size() / 4);
    for (SideFile file : allSideFiles) {
        EXPECT_EQ(summary.outcome(file), SideFileOutcome::Untouched);
    }
    auto after = folderSnapshot(dir.path());
    auto expected = earlier;
    expected["stock.csv"] = input;
    EXPECT_TRUE(after == expected) << "the earlier side files were changed";
}

TEST(Cancel, FromAnotherThreadEndsTheCheck) {
    ScratchDir dir;
    const std::string path = dir.file("stock.csv");
    writeFile(path, manyCleanRecords());
    std::atomic<bool> cancel{false};
    struct CancelOnFirstProgress : CheckObserver {
        std::atomic<bool>* flag;
        std::thread canceller;
        void finding(const Finding&) override {}
        void progress(std::uint64_t, std::uint64_t) override {
            // The first progress report starts a single thread that sets the shared flag; joinable
            // stops later reports from starting another.
            if (!canceller.joinable()) canceller = std::thread([this] { flag->store(true); });
        }
    } observer;
    observer.flag = &cancel;
    CheckControl control;
    control.cancel = &cancel;
    const Summary summary = checkFile(path, observer, control);
    // The thread is joined before observer is destroyed, since destroying a joinable std::thread
    // calls std::terminate.
    observer.canceller.join();
    // Had the flag come late, the whole file would have been checked and published.
    EXPECT_EQ(summary.cancelled, summary.outcome(SideFile::Ok) == SideFileOutcome::Untouched);
    if (summary.cancelled) {
        EXPECT_FALSE(fs::exists(path + std::string(okSuffix)));
    }
}

TEST(LineNumbers, LineBreaksInsideQuotesCountWhateverTheirKind) {
    // A record over two lines, with LF, CR LF and a lone CR inside its quotes in turn: the
    // record after it is numbered by the lines a text editor shows.
    const std::string bad = "a,b";
    const struct {
        const char* what;
        std::string breakInside;
        std::string end;
    } cases[] = {
        {"LF file", "\n", "\n"},
        {"CR LF file", "\r\n", "\r\n"},
        {"lone CR file", "\r", "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string spanning = makeRecord({{19, "\"one" + c.breakInside + "two\""}});
        const CheckOutcome outcome = checkBytes(dir, spanning + c.end + bad + c.end);
        EXPECT_EQ(outcome.report,
                  "There is an error in record 2 on line 3\r\nERROR: Not enough "
                  "Fields in this record. Got 2 while expecting 31\r\n\r\n");
    }
}

TEST(BlankRecords, TextPastTheLastFieldIsReported) {
    // Thirty-one commas split into 32 empty fields, yet the line counts as blank; past them only
    // spaces and tabs are ignored, while a NUL, text or quotes make it too long.
    const std::string commas(31, ',');
    const std::string tooMany = "ERROR: Too many Fields in this record.\r\n\r\n";
    const struct {
        const char* what;
        std::string line;
        bool reported;
    } cases[] = {
        {"thirty-one separators alone", commas, false},
        {"spaces and tabs past the last field", commas + "  \t ", false},
        {"a NUL past the last field, which trimming keeps before text",
         commas + std::string("\t\0x", 3), true},
        {"text past the last field", commas + "x", true},
        {"text far past the last field", commas + ",,,,x,,", true},
        {"quotes past the last field", commas + "\"\"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        // Each line comes before a valid record; a reported line goes to the error side file after
        // Line:, and the ok side file keeps only the valid record.
        const CheckOutcome outcome = checkBytes(dir, c.line + "\r\n" + valid);
        if (!c.reported) {
            EXPECT_EQ(outcome.report, "");
            EXPECT_FALSE(outcome.error);
            continue;
        }
        EXPECT_EQ(outcome.report, "There is an error in record 1 on line 1\r\n" + tooMany);
        EXPECT_EQ(outcome.error,
                  "ERROR: Too many Fields in this record.\r\n\r\nLine: " + c.line + "\r\n\r\n\r\n");
        EXPECT_EQ(outcome.ok, valid);
    }
}

}  // namespace
}  // namespace kavro::testing
