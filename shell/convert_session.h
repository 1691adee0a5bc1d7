// One conversion for a window: a spreadsheet's CSV made into the import's format on a worker
// thread, with progress and cancel as a check has them.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "check_session.h"
#include "kavro/convert.h"

namespace kavro::shell {

struct ConversionOutcome {
    std::filesystem::path input;
    std::filesystem::path output;
    bool outOfMemory = false;
    ConversionResult result;
};

// The sentence that a window shows in place of a report when the conversion did not write its
// output (cancelled, refused or failed), as UTF-8; empty once it has.
std::string conversionFailureText(const ConversionOutcome& outcome);
// One sentence on a conversion that wrote its output: where from, and each kind of change as
// kavro-convert prints it, e.g. "Converted for import from a.csv: separator ';' → ','; 200 ×
// Trim quoted." (UTF-8).
std::string conversionNote(const ConversionOutcome& outcome);

// What converts: the converter itself, or in tests a seam that holds it midway.
using ConvertFunction =
    std::function<ConversionResult(const std::filesystem::path&, const std::filesystem::path&,
                                   const ConvertControl&, const ConvertOptions&)>;
ConversionResult converterConvert(const std::filesystem::path& input,
                                  const std::filesystem::path& output,
                                  const ConvertControl& control, const ConvertOptions& options);

class ConvertSession {
  public:
    explicit ConvertSession(ConvertFunction convert = converterConvert)
        : convert_(std::move(convert)) {}
    // Cancels a conversion still running and waits for it.
    ~ConvertSession();
    ConvertSession(const ConvertSession&) = delete;
    ConvertSession& operator=(const ConvertSession&) = delete;

    // Starts converting `input` into `output` on a worker thread. `whenEnded` is called on that
    // thread once the outcome is ready; take it with finish(). Only one at a time.
    void start(std::filesystem::path input, std::filesystem::path output,
               std::function<void()> whenEnded = {}, ConvertOptions options = {});
    // From any thread: the conversion stops soon and leaves the output as it was.
    void cancel() { cancel_ = true; }
    // True from start() until finish(); for the thread that starts and finishes.
    bool busy() const { return worker_.joinable(); }
    // True once the outcome is ready, until the next start().
    bool ended() const { return ended_; }
    // From any thread.
    Progress progress() const { return {bytesRead_, fileSize_}; }
    // Waits for the conversion to end and hands over its outcome.
    ConversionOutcome finish();

  private:
    void run(std::function<void()> whenEnded);

    ConvertFunction convert_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> ended_{false};
    std::atomic<std::uint64_t> bytesRead_{0};
    std::atomic<std::uint64_t> fileSize_{0};
    ConvertOptions options_;
    ConversionOutcome outcome_;
    std::thread worker_;
};

}  // namespace kavro::shell
