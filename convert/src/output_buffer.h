// Gathers the output in large buffers, which a thread of its own writes to the file while the
// next one fills: the system's copying of the bytes then overlaps the conversion. The file keeps
// the cause of a failed write, taken on that thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "kavro/system_files.h"

namespace kavro::conversion {

class OutputBuffer {
  public:
    OutputBuffer(files::WholeFile& file, std::size_t capacity);
    // Writes what is still held, then ends the thread.
    ~OutputBuffer();
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    void put(char c) {
        if (used_ == capacity_) handOff();
        current_[used_++] = c;
    }
    void append(std::string_view text) {
        while (text.size() > capacity_ - used_) {
            const std::size_t room = capacity_ - used_;
            std::memcpy(current_.get() + used_, text.data(), room);
            used_ = capacity_;
            text.remove_prefix(room);
            handOff();
        }
        std::memcpy(current_.get() + used_, text.data(), text.size());
        used_ += text.size();
    }
    // The text between quotes, after a comma when asked, in one step where the buffer has room.
    void appendQuoted(std::string_view text, bool afterComma = false) {
        const std::size_t size = text.size() + 2 + (afterComma ? 1 : 0);
        if (capacity_ - used_ < size) {
            if (afterComma) put(',');
            put('"');
            append(text);
            put('"');
            return;
        }
        char* at = current_.get() + used_;
        if (afterComma) *at++ = ',';
        *at = '"';
        std::memcpy(at + 1, text.data(), text.size());
        at[text.size() + 1] = '"';
        used_ += size;
    }
    // Writes everything handed over so far and waits for it; the file's failure() can then be
    // read on this thread.
    void finish();
    bool failed();
    std::uint64_t written() const { return handedOff_ + used_; }

  private:
    struct Filled {
        std::unique_ptr<char[]> bytes;
        std::size_t size;
    };
    static constexpr std::size_t bufferCount = 3;

    void handOff();
    void serve();

    files::WholeFile& file_;
    std::size_t capacity_;
    std::unique_ptr<char[]> current_;  // not zeroed: only bytes put there are written
    std::size_t used_ = 0;
    std::uint64_t handedOff_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Filled> filled_;                   // waiting for the thread, in order
    std::vector<std::unique_ptr<char[]>> spare_;  // written, for reuse
    bool writing_ = false;
    bool stopping_ = false;
    bool writeFailed_ = false;
    std::thread thread_;
};

}  // namespace kavro::conversion
