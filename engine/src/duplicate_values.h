// A set of the values that earlier records held, at 8 bytes a record: a 32-bit fingerprint of
// the value and the record's number (its ordinal). Two fingerprints that meet are only a hint; the
// caller reads the earlier record's value back and compares it in full.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kavro {

// A 64-bit hash of a value, the same in every run.
std::uint64_t valueHash(std::string_view value);

class DuplicateSet {
  public:
    // The most ordinals a set holds: past them it takes no more values.
    static constexpr std::uint64_t capacity = 0xFFFFFFFEu;

    // The part of a value's hash that the set keeps: computed once, it serves prefetch() and
    // findOrAdd() alike.
    static std::uint32_t fingerprintOf(std::string_view value) {
        return std::uint32_t(valueHash(value) >> 32);
    }

    // The ordinal of the earliest record that holds `value` when there is one; otherwise the
    // value is entered under `ordinal`, which is larger than every ordinal entered before.
    // `sameValue(ordinal, value)` tells whether the record with that ordinal holds the value:
    // it is asked only where the fingerprints meet.
    template <typename SameValue>
    std::optional<std::uint64_t> findOrAdd(std::string_view value, std::uint32_t fingerprint,
                                           std::uint64_t ordinal, SameValue&& sameValue) {
        if (table_.size == 0) table_ = Table(firstTableSize);
        const std::size_t mask = table_.size - 1;
        std::size_t slot = fingerprint & mask;
        for (; table_.slot[slot] != 0; slot = (slot + 1) & mask) {
            const std::uint64_t entry = table_.slot[slot];
            if (fingerprintIn(entry) == fingerprint && sameValue(ordinalOf(entry), value)) {
                return ordinalOf(entry);
            }
        }
        if (ordinal < capacity) add(slot, fingerprint, ordinal);
        return std::nullopt;
    }
    template <typename SameValue>
    std::optional<std::uint64_t> findOrAdd(std::string_view value, std::uint64_t ordinal,
                                           SameValue&& sameValue) {
        return findOrAdd(value, fingerprintOf(value), ordinal, sameValue);
    }
    // Starts loading the slot where findOrAdd will look for the fingerprint, so that other
    // work can be done meanwhile: a set of a large feed is larger than the caches.
    void prefetch(std::uint32_t fingerprint) const {
        if (table_.size != 0) __builtin_prefetch(&table_.slot[fingerprint & (table_.size - 1)]);
    }
    // Makes room for about `values` values at once, so that the table need not grow through
    // every size on the way.
    void expect(std::uint64_t values);
    std::uint64_t size() const { return size_; }
    // The bytes its table takes.
    std::uint64_t tableBytes() const { return table_.size * sizeof(std::uint64_t); }

  private:
    static constexpr std::size_t firstTableSize = 1024;
    static std::uint32_t fingerprintIn(std::uint64_t entry) { return std::uint32_t(entry >> 32); }
    static std::uint64_t ordinalOf(std::uint64_t entry) { return (entry & 0xFFFFFFFFu) - 1; }

    void add(std::size_t slot, std::uint32_t fingerprint, std::uint64_t ordinal);
    void resize(std::size_t slots);
    void place(std::uint64_t entry);

    // 0 for an empty slot; otherwise the fingerprint in the high half and ordinal + 1 in the
    // low half. The slot is the fingerprint's low bits, probed on linearly.
    // Straight from the system, zeroed and in large pages where it can (zeroed_pages.h).
    struct Table {
        Table() = default;
        explicit Table(std::size_t slots);
        Table(Table&& other) noexcept;
        Table& operator=(Table&& other) noexcept;
        ~Table();
        std::uint64_t* slot = nullptr;
        std::size_t size = 0;
    };
    Table table_;
    std::uint64_t size_ = 0;
};

}  // namespace kavro
