// One check of an input at a time: a second check of a file that is being checked is refused
// at once and leaves everything as it was; the first one finishes whole; other files, and
// entries under the lock file's name that are not lock files, are not in the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "gated_check.h"
#include "kavro/system_files.h"
#include "test_support.h"

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;
using Folder = std::map<std::string, std::string>;

// Several blocks, so that the check reports progress, and holds, before it ends; with an
// accepted, a rejected and a warned record, so that it writes all three side files.
std::string mixedRecords() {
    const std::string record = makeRecord() + "\r\n";
    std::string input = "a,b\r\n" + makeRecord({{18, "true"}}) + "\r\n";
    while (input.size() < (3u << 20)) input += record;
    return input;
}

std::string entryName(const fs::path& path) { return files::pathText(path.filename()); }

void plantEarlierSideFiles(const fs::path& input) {
    for (SideFile which : allSideFiles) {
        writeFile(sideFilePath(input, which).string(),
                  "earlier " + std::string(sideFileLabel(which)));
    }
}

// The side files that a check of these bytes writes, by their suffix.
Folder sideFilesOf(const std::string& bytes) {
    ScratchDir dir;
    const CheckOutcome outcome = checkBytes(dir, bytes, "reference.csv");
    return {{std::string(okSuffix), outcome.ok.value_or("(none)")},
            {std::string(errorSuffix), outcome.error.value_or("(none)")},
            {std::string(warningSuffix), outcome.warning.value_or("(none)")}};
}

// A check held midway on another thread, as a window runs it.
class HeldCheck {
  public:
    explicit HeldCheck(const fs::path& path) {
        gate_.holdFromNow();
        thread_ = std::thread([this, path] { summary_ = gate_(path, recorder_, CheckControl{}); });
        gate_.waitUntilReached(1);
    }
    ~HeldCheck() {
        if (thread_.joinable()) finish();
    }
    const Summary& finish() {
        gate_.release();
        thread_.join();
        return summary_;
    }

  private:
    GatedCheck gate_;
    FindingRecorder recorder_;
    Summary summary_;
    std::thread thread_;
};

struct Names {
    const char* what;
    std::string input;
    std::string other;  // another input in the same folder
    // Whether the side files' names fit in a folder entry; past 248 bytes even the OK file's
    // does not, while the lock file's name is cut to fit.
    bool sideFilesFit;
};

bool refusedAsBusy(const Summary& summary) {
    return std::find(summary.ioErrors.begin(), summary.ioErrors.end(), FindingKind::InputBusy) !=
           summary.ioErrors.end();
}

// What the folder holds after both checks: the inputs, with the side files when they fit.
Folder expectedFolder(const Names& names, const std::string& bytes) {
    const std::string otherBytes = makeRecord() + "\r\n";
    Folder expected = {{names.input, bytes}, {names.other, otherBytes}};
    if (!names.sideFilesFit) return expected;
    expected[names.other + std::string(okSuffix)] = otherBytes;
    for (const auto& [suffix, content] : sideFilesOf(bytes))
        expected[names.input + suffix] = content;
    return expected;
}

