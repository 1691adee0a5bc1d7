// Small fixtures shared by the test suites: scratch folders, files and valid records.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kavro/check.h"
#include "kavro/system_files.h"

namespace kavro::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

void writeFile(const std::string& path, const std::string& bytes);
// Every .csv of the source tree's examples and fixtures (those of the tests of the windows, the
// fuzzers, the engine and the converter), in order.
std::vector<std::filesystem::path> goldenInputs(const std::filesystem::path& sourceDir);
// The file's bytes, or nothing when it does not exist.
std::optional<std::string> readFile(const std::string& path);

// The outcome of one check: the report and the three side files (absent when not written).
struct CheckOutcome {
    std::string report;
    std::optional<std::string> ok;
    std::optional<std::string> error;
    std::optional<std::string> warning;
    Summary summary;
};

// A finding with its texts owned, for comparisons after the check.
struct RecordedFinding {
    Finding finding;  // its views point into the members below
    std::string fieldName;
    std::optional<std::string> value;
    std::string message;
    std::string file;
    std::string reason;
};

// Keeps every finding and the progress reports of a check.
class FindingRecorder : public CheckObserver {
  public:
    void finding(const Finding& finding) override;
    void progress(std::uint64_t bytesRead, std::uint64_t fileSize) override {
        progressReports.emplace_back(bytesRead, fileSize);
    }
    std::vector<FindingKind> kinds() const;

    std::deque<RecordedFinding> findings;  // its elements stay where they are as it grows
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progressReports;
};

// Writes `input` to a file in `dir` and checks it.
CheckOutcome checkBytes(const ScratchDir& dir, const std::string& input,
                        const std::string& name = "stock.csv");

// The 31 raw field texts of a valid record that draws no warning, as they stand in the file.
std::array<std::string, fieldCount> validFields();
// A valid record with the fields numbered from 1 in `overrides` replaced, joined by commas,
// without a line end.
std::string makeRecord(std::initializer_list<std::pair<int, std::string>> overrides = {});
// A valid record like makeRecord's, without a line end, whose VIN and StockNumber are the n-th
// of their own: records of different n draw no advice on values an earlier record had.
std::string makeDistinctRecord(std::uint64_t n);
// A valid record, with its CR LF, whose AdNotes has `length` characters, commas among them.
std::string recordWithNotes(std::size_t length);

// What a finished child process left: how it ended, its output and its peak memory.
struct ProgramRun {
    int exitStatus = -1;  // when it exited, else -1
    int signal = 0;       // the signal that ended it, else 0
    std::string out;
    std::string err;
    long peakResidentKiB = 0;
};

// Where a child's standard output goes.
enum class StandardOutputTarget {
    Collected,   // a file, read back into ProgramRun::out
    FullDevice,  // /dev/full, where every write fails with ENOSPC; POSIX only
    ClosedPipe,  // a pipe whose reader has gone before the child starts: writes fail (EPIPE)
};

// A program started with `arguments` (the first names it) in `workDir`, with no standard
// input and its output collected outside workDir, as user `userId` when that is given (which
// needs root). Arguments reach it byte for byte, with no shell between. The destructor kills
// and reaps a child that is still running.
class ChildProgram {
  public:
    ChildProgram(const std::vector<std::string>& arguments, const std::filesystem::path& workDir,
                 std::optional<unsigned> userId = std::nullopt);
    ChildProgram(const std::vector<std::string>& arguments, const std::filesystem::path& workDir,
                 StandardOutputTarget out);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // True while the child has not ended; reaps it when it has.
    bool running();
    void kill(int signal);
    // Waits for the child to end.
    ProgramRun wait();
#ifndef _WIN32
    // The size of the largest file in `dir` that the child holds open for writing, named or
    // not (0 when there is none): how far it has written a side file.
    std::uintmax_t writingSize(const std::filesystem::path& dir) const;
#endif

  private:
    void start(const std::vector<std::string>& arguments, const std::filesystem::path& workDir,
               std::optional<unsigned> userId, StandardOutputTarget out);
    ProgramRun collect(int status, long peakResidentKiB);

    ScratchDir outputDir_;
    int pid_ = -1;
    void* process_ = nullptr;  // the process's handle, on Windows
    std::optional<ProgramRun> result_;
};

ProgramRun runProgram(const std::vector<std::string>& arguments,
                      const std::filesystem::path& workDir,
                      std::optional<unsigned> userId = std::nullopt);
ProgramRun runProgram(const std::vector<std::string>& arguments,
                      const std::filesystem::path& workDir, StandardOutputTarget out);

// The system's words for a file that is not there and for a folder opened as a file, as the
// report gives them when the input cannot be opened.
std::string missingFileReason();
std::string folderReason();

// While it lives, the file layer's `call`th call (counting those of `only`, when given) runs
// `action` instead of reaching the system: it fails with the error that the action returns,
// or goes on when that is 0.
class InjectedFault {
  public:
    using Action = std::function<files::SystemError()>;
    InjectedFault(long call, Action action, std::optional<files::Operation> only = std::nullopt);
    // Fails that call with `error`.
    InjectedFault(long call, files::SystemError error,
                  std::optional<files::Operation> only = std::nullopt);
    ~InjectedFault();
    InjectedFault(const InjectedFault&) = delete;
    InjectedFault& operator=(const InjectedFault&) = delete;
    // Whether the call was made.
    bool reached() const;
};
// An error of the kind a failing disk gives: EIO, or ERROR_IO_DEVICE on Windows.
files::SystemError diskError();

// The size of the largest temporary of the side file in its folder, when there is one.
std::optional<std::uintmax_t> temporarySize(const std::filesystem::path& sideFile);

// Every entry of the folder, with the bytes of each file, for before-and-after comparisons.
std::map<std::string, std::string> folderSnapshot(const std::filesystem::path& dir);

#ifndef _WIN32
// While it lives, writes that would take a file of this process past `bytes` fail with EFBIG
// (SIGXFSZ ignored), as on a disk that fills.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    std::uint64_t savedLimit_ = 0;
    void (*savedHandler_)(int) = nullptr;
};
#endif

}  // namespace kavro::testing
