#include "duplicate_values.h"

#include <cstring>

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

// Eight bytes at a time; the length goes in first, so that values of different lengths whose
// bytes agree differ.
std::uint64_t valueHash(std::string_view value) {
    std::uint64_t h = mix(value.size() + 0x9E3779B97F4A7C15ULL);
    std::size_t at = 0;
    for (; at + 8 <= value.size(); at += 8) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, value.data() + at, 8);
        h = mix(h ^ chunk);
    }
    std::uint64_t tail = 0;
    if (at < value.size()) std::memcpy(&tail, value.data() + at, value.size() - at);
    return mix(h ^ tail);
}

void DuplicateSet::add(std::size_t slot, std::uint32_t fingerprint, std::uint64_t ordinal) {
    table_[slot] = (std::uint64_t(fingerprint) << 32) | (ordinal + 1);
    // Kept at most three quarters full, so that a probe for a new value ends soon.
    if (++size_ * 4 > table_.size() * 3) grow();
}

void DuplicateSet::grow() {
    std::vector<std::uint64_t> old(table_.size() * 2, 0);
    old.swap(table_);
    for (const std::uint64_t entry : old) {
        if (entry != 0) place(entry);
    }
}

void DuplicateSet::place(std::uint64_t entry) {
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = fingerprintOf(entry) & mask;
    while (table_[slot] != 0) slot = (slot + 1) & mask;
    table_[slot] = entry;
}

}  // namespace kavro
