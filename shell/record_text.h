// A record's own bytes, read back from the input at the place that a finding gives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kavro::shell {

struct RecordText {
    std::string bytes;
    bool cut = false;      // the record is longer than the limit
    bool readable = true;  // false when the input could not be read there
};

inline constexpr std::size_t recordTextLimit = 64 * 1024;

RecordText readRecordText(const std::filesystem::path& input, std::uint64_t offset,
                          std::uint64_t length, std::size_t limit = recordTextLimit);

// The record's text for display, with a note after it when it was cut or could not be read.
std::string shownRecordText(const RecordText& record);

}  // namespace kavro::shell
