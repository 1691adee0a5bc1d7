// Bad input named on kavro-check's command line: each gives its report or its clear error and
// its exit status, and the folder afterwards holds exactly what it should.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "test_support.h"

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;
using Folder = std::map<std::string, std::string>;

const std::string trailer = "\r\nFor more information check:\r\n" KAVRO_GUIDE_ADDRESS "\r\n";
const std::string success = "The input file has succesfully passed the syntax checks.\r\n";
const std::string stale = "side file of an earlier check\r\n";
constexpr unsigned nobodyUserId = 65534;

std::string summary(const std::string& path, int accepted, int warned, int rejected) {
    return path + ": " + std::to_string(accepted + rejected) +
           " records: " + std::to_string(accepted) + " accepted (" + std::to_string(warned) +
           " with warnings), " + std::to_string(rejected) + " rejected\n";
}

ProgramRun check(const ScratchDir& dir, const std::string& path) {
    return runProgram({KAVRO_CHECK_PROGRAM, path}, dir.path());
}

// Side files of an earlier check of `name`, which a check that cannot read it must leave.
void plantStaleSideFiles(const ScratchDir& dir, const std::string& name) {
    for (std::string_view suffix : {okSuffix, errorSuffix, warningSuffix})
        writeFile(dir.file(name + std::string(suffix)), stale);
}

TEST(BadInput, UnopenableInputChangesNothing) {
    struct Case {
        const char* name;
        void (*make)(const ScratchDir& dir);
        const char* reason;
    };
    const Case cases[] = {
        {"missing.csv", [](const ScratchDir&) {}, "No such file or directory"},
        {"folder.csv", [](const ScratchDir& dir) { fs::create_directory(dir.file("folder.csv")); },
         "Is a directory"},
        {"dangling.csv",
         [](const ScratchDir& dir) {
             fs::create_symlink(dir.file("nowhere.csv"), dir.file("dangling.csv"));
         },
         "No such file or directory"},
        {"loop.csv",
         [](const ScratchDir& dir) {
             fs::create_symlink(dir.file("loop.csv"), dir.file("loop.csv"));
         },
         "Too many levels of symbolic links"},
        {"", [](const ScratchDir&) {}, "No such file or directory"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        c.make(dir);
        plantStaleSideFiles(dir, c.name);
        const Folder before = folderSnapshot(dir.path());
        const ProgramRun run = check(dir, c.name);
        EXPECT_EQ(run.exitStatus, 3) << c.name;
        EXPECT_EQ(run.out, "ERROR: The input file could not be opened: " + std::string(c.name) +
                               " (" + c.reason + ")\r\n" + trailer)
            << c.name;
        // Standard error names the file and the reason as well, in the form of other tools.
        EXPECT_EQ(run.err, "kavro-check: " + std::string(c.name) + ": " + c.reason + "\n" +
                               summary(c.name, 0, 0, 0))
            << c.name;
        EXPECT_EQ(folderSnapshot(dir.path()), before) << c.name;
    }
}

TEST(BadInput, UnreadableInputIsReportedAndRemovesNothing) {
    // The first read fails: there is nothing to check and no stale side file is removed.
    ScratchDir dir;
    fs::create_symlink("/proc/self/mem", dir.file("mem.csv"));
    plantStaleSideFiles(dir, "mem.csv");
    const Folder before = folderSnapshot(dir.path());
    const ProgramRun run = check(dir, "mem.csv");
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(run.out,
              "ERROR: Reading the input file failed on line 1; the rest of the file was not "
              "checked.\r\n" +
                  trailer);
    EXPECT_EQ(run.err, "kavro-check: mem.csv: Input/output error\n" + summary("mem.csv", 0, 0, 0));
    EXPECT_EQ(folderSnapshot(dir.path()), before);
}

// A copy of kavro-check that any user may run, wherever the build folder lies.
std::string programForAnyUser(const ScratchDir& bin) {
    const std::string copy = bin.file("kavro-check");
    fs::copy_file(KAVRO_CHECK_PROGRAM, copy);
    fs::permissions(copy, fs::perms::all, fs::perm_options::add);
    fs::permissions(bin.path(), fs::perms::all, fs::perm_options::add);
    return copy;
}

TEST(BadInput, InputWithoutReadPermission) {
    // Permission bits do not stop root from reading, so root checks as the unprivileged user.
    const bool asRoot = geteuid() == 0;
    ScratchDir bin;
    const std::string program = asRoot ? programForAnyUser(bin) : KAVRO_CHECK_PROGRAM;
    ScratchDir dir;
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
    writeFile(dir.file("locked.csv"), makeRecord() + "\r\n");
    fs::permissions(dir.file("locked.csv"), fs::perms::none);
    const Folder before = folderSnapshot(dir.path());
    const ProgramRun run =
        runProgram({program, "locked.csv"}, dir.path(),
                   asRoot ? std::optional<unsigned>(nobodyUserId) : std::nullopt);
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(
        run.out,
        "ERROR: The input file could not be opened: locked.csv (Permission denied)\r\n" + trailer);
    EXPECT_EQ(folderSnapshot(dir.path()), before);
}

TEST(BadInput, SideFileThatCannotBeWrittenIsNamedOnStandardError) {
    // A folder holds the ERROR file's name; a folder without write permission holds them all.
    const bool asRoot = geteuid() == 0;
    ScratchDir bin;
    const std::string program = asRoot ? programForAnyUser(bin) : KAVRO_CHECK_PROGRAM;
    struct Case {
        const char* name;
        bool lockedFolder;
        const char* reason;
    };
    for (const Case& c : {Case{"folder in the way", false, "Is a directory"},
                          Case{"folder without write permission", true, "Permission denied"}}) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        fs::create_directory(dir.path() / "feeds");
        writeFile(dir.file("feeds/in.csv"), "a,b\r\n");
        if (c.lockedFolder) {
            fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
            fs::permissions(dir.path() / "feeds", fs::perms::owner_write, fs::perm_options::remove);
        } else {
            fs::create_directory(dir.path() / "feeds/in.csv.ERROR.txt");
        }
        const Folder before = folderSnapshot(dir.path() / "feeds");
        const ProgramRun run = runProgram(
            {program, "feeds/in.csv"}, dir.path(),
            asRoot && c.lockedFolder ? std::optional<unsigned>(nobodyUserId) : std::nullopt);
        EXPECT_EQ(run.exitStatus, 3);
        EXPECT_NE(run.out.find("The output file feeds/in.csv.ERROR.txt could not be written (" +
                               std::string(c.reason) + ")."),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.err, "kavro-check: feeds/in.csv.ERROR.txt: " + std::string(c.reason) + "\n" +
                               summary("feeds/in.csv", 0, 0, 1));
        EXPECT_EQ(folderSnapshot(dir.path() / "feeds"), before);
        fs::permissions(dir.path() / "feeds", fs::perms::owner_all, fs::perm_options::add);
    }
}

