// Every failure of input and output names its file and the system's reason, taken where the
// call failed, and leaves the earlier side files as they were.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "kavro/system_files.h"
#include "side_file_set.h"
#include "test_support.h"

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;
using files::Operation;

// One record from the defaults; most cases build their input from it. The append in the
// input-changed case adds this same record.
const std::string valid = makeRecord() + "\r\n";
// A record with field 13 emptied. The long-name case includes it so that the check has a Warning
// side file whose name it must fail to create.
const std::string warned = makeRecord({{13, ""}}) + "\r\n";
constexpr std::string_view earlierText = "earlier";

// One injected failure. InjectedFault is given `call`, the number of the call of `operation` that
// it takes over; that call returns what `action` returns instead of doing its work. With no action
// given, that is the disk error.
struct Fault {
    long call;
    Operation operation;
    // What the call does instead, given the input's path.
    std::function<files::SystemError(const fs::path&)> action = [](const fs::path&) {
        return diskError();
    };
};

struct FailureCase {
    const char* what;
    std::string name;   // of the input
    std::string input;  // its bytes; none: no input
    std::vector<SideFile> earlier;
    std::function<void(const fs::path& input)> prepare;
    std::optional<Fault> fault;
    FindingKind kind;
    std::function<fs::path(const fs::path& input)> file;  // the one the finding names
    // The system text that the finding must carry. It is empty for the changed input, where no
    // system call failed.
    std::string reason;
    // Whether each earlier side file still holds "earlier" after the check. Only the backup case
    // sets it false, because there the new set has already replaced the earlier one.
    bool earlierStays = true;
};

// These give the path that the finding must name, worked out from the input's path once the
// scratch folder exists.
fs::path inputItself(const fs::path& input) { return input; }
std::function<fs::path(const fs::path&)> sideFile(SideFile which) {
    return [which](const fs::path& input) { return sideFilePath(input, which); };
}
void nothing(const fs::path&) {}

std::vector<FailureCase> failureCases() {
    // The text of the injected error, worked out once; each faulted case expects it as the reason.
    const std::string disk = files::errorText(diskError());
    // The input grows by a record while the check runs.
    const auto appendRecord = [](const fs::path& input) {
        std::ofstream(input, std::ios::binary | std::ios::app) << valid;
        // Unlike the default action, this returns a SystemError of 0 rather than the disk error.
        // The case expects an InputChanged finding with an empty reason, not an output failure.
        return files::SystemError(0);
    };
    // The call numbers follow the order of the check's writes. With only an OK file, the second
    // write is the intent record. When "a,b" adds an Error file, the second write is that file's,
    // so that case names the Error file.
    std::vector<FailureCase> cases = {
        {"input missing",
         "stock.csv",
         {},
         {},
         nothing,
         {},
         FindingKind::InputUnopenable,
         inputItself,
         missingFileReason()},
        {"a folder in the OK file's place",
         "stock.csv",
         valid,
         {SideFile::Warning},
         [](const fs::path& input) { fs::create_directory(sideFilePath(input, SideFile::Ok)); },
         {},
         FindingKind::OutputUnwritable,
         sideFile(SideFile::Ok),
         files::errorText(files::isAFolder())},
        {"a temporary cannot be created",
         "stock.csv",
         valid,
         {SideFile::Ok},
         nothing,
         Fault{1, Operation::Create},
         FindingKind::OutputUnwritable,
         sideFile(SideFile::Ok),
         disk},
        {"a write fails",
         "stock.csv",
         valid + "a,b\r\n",
         {SideFile::Error},
         nothing,
         Fault{2, Operation::Write},
         FindingKind::OutputUnwritable,
         sideFile(SideFile::Error),
         disk},
        {"a close fails",
         "stock.csv",
         valid,
         {SideFile::Ok},
         nothing,
         Fault{1, Operation::Close},
         FindingKind::OutputUnwritable,
         sideFile(SideFile::Ok),
         disk},
        {"the intent record cannot be written",
         "stock.csv",
         valid,
         {SideFile::Ok},
         nothing,
         Fault{2, Operation::Write},
         FindingKind::OutputUnwritable,
         intentRecordName,
         disk},
        {"a stale file cannot be moved aside",
         "stock.csv",
         valid,
         {SideFile::Warning},
         nothing,
         Fault{1, Operation::Rename},
         FindingKind::StaleUnremovable,
         sideFile(SideFile::Warning),
         disk},
        {"a new file cannot be put in place",
         "stock.csv",
         valid,
         {SideFile::Ok},
         nothing,
         Fault{2, Operation::Rename},
         FindingKind::OutputUnwritable,
         sideFile(SideFile::Ok),
         disk},
        // After the record is gone the new set stands; the backup is named for the next check.
        {"an earlier file's backup cannot be removed",
         "stock.csv",
         valid,
         {SideFile::Ok},
         nothing,
         Fault{2, Operation::Remove},
         FindingKind::StaleUnremovable,
         [](const fs::path& input) { return backupName(sideFilePath(input, SideFile::Ok)); },
         disk,
         false},
        {"the input changed",
         "stock.csv",
         valid,
         {SideFile::Ok},
         nothing,
         Fault{1, Operation::Create, appendRecord},
         FindingKind::InputChanged,
         inputItself,
         ""},
    };
#ifndef _WIN32
    // Windows limits the whole path to fewer units than this name has.
    cases.push_back({"a side file's name too long",
                     std::string(244, 'n'),
                     valid + warned + "a,b\r\n",
                     {SideFile::Ok, SideFile::Error},
                     nothing,
                     {},
                     FindingKind::OutputUnwritable,
                     sideFile(SideFile::Warning),
                     std::strerror(ENAMETOOLONG)});
    // Reading /proc/self/mem from offset 0 fails with EIO, because nothing is mapped at that
    // address. No input bytes are given, so the link takes the input's place.
    cases.push_back({"a read fails",
                     "stock.csv",
                     {},
                     {SideFile::Ok},
                     [](const fs::path& input) { fs::create_symlink("/proc/self/mem", input); },
                     {},
                     FindingKind::ReadFailed,
                     inputItself,
                     std::strerror(EIO)});
#endif
    // Two cases are added only where the platform allows them, so the number of cases differs by
    // platform.
    return cases;
}

