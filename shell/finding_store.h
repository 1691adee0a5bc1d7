// The findings of one check for a table: a fixed 24 bytes a finding in memory, and the texts
// (field name, value, message) in a temporary spill file, each distinct text once as far as a
// small dictionary of recent texts can tell. Filled from the check's thread, read once the check
// has ended.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kavro/check.h"
#include "temporary_file.h"

namespace kavro::shell {

// What a table row says about one finding.
struct FindingRow {
    FindingKind kind = FindingKind::TextAfterQuote;
    Severity severity = Severity::Error;
    std::optional<std::uint64_t> record;
    std::optional<std::uint64_t> line;
    std::optional<std::uint64_t> offset;  // of its record in the input
    std::uint64_t length = 0;  // of its record; lengths from lengthLimit up are lengthLimit
    int fieldNumber = 0;
};

struct FindingTexts {
    std::string fieldName;
    std::optional<std::string> value;  // at most FindingStore::valueLimit bytes of it
    bool valueCut = false;
    std::string message;
};

class FindingStore {
  public:
    // A table holds at most this many findings (96 MiB of them); the report has them all.
    static constexpr std::size_t rowLimit = std::size_t{1} << 22;
    // A cell shows no more of a value; the record's own text shows the rest.
    static constexpr std::size_t valueLimit = 1024;
    static constexpr std::uint64_t lengthLimit = (std::uint64_t{1} << 24) - 1;

    explicit FindingStore(const std::filesystem::path& folder);

    void add(const Finding& finding);
    // Called once the check has ended, before the first row is read.
    void finish();

    std::size_t size() const { return rows_.size(); }
    // Every finding of the check, those beyond rowLimit included.
    std::uint64_t total() const { return total_; }
    std::uint64_t countOf(FindingKind kind) const { return kindCounts_[kindIndex(kind)]; }
    FindingRow row(std::size_t index) const;
    FindingKind kindAt(std::size_t index) const;
    FindingTexts texts(std::size_t index) const;

    static std::size_t kindIndex(FindingKind kind) { return static_cast<std::size_t>(kind); }

  private:
    struct PackedRow {
        std::uint64_t offsetKindField;
        std::uint64_t recordLength;
        std::uint64_t lineText;
    };

    std::uint32_t textNumber(const Finding& finding);
    std::uint32_t spill(const std::string& blob);

    TemporaryFile spillFile_;
    mutable std::ifstream spillReader_;
    std::vector<PackedRow> rows_;
    std::vector<std::uint64_t> textStarts_;  // text N spans textStarts_[N] to textStarts_[N+1]
    std::uint64_t spilled_ = 0;
    std::unordered_map<std::string, std::uint32_t> recentTexts_;
    std::string blob_;
    std::uint64_t total_ = 0;
    std::array<std::uint64_t, std::size(allFindingKinds)> kindCounts_{};
};

}  // namespace kavro::shell
