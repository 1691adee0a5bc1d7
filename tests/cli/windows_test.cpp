// kavro-check on Windows: names beyond the ANSI code page, side files put in place over earlier
// ones or held open by another program, input that another program holds, and a report that
// reaches a redirected standard output byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "kavro/system_files.h"
#include "test_support.h"

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;

// Records used by the tests below. One is accepted, one is too short and is rejected, and one has
// true in IsCertified, which the checker repairs, producing a WARNING file.
const std::string cleanRecord = makeRecord() + "\r\n";
const std::string badRecord = "a,b\r\n";
const std::string certifiedRecord = makeRecord({{18, "true"}}) + "\r\n";

// Gives the path as the UTF-8 text the checker's arguments and messages use.
std::string pathText(const fs::path& path) { return files::pathText(path); }

// Through the wide path: a name's 8-bit spelling would go through the ANSI code page.
void write(const fs::path& path, const std::string& bytes) {
    // The path object is passed, not its 8-bit spelling, so the name reaches the system in its
    // wide form.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Gives nullopt when the file cannot be opened; the tests use this to tell a missing side file
// from an empty one.
std::optional<std::string> read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The path where the checker puts the named side file of input.
fs::path side(const fs::path& input, SideFile which) { return sideFilePath(input, which); }

// Holds `path` open against being replaced while it lives.
class HeldFile {
  public:
    // Starts the holder program on the path from the path's folder. It then checks every 50 ms, at
    // most 600 times (30 s), for a .held marker beside the path, and stops early if the holder
    // exits.
    explicit HeldFile(const fs::path& path)
        : path_(path), holder_({KAVRO_HOLD_PROGRAM, pathText(path)}, path.parent_path()) {
        fs::path held = path_;
        held += ".held";
        for (int tick = 0; tick < 600 && !fs::exists(held) && holder_.running(); ++tick) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // holding() is false when the marker never appeared, so tests assert it before they rely
        // on the file being held.
        holding_ = fs::exists(held);
    }
    // Writes a .release marker beside the path and then waits for the holder program to end.
    ~HeldFile() {
        fs::path release = path_;
        write(release += ".release", "\n");
        holder_.wait();
    }
    bool holding() const { return holding_; }

  private:
    fs::path path_;
    ChildProgram holder_;
    bool holding_ = false;
};

// A name in Cyrillic and CJK, passed as UTF-8. The summary, the side files and the JSON OK entry
// must all carry this same name.
TEST(WindowsCheck, NameBeyondTheAnsiCodePageIsCheckedAndNamedInUtf8) {
    ScratchDir dir;
    const std::string name = "склад 在庫.csv";
    const fs::path input = dir.path() / files::pathFromText(name);
    write(input, cleanRecord + badRecord);
    const ProgramRun run = runProgram({KAVRO_CHECK_PROGRAM, name}, dir.path());
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    // The summary line is the only thing expected on standard error here.
    EXPECT_EQ(run.err, name + ": 2 records: 1 accepted (0 with warnings), 1 rejected\n");
    EXPECT_EQ(read(side(input, SideFile::Ok)), cleanRecord);
    EXPECT_TRUE(read(side(input, SideFile::Error)).has_value());

    const ProgramRun json = runProgram({KAVRO_CHECK_PROGRAM, "--format=json", name}, dir.path());
    EXPECT_NE(json.out.find("\"OK\":\"" + name + ".OK.txt\""), std::string::npos) << json.out;
}

// The report's CRLF line ends must not gain an extra CR on the way to a redirected output.
TEST(WindowsCheck, ReportReachesARedirectedOutputByteForByte) {
    ScratchDir dir;
    write(dir.path() / "in.csv", badRecord);
    const ProgramRun run = runProgram({KAVRO_CHECK_PROGRAM, "in.csv"}, dir.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out.find("\r\r\n"), std::string::npos);
    // rfind from position 0 tests whether the text starts with the first error.
    EXPECT_EQ(run.out.rfind("There is an error in record 1 on line 1\r\n", 0), 0u) << run.out;
}

// After a second run with only clean records, only the OK file may exist. The first run's ERROR
// and WARNING files are removed, not left behind.
TEST(WindowsCheck, SecondCheckReplacesTheFirstOnesSideFiles) {
    ScratchDir dir;
    const fs::path input = dir.path() / "in.csv";
    write(input, certifiedRecord + badRecord);
    ASSERT_EQ(runProgram({KAVRO_CHECK_PROGRAM, "in.csv"}, dir.path()).exitStatus, 2);
    write(input, cleanRecord + cleanRecord);
    const ProgramRun again = runProgram({KAVRO_CHECK_PROGRAM, "in.csv"}, dir.path());
    EXPECT_EQ(again.exitStatus, 0) << again.out;
    EXPECT_EQ(read(side(input, SideFile::Ok)), cleanRecord + cleanRecord);
    EXPECT_FALSE(read(side(input, SideFile::Error)).has_value());
    EXPECT_FALSE(read(side(input, SideFile::Warning)).has_value());
}

// Every side file starts as "earlier". With the OK file held, the run fails with status 3 and must
// leave all three unchanged, with no temporary next to any of them.
TEST(WindowsCheck, SideFileHeldOpenByAnotherProgramKeepsTheEarlierSet) {
    ScratchDir dir;
    const fs::path input = dir.path() / "in.csv";
    for (SideFile which : allSideFiles) write(side(input, which), "earlier");
    write(input, certifiedRecord + badRecord);
    const HeldFile held(side(input, SideFile::Ok));
    ASSERT_TRUE(held.holding());

    const ProgramRun run = runProgram({KAVRO_CHECK_PROGRAM, "in.csv"}, dir.path());
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_NE(run.out.find("The output file in.csv.OK.txt could not be written ("),
              std::string::npos)
        << run.out;
    // Standard error starts with the program prefix and then the name of the held side file.
    EXPECT_EQ(run.err.rfind("kavro-check: in.csv.OK.txt: ", 0), 0u) << run.err;
    for (SideFile which : allSideFiles) {
        EXPECT_EQ(read(side(input, which)), "earlier") << sideFileLabel(which);
        EXPECT_FALSE(temporarySize(side(input, which))) << "a temporary was left";
    }
}

// Another program holding the input open must not stop it from being read; the one bad record
// gives status 2.
TEST(WindowsCheck, InputHeldOpenByAnotherProgramIsRead) {
    ScratchDir dir;
    const fs::path input = dir.path() / "in.csv";
    write(input, cleanRecord + badRecord);
    const HeldFile held(input);
    ASSERT_TRUE(held.holding());
    const ProgramRun run = runProgram({KAVRO_CHECK_PROGRAM, "in.csv"}, dir.path());
    EXPECT_EQ(run.exitStatus, 2) << run.out;
    EXPECT_EQ(read(side(input, SideFile::Ok)), cleanRecord);
}

// The reason is cut out between the opening parenthesis and the first ")" followed by CRLF. It
// must not be empty and must hold no line break.
TEST(WindowsCheck, UnopenableInputGivesTheSystemsReasonOnOneLine) {
    ScratchDir dir;
    const ProgramRun run = runProgram({KAVRO_CHECK_PROGRAM, "missing.csv"}, dir.path());
    EXPECT_EQ(run.exitStatus, 3);
    const std::string start = "ERROR: The input file could not be opened: missing.csv (";
    ASSERT_EQ(run.out.rfind(start, 0), 0u) << run.out;
    const std::size_t close = run.out.find(")\r\n");
    ASSERT_NE(close, std::string::npos);
    const std::string reason = run.out.substr(start.size(), close - start.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
}

}  // namespace
}  // namespace kavro::testing
