// What a RejectsGatherer keeps of each finding: its numbers packed in memory, its texts, made
// text for display and cut to what a cell holds, in a temporary file read back in order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kavro/rejects_workbook.h"

namespace kavro {

namespace rejects {

struct KeptFinding {
    FindingKind kind = FindingKind::TextAfterQuote;
    std::optional<std::uint64_t> record;
    std::optional<std::uint64_t> line;
    std::optional<std::uint64_t> offset;  // of its record in the input
    std::uint64_t length = 0;             // of its record; from lengthLimit up, lengthLimit
    int fieldNumber = 0;

    Severity severity() const { return severityOf(kind); }
    // An error of a record, whose bytes the input holds.
    bool rejects() const { return severity() == Severity::Error && record && offset; }
};

struct FindingTexts {
    std::string fieldName;
    std::optional<std::string> value;
    std::string message;
};

inline constexpr std::uint64_t lengthLimit = (std::uint64_t{1} << 24) - 1;

// The texts of the kept findings, one after another from the first.
class TextReader {
  public:
    explicit TextReader(const std::filesystem::path& spill);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    bool next(FindingTexts& texts);
    // Passes over one finding's texts.
    bool skip();
    bool failed() const { return failed_; }

  private:
    bool readText(std::string& text, bool& present);

    std::FILE* file_ = nullptr;
    bool failed_ = false;
    std::string scratch_;
};

}  // namespace rejects

struct RejectsGatherer::State {
    struct PackedRow {
        std::uint64_t offsetKindFlags;
        std::uint64_t recordLength;
        std::uint64_t lineField;
    };

    std::size_t size() const { return rows.size(); }
    rejects::KeptFinding at(std::size_t index) const;

    std::vector<PackedRow> rows;
    std::size_t limit = 0;
    std::uint64_t total = 0;
    std::uint64_t textBytes = 0;  // spilled
    std::filesystem::path spillPath;
    std::FILE* spill = nullptr;
    std::string failure;
};

}  // namespace kavro
