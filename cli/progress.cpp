/*
 * Draws a progress line on standard error from a background thread and keeps it clear of other
 * error lines. ProgressDisplay's thread waits a quiet second, then redraws four times a second
 * from the counts that update stores, through ErrorOutput::showProgress. ErrorOutput serialises
 * every write under its mutex: any ordinary line first blanks the drawn progress, and endProgress
 * stops drawing until allowProgress. The destructor wakes and joins the thread, then clears the
 * line.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>

namespace kavro::cli {

namespace {

// A check that ends within a second never shows a progress line.
constexpr auto quietTime = std::chrono::seconds(1);
constexpr auto redrawInterval = std::chrono::milliseconds(250);

double megabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

}  // namespace

std::string progressLine(std::uint64_t bytesRead, std::uint64_t fileSize, double seconds) {
    const double rate = seconds > 0 ? megabytes(bytesRead) / seconds : 0.0;
    char text[128];
    if (fileSize > 0) {
        // Clamped because bytes read can pass the expected size: 3,000,000 of 2,000,000 gives 150,
        // shown as 100; 1,999,999 truncates to 99.
        const std::uint64_t percent = std::min<std::uint64_t>(
            100, static_cast<std::uint64_t>(static_cast<double>(bytesRead) * 100.0 /
                                            static_cast<double>(fileSize)));
        std::snprintf(text, sizeof text, "kavro-check: %d%% of %.1f MB, %.1f MB/s",
                      static_cast<int>(percent), megabytes(fileSize), rate);
    } else {
        std::snprintf(text, sizeof text, "kavro-check: %.1f MB, %.1f MB/s", megabytes(bytesRead),
                      rate);
    }
    return text;
}

void ErrorOutput::line(std::string_view text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Blanks any drawn progress so the line starts on a clean row.
    clearLocked();
    sink_(text);
}

void ErrorOutput::showProgress(std::string_view text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!progressAllowed_) return;
    // A shorter line overwrites the end of the longer one before it with blanks.
    std::string drawn = "\r";
    drawn += text;
    // For example, 20 characters after a 25-character line get 5 blanks.
    if (text.size() < progressWidth_) drawn.append(progressWidth_ - text.size(), ' ');
    sink_(drawn);
    // At least 1, so an empty progress text still counts as drawn; 0 means nothing is on screen.
    progressWidth_ = std::max<std::size_t>(text.size(), 1);
}

void ErrorOutput::clearProgress() {
    const std::lock_guard<std::mutex> lock(mutex_);
    clearLocked();
}

void ErrorOutput::endProgress() {
    const std::lock_guard<std::mutex> lock(mutex_);
    clearLocked();
    progressAllowed_ = false;
}

void ErrorOutput::allowProgress() {
    const std::lock_guard<std::mutex> lock(mutex_);
    progressAllowed_ = true;
}

void ErrorOutput::clearLocked() {
    if (progressWidth_ == 0) return;
    // Return, blanks, return again: the next output starts at column one on an empty row.
    sink_("\r" + std::string(progressWidth_, ' ') + "\r");
    progressWidth_ = 0;
}

ProgressDisplay::ProgressDisplay(ErrorOutput& output, std::uint64_t expectedSize)
    : output_(output), fileSize_(expectedSize), thread_([this] { run(); }) {
    // Reopens drawing that an earlier endProgress closed.
    output_.allowProgress();
}

ProgressDisplay::~ProgressDisplay() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so the thread's wait cannot miss it.
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    // After the join, so no redraw can follow the clearing.
    output_.clearProgress();
}

void ProgressDisplay::update(std::uint64_t bytesRead, std::uint64_t fileSize) {
    bytesRead_.store(bytesRead, std::memory_order_relaxed);
    fileSize_.store(fileSize, std::memory_order_relaxed);
}

void ProgressDisplay::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    // True means stopping came before the quiet time ended: nothing is drawn.
    if (wake_.wait_for(lock, quietTime, [this] { return stopping_; })) return;
    do {
        // The mutex stays held while drawing, so the destructor waits for a draw in progress to
        // end.
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        output_.showProgress(progressLine(bytesRead_.load(std::memory_order_relaxed),
                                          fileSize_.load(std::memory_order_relaxed), seconds));
    } while (!wake_.wait_for(lock, redrawInterval, [this] { return stopping_; }));
}

}  // namespace kavro::cli
