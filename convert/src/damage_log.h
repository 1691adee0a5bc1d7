// The damage found in a conversion's values, kept as offsets into the input until the end: the
// physical lines of the few kept sites are counted then, in one read of the input's start, so
// that a file without damage costs no count of its lines.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "kavro/convert.h"

namespace kavro::conversion {

class DamageLog {
  public:
    // The record that the values noted next belong to: its number and its first byte's offset
    // in the input.
    void startRecord(std::uint64_t number, std::uint64_t offset) {
        record_ = number;
        offset_ = offset;
    }
    void note(DamageKind kind, std::size_t slot);
    bool empty() const;

    // Each kind found, its first sites given their lines in `input`.
    std::vector<Damage> list(const std::filesystem::path& input) const;
    // Each kind found, where the offsets noted were the rows of a workbook's sheet.
    std::vector<Damage> listAtRows() const;

  private:
    std::vector<Damage> listWith(const std::vector<std::uint64_t>& offsets,
                                 const std::vector<std::uint64_t>& lines) const;
    struct Noted {
        int fieldNumber;
        std::uint64_t record;
        std::uint64_t offset;
    };
    static constexpr std::size_t kindCount = std::size(allDamageKinds);

    std::uint64_t record_ = 0;
    std::uint64_t offset_ = 0;
    std::array<std::uint64_t, kindCount> counts_{};
    std::array<std::vector<Noted>, kindCount> kept_;
};

// The physical line, from 1, on which the byte at each of the `offsets` (in ascending order)
// stands: every CR, and every LF not after a CR, ends one. One read of the input, up to the last.
std::vector<std::uint64_t> linesAtOffsets(const std::filesystem::path& path,
                                          const std::vector<std::uint64_t>& offsets);

// The line of text that names the damage of one kind, its first sites shortened.
std::string damageText(const Damage& damage);

}  // namespace kavro::conversion
