// kavro-check --rejects-workbook as a script runs it: the workbook beside the report, and a
// workbook that cannot be written as a failure of output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;

// Runs the checker with the scratch folder as its working directory, so in.csv and the workbook's
// relative name resolve there.
ProgramRun runChecker(const ScratchDir& dir, const std::vector<std::string>& arguments) {
    std::vector<std::string> command{KAVRO_CHECK_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(command, dir.path());
}

// Three records, each ended by CRLF; the expected summary counts one accepted and two rejected.
const std::string feed = makeRecord() + "\r\n" + "a,b\r\n" + makeRecord({{6, "abc"}}) + "\r\n";

TEST(KavroCheckRejectsWorkbook, WritesTheWorkbookOrFailsAsOutputDoes) {
    struct Case {
        const char* name;
        std::string workbook;
        std::vector<std::string> options;
        int status;
        const char* errorText;  // in standard error; none when empty
        bool written;
    };
    // A written workbook comes with status 2, the status that rejected records give. A workbook
    // that cannot be written gives status 3, but the report and summary still appear.
    const Case cases[] = {
        {"written beside the report", "rejects.xlsx", {}, 2, "", true},
        {"written beside JSON lines", "rejects.xlsx", {"--format=json"}, 2, "", true},
        {"into a folder that is not there",
         "missing/rejects.xlsx",
         {},
         3,
         "kavro-check: The rejects workbook missing",
         false},
        {"over its own input", "in.csv", {}, 3, "is the input file itself", false},
    };
    // Each case gets a fresh folder and input, so files left by one case never reach the next.
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir.file("in.csv"), feed);
        std::vector<std::string> arguments = c.options;
        arguments.push_back("--rejects-workbook=" + c.workbook);
        arguments.push_back("in.csv");
        const ProgramRun run = runChecker(dir, arguments);
        // On a wrong status, the run's standard error is printed with the case name to show why.
        EXPECT_EQ(run.exitStatus, c.status) << c.name << ": " << run.err;
        // The report and summary come as they would without the workbook.
        EXPECT_NE(run.out.find("Not enough Fields in this record"), std::string::npos) << c.name;
        EXPECT_NE(run.err.find("in.csv: 3 records: 1 accepted (0 with warnings), 2 rejected"),
                  std::string::npos)
            << c.name << ": " << run.err;
        // errorText is a C string; when it is empty, no text is required on standard error.
        if (*c.errorText != '\0') {
            EXPECT_NE(run.err.find(c.errorText), std::string::npos) << c.name << ": " << run.err;
        }
        const std::optional<std::string> workbook = readFile(dir.file(c.workbook));
        if (c.written) {
            ASSERT_TRUE(workbook) << c.name;
            // Only the first four bytes are compared, not the content of the workbook.
            EXPECT_EQ(workbook->substr(0, 4), std::string("PK\x03\x04")) << c.name;
        } else if (c.workbook == "in.csv") {
            // Naming the input as the workbook must leave the input's bytes exactly as they were
            // written.
            EXPECT_EQ(workbook, feed) << c.name;
        } else {
            // Nothing may be created at a path inside the folder that does not exist.
            EXPECT_FALSE(workbook) << c.name;
        }
    }
}

TEST(KavroCheckRejectsWorkbook, RefusesSeveralFiles) {
    ScratchDir dir;
    writeFile(dir.file("a.csv"), feed);
    writeFile(dir.file("b.csv"), feed);
    const ProgramRun run = runChecker(dir, {"--rejects-workbook=r.xlsx", "a.csv", "b.csv"});
    // Status 64 refuses the arguments before any check runs, so neither the workbook nor a.csv's
    // ERROR side file may exist afterwards.
    EXPECT_EQ(run.exitStatus, 64);
    EXPECT_NE(run.err.find("--rejects-workbook takes one FILE"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "r.xlsx"));
    EXPECT_FALSE(fs::exists(dir.path() / "a.csv.ERROR.txt"));
}

}  // namespace
}  // namespace kavro::testing
