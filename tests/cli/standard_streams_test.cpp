// kavro-check's standard output when it cannot be written, and its standard error for every
// failure of input and output.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace kavro::testing {
namespace {

const std::string stale = "side file of an earlier check\r\n";
const std::string fullDevice = "kavro-check: standard output: No space left on device\n";

void plantEarlierSet(const ScratchDir& dir, const std::string& name) {
    for (std::string_view suffix : {okSuffix, errorSuffix, warningSuffix})
        writeFile(dir.file(name + std::string(suffix)), stale);
}

std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// A report lost while the check runs stops it as a cancel would: the earlier set stays as it
// was and no temporary is left. The reader that has gone is not complained about.
TEST(StandardOutputFaults, LostReportPutsNothingInPlace) {
    using Target = StandardOutputTarget;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        Target target;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"text to a full device", {"in.csv"}, Target::FullDevice, 3, fullDevice},
        {"JSON to a full device", {"--format=json", "in.csv"}, Target::FullDevice, 3, fullDevice},
        {"text to a closed pipe", {"in.csv"}, Target::ClosedPipe, 141, ""},
        {"JSON to a closed pipe", {"--format=json", "in.csv"}, Target::ClosedPipe, 141, ""},
        {"second file not checked", {"in.csv", "other.csv"}, Target::ClosedPipe, 141, ""},
    };
    // Rejected records and accepted ones in turn: a report far longer than one piece of it,
    // and all three side files to write.
    const std::string input =
        repeated("a,b\r\n" + makeRecord() + "\r\n" + makeRecord({{13, ""}}) + "\r\n", 3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        if (c.target == Target::FullDevice) continue;  // Windows has no such device
#endif
        ScratchDir dir;
        writeFile(dir.file("in.csv"), input);
        writeFile(dir.file("other.csv"), input);
        plantEarlierSet(dir, "in.csv");
        const std::map<std::string, std::string> before = folderSnapshot(dir.path());
        std::vector<std::string> command{KAVRO_CHECK_PROGRAM};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = runProgram(command, dir.path(), c.target);
        EXPECT_EQ(run.exitStatus, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(folderSnapshot(dir.path()), before);
    }
}

// Help, version and a report that fails only at its last write: the status and the line are
// the same. (A short report goes out after its side files are in place.)
TEST(StandardOutputFaults, EveryWriteIsChecked) {
    using Target = StandardOutputTarget;
    struct Case {
        std::vector<std::string> arguments;
        Target target;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"--help"}, Target::FullDevice, 3, fullDevice},
        {{"--version"}, Target::FullDevice, 3, fullDevice},
        {{"in.csv"}, Target::FullDevice, 3, fullDevice},
        {{"--format=json", "in.csv"}, Target::FullDevice, 3, fullDevice},
        {{"--help"}, Target::ClosedPipe, 141, ""},
        {{"--version"}, Target::ClosedPipe, 141, ""},
        {{"in.csv"}, Target::ClosedPipe, 141, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + (c.target == Target::FullDevice ? " full" : " pipe"));
#ifdef _WIN32
        if (c.target == Target::FullDevice) continue;
#endif
        ScratchDir dir;
        writeFile(dir.file("in.csv"), "a,b\r\n");
        std::vector<std::string> command{KAVRO_CHECK_PROGRAM};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = runProgram(command, dir.path(), c.target);
        EXPECT_EQ(run.exitStatus, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_FALSE(readFile(dir.file("in.csv.ERROR.txt.incomplete")).has_value());
    }
}

// The report on standard output stays as it is; standard error gets the failure as well, in
// both formats, before the summary line.
TEST(StandardErrorLines, FailuresOfInputAreNamedWithTheirReason) {
    ScratchDir dir;
    for (const char* format : {"--format=text", "--format=json"}) {
        SCOPED_TRACE(format);
        const ProgramRun run = runProgram({KAVRO_CHECK_PROGRAM, format, "missing.csv"}, dir.path());
        EXPECT_EQ(run.exitStatus, 3);
        EXPECT_NE(run.out.find("could not be opened: missing.csv (" + missingFileReason() + ")"),
                  std::string::npos)
            << run.out;
        const std::string line = "kavro-check: missing.csv: " + missingFileReason() + "\n";
        EXPECT_EQ(run.err.substr(0, line.size()), line);
    }
}

}  // namespace
}  // namespace kavro::testing