TEST(InputLock, SecondCheckOfAFileBeingCheckedIsRefusedAndTheFirstEndsWhole) {
    // The long names share all but their last bytes, past the part that a lock file's name
    // that is cut to fit keeps.
    const Names cases[] = {
        {"short names", "stock.csv", "stock2.csv", true},
        {"250-byte names", std::string(246, 'n') + ".csv", std::string(246, 'n') + ".tsv", false},
    };
    const std::string bytes = mixedRecords();
    for (const Names& names : cases) {
        SCOPED_TRACE(names.what);
        ScratchDir dir;
        const fs::path path = dir.path() / names.input;
        const fs::path other = dir.path() / names.other;
        writeFile(path.string(), bytes);
        writeFile(other.string(), makeRecord() + "\r\n");
        if (names.sideFilesFit) plantEarlierSideFiles(path);
        EXPECT_LE(entryName(lockFilePath(path)).size(), 255u);

        HeldCheck first(path);
        const Folder midway = folderSnapshot(dir.path());
        Summary second;
        const std::string report = reportOf(path, &second);
        EXPECT_EQ(report, "ERROR: The input file " + files::pathText(path) +
                              " is being checked by another program; no side file was "
                              "changed.\r\n");
        EXPECT_EQ(second.ioErrors, std::vector<FindingKind>{FindingKind::InputBusy});
        EXPECT_EQ(second.errors, 1u);
        EXPECT_EQ(exitStatusOf(second), 3);
        EXPECT_EQ(folderSnapshot(dir.path()), midway) << "the refused check changed the folder";

        // Another file is not held by this one's check.
        Summary otherSummary;
        reportOf(other, &otherSummary);
        EXPECT_FALSE(refusedAsBusy(otherSummary));
        EXPECT_EQ(otherSummary.ioErrors.empty(), names.sideFilesFit);

        const Summary firstSummary = first.finish();
        EXPECT_FALSE(refusedAsBusy(firstSummary));
        EXPECT_EQ(firstSummary.ioErrors.empty(), names.sideFilesFit);
        EXPECT_EQ(folderSnapshot(dir.path()), expectedFolder(names, bytes))
            << "the first check's set is not whole, or a temporary or lock file was left";

        // Once it has ended, the file can be checked again.
        Summary again;
        reportOf(path, &again);
        EXPECT_FALSE(refusedAsBusy(again));
    }
}

struct InTheWay {
    const char* what;
    void (*make)(const fs::path& lockFile);
};

TEST(InputLock, AnEntryUnderTheLockFilesNameThatIsNoLockFileIsLeftAloneAndTheCheckRuns) {
    const InTheWay cases[] = {
        {"a folder", [](const fs::path& lockFile) { fs::create_directory(lockFile); }},
        {"a file with bytes in it",
         [](const fs::path& lockFile) { writeFile(lockFile.string(), "someone's notes"); }},
#ifndef _WIN32
        {"a link to a file not there yet",
         [](const fs::path& lockFile) { fs::create_symlink("victim.txt", lockFile); }},
#endif
    };
    for (const InTheWay& entry : cases) {
        SCOPED_TRACE(entry.what);
        ScratchDir dir;
        const fs::path path = dir.path() / "stock.csv";
        writeFile(path.string(), makeRecord() + "\r\n");
        entry.make(lockFilePath(path));
        Folder expected = folderSnapshot(dir.path());
        Summary summary;
        reportOf(path, &summary);
        EXPECT_TRUE(summary.ioErrors.empty());
        expected["stock.csv.OK.txt"] = makeRecord() + "\r\n";
        EXPECT_EQ(folderSnapshot(dir.path()), expected);
    }
}

TEST(InputLock, AnEmptyLockFileThatNoOneHoldsIsTakenAndRemoved) {
    // As a check that was killed leaves it where the system does not remove it.
    ScratchDir dir;
    const fs::path path = dir.path() / "stock.csv";
    writeFile(path.string(), makeRecord() + "\r\n");
    writeFile(lockFilePath(path).string(), "");
    Summary summary;
    reportOf(path, &summary);
    EXPECT_TRUE(summary.ioErrors.empty());
    EXPECT_FALSE(fs::exists(lockFilePath(path)));
    EXPECT_TRUE(fs::exists(sideFilePath(path, SideFile::Ok)));
}

TEST(InputLock, AnInputThatCannotBeOpenedTakesNoLock) {
    ScratchDir dir;
    const fs::path path = dir.path() / "missing.csv";
    files::FileLock held(lockFilePath(path));
    ASSERT_EQ(held.state(), files::FileLock::State::Held);
    Summary summary;
    reportOf(path, &summary);
    EXPECT_EQ(summary.ioErrors, std::vector<FindingKind>{FindingKind::InputUnopenable});
}

}  // namespace
}  // namespace kavro::testing
