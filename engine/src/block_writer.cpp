/*
 * Gathers appended text into a buffer of blockSize bytes and hands each full block to a second
 * buffer, which a background thread writes while the caller fills the next one. The thread is
 * started on the first full block. The mutex and condition variable guard blockPending_ and
 * stopping_, so at most one block waits at a time and handOff blocks until the previous write is
 * done. finish must be called to write the last, partly filled block; the destructor only stops
 * the thread.
 */
#include "block_writer.h"

#include <algorithm>
#include <system_error>

namespace kavro {

BlockWriter::BlockWriter(std::FILE* file) : file_(file) {
    // With stdio buffering off, each fwrite passes a whole block on without first copying it into
    // a stdio buffer.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    filling_.reserve(blockSize);
}

BlockWriter::~BlockWriter() { stopThread(); }

void BlockWriter::append(std::string_view text) {
    while (!text.empty()) {
        const std::size_t room = blockSize - filling_.size();
        const std::size_t taken = std::min(room, text.size());
        filling_.insert(filling_.end(), text.begin(), text.begin() + taken);
        text.remove_prefix(taken);
        if (filling_.size() == blockSize) handOff();
    }
}

bool BlockWriter::finish() {
    stopThread();
    writeBlock(filling_);
    filling_.clear();
    return !failed_;
}

void BlockWriter::handOff() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waiting here means writing_ is never swapped while the thread is still writing it.
    waitUntilIdle(lock);
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(&BlockWriter::runWrites, this);
        } catch (const std::system_error&) {
            // No thread to be had: write in the foreground instead.
            lock.unlock();
            writeBlock(filling_);
            filling_.clear();
            return;
        }
    }
    // After the swap, filling_ holds the old writing_ storage, so it is cleared and reserved to
    // blockSize again.
    filling_.swap(writing_);
    filling_.clear();
    filling_.reserve(blockSize);
    blockPending_ = true;
    changed_.notify_all();
}

void BlockWriter::waitUntilIdle(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return !blockPending_; });
}

void BlockWriter::stopThread() {
    if (!thread_.joinable()) return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        waitUntilIdle(lock);
        stopping_ = true;
        changed_.notify_all();
    }
    thread_.join();
    // Reset so that a later handOff can start a fresh thread.
    stopping_ = false;
}

void BlockWriter::writeBlock(const std::vector<char>& block) {
    if (failed_ || block.empty()) return;
    if (std::fwrite(block.data(), 1, block.size(), file_) != block.size()) failed_ = true;
}

void BlockWriter::runWrites() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return blockPending_ || stopping_; });
        // Woken only to stop: a pending block is always written before the thread returns.
        if (!blockPending_) return;
        // The foreground leaves writing_ alone while a block is pending.
        lock.unlock();
        writeBlock(writing_);
        lock.lock();
        blockPending_ = false;
        changed_.notify_all();
    }
}

}  // namespace kavro
