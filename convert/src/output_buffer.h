// Gathers the output in a large block and writes it to a file block by block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace kavro::conversion {

class OutputBuffer {
  public:
    OutputBuffer(std::FILE* file, std::size_t capacity)
        : file_(file), bytes_(new char[capacity]), capacity_(capacity) {}

    void put(char c) {
        if (used_ == capacity_) flush();
        bytes_[used_++] = c;
    }
    void append(std::string_view text) {
        if (text.size() > capacity_ - used_) {
            flush();
            if (text.size() >= capacity_) {
                writeOut(text.data(), text.size());
                return;
            }
        }
        std::memcpy(bytes_.get() + used_, text.data(), text.size());
        used_ += text.size();
    }
    void flush() {
        writeOut(bytes_.get(), used_);
        used_ = 0;
    }
    bool failed() const { return failed_; }
    std::uint64_t written() const { return written_ + used_; }

  private:
    void writeOut(const char* data, std::size_t size) {
        if (size == 0) return;
        if (!failed_ && std::fwrite(data, 1, size, file_) != size) failed_ = true;
        written_ += size;
    }

    std::FILE* file_;
    std::unique_ptr<char[]> bytes_;  // not zeroed: only bytes put there are written
    std::size_t capacity_;
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;
    bool failed_ = false;
};

}  // namespace kavro::conversion
