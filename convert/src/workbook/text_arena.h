// Room for a part's text, taken once at the part's size (its text is never longer than its
// XML) and never moved, so that views of what it holds stay valid while it fills. The memory is
// touched only as it fills. On Linux it is asked for in huge pages, and a thread of its own
// faults them in a little ahead of the text: on a virtual machine, faulting in hundreds of
// megabytes costs several times more than copying them, and so it is done on another core.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

namespace kavro::workbook {

class TextArena {
  public:
    TextArena() = default;
    ~TextArena();
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;

    // False when the memory cannot be had.
    bool reserve(std::size_t capacity);
    std::size_t size() const { return size_; }
    std::size_t room() const { return capacity_ - size_; }
    // Appends what fits; the caller checks room() first where the rest matters.
    void append(std::string_view text) {
        const std::size_t n = text.size() < room() ? text.size() : room();
        if (n == 0) return;
        std::memcpy(bytes_ + size_, text.data(), n);
        size_ += n;
        if (size_ >= nextWake_) wakeFaulter();
    }
    // The text from `from` on, which may be rewritten shorter and cut to its new size, as long
    // as no view of it has been handed out.
    char* tail(std::size_t from) { return bytes_ + from; }
    void cut(std::size_t size) {
        if (size < size_) size_ = size;
    }
    // No more text comes: the thread that faults pages in ends.
    void seal();
    std::string_view view(std::size_t from, std::size_t to) const {
        return {bytes_ + from, to - from};
    }

  private:
    void release();
    void wakeFaulter();
    void faultAhead();

    char* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool mapped_ = false;

    std::size_t nextWake_ = static_cast<std::size_t>(-1);
    std::atomic<std::size_t> filled_{0};  // size_, as the faulting thread sees it
    std::mutex mutex_;
    std::condition_variable changed_;
    bool sealed_ = false;
    std::thread faulter_;
};

}  // namespace kavro::workbook
