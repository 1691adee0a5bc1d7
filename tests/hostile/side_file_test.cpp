// Side files are whole or absent: a check killed midway, or one that runs out of disk space,
// leaves the side files of the earlier check as they were and no half-written OK file, and the
// next check cleans up after it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "hostile_support.h"
#include "side_file_set.h"
#include "test_support.h"

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;
using Folder = std::map<std::string, std::string>;

std::string cleanRecords(std::size_t size) {
    const std::string record = makeRecord() + "\r\n";
    std::string input;
    input.reserve(size + record.size());
    while (input.size() < size) input += record;
    return input;
}

bool endsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The name of the folder's temporary side file, when there is one of at least `size` bytes.
std::optional<std::string> temporaryOfSize(const fs::path& dir, std::uintmax_t size) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (endsWith(name, incompleteSuffix) && entry.file_size(error) >= size) return name;
    }
    return std::nullopt;
}

bool hasUnnamedFiles(const fs::path& dir) {
    files::RawFile file{};
    if (files::createUnnamed(dir, file) != 0) return false;
    files::closeFile(file);
    return true;
}

// One try at killing a check midway; false when the check ended before it could be killed
// (a busy machine can delay the kill that long), so that the caller tries again.
bool killedCheckLeavesTheEarlierSideFiles(const std::string& name) {
    ScratchDir dir;
    const std::string path = dir.file(name);

    // An earlier check of another version of the feed wrote all three side files.
    writeFile(path, makeRecord() + "\r\n" + makeRecord({{13, ""}}) + "\r\na,b\r\n");
    EXPECT_EQ(runProgram({KAVRO_CHECK_PROGRAM, name}, dir.path()).exitStatus, 2);
    const Folder earlier = folderSnapshot(dir.path());
    EXPECT_EQ(earlier.size(), 4u);

    // The new version is large and clean; the check is killed while it writes its OK file.
    const std::string input = cleanRecords(scaledForBuild(64 << 20));
    writeFile(path, input);
    ChildProgram check({KAVRO_CHECK_PROGRAM, name}, dir.path());
    while (check.running() && check.writingSize(dir.path()) < (2u << 20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    check.kill(SIGKILL);
    if (check.wait().signal != SIGKILL) return false;

    // Nothing else has changed. Where the system has files without a name, the temporaries
    // are such files and nothing of them is left; elsewhere one is left, named after its side
    // file.
    Folder afterKill = folderSnapshot(dir.path());
    if (!hasUnnamedFiles(dir.path())) {
        const std::optional<std::string> temporary = temporaryOfSize(dir.path(), 0);
        EXPECT_TRUE(temporary);
        if (!temporary) return true;
        EXPECT_EQ(temporary->rfind(name.substr(0, 200), 0), 0u) << *temporary;
        EXPECT_LT(afterKill[*temporary].size(), input.size());
        afterKill.erase(*temporary);
    }
    // So is its lock file, empty: the system let go of the lock with the process.
    const std::string lockName = lockFilePath(path).filename().string();
    EXPECT_TRUE(afterKill.count(lockName) == 1 && afterKill[lockName].empty());
    afterKill.erase(lockName);
    Folder expected = earlier;
    expected[name] = input;
    EXPECT_TRUE(afterKill == expected) << "the earlier side files were changed";

    // The next check removes the temporary and the side files that no longer apply.
    const ProgramRun rerun = runProgram({KAVRO_CHECK_PROGRAM, name}, dir.path());
    EXPECT_EQ(rerun.exitStatus, 0);
    const Folder final = folderSnapshot(dir.path());
    EXPECT_EQ(final.size(), 2u);
    const std::string okName = name + std::string(okSuffix);
    EXPECT_TRUE(final.count(okName) == 1 && final.at(okName) == input)
        << "the OK file is not the clean input";
    return true;
}

TEST(WholeSideFiles, KilledCheckLeavesTheEarlierSideFiles) {
    // The longest name is one whose temporary's name must be shortened to fit.
    for (const std::string& name : {std::string("feed.csv"), std::string(239, 'f') + ".csv"}) {
        SCOPED_TRACE(name);
        bool killed = false;
        for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
            killed = killedCheckLeavesTheEarlierSideFiles(name);
        }
        EXPECT_TRUE(killed) << "every check ended before it could be killed";
    }
}

TEST(WholeSideFiles, TemporaryOfAKilledCheckIsRemovedEvenWithoutAnOkFile) {
    // A run that writes no OK file still removes a temporary of that name.
    ScratchDir dir;
    const std::string path = dir.file("feed.csv");
    writeFile(path, "a,b\r\n");
    writeFile(path + ".OK.txt.incomplete", "half a record");
    writeFile(path + ".ERROR.txt.incomplete", "half a block");
    const ProgramRun run = runProgram({KAVRO_CHECK_PROGRAM, "feed.csv"}, dir.path());
    EXPECT_EQ(run.exitStatus, 2);
    const Folder folder = folderSnapshot(dir.path());
    EXPECT_EQ(folder.size(), 2u);
    EXPECT_EQ(folder.count("feed.csv.ERROR.txt"), 1u);
}

TEST(WholeSideFiles, LinkInTheTemporarysNameIsNotFollowed) {
    // Whoever may write in the folder may leave a link where a temporary will be made: the
    // check must not write through it into the file it points to.
    ScratchDir dir;
    const std::string input = makeRecord({{13, ""}}) + "\r\na,b\r\n";
    const CheckOutcome expected = checkBytes(dir, input, "reference.csv");
    writeFile(dir.file("feed.csv"), input);
    writeFile(dir.file("victim.txt"), "not to be touched");
    // The names that temporaries once had, the earlier files' backups and the intent record.
    for (const char* suffix : {".OK.txt", ".ERROR.txt", ".WARNING.txt"}) {
        fs::create_symlink("victim.txt",
                           dir.file("feed.csv" + std::string(suffix) + ".incomplete"));
        fs::create_symlink("victim.txt", backupName(dir.file("feed.csv" + std::string(suffix))));
    }
    fs::create_symlink("victim.txt", intentRecordName(dir.file("feed.csv")));
    const ProgramRun run = runProgram({KAVRO_CHECK_PROGRAM, "feed.csv"}, dir.path());
    EXPECT_EQ(run.exitStatus, 2);
    Folder folder = folderSnapshot(dir.path());
    EXPECT_EQ(folder["victim.txt"], "not to be touched");
    EXPECT_EQ(folder["feed.csv.OK.txt"], expected.ok);
    EXPECT_EQ(folder["feed.csv.ERROR.txt"], expected.error);
    EXPECT_EQ(folder["feed.csv.WARNING.txt"], expected.warning);
    EXPECT_EQ(folder.size(), 9u) << "a temporary was left";  // with the reference's four files
}

// Checks `path` in a child process whose files may grow to `limit` bytes at most, as on a disk
// that fills up, and returns the report.
std::string checkWithFileSizeLimit(const std::string& path, rlim_t limit) {
    int channel[2];
    if (pipe(channel) != 0) return "(no pipe)";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // A write past the limit then fails with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        const std::string report = reportOf(path);
        const bool whole =
            write(channel[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        _exit(whole ? 0 : 1);
    }
    close(channel[1]);
    std::string report;
    char piece[4096];
    for (ssize_t got; (got = read(channel[0], piece, sizeof piece)) > 0;) report.append(piece, got);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return report;
}

TEST(WholeSideFiles, FullDiskLeavesTheWholeEarlierSet) {
    ScratchDir dir;
    const std::string path = dir.file("feed.csv");
    // An earlier check wrote an OK and a WARNING file, and no ERROR file.
    writeFile(path, makeRecord() + "\r\n" + makeRecord({{13, ""}}) + "\r\n");
    EXPECT_EQ(runProgram({KAVRO_CHECK_PROGRAM, "feed.csv"}, dir.path()).exitStatus, 1);
    const Folder earlier = folderSnapshot(dir.path());
    ASSERT_EQ(earlier.size(), 3u);

    // The new version has rejected records and an OK file too large for the disk: the ERROR
    // file is whole, but it must not be put in place beside the earlier OK file, nor the stale
    // WARNING file removed.
    const std::string input = "a,b\r\n" + cleanRecords(4 << 20);
    writeFile(path, input);
    const std::string report = checkWithFileSizeLimit(path, 1 << 20);
    EXPECT_NE(report.find("ERROR: The output file " + path + ".OK.txt could not be written (" +
                          std::strerror(EFBIG) + ").\r\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find(".ERROR.txt could not"), std::string::npos) << report;
    Folder after = folderSnapshot(dir.path());
    Folder expected = earlier;
    expected["feed.csv"] = input;
    EXPECT_TRUE(after == expected) << "the side files are not the earlier set";

    // With room enough, the same check puts its whole set in place.
    EXPECT_EQ(runProgram({KAVRO_CHECK_PROGRAM, "feed.csv"}, dir.path()).exitStatus, 2);
    after = folderSnapshot(dir.path());
    EXPECT_EQ(after.count("feed.csv.WARNING.txt"), 0u);
    EXPECT_EQ(after["feed.csv.OK.txt"], input.substr(5));
    EXPECT_EQ(after.count("feed.csv.ERROR.txt"), 1u);
}

}  // namespace
}  // namespace kavro::testing
