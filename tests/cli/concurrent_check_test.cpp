// kavro-check on a file that another program checks at the same time: refused at once with
// input-busy and exit status 3, with nothing changed; a lock of a killed check blocks nothing;
// and two checks started together end, every time, with one whole set of side files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "kavro/system_files.h"
#include "test_support.h"

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;
using Folder = std::map<std::string, std::string>;
using nlohmann::json;

// SIGKILL; Windows ends the process with 128 and its number as the status.
constexpr int killSignal = 9;

const std::string trailer = "\r\nFor more information check:\r\n" KAVRO_GUIDE_ADDRESS "\r\n";

std::string busyReport(const std::string& name) {
    return "ERROR: The input file " + name +
           " is being checked by another program; no side file was changed.\r\n" + trailer;
}

// Large enough that a check takes a while; with records for all three side files.
std::string mixedFeed(std::size_t size) {
    const std::string record = makeRecord() + "\r\n";
    std::string feed = "a,b\r\n" + makeRecord({{18, "true"}}) + "\r\n";
    feed.reserve(size + record.size());
    while (feed.size() < size) feed += record;
    return feed;
}

void plantSideFiles(const ScratchDir& dir, const std::string& name, const std::string& text) {
    for (SideFile which : allSideFiles) {
        writeFile(dir.file(name + std::string(suffixOf(which))),
                  text + " " + std::string(sideFileLabel(which)));
    }
}

TEST(ConcurrentCheck, FileThatAnotherProgramChecksIsRefusedAtOnceAndLeftAsItWas) {
    ScratchDir dir;
    writeFile(dir.file("stock.csv"), mixedFeed(1 << 16));
    writeFile(dir.file("other.csv"), makeRecord() + "\r\n");
    plantSideFiles(dir, "stock.csv", "earlier");
    // This test program is the other one: it holds the lock that a check of the file takes.
    const files::FileLock held(lockFilePath(dir.path() / "stock.csv"));
    ASSERT_EQ(held.state(), files::FileLock::State::Held);
    const Folder before = folderSnapshot(dir.path());

    const ProgramRun text = runProgram({KAVRO_CHECK_PROGRAM, "stock.csv"}, dir.path());
    EXPECT_EQ(text.exitStatus, 3) << text.err;
    EXPECT_EQ(text.out, busyReport("stock.csv"));

    const ProgramRun jsonRun =
        runProgram({KAVRO_CHECK_PROGRAM, "--format=json", "stock.csv"}, dir.path());
    EXPECT_EQ(jsonRun.exitStatus, 3);
    const std::size_t lineEnd = jsonRun.out.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << jsonRun.out;
    const json finding = json::parse(jsonRun.out.substr(0, lineEnd));
    const json summary = json::parse(jsonRun.out.substr(lineEnd + 1)).at("summary");
    EXPECT_EQ(finding.at("kind"), "input-busy");
    EXPECT_EQ(finding.at("severity"), "error");
    EXPECT_EQ(summary.at("status"), 3);
    EXPECT_EQ(summary.at("ioErrors"), json::array({"input-busy"}));
    EXPECT_EQ(summary.at("sideFiles"),
              json({{"OK", nullptr}, {"ERROR", nullptr}, {"WARNING", nullptr}}));
    EXPECT_EQ(folderSnapshot(dir.path()), before) << "a refused check changed the folder";

    // Another file in the same folder is not held.
    const ProgramRun other = runProgram({KAVRO_CHECK_PROGRAM, "other.csv"}, dir.path());
    EXPECT_EQ(other.exitStatus, 0) << other.out;
}

// One try at killing a check while it holds its lock; false when it ended first.
bool killedChecksLockBlocksNothing() {
    ScratchDir dir;
    const std::string input = mixedFeed(16 << 20);
    writeFile(dir.file("feed.csv"), input);
    const fs::path lockFile = lockFilePath(dir.path() / "feed.csv");
    {
        ChildProgram check({KAVRO_CHECK_PROGRAM, "feed.csv"}, dir.path());
        while (check.running() && !fs::exists(lockFile)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        check.kill(killSignal);
        const ProgramRun killed = check.wait();
        if (killed.signal != killSignal && killed.exitStatus != 128 + killSignal) return false;
    }
    const ProgramRun next = runProgram({KAVRO_CHECK_PROGRAM, "feed.csv"}, dir.path());
    EXPECT_EQ(next.exitStatus, 2) << next.out;
    EXPECT_EQ(next.out.find("being checked by another program"), std::string::npos) << next.out;
    const Folder folder = folderSnapshot(dir.path());
    EXPECT_EQ(folder.size(), 4u) << "a temporary or the lock file was left";
    EXPECT_EQ(folder.count("feed.csv.OK.txt"), 1u);
    return true;
}

TEST(ConcurrentCheck, LockOfAKilledCheckBlocksNoLaterCheck) {
    bool killed = false;
    for (int attempt = 0; attempt < 5 && !killed; ++attempt)
        killed = killedChecksLockBlocksNothing();
    EXPECT_TRUE(killed) << "every check ended before it could be killed";
}

// Two checks of one file started together, again and again. Whichever way they meet, one is
// refused at once or they run one after the other: every run ends with the new set whole.
TEST(ConcurrentCheck, TwoChecksStartedTogetherLeaveOneWholeSet) {
    constexpr int runs = 30;
    ScratchDir reference;
    const std::string feed = mixedFeed(2 << 20);
    writeFile(reference.file("feed.csv"), feed);
    const ProgramRun alone = runProgram({KAVRO_CHECK_PROGRAM, "feed.csv"}, reference.path());
    ASSERT_EQ(alone.exitStatus, 2);
    const Folder newSet = folderSnapshot(reference.path());
    ASSERT_EQ(newSet.size(), 4u);

    ScratchDir dir;
    writeFile(dir.file("feed.csv"), feed);
    int refusals = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        plantSideFiles(dir, "feed.csv", "earlier, run " + std::to_string(run));
        ChildProgram first({KAVRO_CHECK_PROGRAM, "feed.csv"}, dir.path());
        ChildProgram second({KAVRO_CHECK_PROGRAM, "feed.csv"}, dir.path());
        int busy = 0;
        for (const ProgramRun& ended : {first.wait(), second.wait()}) {
            if (ended.exitStatus == 3 && ended.out == busyReport("feed.csv")) {
                ++busy;
                continue;
            }
            EXPECT_EQ(ended.exitStatus, alone.exitStatus) << ended.out;
            EXPECT_EQ(ended.out, alone.out);
        }
        EXPECT_LE(busy, 1) << "both checks were refused";
        refusals += busy;
        EXPECT_EQ(folderSnapshot(dir.path()), newSet)
            << "not the new set whole, or a temporary or the lock file was left";
    }
    std::cout << "two checks at once, " << runs << " runs: " << refusals
              << " with the second refused as busy\n";
}

}  // namespace
}  // namespace kavro::testing
