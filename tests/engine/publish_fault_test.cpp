// Every call of the file layer in a check, made to fail or to end the process: the side files
// are then exactly the earlier set or exactly the new one, never a mix, and nothing else is
// left beside them once the next check has run.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>

#include "kavro/system_files.h"
#include "side_file_set.h"
#include "test_support.h"

#ifndef _WIN32
#include <csignal>
#endif

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;
using Folder = std::map<std::string, std::string>;

// The earlier and the new version of one input.
struct Versions {
    const char* what;
    std::string earlier;
    std::string next;
};

std::vector<Versions> versions() {
    const std::string valid = makeRecord() + "\r\n";
    const std::string warned = makeRecord({{13, ""}}) + "\r\n";
    return {
        {"every side file differs", valid + warned + "a,b\r\n",
         valid + valid + warned + warned + "a,b,c\r\n"},
        {"a stale WARNING file, an ERROR file new", valid + warned, "a,b\r\n" + valid + valid},
    };
}

// The folder that a check of `input` leaves, when the folder held `before`.
Folder checkedFolder(const Folder& before, const std::string& input) {
    ScratchDir dir;
    for (const auto& [name, bytes] : before) writeFile(dir.file(name), bytes);
    writeFile(dir.file("feed.csv"), input);
    FindingRecorder ignored;
    checkFile(dir.path() / "feed.csv", ignored);
    return folderSnapshot(dir.path());
}

// A folder where the earlier version was checked and the new one is about to be.
struct Scene {
    Folder earlier;
    Folder next;
    ScratchDir dir;
    fs::path input = dir.path() / "feed.csv";

    explicit Scene(const Versions& v) {
        earlier = checkedFolder({}, v.earlier);
        next = checkedFolder(earlier, v.next);
        earlier["feed.csv"] = v.next;
        for (const auto& [name, bytes] : earlier) writeFile(dir.file(name), bytes);
    }
    Folder now() const { return folderSnapshot(dir.path()); }
};

bool namesInjectedFault(const FindingRecorder& recorder) {
    for (const RecordedFinding& f : recorder.findings) {
        if (f.reason == files::errorText(diskError()) && !f.file.empty()) return true;
    }
    return false;
}

std::string names(const Folder& folder) {
    std::string text;
    for (const auto& entry : folder) text += entry.first + " ";
    return text;
}

// After a failure the earlier set stays or the new one stands; a backup that could not be
// removed after the new set was put in place is the one file that may be left, and the report
// names it.
void expectWholeSetAfterFailure(const Scene& scene, const FindingRecorder& recorder) {
    Folder now = scene.now();
    for (const RecordedFinding& f : recorder.findings) {
        const std::string name = fs::path(f.file).filename().string();
        const bool ofASet = scene.earlier.count(name) || scene.next.count(name);
        if (f.finding.kind == FindingKind::StaleUnremovable && !ofASet) now.erase(name);
    }
    EXPECT_TRUE(now == scene.earlier || now == scene.next)
        << "a mixed set or a file left: " << names(now);
}

TEST(PublishFaults, AFailedCallAtAnyPointLeavesOneWholeSet) {
    for (const Versions& v : versions()) {
        SCOPED_TRACE(v.what);
        long call = 1;
        for (;; ++call) {
            SCOPED_TRACE("call " + std::to_string(call));
            Scene scene(v);
            FindingRecorder recorder;
            Summary summary;
            bool reached = false;
            {
                const InjectedFault hook(call, diskError());
                summary = checkFile(scene.input, recorder);
                reached = hook.reached();
            }
            if (!reached) {
                EXPECT_EQ(scene.now(), scene.next);
                break;
            }
            EXPECT_EQ(exitStatusOf(summary), 3);
            EXPECT_TRUE(namesInjectedFault(recorder)) << "the system's reason is not given";
            expectWholeSetAfterFailure(scene, recorder);
        }
        // Every side file's creation, write and close, the record's, three renames aside and
        // in, and the removals.
        EXPECT_GT(call, 15);
    }
}

// One kill at each call of the file layer: no mix under the three names, and the next check
// first puts a whole set back.
TEST(PublishFaults, AKillAtAnyPointIsMendedByTheNextCheck) {
    for (const Versions& v : versions()) {
        SCOPED_TRACE(v.what);
        long call = 1;
        for (;; ++call) {
            SCOPED_TRACE("call " + std::to_string(call));
            Scene scene(v);
            const ProgramRun run = runProgram(
                {KAVRO_KILLED_CHECK_PROGRAM, std::to_string(call), files::pathText(scene.input)},
                scene.dir.path());
            if (run.exitStatus == 0) {
                EXPECT_EQ(scene.now(), scene.next);
                break;
            }
#ifdef _WIN32
            ASSERT_EQ(run.exitStatus, 128 + 9);
#else
            ASSERT_EQ(run.signal, SIGKILL);
#endif
            for (const auto& [name, bytes] : scene.now()) {
                if (scene.earlier.count(name) == 0 && scene.next.count(name) == 0) continue;
                const bool asEarlier = scene.earlier.count(name) && scene.earlier.at(name) == bytes;
                const bool asNext = scene.next.count(name) && scene.next.at(name) == bytes;
                EXPECT_TRUE(asEarlier || asNext) << name << " is neither set's";
            }
            // A cancelled check puts nothing of its own in place: what is left is what the
            // next check made of the killed one's leftovers.
            const std::atomic<bool> cancelled{true};
            FindingRecorder recorder;
            const Summary summary = checkFile(scene.input, recorder, {&cancelled});
            EXPECT_TRUE(summary.ioErrors.empty());
            const Folder mended = scene.now();
            EXPECT_TRUE(mended == scene.earlier || mended == scene.next)
                << "not one whole set, or a file left";
        }
        EXPECT_GT(call, 15);
    }
}

}  // namespace
}  // namespace kavro::testing
