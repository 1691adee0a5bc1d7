// Side files are whole or absent: a check killed midway leaves the side files of the earlier
// check as they were and no half-written OK file, and the next check cleans up after it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "hostile_support.h"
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
    while (check.running() && !temporaryOfSize(dir.path(), 2 << 20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    check.kill(SIGKILL);
    if (check.wait().signal != SIGKILL) return false;

    // A temporary is left, named after its side file; nothing else has changed.
    const std::optional<std::string> temporary = temporaryOfSize(dir.path(), 0);
    EXPECT_TRUE(temporary);
    if (!temporary) return true;
    EXPECT_EQ(temporary->rfind(name.substr(0, 200), 0), 0u) << *temporary;
    Folder afterKill = folderSnapshot(dir.path());
    EXPECT_LT(afterKill[*temporary].size(), input.size());
    afterKill.erase(*temporary);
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
    for (const char* suffix : {".OK.txt", ".ERROR.txt", ".WARNING.txt"}) {
        fs::create_symlink("victim.txt",
                           dir.file("feed.csv" + std::string(suffix) + ".incomplete"));
    }
    const ProgramRun run = runProgram({KAVRO_CHECK_PROGRAM, "feed.csv"}, dir.path());
    EXPECT_EQ(run.exitStatus, 2);
    Folder folder = folderSnapshot(dir.path());
    EXPECT_EQ(folder["victim.txt"], "not to be touched");
    EXPECT_EQ(folder["feed.csv.OK.txt"], expected.ok);
    EXPECT_EQ(folder["feed.csv.ERROR.txt"], expected.error);
    EXPECT_EQ(folder["feed.csv.WARNING.txt"], expected.warning);
    EXPECT_EQ(folder.size(), 9u) << "a temporary was left";  // with the reference's four files
}

}  // namespace
}  // namespace kavro::testing
