// SIGINT and SIGTERM cancel a check cleanly: the program exits with 128 plus the signal, no
// temporary is left and the side files of the earlier check are as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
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

struct Case {
    const char* name;
    int signal;
    const char* format;
};

// One try at signalling a check midway; false when the check ended before the signal landed
// (a busy machine can delay the signal that long), so that the caller tries again.
bool signalledCheckLeavesTheEarlierSideFiles(const Case& c) {
    ScratchDir dir;
    const std::string name = "feed.csv";
    writeFile(dir.file(name), makeRecord() + "\r\n" + makeRecord({{13, ""}}) + "\r\na,b\r\n");
    EXPECT_EQ(runProgram({KAVRO_CHECK_PROGRAM, name}, dir.path()).exitStatus, 2);
    Folder expected = folderSnapshot(dir.path());
    EXPECT_EQ(expected.size(), 4u);

    const std::string input = cleanRecords(scaledForBuild(64 << 20));
    writeFile(dir.file(name), input);
    expected[name] = input;
    ChildProgram check({KAVRO_CHECK_PROGRAM, c.format, name}, dir.path());
    // Midway: the OK file's temporary has grown past its first megabyte.
    while (check.running() && check.writingSize(dir.path()) < (1u << 20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    check.kill(c.signal);
    const ProgramRun run = check.wait();
    if (run.exitStatus == 0) return false;

    EXPECT_EQ(run.signal, 0) << "killed by the signal instead of cancelled";
    EXPECT_EQ(run.exitStatus, 128 + c.signal);
    EXPECT_EQ(folderSnapshot(dir.path()), expected) << "a temporary left or a side file changed";
    EXPECT_EQ(run.err, "kavro-check: feed.csv: check cancelled\n");
    if (std::string(c.format) == "--format=json") {
        const std::string last = run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
        const nlohmann::json summary = nlohmann::json::parse(last).at("summary");
        EXPECT_EQ(summary.at("cancelled"), true);
        EXPECT_EQ(summary.at("status"), 128 + c.signal);
        EXPECT_EQ(summary.at("sideFiles"),
                  nlohmann::json({{"OK", nullptr}, {"ERROR", nullptr}, {"WARNING", nullptr}}));
    } else {
        // A cancelled check is no verdict: the clean input's success sentence is not given.
        EXPECT_EQ(run.out.find(successSentence), std::string::npos);
    }
    return true;
}

TEST(CancelledCheck, SignalLeavesTheEarlierSideFiles) {
    const Case cases[] = {
        {"SIGINT, text", SIGINT, "--format=text"},
        {"SIGTERM, JSON", SIGTERM, "--format=json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool cancelled = false;
        for (int attempt = 0; attempt < 5 && !cancelled; ++attempt) {
            cancelled = signalledCheckLeavesTheEarlierSideFiles(c);
        }
        EXPECT_TRUE(cancelled) << "every check ended before the signal landed";
    }
}

}  // namespace
}  // namespace kavro::testing
