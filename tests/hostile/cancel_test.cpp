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

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#endif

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

#ifndef _WIN32
// Far beyond any delay of a loaded machine: without the fix, the check never ends at all.
constexpr auto endBound = std::chrono::seconds(60);

// Waits for the child to end; kills it when it has not ended by the bound.
std::optional<ProgramRun> endsWithin(ChildProgram& child, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (child.running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            child.kill(SIGKILL);
            child.wait();
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return child.wait();
}

// The write end of the FIFO, opened once the check has opened the read end.
int openWriteEnd(const std::string& fifo) {
    const auto deadline = std::chrono::steady_clock::now() + endBound;
    for (;;) {
        const int descriptor = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor >= 0 || std::chrono::steady_clock::now() > deadline) return descriptor;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

enum class Writer { None, Stalled, EndlessNuls };

struct FifoCase {
    const char* name;
    Writer writer;
    int signal;
};

// Writes NUL bytes until the reader has gone.
void writeNuls(int descriptor, const std::atomic<bool>& stop) {
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    const std::string nuls(1 << 16, '\0');
    while (!stop.load() && ::write(descriptor, nuls.data(), nuls.size()) > 0) {
    }
}

// A check that waits on a FIFO, for a writer or for its bytes, ends on the signal as any
// cancelled check does. /dev/zero's endless NULs, one record that never ends, end as well.
TEST(CancelledCheck, SignalEndsACheckThatWaitsForInput) {
    std::signal(SIGPIPE, SIG_IGN);
    const FifoCase cases[] = {
        {"no writer, SIGINT", Writer::None, SIGINT},
        {"a stalled writer, SIGTERM", Writer::Stalled, SIGTERM},
        {"endless NULs, SIGINT", Writer::EndlessNuls, SIGINT},
    };
    for (const FifoCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string fifo = dir.file("feed.csv");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        ChildProgram check({KAVRO_CHECK_PROGRAM, "feed.csv"}, dir.path());
        int writeEnd = -1;
        std::atomic<bool> stopWriting{false};
        std::thread writer;
        if (c.writer != Writer::None) {
            writeEnd = openWriteEnd(fifo);
            ASSERT_GE(writeEnd, 0);
        }
        if (c.writer == Writer::Stalled) {
            const std::string start = makeRecord().substr(0, 40);
            ASSERT_EQ(::write(writeEnd, start.data(), start.size()), ssize_t(start.size()));
        } else if (c.writer == Writer::EndlessNuls) {
            writer = std::thread(writeNuls, writeEnd, std::cref(stopWriting));
        }
        // Long enough for the check to be waiting, or well into the NULs.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        check.kill(c.signal);
        const std::optional<ProgramRun> run = endsWithin(check, endBound);
        stopWriting = true;
        if (writer.joinable()) writer.join();
        if (writeEnd >= 0) ::close(writeEnd);
        ASSERT_TRUE(run.has_value()) << "the check did not end on the signal";
        EXPECT_EQ(run->signal, 0);
        EXPECT_EQ(run->exitStatus, 128 + c.signal);
        EXPECT_EQ(run->err, "kavro-check: feed.csv: check cancelled\n");
        // Nothing but the FIFO: no temporary, no side file.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}
#endif

}  // namespace
}  // namespace kavro::testing
