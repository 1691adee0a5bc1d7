// Writes a file in large blocks; once the first block is full, a background thread does the
// writing so that checking goes on while the system copies the previous block.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace kavro {

class BlockWriter {
  public:
    static constexpr std::size_t blockSize = 1 << 20;

    explicit BlockWriter(std::FILE* file);
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    void append(std::string_view text);
    // Writes what is left and waits for the background writes; false when any write failed.
    bool finish();
    bool failed() const { return failed_; }

  private:
    void handOff();
    void waitUntilIdle(std::unique_lock<std::mutex>& lock);
    void stopThread();
    void writeBlock(const std::vector<char>& block);
    void runWrites();

    std::FILE* file_;
    std::vector<char> filling_;
    std::vector<char> writing_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool blockPending_ = false;
    bool stopping_ = false;
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

}  // namespace kavro
