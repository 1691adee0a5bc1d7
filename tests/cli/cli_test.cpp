#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace kavro::testing {
namespace {

const std::string trailer = "\r\nFor more information check:\r\n" KAVRO_GUIDE_ADDRESS "\r\n";
const std::string success = "The input file has succesfully passed the syntax checks.\r\n";

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs kavro-check in `dir` with the arguments, no standard input, and collects its output.
RunResult runChecker(const ScratchDir& dir, const std::vector<std::string>& arguments) {
    std::vector<std::string> command{KAVRO_CHECK_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ProgramRun run = runProgram(command, dir.path());
    return {run.exitStatus, run.out, run.err};
}

const std::string cleanRecord = makeRecord() + "\r\n";
const std::string badRecord = "a,b\r\n";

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
    const Case cases[] = {
        {"clean", cleanRecord + cleanRecord, 0,
         "in.csv: 2 records: 2 accepted (0 with warnings), 0 rejected\n"},
        {"empty", "", 0, "in.csv: 0 records: 0 accepted (0 with warnings), 0 rejected\n"},
        {"warnings", cleanRecord + makeRecord({{13, ""}}) + "\r\n", 1,
         "in.csv: 2 records: 2 accepted (1 with warnings), 0 rejected\n"},
        {"rejected", cleanRecord + makeRecord({{13, ""}}) + "\r\n" + badRecord, 2,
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
        EXPECT_EQ(result.out, report.empty() ? success : report + trailer) << c.name;
    }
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
        const std::string first = result.err.substr(0, result.err.find('\n') + 1);
        EXPECT_EQ(first, std::string("kavro-check: ") + name +
                             ": hint: The file is a spreadsheet workbook (.xlsx, .ods or .xls), "
                             "not CSV text; convert it with kavro-convert FILE FILE.import.csv "
                             "and check that file, or load it in the window, which does both (an "
                             ".xls must first be saved as .xlsx).\n");
        EXPECT_EQ(result.status, 2);
    }
}

TEST(KavroCheck, SeveralFilesGetHeadingsAndTheHighestStatus) {
    ScratchDir dir;
    writeFile(dir.file("good.csv"), cleanRecord);
    writeFile(dir.file("bad.csv"), badRecord);
    const RunResult result = runChecker(dir, {"good.csv", "bad.csv"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "==> good.csv <==\r\n" + success +
                              "==> bad.csv <==\r\n"
                              "There is an error in record 1 on line 1\r\n"
                              "ERROR: Not enough Fields in this record. Got 2 while expecting "
                              "31\r\n\r\n" +
                              trailer);
    EXPECT_EQ(result.err,
              "good.csv: 1 records: 1 accepted (0 with warnings), 0 rejected\n"
              "bad.csv: 1 records: 0 accepted (0 with warnings), 1 rejected\n");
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
    EXPECT_EQ(noFile.status, 64);
    EXPECT_NE(noFile.err.find("usage: kavro-check"), std::string::npos);
    EXPECT_TRUE(noFile.out.empty());

    const RunResult unknown = runChecker(dir, {"--frobnicate", "x.csv"});
    EXPECT_EQ(unknown.status, 64);
    EXPECT_NE(unknown.err.find("usage: kavro-check"), std::string::npos);
    EXPECT_FALSE(readFile(dir.file("x.csv.OK.txt")).has_value());

    const RunResult version = runChecker(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kavro-check 1.0.0.13\n");

    const RunResult help = runChecker(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: kavro-check"), std::string::npos);

    const RunResult dashFile = runChecker(dir, {"--", "-odd.csv"});
    EXPECT_EQ(dashFile.status, 0);
    EXPECT_EQ(dashFile.out, success);
}

}  // namespace
}  // namespace kavro::testing
