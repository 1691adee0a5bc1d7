// Progress of a long check on a terminal: a line on standard error, redrawn in place, that the
// lines written there meanwhile clear first.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "kavro/check.h"

namespace kavro::cli {

// "kavro-check: 42% of 1073.7 MB, 213.5 MB/s", or without the share when the size is unknown.
std::string progressLine(std::uint64_t bytesRead, std::uint64_t fileSize, double seconds);

// Standard error, shared by the progress line and whole lines, from any thread.
class ErrorOutput {
  public:
    explicit ErrorOutput(TextSink sink) : sink_(std::move(sink)) {}

    // Writes `text`, which ends its line, where a progress line is cleared first.
    void line(std::string_view text);
    void showProgress(std::string_view text);
    void clearProgress();
    // Clears the progress line and shows none until allowProgress(): for a report that goes to
    // the same terminal, whose lines a progress line would cut into.
    void endProgress();
    void allowProgress();

  private:
    void clearLocked();

    std::mutex mutex_;
    TextSink sink_;
    std::size_t progressWidth_ = 0;  // 0: no progress line is shown
    bool progressAllowed_ = true;
};

// Shows the progress of one check once it has run for a second, redrawn a few times a second
// from a thread of its own, so that it moves on even while the check waits for its output.
class ProgressDisplay {
  public:
    ProgressDisplay(ErrorOutput& output, std::uint64_t expectedSize);
    ~ProgressDisplay();  // clears the line
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    void update(std::uint64_t bytesRead, std::uint64_t fileSize);

  private:
    void run();

    using Clock = std::chrono::steady_clock;
    ErrorOutput& output_;
    const Clock::time_point start_ = Clock::now();
    std::atomic<std::uint64_t> bytesRead_{0};
    std::atomic<std::uint64_t> fileSize_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

// Hands progress on to a display, when there is one, and findings to the check's output.
class WithProgress : public CheckObserver {
  public:
    WithProgress(CheckObserver& output, ProgressDisplay* display)
        : output_(output), display_(display) {}

    void finding(const Finding& finding) override { output_.finding(finding); }
    void progress(std::uint64_t bytesRead, std::uint64_t fileSize) override {
        if (display_ != nullptr) display_->update(bytesRead, fileSize);
        output_.progress(bytesRead, fileSize);
    }
    bool readyForSideFiles() override { return output_.readyForSideFiles(); }

  private:
    CheckObserver& output_;
    ProgressDisplay* display_;
};

}  // namespace kavro::cli
