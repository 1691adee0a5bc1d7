// A check whose input changes while it runs puts no side file in place: they would mix what
// was read before the change with what was read after it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "gated_check.h"
#include "kavro/system_files.h"
#include "test_support.h"

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;

// Several blocks, so that the check reports progress, and holds, before it ends.
std::string cleanRecords() {
    const std::string record = makeRecord() + "\r\n";
    std::string input;
    while (input.size() < (3u << 20)) input += record;
    return input;
}

void appendRecord(const fs::path& path) {
    std::ofstream(path, std::ios::binary | std::ios::app) << makeRecord() << "\r\n";
}

// The same size; the modification time is set ahead, as a coarse clock could leave it as it was.
void overwriteInPlace(const fs::path& path) {
    const fs::file_time_type modified = fs::last_write_time(path);
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(0);
    file << 'X';
    file.close();
    fs::last_write_time(path, modified + std::chrono::seconds(1));
}

#ifndef _WIN32
// Another file of the same bytes, size and modification time under the name.
void replaceByRename(const fs::path& path) {
    const fs::path other = path.string() + ".new";
    fs::copy_file(path, other);
    fs::last_write_time(other, fs::last_write_time(path));
    fs::rename(other, path);
}
#endif

struct Change {
    const char* name;
    std::function<void(const fs::path&)> make;
};

TEST(InputChange, NoSideFileIsPutInPlaceAndTheReportSaysWhy) {
    const Change changes[] = {
        {"appended to", appendRecord},
        {"overwritten in place", overwriteInPlace},
#ifndef _WIN32
        // Windows replaces no file that is held open, as the check holds its input.
        {"replaced by another file", replaceByRename},
#endif
    };
    for (const Change& change : changes) {
        ScratchDir dir;
        const fs::path path = dir.file("feed.csv");
        writeFile(path.string(), cleanRecords());
        for (SideFile which : allSideFiles) {
            writeFile(sideFilePath(path, which).string(),
                      "earlier " + std::string(sideFileLabel(which)));
        }
        GatedCheck gate;
        gate.holdFromNow();
        std::string report;
        Summary summary;
        std::thread check([&] {
            ReportWriter writer([&report](std::string_view piece) { report += piece; });
            summary = gate(path, writer, CheckControl{});
            writer.finish();
        });
        gate.waitUntilReached(1);
        change.make(path);
        std::map<std::string, std::string> expected = folderSnapshot(dir.path());
        // The check's lock goes with it.
        expected.erase(lockFilePath(path).filename().string());
        gate.release();
        check.join();

        EXPECT_EQ(folderSnapshot(dir.path()), expected)
            << change.name << ": a side file changed or a temporary was left";
        EXPECT_EQ(summary.ioErrors, std::vector<FindingKind>{FindingKind::InputChanged})
            << change.name;
        EXPECT_EQ(exitStatusOf(summary), 3) << change.name;
        const std::string line = "ERROR: The input file " + files::pathText(path) +
                                 " changed while it was checked; no side file was written.";
        EXPECT_NE(report.find(line), std::string::npos) << change.name << ": " << report;
    }
}

TEST(InputChange, AnUnchangedInputPublishesItsSideFiles) {
    ScratchDir dir;
    const fs::path path = dir.file("feed.csv");
    const std::string input = cleanRecords();
    writeFile(path.string(), input);
    GatedCheck gate;
    gate.release();
    ReportWriter writer([](std::string_view) {});
    const Summary summary = gate(path, writer, CheckControl{});
    EXPECT_TRUE(summary.ioErrors.empty());
    EXPECT_EQ(readFile(sideFilePath(path, SideFile::Ok).string()).value_or(""), input);
}

}  // namespace
}  // namespace kavro::testing