TEST(IoFailures, NameTheirFileAndTheSystemsReasonAndKeepTheEarlierSet) {
    // The loop binds to the temporary vector, which lives until the loop ends. Each case gets a
    // fresh scratch folder.
    for (FailureCase& c : failureCases()) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const fs::path input = dir.path() / c.name;
        // An empty string means that no input file is written, so an empty input cannot be a case
        // of its own.
        if (!c.input.empty()) writeFile(input.string(), c.input);
        for (SideFile which : c.earlier) {
            writeFile(sideFilePath(input, which).string(), std::string(earlierText));
        }
        // This runs after the earlier side files are planted, so it can put something in a side
        // file's place or replace the input.
        c.prepare(input);
        FindingRecorder recorder;
        Summary summary;
        {
            // The fault lives only in this block, so it is gone before the folder is read back
            // below.
            std::optional<InjectedFault> fault;
            if (c.fault) {
                fault.emplace(
                    c.fault->call, [&] { return c.fault->action(input); }, c.fault->operation);
            }
            summary = checkFile(input, recorder);
            if (fault) {
                // This catches a case that ends with its finding for some other reason than the
                // injected call.
                EXPECT_TRUE(fault->reached());
            }
        }
        EXPECT_EQ(exitStatusOf(summary), 3);
        // The first finding of the kind is the one checked; any later ones of that kind are
        // ignored.
        const RecordedFinding* failure = nullptr;
        for (const RecordedFinding& f : recorder.findings) {
            if (f.finding.kind == c.kind && failure == nullptr) failure = &f;
        }
        ASSERT_NE(failure, nullptr) << "no finding of the kind";
        EXPECT_EQ(failure->file, files::pathText(c.file(input)));
        EXPECT_EQ(failure->reason, c.reason);
        // The report's line of a failed read names the line, not the file.
        if (c.kind != FindingKind::ReadFailed) {
            EXPECT_NE(failure->message.find(failure->file), std::string::npos);
        }
        for (SideFile which : c.earlier) {
            // A missing file reads as nullopt, which never equals earlierText. So a removed
            // earlier file counts as changed.
            const std::optional<std::string> now = readFile(sideFilePath(input, which).string());
            EXPECT_EQ(now == earlierText, c.earlierStays) << sideFileLabel(which);
        }
        // No side file may leave a temporary behind, whichever step failed.
        for (SideFile which : allSideFiles) EXPECT_FALSE(temporarySize(sideFilePath(input, which)));
    }
}

// Its set would not be put in place, so the check reads no further than its first failed
// write: an endless input on a full disk ends.
TEST(IoFailures, TheFirstFailedWriteEndsTheCheck) {
    ScratchDir dir;
    std::string input;
    while (input.size() < (16u << 20)) input += valid;
    const fs::path path = dir.path() / "stock.csv";
    writeFile(path.string(), input);
    FindingRecorder recorder;
    // Only the first write fails, so every later write would succeed if the check went on.
    const InjectedFault fault(1, diskError(), Operation::Write);
    const Summary summary = checkFile(path, recorder);
    // Stopping after a failed write is not a cancellation.
    EXPECT_FALSE(summary.cancelled);
    EXPECT_EQ(summary.ioErrors, std::vector<FindingKind>{FindingKind::OutputUnwritable});
    ASSERT_FALSE(recorder.progressReports.empty());
    // The last progress report and the record count both stay under half the input. That shows the
    // reading stopped early rather than running on to the end.
    EXPECT_LT(recorder.progressReports.back().first, input.size() / 2);
    EXPECT_LT(summary.records, input.size() / valid.size() / 2);
}

}  // namespace
}  // namespace kavro::testing
