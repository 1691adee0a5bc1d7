/*
 * Runs the whole check on small inputs and compares the printed report and the three side files,
 * OK, ERROR and WARNING, byte for byte with text assembled by the helpers at the top. Each RunCase
 * goes through expectRun, which checks the bytes in a scratch directory and compares every part of
 * the outcome. The cases cover line ends and blank lines, including a line break split across the
 * input's blocks; the header row; which side files a record lands in; and failures to open, read
 * or write, where side files of an earlier run must either be kept or removed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "input_source.h"
#include "record_reader.h"
#include "test_support.h"

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;

// Printed once, right before the first warning line of the report, even when errors come before
// it.
const std::string preamble =
    "Warnings are probably not errors, but should be treated as pointers to improve the "
    "datafile.\r\nThey are given only ONCE for each field and type of error.\r\n\r\n";
// The message carries its own CR LF, and recordErrorLines adds another, so the report shows a
// blank line after it.
const std::string notEnoughTwo = "Not enough Fields in this record. Got 2 while expecting 31\r\n";
const std::string headerRow = "Don't include the Header row";
const std::string vendorIdEmpty = "the field \"VendorID is required, but empty.";
const std::string salePriceMissing =
    "the field \"SalePrice\" is required to have a value, a value of 0 is not displayed. (no "
    "quotes allowed!)";
const std::string dealerMissing =
    "At least one of VendorDealerId and KavroDealerId must be present. KavroDealerId can not be "
    "set to 0.";
const std::string notDigits =
    "The Field contains an illegal character; expected characters: 0123456789";
const std::string quoteAfterQuote =
    "There is a quote after an already quoted string in Field VendorID.\r\nMaybe the Field "
    "separator (,) is missing or there is a quote inside a quoted field.\r\n";

// Treated as clean: every case expects it to add nothing to the report and to be copied to the OK
// file.
const std::string valid = makeRecord();
// Only field 1 is emptied, which gives a warning, not an error.
const std::string noVendor = makeRecord({{1, ""}});
// Two fields, so the record fails with "Got 2".
const std::string twoFields = "a,b";

// Record and line numbers differ once a quoted value spans lines: the record after a two-line
// record is heading(2, 3).
std::string heading(int record, int line) {
    return "There is an error in record " + std::to_string(record) + " on line " +
           std::to_string(line) + "\r\n";
}

std::string recordErrorLines(const std::string& message) { return "ERROR: " + message + "\r\n"; }

// Two spaces follow "The Field:" and none follow "Error:". Unlike record errors, field messages
// carry no line end of their own, so the cases append "\r\n" after a record's field errors in the
// report.
std::string fieldErrorLines(const std::string& name, const std::string& value,
                            const std::string& message) {
    return "The Field:  " + name + "\r\nContaining: " + value + "\r\nError:" + message + "\r\n";
}

// The report's form names the line; the side-file form below does not.
std::string warningLine(int line, const std::string& message) {
    return "Warning: on line " + std::to_string(line) + ", " + message + "\r\n";
}

std::string warningLines(const std::string& message) { return "Warning: " + message + "\r\n"; }

// An ERROR or WARNING file block: the record's lines, then its text.
std::string block(const std::string& lines, const std::string& recordText) {
    // The record text keeps its own line end, if it has one, so block(x, "a,b\r\n") ends "Line:
    // a,b\r\n\r\n\r\n".
    return lines + "Line: " + recordText + "\r\n\r\n";
}

// An empty report means nothing was printed. A nullopt side file means that file must not exist
// after the run.
struct RunCase {
    const char* what;
    std::string input;
    std::string report;
    std::optional<std::string> ok;
    std::optional<std::string> error;
    std::optional<std::string> warning;
};

void expectRun(const RunCase& c) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // checkBytes is given the scratch directory and the input bytes; its outcome carries the
    // report, each side file's content, and the run's summary.
    const CheckOutcome outcome = checkBytes(dir, c.input);
    EXPECT_EQ(outcome.report, c.report);
    EXPECT_EQ(outcome.ok, c.ok);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.warning, c.warning);
    // None of these inputs should cause an I/O error.
    EXPECT_TRUE(outcome.summary.ioErrors.empty());
}

// Only file names, so a run can be judged by comparing the directory's listing before and after
// it.
std::set<std::string> namesIn(const ScratchDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    return names;
}

// Stands in for an earlier run's side files, all with the same text, so a test can see whether
// this run kept or replaced them.
void writeSideFiles(const std::string& input, const std::string& text) {
    for (std::string_view suffix : {okSuffix, errorSuffix, warningSuffix})
        writeFile(input + std::string(suffix), text);
}

TEST(CheckRun, LineEndsAndBlankLines) {
    const std::string multiLine = makeRecord({{19, "\"One owner\r\nclean history\""}});
    const std::string thirtyCommas(30, ',');
    const RunCase cases[] = {
        {"empty file", "", "", std::nullopt, std::nullopt, std::nullopt},
        {"last line with CR LF", valid + "\r\n" + valid + "\r\n", "",
         valid + "\r\n" + valid + "\r\n", std::nullopt, std::nullopt},
        {"last line without a line end", valid + "\r\n" + valid, "", valid + "\r\n" + valid,
         std::nullopt, std::nullopt},
        {"LF line ends are kept", valid + "\n" + valid + "\n", "", valid + "\n" + valid + "\n",
         std::nullopt, std::nullopt},
        {"blank line between records", valid + "\r\n\r\n" + twoFields + "\r\n",
         heading(3, 3) + recordErrorLines(notEnoughTwo), valid + "\r\n",
         block(recordErrorLines(notEnoughTwo), twoFields + "\r\n"), std::nullopt},
        {"lines of separators and blanks are skipped",
         valid + "\r\n,,,\r\n \t, ,\t\r\n" + twoFields + "\r\n",
         heading(4, 4) + recordErrorLines(notEnoughTwo), valid + "\r\n",
         block(recordErrorLines(notEnoughTwo), twoFields + "\r\n"), std::nullopt},
        {"30 separators make a record of 31 empty fields", thirtyCommas + "\r\n",
         preamble + warningLine(1, vendorIdEmpty) + heading(1, 1) +
             fieldErrorLines("KavroDealerID", "", dealerMissing) + "\r\n",
         std::nullopt,
         block(fieldErrorLines("KavroDealerID", "", dealerMissing), thirtyCommas + "\r\n"),
         std::nullopt},
        {"quoted line end moves the next line number", multiLine + "\r\n" + twoFields + "\r\n",
         heading(2, 3) + recordErrorLines(notEnoughTwo), multiLine + "\r\n",
         block(recordErrorLines(notEnoughTwo), twoFields + "\r\n"), std::nullopt},
        {"last record with an error and no line end", valid + "\r\n" + twoFields,
         heading(2, 2) + recordErrorLines(notEnoughTwo), valid + "\r\n",
         block(recordErrorLines(notEnoughTwo), twoFields), std::nullopt},
        {"last record with a warning and no line end", valid + "\r\n" + noVendor,
         preamble + warningLine(2, vendorIdEmpty), valid + "\r\n" + noVendor, std::nullopt,
         block(warningLines(vendorIdEmpty), noVendor)},
    };
    for (const RunCase& c : cases) expectRun(c);
}

// Blank lines are passed over in runs: each still counts as a record and a line, in every
// form a line can end, wherever the blocks of the input part.
TEST(CheckRun, BlankLinesCountAsRecordsAndLines) {
    const std::string brokenLast = twoFields + "\r\n";
    // Only blank lines come before the broken record, so its record and line numbers are equal and
    // nothing reaches OK.
    const auto brokenAt = [&](const char* what, const std::string& blanks, int record) {
        return RunCase{what,
                       blanks + brokenLast,
                       heading(record, record) + recordErrorLines(notEnoughTwo),
                       std::nullopt,
                       block(recordErrorLines(notEnoughTwo), brokenLast),
                       std::nullopt};
    };
    // The leading LF puts every CR at an odd offset, so with an even block size a CR is the last
    // byte of the first block and its LF is the first byte of the next.
    std::string acrossTheSeam = "\n";
    // A CR ends the first block and its LF opens the second.
    while (acrossTheSeam.size() <= InputSource::blockSize) acrossTheSeam += "\r\n";
    // With n CR LF pairs the size is 2n + 1 and the blank records number n + 1, so the broken
    // record is n + 2; for example "\n\r\n\r\n" has size 5, and 5 / 2 + 2 = 4.
    const int recordAfterTheSeam = int(acrossTheSeam.size() / 2) + 2;
    // "\n\r\r\n" holds three lines, LF, then CR, then CR LF, so the broken record is 4. In the
    // second case CR LF, LF, CR LF and CR make four lines, so it is 5. Blank lines around valid
    // records, and a final lone CR, are never copied to the OK file.
    const RunCase cases[] = {
        brokenAt("LF, CR and CR LF each end one line", "\n\r\r\n", 4),
        brokenAt("a CR after a LF and a LF after a CR LF", "\r\n\n\r\n\r", 5),
        brokenAt("spaces and tabs", " \t \r\n\t\n   \r", 4),
        brokenAt("a CR LF pair across two blocks", acrossTheSeam, recordAfterTheSeam),
        {"between and after valid records", "\r\n" + valid + "\r\n\n \r" + valid + "\r\n\r\n\t\n",
         "", valid + "\r\n" + valid + "\r\n", std::nullopt, std::nullopt},
        {"a last CR without a LF", valid + "\r\n\r", "", valid + "\r\n", std::nullopt,
         std::nullopt},
    };
    for (const RunCase& c : cases) expectRun(c);
}

// Storms of CR, LF, spaces and tabs, within a block and across blocks: the check passes over
// them as the reader, taking one record at a time, counts their records and lines.
TEST(CheckRun, BlankLinesInAnyOrderCountAsTheReaderCountsThem) {
    // CR and LF appear twice in the list, so they are drawn twice as often as a space or a tab.
    std::mt19937 random(11);
    const char blanks[] = {'\r', '\n', ' ', '\t', '\r', '\n'};
    // One small input, and one longer than two blocks so that blank runs cross block boundaries.
    for (const std::size_t size : {std::size_t(200), InputSource::blockSize * 2 + 1}) {
        std::string input;
        while (input.size() < size) input += blanks[random() % std::size(blanks)];
        input += "\r\n" + twoFields + "\r\n";
        // The expected numbers come from the reader itself, which reads one record at a time until
        // it reaches the broken line or the source stops being good.
        RecordState state;
        InputSource source(input);
        do {
            beginRecord(state);
            // Clearing the line before each read makes the search below look at the current record
            // only.
            state.currentLine = {};
            readRecord(source, state);
        } while (source.good() && state.currentLine.find(twoFields) == std::string_view::npos);
        ScratchDir dir;
        const CheckOutcome outcome = checkBytes(dir, input);
        EXPECT_EQ(outcome.report, heading(int(state.recordNumber), int(state.lineNumber)) +
                                      recordErrorLines(notEnoughTwo))
            << size << " bytes";
    }
}

// A blank line is a record like any other: one longer than the check reads is rejected.
TEST(CheckRun, BlankLineLongerThanTheLongestRecordIsRejected) {
    ScratchDir dir;
    const std::string input = dir.file("stock.csv");
    // Record 2 is three spaces plus CR LF, five bytes, over the limit of 4, while the two-byte
    // first line is not; record 4 is the valid record, also too long, and the lone LF of record 3
    // passes.
    writeFile(input, "\r\n   \r\n\n" + valid + "\r\n");
    CheckControl control;
    control.longestRecord = 4;
    std::string report;
    // The sink appends each piece to the string, and the report is compared only after finish has
    // been called.
    ReportWriter writer([&report](std::string_view piece) { report += piece; });
    const Summary summary = checkFile(input, writer, control);
    writer.finish();
    EXPECT_EQ(report, heading(2, 2) +
                          recordErrorLines("The record is longer than 4 bytes; it was not read "
                                           "to its end.\r\n") +
                          heading(4, 4) +
                          recordErrorLines("The record is longer than 4 bytes; it was not read "
                                           "to its end.\r\n"));
    EXPECT_EQ(summary.rejected, 2u);
}

// 31 values of at least 3 characters, no digit in fields 1 to 20 (digits after that).
std::vector<std::string> headerValues() {
    std::vector<std::string> values;
    // Fields 1 to 20 become ColA through ColT, and fields 21 up to fieldCount become Col21 and so
    // on.
    for (int i = 0; i < 20; ++i) values.push_back(std::string("Col") + char('A' + i));
    for (int i = 21; i <= fieldCount; ++i) values.push_back("Col" + std::to_string(i));
    return values;
}

std::string join(const std::vector<std::string>& values) {
    std::string line;
    // Values are joined without quoting, so none of them may contain a comma.
    for (const std::string& value : values) line += (line.empty() ? "" : ",") + value;
    return line;
}

std::string headerWith(int fieldNumber, const std::string& value) {
    std::vector<std::string> values = headerValues();
    // Field numbers start at 1; at() throws on a number outside the record.
    values.at(static_cast<std::size_t>(fieldNumber - 1)) = value;
    return join(values);
}

TEST(CheckRun, HeaderRowIsTestedOnTheFirstRecordOnly) {
    const std::string header = join(headerValues()) + "\r\n";
    const std::string headerReport = heading(1, 1) + recordErrorLines(headerRow);
    const std::string headerBlock = block(recordErrorLines(headerRow), header);
    const std::string asData = fieldErrorLines("VendorID", "ColA", notDigits);
    // Validated as data instead: VendorID is the first field to fail.
    const auto notAHeader = [](const char* what, int fieldNumber, const std::string& value) {
        const std::string line = headerWith(fieldNumber, value) + "\r\n";
        const std::string lines =
            fieldErrorLines("VendorID", fieldNumber == 1 ? value : "ColA", notDigits);
        return RunCase{
            what,        line, heading(1, 1) + lines + "\r\n", std::nullopt, block(lines, line),
            std::nullopt};
    };
    // Only the first non-blank record is tested as a header, and only if nothing has been reported
    // before it: a leading blank line still allows the test, but a malformed first record stops
    // it. "ab " counts as three characters because the length is taken before trimming. A
    // header-like record with 32 fields gets only the too-many-fields error.
    const RunCase cases[] = {
        {"header row rejected, not validated", header, headerReport, std::nullopt, headerBlock,
         std::nullopt},
        {"the same line again is validated as data", header + header,
         headerReport + heading(2, 2) + asData + "\r\n", std::nullopt,
         headerBlock + block(asData, header), std::nullopt},
        {"values are measured before trimming", headerWith(31, "ab ") + "\r\n", headerReport,
         std::nullopt, block(recordErrorLines(headerRow), headerWith(31, "ab ") + "\r\n"),
         std::nullopt},
        notAHeader("digit in field 20", 20, "Col20"),
        notAHeader("digit in field 1", 1, "Col1"),
        notAHeader("value of 2 characters", 31, "Co"),
        {"after an empty first line still tested", "\r\n" + header,
         heading(2, 2) + recordErrorLines(headerRow), std::nullopt, headerBlock, std::nullopt},
        {"after a malformed first record not tested", twoFields + "\r\n" + header,
         heading(1, 1) + recordErrorLines(notEnoughTwo) + heading(2, 2) + asData + "\r\n",
         std::nullopt,
         block(recordErrorLines(notEnoughTwo), twoFields + "\r\n") + block(asData, header),
         std::nullopt},
        {"a malformed header-like record gets only its own error",
         join(headerValues()) + ",Col32\r\n",
         heading(1, 1) + recordErrorLines("Too many Fields in this record.\r\n"), std::nullopt,
         block(recordErrorLines("Too many Fields in this record.\r\n"),
               join(headerValues()) + ",Col32\r\n"),
         std::nullopt},
    };
    for (const RunCase& c : cases) expectRun(c);
}

TEST(CheckRun, RecordsGoToTheSideFilesOfTheirOutcome) {
    // Fields 1 and 13 are both empty, giving two warnings; the second is the SalePrice one.
    const std::string noVendorNoPrice = makeRecord({{1, ""}, {13, ""}});
    // A dealer id of 0 is an error, so the empty-VendorID warning is printed in the report but
    // kept out of the ERROR block.
    const std::string zeroDealer = makeRecord({{1, ""}, {3, "0"}});
    const std::string dealerBlockLines = fieldErrorLines("KavroDealerID", "0", dealerMissing);
    // Records with only warnings go to both WARNING and OK. A warning already printed is not
    // printed again, as record 3 shows, but every WARNING block still lists it.
    const RunCase cases[] = {
        {"clean record to OK only", valid + "\r\n", "", valid + "\r\n", std::nullopt, std::nullopt},
        {"warning record to WARNING and OK", noVendor + "\r\n",
         preamble + warningLine(1, vendorIdEmpty), noVendor + "\r\n", std::nullopt,
         block(warningLines(vendorIdEmpty), noVendor + "\r\n")},
        {"warnings before an error stay in the report only", zeroDealer + "\r\n",
         preamble + warningLine(1, vendorIdEmpty) + heading(1, 1) + dealerBlockLines + "\r\n",
         std::nullopt, block(dealerBlockLines, zeroDealer + "\r\n"), std::nullopt},
        {"repeated warning printed once, written every time",
         noVendor + "\r\n" + valid + "\r\n" + noVendorNoPrice + "\r\n",
         preamble + warningLine(1, vendorIdEmpty) + warningLine(3, salePriceMissing),
         noVendor + "\r\n" + valid + "\r\n" + noVendorNoPrice + "\r\n", std::nullopt,
         block(warningLines(vendorIdEmpty), noVendor + "\r\n") +
             block(warningLines(vendorIdEmpty) + warningLines(salePriceMissing),
                   noVendorNoPrice + "\r\n")},
        {"preamble right before the first warning line", twoFields + "\r\n" + noVendor + "\r\n",
         heading(1, 1) + recordErrorLines(notEnoughTwo) + preamble + warningLine(2, vendorIdEmpty),
         noVendor + "\r\n", block(recordErrorLines(notEnoughTwo), twoFields + "\r\n"),
         block(warningLines(vendorIdEmpty), noVendor + "\r\n")},
    };
    for (const RunCase& c : cases) expectRun(c);
}

TEST(CheckRun, QuoteAfterQuoteRecordIsRejectedAndTheNextLineKeepsItsNumber) {
    // The first value is "1""001": a doubled quote inside a quoted value is rejected rather than
    // read as an escaped quote.
    const std::string brokenFirst = "\"1\"\"001\"," + valid.substr(valid.find(',') + 1);
    const std::string brokenNotes = makeRecord({{19, "\"One \"\"owner\"\"\""}});
    const std::string brokenNotesReport =
        "There is a quote after an already quoted string in Field AdNotes.\r\nMaybe the Field "
        "separator (,) is missing or there is a quote inside a quoted field.\r\n";
    // The next record keeps its own number, heading(2, 2). A line blank apart from four quotes is
    // rejected rather than skipped as a blank line.
    const RunCase cases[] = {
        {"in the first field", brokenFirst + "\r\n" + twoFields + "\r\n",
         heading(1, 1) + recordErrorLines(quoteAfterQuote) + heading(2, 2) +
             recordErrorLines(notEnoughTwo),
         std::nullopt,
         block(recordErrorLines(quoteAfterQuote), brokenFirst + "\r\n") +
             block(recordErrorLines(notEnoughTwo), twoFields + "\r\n"),
         std::nullopt},
        {"the whole line is blank apart from the quotes", "  \"\"\"\"  \r\n" + valid + "\r\n",
         heading(1, 1) + recordErrorLines(quoteAfterQuote), valid + "\r\n",
         block(recordErrorLines(quoteAfterQuote), "  \"\"\"\"  \r\n"), std::nullopt},
        {"in AdNotes, at the end of the input", valid + "\r\n" + brokenNotes,
         heading(2, 2) + recordErrorLines(brokenNotesReport), valid + "\r\n",
         block(recordErrorLines(brokenNotesReport), brokenNotes), std::nullopt},
    };
    for (const RunCase& c : cases) expectRun(c);
}

TEST(CheckRun, UnopenableInputTouchesNoSideFile) {
    struct Case {
        const char* what;
        bool asDirectory;
        std::string reason;
    };
    const Case cases[] = {{"missing file", false, missingFileReason()},
                          {"directory", true, folderReason()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string input = dir.file("stock.csv");
        if (c.asDirectory) fs::create_directory(input);
        writeSideFiles(input, "earlier");
        // A leftover OK temporary is present as well; an input that cannot be opened must leave it
        // too.
        writeFile(input + std::string(okSuffix) + std::string(incompleteSuffix), "half");
        const std::set<std::string> before = namesIn(dir);
        Summary summary;
        // The report line holds the full input path and the system's reason.
        EXPECT_EQ(reportOf(input, &summary), "ERROR: The input file could not be opened: " + input +
                                                 " (" + c.reason + ")\r\n");
        EXPECT_FALSE(summary.ioErrors.empty());
        EXPECT_EQ(namesIn(dir), before);
        for (std::string_view suffix : {okSuffix, errorSuffix, warningSuffix})
            EXPECT_EQ(readFile(input + std::string(suffix)), "earlier") << suffix;
    }
}

TEST(CheckRun, ReadErrorIsReportedAndRemovesNothing) {
    const std::string readFailed =
        "ERROR: Reading the input file failed on line 1; the rest of the file was not "
        "checked.\r\n";
#ifdef _WIN32
    // GTEST_SKIP returns from the test, so the lines below run only on other systems.
    GTEST_SKIP() << "needs a file that fails to read midway, as /proc/self/mem does";
#endif
    Summary direct;
    EXPECT_EQ(reportOf("/proc/self/mem", &direct), readFailed);
    EXPECT_FALSE(direct.ioErrors.empty());

    // Through a link, so that side files of an earlier run can stand beside the input.
    ScratchDir dir;
    const std::string input = dir.file("stock.csv");
    // The side files are named after the link's path, so they sit in the scratch directory.
    fs::create_symlink("/proc/self/mem", input);
    writeSideFiles(input, "earlier");
    const std::set<std::string> before = namesIn(dir);
    Summary linked;
    EXPECT_EQ(reportOf(input, &linked), readFailed);
    // A failed read leaves the earlier side files, and their contents, untouched.
    EXPECT_EQ(namesIn(dir), before);
    for (std::string_view suffix : {okSuffix, errorSuffix, warningSuffix})
        EXPECT_EQ(readFile(input + std::string(suffix)), "earlier") << suffix;
}

// The end of the report's line for a side file with a folder in its place: the system's
// reason, without the full stop that Windows gives it.
std::string folderInTheWay() {
    // The reason is taken from the system's text for the folder error, so the expected line
    // matches each platform.
    std::string reason = files::errorText(files::isAFolder());
    if (!reason.empty() && reason.back() == '.') reason.pop_back();
    return " could not be written (" + reason + ").\r\n";
}

TEST(CheckRun, UnwritableSideFilesAreReportedAfterEverythingElse) {
    ScratchDir dir;
    const std::string input = dir.file("stock.csv");
    const std::string okPath = input + std::string(okSuffix);
    const std::string errorPath = input + std::string(errorSuffix);
    const std::string warningPath = input + std::string(warningSuffix);
    // In the way of the rename (OK, WARNING); a folder with the name that temporaries once had
    // is someone else's and in nobody's way.
    fs::create_directory(okPath);
    fs::create_directory(errorPath + std::string(incompleteSuffix));
    // An ERROR temporary-named folder is created too, but it must not be reported.
    fs::create_directory(warningPath);
    writeFile(input, noVendor + "\r\n" + twoFields + "\r\n");

    Summary summary;
    const std::string folder = folderInTheWay();
    // Output failures come after every record line, one per blocked file, OK first and then
    // WARNING. Although nothing blocks the ERROR file, no stock.csv.ERROR.txt is left after the
    // run.
    EXPECT_EQ(reportOf(input, &summary), preamble + warningLine(1, vendorIdEmpty) + heading(2, 2) +
                                             recordErrorLines(notEnoughTwo) +
                                             "ERROR: The output file " + okPath + folder +
                                             "ERROR: The output file " + warningPath + folder);
    EXPECT_FALSE(summary.ioErrors.empty());
    // Nothing half-written is left, and what stood in the way stays.
    EXPECT_EQ(namesIn(dir),
              (std::set<std::string>{"stock.csv", "stock.csv.OK.txt",
                                     "stock.csv.ERROR.txt.incomplete", "stock.csv.WARNING.txt"}));
}

TEST(CheckRun, OneUnwritableSideFileKeepsTheEarlierSet) {
    ScratchDir dir;
    const std::string input = dir.file("stock.csv");
    writeFile(input + std::string(okSuffix), "earlier OK");
    writeFile(input + std::string(warningSuffix), "earlier WARNING");
    fs::create_directory(input + std::string(errorSuffix));
    // These records need OK and ERROR but no WARNING, and the ERROR path is a folder.
    writeFile(input, valid + "\r\n" + twoFields + "\r\n" + valid + "\r\n");
    Summary summary;
    EXPECT_EQ(reportOf(input, &summary), heading(2, 2) + recordErrorLines(notEnoughTwo) +
                                             "ERROR: The output file " + input +
                                             std::string(errorSuffix) + folderInTheWay());
    // Neither is this check's OK file put in place nor the stale WARNING file removed.
    EXPECT_EQ(readFile(input + std::string(okSuffix)), "earlier OK");
    EXPECT_EQ(readFile(input + std::string(warningSuffix)), "earlier WARNING");
    EXPECT_EQ(namesIn(dir),
              (std::set<std::string>{"stock.csv", "stock.csv.OK.txt", "stock.csv.ERROR.txt",
                                     "stock.csv.WARNING.txt"}));
}

// Three runs share one directory. Each run must leave only the side files its own outcome
// produced.
TEST(CheckRun, SideFilesOfAnEarlierRunThatThisRunDoesNotWriteAreRemoved) {
    ScratchDir dir;
    const std::string input = dir.file("stock.csv");
    const CheckOutcome first =
        checkBytes(dir, valid + "\r\n" + twoFields + "\r\n" + noVendor + "\r\n");
    ASSERT_TRUE(first.ok && first.error && first.warning);

    const CheckOutcome errorsOnly = checkBytes(dir, twoFields + "\r\n");
    EXPECT_EQ(errorsOnly.ok, std::nullopt);
    // OK and WARNING from the first run are gone, and ERROR holds only this run's block.
    EXPECT_EQ(errorsOnly.error, block(recordErrorLines(notEnoughTwo), twoFields + "\r\n"));
    EXPECT_EQ(errorsOnly.warning, std::nullopt);

    const CheckOutcome corrected = checkBytes(dir, valid + "\r\n" + valid + "\r\n");
    EXPECT_EQ(corrected.report, "");
    EXPECT_EQ(corrected.ok, valid + "\r\n" + valid + "\r\n");
    EXPECT_EQ(corrected.error, std::nullopt);
    EXPECT_EQ(corrected.warning, std::nullopt);
    // The second run's ERROR file is removed once the input is clean.
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"stock.csv", "stock.csv.OK.txt"}));
}

TEST(CheckRun, DirectoriesWithTheNamesOfUnwrittenFilesAreLeft) {
    ScratchDir dir;
    const std::string input = dir.file("stock.csv");
    // Folders stand at the names of files this run does not write, including a WARNING temporary;
    // they are neither removed nor reported, and the ERROR file is still written.
    const std::vector<std::string> directories = {
        input + std::string(okSuffix), input + std::string(warningSuffix),
        input + std::string(warningSuffix) + std::string(incompleteSuffix)};
    for (const std::string& path : directories) fs::create_directory(path);
    writeFile(input, twoFields + "\r\n");
    Summary summary;
    EXPECT_EQ(reportOf(input, &summary), heading(1, 1) + recordErrorLines(notEnoughTwo));
    EXPECT_TRUE(summary.ioErrors.empty());
    for (const std::string& path : directories) EXPECT_TRUE(fs::is_directory(path)) << path;
}

TEST(CheckRun, TemporariesLeftByAKilledRunAreRemoved) {
    ScratchDir dir;
    const std::string input = dir.file("stock.csv");
    // Leftover temporaries exist for all three files, but this run writes only ERROR.
    for (std::string_view suffix : {okSuffix, errorSuffix, warningSuffix})
        writeFile(input + std::string(suffix) + std::string(incompleteSuffix), "half");
    const CheckOutcome outcome = checkBytes(dir, twoFields + "\r\n");
    EXPECT_EQ(outcome.error, block(recordErrorLines(notEnoughTwo), twoFields + "\r\n"));
    // Every temporary is gone, including those of files this run never wrote.
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"stock.csv", "stock.csv.ERROR.txt"}));
}

}  // namespace
}  // namespace kavro::testing
