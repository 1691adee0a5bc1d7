#include "text_arena.h"

#include <algorithm>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kavro::workbook {
namespace {

// Below this the ordinary heap does as well.
constexpr std::size_t mappedFrom = std::size_t(8) << 20;
// The faulting thread stays at most this far ahead of the text, so that the memory touched is
// the text's and a little more, however much of the part is markup.
constexpr std::size_t faultStep = std::size_t(4) << 20;
constexpr std::size_t faultAheadBy = 4 * faultStep;

}  // namespace

TextArena::~TextArena() { release(); }

void TextArena::seal() {
    if (!faulter_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        sealed_ = true;
    }
    changed_.notify_all();
    faulter_.join();
    nextWake_ = static_cast<std::size_t>(-1);
}

void TextArena::release() {
    seal();
#ifdef __linux__
    if (mapped_) munmap(bytes_, capacity_);
#endif
    if (!mapped_) delete[] bytes_;
    bytes_ = nullptr;
    size_ = capacity_ = 0;
    mapped_ = false;
    sealed_ = false;
}

bool TextArena::reserve(std::size_t capacity) {
    release();
    if (capacity == 0) return true;
#ifdef __linux__
    if (capacity >= mappedFrom) {
        void* mapped =
            mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return false;
        madvise(mapped, capacity, MADV_HUGEPAGE);
        bytes_ = static_cast<char*>(mapped);
        capacity_ = capacity;
        mapped_ = true;
#ifdef MADV_POPULATE_WRITE
        nextWake_ = faultStep;
        faulter_ = std::thread([this] { faultAhead(); });
#endif
        return true;
    }
#endif
    bytes_ = new (std::nothrow) char[capacity];
    if (bytes_ == nullptr) return false;
    capacity_ = capacity;
    return true;
}

void TextArena::wakeFaulter() {
    nextWake_ = size_ + faultStep;
    filled_.store(size_, std::memory_order_relaxed);
    { const std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
}

// Faults in the pages ahead of the text without writing them: the text written meanwhile is
// kept. A kernel without MADV_POPULATE_WRITE leaves the faulting to the writes.
void TextArena::faultAhead() {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    std::size_t faulted = 0;
    while (faulted < capacity_) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] {
                return sealed_ || filled_.load(std::memory_order_relaxed) + faultAheadBy > faulted;
            });
            if (sealed_) return;
        }
        const std::size_t step = std::min(faultStep, capacity_ - faulted);
        if (madvise(bytes_ + faulted, step, MADV_POPULATE_WRITE) != 0) return;
        faulted += step;
    }
#endif
}

}  // namespace kavro::workbook
