#include "duplicate_values.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "zeroed_pages.h"

namespace kavro {

namespace {

constexpr std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

}  // namespace

// Eight bytes at a time, one multiply each, and the whole mixed once at the end: every accepted
// record's VIN and stock number are hashed. The length goes in first, so that values of
// different lengths whose bytes agree differ.
std::uint64_t valueHash(std::string_view value) {
    constexpr std::uint64_t odd = 0x9E3779B97F4A7C15ULL;
    std::uint64_t h = (value.size() + 1) * odd;
    std::size_t at = 0;
    for (; at + 8 <= value.size(); at += 8) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, value.data() + at, 8);
        h = (h ^ chunk) * odd;
        h ^= h >> 29;
    }
    std::uint64_t tail = 0;
    if (at < value.size()) std::memcpy(&tail, value.data() + at, value.size() - at);
    return mix(h ^ tail);
}

DuplicateSet::Table::Table(std::size_t slots)
    : slot(static_cast<std::uint64_t*>(takeZeroedPages(slots * sizeof(std::uint64_t)))),
      size(slots) {
    if (slot == nullptr) throw std::bad_alloc();
}

DuplicateSet::Table::Table(Table&& other) noexcept
    : slot(std::exchange(other.slot, nullptr)), size(std::exchange(other.size, 0)) {}

DuplicateSet::Table& DuplicateSet::Table::operator=(Table&& other) noexcept {
    std::swap(slot, other.slot);
    std::swap(size, other.size);
    return *this;
}

DuplicateSet::Table::~Table() {
    if (slot != nullptr) giveBackPages(slot, size * sizeof(std::uint64_t));
}

void DuplicateSet::expect(std::uint64_t values) {
    std::size_t slots = std::max(table_.size, firstTableSize);
    while (slots * 3 < values * 4 && slots < (std::size_t(1) << 40)) slots *= 2;
    if (slots > table_.size) resize(slots);
}

void DuplicateSet::add(std::size_t slot, std::uint32_t fingerprint, std::uint64_t ordinal) {
    table_.slot[slot] = (std::uint64_t(fingerprint) << 32) | (ordinal + 1);
    // Kept at most three quarters full, so that a probe for a new value ends soon.
    if (++size_ * 4 > table_.size * 3) resize(table_.size * 2);
}

void DuplicateSet::resize(std::size_t slots) {
    const Table old = std::exchange(table_, Table(slots));
    for (std::size_t i = 0; i < old.size; ++i) {
        if (old.slot[i] != 0) place(old.slot[i]);
    }
}

void DuplicateSet::place(std::uint64_t entry) {
    const std::size_t mask = table_.size - 1;
    std::size_t slot = fingerprintIn(entry) & mask;
    while (table_.slot[slot] != 0) slot = (slot + 1) & mask;
    table_.slot[slot] = entry;
}

}  // namespace kavro
