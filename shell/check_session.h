// One check run for a window: the engine on a worker thread, with progress and cancel, its
// report kept in a temporary file and its findings in a compact store.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "finding_store.h"
#include "kavro/check.h"
#include "kavro/system_files.h"
#include "report_file.h"

namespace kavro::shell {

// The check that a session runs: the engine's checkFile, or a stand-in that tests slow down.
using CheckFunction =
    std::function<Summary(const std::filesystem::path&, CheckObserver&, const CheckControl&)>;

// The engine's checkFile, as a session runs it by default.
Summary engineCheck(const std::filesystem::path& input, CheckObserver& observer,
                    const CheckControl& control);

enum class Ending { Finished, Cancelled, OutOfMemory, Failed };

struct CheckResult {
    std::filesystem::path input;
    // The input as the check began, to tell later whether it has changed since.
    std::optional<files::FileVersion> inputVersion;
    Ending ending = Ending::Finished;
    std::string failure;  // what went wrong, for Failed
    Summary summary;
    std::vector<std::string> hints;  // the hints' messages, in the check's order
    // A hint is about what converting the file mends; a workbook or UTF-16 text it cannot read.
    bool conversionHelps = false;
    // The system's words when the input could not be opened, so that nothing was checked.
    std::optional<std::string> unopenable;
    std::unique_ptr<ReportFile> report;
    std::unique_ptr<FindingStore> findings;
};

// The whole text that a window shows for the result, as UTF-8: the first part of the report
// with the line that tells how much more there is, then the trailer; or the success sentence,
// or the sentence for a cancelled or failed check.
std::string shownText(const CheckResult& result);
// Whether the result has a report that can be saved.
bool hasReport(const CheckResult& result);
// Writes the whole text that the window would show, with nothing left out: the report and its
// trailer, or the success sentence, byte for byte as the check wrote it. The file is whole or as
// it was; when it could not be written, `reason` (where given) receives the system's words.
bool saveReport(const CheckResult& result, const std::filesystem::path& to,
                std::string* reason = nullptr);

struct Progress {
    std::uint64_t bytesRead = 0;
    std::uint64_t fileSize = 0;
};

class CheckSession {
  public:
    explicit CheckSession(
        CheckFunction check = checkFile,
        std::filesystem::path scratchFolder = std::filesystem::temp_directory_path());
    // Cancels a check still running and waits for it.
    ~CheckSession();
    CheckSession(const CheckSession&) = delete;
    CheckSession& operator=(const CheckSession&) = delete;

    // Starts checking `input` on a worker thread. `whenEnded` is called on that thread once the
    // result is ready; take it with finish(). Only one check at a time.
    void start(std::filesystem::path input, std::function<void()> whenEnded = {});
    // From any thread: the check stops soon and leaves the side files as they were.
    void cancel() { cancel_ = true; }
    // True from start() until finish(); for the thread that starts and finishes.
    bool busy() const { return worker_.joinable(); }
    bool ended() const { return ended_; }
    // From any thread.
    Progress progress() const { return {bytesRead_, fileSize_}; }
    // Waits for the check to end and hands over its result.
    CheckResult finish();

  private:
    void run(std::function<void()> whenEnded);

    CheckFunction check_;
    std::filesystem::path scratchFolder_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> ended_{false};
    std::atomic<std::uint64_t> bytesRead_{0};
    std::atomic<std::uint64_t> fileSize_{0};
    CheckResult result_;
    std::thread worker_;
};

}  // namespace kavro::shell