TEST(BadInput, FileOfNulsIsBlank) {
    // NULs at the end of a value are trimmed away, so every record is blank and passed over;
    // the run ends normally and removes the side files of an earlier check.
    ScratchDir dir;
    writeFile(dir.file("nul.csv"), std::string(1 << 16, '\0'));
    const Folder before = folderSnapshot(dir.path());
    plantStaleSideFiles(dir, "nul.csv");
    const ProgramRun run = check(dir, "nul.csv");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, success);
    EXPECT_EQ(run.err, summary("nul.csv", 0, 0, 0));
    EXPECT_EQ(folderSnapshot(dir.path()), before);
}

TEST(BadInput, ByteOrderMarkStaysPartOfTheFirstValue) {
    // No character set is converted: the mark makes the first VendorID illegal and stays in
    // the record's copy in the ERROR file; the next record is accepted.
    ScratchDir dir;
    const std::string bom = "\xEF\xBB\xBF";
    const std::string first = bom + makeRecord() + "\r\n";
    const std::string second = makeRecord() + "\r\n";
    writeFile(dir.file("bom.csv"), first + second);
    Folder expected = folderSnapshot(dir.path());
    const ProgramRun run = check(dir, "bom.csv");
    const std::string errorLines =
        "The Field:  VendorID\r\nContaining: " + bom +
        "1001\r\nError:The Field contains an illegal character; expected characters: "
        "0123456789\r\n";
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out,
              "There is an error in record 1 on line 1\r\n" + errorLines + "\r\n" + trailer);
    // The mark draws a hint, one line on standard error before the summary line.
    const std::string hint = "kavro-check: bom.csv: hint: ";
    const std::size_t hintEnd = run.err.find('\n');
    EXPECT_EQ(run.err.compare(0, hint.size(), hint), 0) << run.err;
    EXPECT_EQ(run.err.substr(hintEnd + 1), summary("bom.csv", 1, 0, 1));
    expected["bom.csv.ERROR.txt"] = errorLines + "Line: " + first + "\r\n\r\n";
    expected["bom.csv.OK.txt"] = second;
    EXPECT_EQ(folderSnapshot(dir.path()), expected);
}

TEST(BadInput, PathWithSpacesAndHighBytes) {
    // The path reaches the file system byte for byte, and the side files are named after it.
    // The outcome is that of the same bytes under a plain name.
    const std::string folder = "feeds \xC3\xA9t\xE9 \x80";
    const std::string name = "stock list \xFF\xFE.csv";
    const std::string input =
        makeRecord({{18, "true"}}) + "\r\n" + makeDistinctRecord(2) + "\r\n" + "a,b\r\n";
    ScratchDir plain;
    const CheckOutcome reference = checkBytes(plain, input, "plain.csv");
    ASSERT_TRUE(reference.ok && reference.error && reference.warning);

    ScratchDir dir;
    fs::create_directory(dir.path() / folder);
    writeFile((dir.path() / folder / name).string(), input);
    const std::string path = folder + "/" + name;
    const ProgramRun run = check(dir, path);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, reference.report + trailer);
    EXPECT_EQ(run.err, summary(path, 2, 1, 1));
    const Folder expected = {{name, input},
                             {name + ".OK.txt", *reference.ok},
                             {name + ".ERROR.txt", *reference.error},
                             {name + ".WARNING.txt", *reference.warning}};
    EXPECT_EQ(folderSnapshot(dir.path() / folder), expected);
    EXPECT_EQ(folderSnapshot(dir.path()), (Folder{{folder, "(folder)"}}));
}

TEST(BadInput, LongestNamesStillGetTheirSideFiles) {
    // Every side file's name fits in the file system's limit of 255 bytes, so each must be
    // written, whatever name its temporary gets.
    for (std::size_t length : {232u, 238u, 243u}) {
        const std::string name = std::string(length - 4, 's') + ".csv";
        const std::string input = makeRecord({{13, ""}}) + "\r\n" + makeRecord() + "\r\na,b\r\n";
        ScratchDir dir;
        writeFile(dir.file(name), input);
        const ProgramRun run = check(dir, name);
        EXPECT_EQ(run.exitStatus, 2) << length << ": " << run.out;
        const Folder folder = folderSnapshot(dir.path());
        EXPECT_EQ(folder.size(), 4u) << length;
        EXPECT_EQ(folder.count(name + ".WARNING.txt"), 1u) << length;
    }
}

}  // namespace
}  // namespace kavro::testing
