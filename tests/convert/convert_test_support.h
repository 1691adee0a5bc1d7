// Fixtures of the converter's tests: records as the import and as a spreadsheet program write
// them, and one conversion's outcome.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kavro/convert.h"
#include "test_support.h"

namespace kavro::testing {

using Overrides = std::initializer_list<std::pair<int, std::string>>;

// The valid record's field texts, those numbered from 1 in `overrides` replaced.
std::array<std::string, fieldCount> fieldsWith(Overrides overrides = {});
std::string joined(const std::array<std::string, fieldCount>& fields, char separator);
// A valid record in the import's format, without its line end.
std::string importRecord(Overrides overrides = {});
// The valid record as a spreadsheet program saves it: quotes only where needed, doubled inside.
std::string spreadsheetRecord(char separator, Overrides overrides = {});

struct Converted {
    ConversionResult result;
    std::optional<std::string> output;  // OUT, when there is one
};

// Converts `input` from a file in `dir` into another, reading blocks of `blockSize` bytes.
Converted convertBytes(const ScratchDir& dir, const std::string& input,
                       std::size_t blockSize = 1 << 20);

// The changes' counts by kind, those of one kind added up over the fields.
// The records of a file in the import's format, each as its fields' texts, read as the import
// reads them.
std::vector<std::vector<std::string>> importRecords(const std::string& bytes);

// Whether a temporary of OUT is left in the folder, under any name.
bool holdsTemporaries(const std::filesystem::path& dir);

std::map<ChangeKind, std::uint64_t> countsByKind(const ConversionResult& result);
std::vector<std::string> changeTexts(const ConversionResult& result);

}  // namespace kavro::testing
