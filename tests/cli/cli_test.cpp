/*
 * End-to-end tests that run the kavro-check program in a scratch directory and compare its exit
 * status, standard output and standard error with expected text. runChecker is the single way into
 * the program. The shared records and the trailer build the inputs and the expected output, and
 * reportOf from the support header supplies the report text that standard output must match.
 * Standard output uses CRLF line ends, while the per-file summaries on standard error use LF. The
 * statuses seen are 0 clean, 1 for warnings or requested advice failures, 2 for rejections or
 * workbooks, 3 for unreadable input and 64 for usage errors; with several files the highest wins.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace kavro::testing {
namespace {

// Printed once after a non-empty report, following the last file's section, and not after the bare
// success line.
const std::string trailer = "\r\nFor more information check:\r\n" KAVRO_GUIDE_ADDRESS "\r\n";
const std::string success = "The input file has succesfully passed the syntax checks.\r\n";

struct RunResult {
    // Stays -1 until the run's exit status is copied in.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs kavro-check in `dir` with the arguments, no standard input, and collects its output.
RunResult runChecker(const ScratchDir& dir, const std::vector<std::string>& arguments) {
    // The program path comes first, then the arguments unchanged. The run's working directory is
    // dir, so relative names such as in.csv resolve inside it.
    std::vector<std::string> command{KAVRO_CHECK_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ProgramRun run = runProgram(command, dir.path());
    return {run.exitStatus, run.out, run.err};
}

const std::string cleanRecord = makeRecord() + "\r\n";
// Another clean record, whose VIN and StockNumber are not cleanRecord's.
const std::string otherRecord = makeDistinctRecord(1) + "\r\n";
// Two fields only, which the checker rejects as too few since it expects 31.
const std::string badRecord = "a,b\r\n";

// A times of zero or less gives an empty string.
std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

TEST(KavroCheck, ExitStatusAndSummaryFollowTheWorstRecord) {
    struct Case {
        const char* name;
        std::string input;
        int status;
        const char* summary;
    };
    // makeRecord({{13, ""}}) empties one field, which the checker accepts with a warning, so that
    // record lifts the status from 0 to 1. A rejected record lifts it to 2 whatever else is
    // present. Empty input counts as 0 records with status 0.
    const Case cases[] = {
        {"clean", cleanRecord + otherRecord, 0,
         "in.csv: 2 records: 2 accepted (0 with warnings), 0 rejected\n"},
        {"empty", "", 0, "in.csv: 0 records: 0 accepted (0 with warnings), 0 rejected\n"},
        {"warnings", otherRecord + makeRecord({{13, ""}}) + "\r\n", 1,
         "in.csv: 2 records: 2 accepted (1 with warnings), 0 rejected\n"},
        {"rejected", otherRecord + makeRecord({{13, ""}}) + "\r\n" + badRecord, 2,
         "in.csv: 3 records: 2 accepted (1 with warnings), 1 rejected\n"},
        // A report far larger than the pieces in which it is written out.
        {"many rejected", repeated(badRecord, 5000), 2,
         "in.csv: 5000 records: 0 accepted (0 with warnings), 5000 rejected\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir.file("in.csv"), c.input);
        const RunResult result = runChecker(dir, {"in.csv"});
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.err, c.summary) << c.name;
        const std::string report = reportOf(dir.file("in.csv"));
        // Standard output must equal reportOf for the same input plus the trailer, or the success
        // line when reportOf is empty.
        EXPECT_EQ(result.out, report.empty() ? success : report + trailer) << c.name;
    }
}

// Advice goes to standard error after the report, one line per kind in the kinds' order with
// the count and the first line, and leaves the report and the status alone unless
// --advice-fails is given; JSON gives each finding.
TEST(KavroCheck, AdviceIsSaidOncePerKindAndFailsOnlyWhenAsked) {
    ScratchDir dir;
    const std::string input =
        cleanRecord + cleanRecord + makeRecord({{4, "\"1.0E+16\""}, {5, "\"S3\""}}) + "\r\n" +
        cleanRecord + makeRecord({{13, ""}, {5, "\"S5\""}, {4, "\"W1\""}}) + "\r\n";
    writeFile(dir.file("in.csv"), input);
    const std::string adviceLines =
        "kavro-check: in.csv: advice: 1 VIN is not 17 characters long (first on line 5)\n"
        "kavro-check: in.csv: advice: 1 VIN looks damaged by a spreadsheet (first on line 3)\n"
        "kavro-check: in.csv: advice: 2 records repeat an earlier record's VIN (first on line 2)\n"
        "kavro-check: in.csv: advice: 2 records repeat an earlier record's StockNumber (first on "
        "line 2)\n";
    const std::string summary = "in.csv: 5 records: 5 accepted (1 with warnings), 0 rejected\n";
    const std::string report = reportOf(dir.file("in.csv")) + trailer;

    const RunResult plain = runChecker(dir, {"in.csv"});
    EXPECT_EQ(plain.status, 1);  // the warning's
    EXPECT_EQ(plain.out, report);
    EXPECT_EQ(plain.err, adviceLines + summary);
    const RunResult failing = runChecker(dir, {"--advice-fails", "in.csv"});
    // The warning already gives 1, so --advice-fails does not raise the status, and neither output
    // changes.
    EXPECT_EQ(failing.status, 1);
    EXPECT_EQ(failing.out, report);
    EXPECT_EQ(failing.err, adviceLines + summary);

    // Only advice: status 0, or 1 when asked; a rejected record's 2 stays.
    const struct {
        std::string input;
        int plain;
        int failing;
    } statuses[] = {
        {cleanRecord + cleanRecord, 0, 1},
        {cleanRecord + otherRecord, 0, 0},
        {cleanRecord + cleanRecord + badRecord, 2, 2},
    };
    // The JSON body must carry the same status as the exit code. The status is found as a
    // substring, so the order of the fields around it is not checked.
    for (const auto& c : statuses) {
        writeFile(dir.file("in.csv"), c.input);
        EXPECT_EQ(runChecker(dir, {"in.csv"}).status, c.plain) << c.input;
        EXPECT_EQ(runChecker(dir, {"--advice-fails", "in.csv"}).status, c.failing) << c.input;
        const RunResult json = runChecker(dir, {"--advice-fails", "--format=json", "in.csv"});
        EXPECT_EQ(json.status, c.failing) << c.input;
        EXPECT_NE(json.out.find("\"status\":" + std::to_string(c.failing) + ","), std::string::npos)
            << json.out;
    }
    writeFile(dir.file("in.csv"), cleanRecord + cleanRecord);
    const RunResult json = runChecker(dir, {"--format=json", "in.csv"});
    EXPECT_NE(
        json.out.find("{\"file\":\"in.csv\",\"severity\":\"advice\",\"kind\":\"duplicate-vin\","
                      "\"record\":2,\"line\":2,\"firstLine\":2,"),
        std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"advice\":2,"), std::string::npos) << json.out;
    // In JSON mode the findings go to standard output, so standard error holds only the summary
    // and no advice lines.
    EXPECT_EQ(json.err, "in.csv: 2 records: 2 accepted (0 with warnings), 0 rejected\n");
}

// A workbook is no text: the first line on standard error says to save it as CSV.
TEST(KavroCheck, WorkbookGetsItsHintFirst) {
    // The start of a ZIP (xlsx, ods) and of an OLE2 compound file (xls), with binary after it.
    const std::string zip = std::string("PK\x03\x04\x14\x00\x06\x00\x08\x00", 10) +
                            "[Content_Types].xml" + std::string(300, '\x9c');
    const std::string ole2 =
        std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0');
    for (const auto& [name, bytes] :
         {std::pair{"stock.xlsx", zip}, {"stock.ods", zip}, {"stock.xls", ole2}}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        writeFile(dir.file(name), bytes);
        const RunResult result = runChecker(dir, {name});
        // If no newline was written, find gives npos and npos + 1 wraps to 0. first is then empty,
        // and the comparison fails instead of throwing.
        const std::string first = result.err.substr(0, result.err.find('\n') + 1);
        EXPECT_EQ(first, std::string("kavro-check: ") + name +
                             ": hint: The file is a spreadsheet workbook (.xlsx, .ods or .xls), "
                             "not CSV text; convert it with kavro-convert FILE FILE.import.csv "
                             "and check that file, or load it in the window, which does both (an "
                             ".xls must first be saved as .xlsx).\n");
        // A workbook ends with status 2, the rejection status, not the I/O failure status 3.
        EXPECT_EQ(result.status, 2);
    }
}

TEST(KavroCheck, SeveralFilesGetHeadingsAndTheHighestStatus) {
    ScratchDir dir;
    writeFile(dir.file("good.csv"), cleanRecord);
    writeFile(dir.file("bad.csv"), badRecord);
    const RunResult result = runChecker(dir, {"good.csv", "bad.csv"});
    // The highest per-file status is the exit status: bad.csv's 2 over good.csv's 0.
    EXPECT_EQ(result.status, 2);
    // Each file's section starts with an ==> name <== heading, and the trailer appears once after
    // the last section.
    EXPECT_EQ(result.out, "==> good.csv <==\r\n" + success +
                              "==> bad.csv <==\r\n"
                              "There is an error in record 1 on line 1\r\n"
                              "ERROR: Not enough Fields in this record. Got 2 while expecting "
                              "31\r\n\r\n" +
                              trailer);
    EXPECT_EQ(result.err,
              "good.csv: 1 records: 1 accepted (0 with warnings), 0 rejected\n"
              "bad.csv: 1 records: 0 accepted (0 with warnings), 1 rejected\n");
    // Accepted records are copied to NAME.OK.txt. Each rejected record goes to NAME.ERROR.txt with
    // its message, a blank line, the raw line after "Line: " and another blank line.
    EXPECT_EQ(readFile(dir.file("good.csv.OK.txt")), cleanRecord);
    EXPECT_EQ(readFile(dir.file("bad.csv.ERROR.txt")),
              "ERROR: Not enough Fields in this record. Got 2 while expecting 31\r\n\r\n"
              "Line: " +
                  badRecord + "\r\n\r\n");
}

TEST(KavroCheck, UnreadableInputIsAnIoFailureEvenAfterRejections) {
    ScratchDir dir;
    writeFile(dir.file("bad.csv"), badRecord);
    const RunResult result = runChecker(dir, {"bad.csv", "missing.csv"});
    // The 3 for the unopenable file outranks the 2 from bad.csv's rejection. missingFileReason
    // supplies the system's text for a missing file.
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.out.find("==> missing.csv <==\r\nERROR: The input file could not be opened: "
                              "missing.csv (" +
                              missingFileReason() + ")\r\n" + trailer),
              std::string::npos)
        << result.out;
}

TEST(KavroCheck, UsageErrorsAndInformation) {
    ScratchDir dir;
    writeFile(dir.file("-odd.csv"), cleanRecord);
    const RunResult noFile = runChecker(dir, {});
    // Usage errors exit with 64 and print the usage on standard error and nothing on standard
    // output.
    EXPECT_EQ(noFile.status, 64);
    EXPECT_NE(noFile.err.find("usage: kavro-check"), std::string::npos);
    EXPECT_TRUE(noFile.out.empty());

    const RunResult unknown = runChecker(dir, {"--frobnicate", "x.csv"});
    EXPECT_EQ(unknown.status, 64);
    EXPECT_NE(unknown.err.find("usage: kavro-check"), std::string::npos);
    // The run ends at the option error, so no OK file is expected for x.csv even though its name
    // came after the option.
    EXPECT_FALSE(readFile(dir.file("x.csv.OK.txt")).has_value());

    const RunResult version = runChecker(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kavro-check 1.0.0.13\n");

    const RunResult help = runChecker(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: kavro-check"), std::string::npos);

    // "--" makes -odd.csv a file name rather than an unknown option, and since that file is clean
    // the output is the bare success line.
    const RunResult dashFile = runChecker(dir, {"--", "-odd.csv"});
    EXPECT_EQ(dashFile.status, 0);
    EXPECT_EQ(dashFile.out, success);
}

}  // namespace
}  // namespace kavro::testing
