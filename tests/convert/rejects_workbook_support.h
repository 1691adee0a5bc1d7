// The rejects workbook of a check, made in a scratch folder and read back with the project's
// own workbook reader and XML parser: its sheets' cells, the cells' fills and the comments.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kavro/rejects_workbook.h"
#include "test_support.h"
#include "workbook/workbook.h"

namespace kavro::testing {

struct Exported {
    Summary summary;
    RejectsWorkbookResult result;
    std::unique_ptr<FindingRecorder> recorded = std::make_unique<FindingRecorder>();
};

// Checks `input` as `dir`/stock.csv and writes its rejects workbook to `output`.
Exported exportRejects(const ScratchDir& dir, const std::string& input,
                       const std::filesystem::path& output,
                       std::size_t findingLimit = RejectsGatherer::findingLimit);

// A sheet's cells as text, by row and column (both from 1); numbers in plain digits.
using SheetCells = std::map<std::uint64_t, std::map<std::uint32_t, std::string>>;

struct ReadWorkbook {
    std::vector<std::string> sheetNames;
    std::map<std::string, SheetCells> sheets;
};
ReadWorkbook readWorkbook(const std::filesystem::path& path);

// The cells ("B2") of the sheet's part whose style fills them red.
std::set<std::string> redCells(const std::filesystem::path& workbook, const std::string& part);
// The comments of the part, by cell.
std::map<std::string, std::string> commentsOf(const std::filesystem::path& workbook,
                                              const std::string& part);
// The cells that the shapes of a VML part are anchored to.
std::set<std::string> shapeCells(const std::filesystem::path& workbook, const std::string& part);
// The shapes' ids, as Excel needs them unique in the workbook.
std::vector<std::string> shapeIds(const std::filesystem::path& workbook, const std::string& part);

// The names of the archive's parts, each parsed whole as XML (a failure of the test if not).
std::vector<std::string> wellFormedParts(const std::filesystem::path& workbook);

std::string cellName(std::uint32_t column, std::uint64_t row);  // both from 1

}  // namespace kavro::testing
