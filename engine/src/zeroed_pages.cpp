#include "zeroed_pages.h"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace kavro {

#ifdef _WIN32

// Large pages would need a right that users do not have.
void* takeZeroedPages(std::size_t bytes) {
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void giveBackPages(void* pages, std::size_t) { VirtualFree(pages, 0, MEM_RELEASE); }

#else

namespace {

constexpr std::size_t largePage = std::size_t(2) << 20;

// A large page must start on its own boundary: the mapping is taken one page longer and the
// ends around the aligned part are given back.
void* alignedMapping(std::size_t bytes) {
    const std::size_t length = bytes + largePage;
    void* mapping =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = (start + largePage - 1) & ~(largePage - 1);
    if (aligned > start) munmap(mapping, aligned - start);
    const std::uintptr_t end = aligned + bytes;
    if (start + length > end) munmap(reinterpret_cast<void*>(end), start + length - end);
    return reinterpret_cast<void*>(aligned);
}

}  // namespace

void* takeZeroedPages(std::size_t bytes) {
    if (bytes < largePage) {
        void* mapping =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return mapping == MAP_FAILED ? nullptr : mapping;
    }
    void* pages = alignedMapping(bytes);
#ifdef MADV_HUGEPAGE
    // Only a hint: where the system keeps no large pages, the table works in small ones.
    if (pages != nullptr) madvise(pages, bytes, MADV_HUGEPAGE);
#endif
    return pages;
}

void giveBackPages(void* pages, std::size_t bytes) { munmap(pages, bytes); }

#endif

}  // namespace kavro
