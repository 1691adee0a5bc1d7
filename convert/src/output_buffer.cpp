/*
 * Writes output to a file on a background thread. The caller fills the current buffer, and handOff
 * queues it and takes a spare one. serve writes queued buffers in order and returns each one to
 * the spares. One mutex and one condition variable guard the queue, the spares and the flags.
 * finish waits until all queued bytes are written.
 */
#include "output_buffer.h"

namespace kavro::conversion {

OutputBuffer::OutputBuffer(files::WholeFile& file, std::size_t capacity)
    : file_(file), capacity_(capacity), current_(new char[capacity]) {
    for (std::size_t i = 1; i < bufferCount; ++i) spare_.emplace_back(new char[capacity]);
    thread_ = std::thread([this] { serve(); });
}

OutputBuffer::~OutputBuffer() {
    finish();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

// Waits for a spare buffer when every one is still being written.
void OutputBuffer::handOff() {
    std::unique_lock<std::mutex> lock(mutex_);
    filled_.push_back({std::move(current_), used_});
    handedOff_ += used_;
    used_ = 0;
    changed_.notify_all();
    // Blocks while every other buffer is queued or being written.
    changed_.wait(lock, [this] { return !spare_.empty(); });
    current_ = std::move(spare_.back());
    spare_.pop_back();
}

void OutputBuffer::finish() {
    if (used_ > 0) handOff();
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return filled_.empty() && !writing_; });
}

bool OutputBuffer::failed() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return writeFailed_;
}

void OutputBuffer::serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !filled_.empty(); });
        // Returns only once stopping and drained, so buffers queued before destruction are still
        // written.
        if (filled_.empty()) return;
        Filled next = std::move(filled_.front());
        filled_.pop_front();
        writing_ = true;
        // After one failed write, later buffers are skipped but still go back to the spares, so
        // handOff cannot wait forever.
        const bool skip = writeFailed_;
        lock.unlock();
        const bool written = skip || file_.write(std::string_view(next.bytes.get(), next.size));
        lock.lock();
        writing_ = false;
        writeFailed_ = writeFailed_ || !written;
        spare_.push_back(std::move(next.bytes));
        changed_.notify_all();
    }
}

}  // namespace kavro::conversion
