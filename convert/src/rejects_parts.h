// The parts of the rejects workbook: the fixed ones that name the others, and the rows,
// comments and comment shapes that the export streams into its sheets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kavro/check.h"
#include "rejects_findings.h"
#include "sheet_xml.h"

namespace kavro::rejects {

struct RejectedSheet {
    bool commented = false;
};

// The sheets in order: the Rejected ones, the Findings ones, then Summary.
struct Layout {
    std::vector<RejectedSheet> rejectedSheets;
    std::uint64_t findingSheets = 1;
};

std::string sheetPart(std::size_t index);     // from 0, over all sheets
std::string commentsPart(std::size_t sheet);  // of the Rejected sheet, from 0
std::string shapesPart(std::size_t sheet);

// [Content_Types].xml, the relations, the workbook's sheet list and the styles.
bool writeFixedParts(workbook::ZipWriter& zip, const Layout& layout);

std::string_view rejectedColumns();
std::string_view findingColumns();
std::string_view summaryColumns();
void writeRejectedHeading(workbook::SheetWriter& sheet);
void writeFindingHeading(workbook::SheetWriter& sheet);
void writeFindingRow(workbook::SheetWriter& sheet, const KeptFinding& kept,
                     const FindingTexts& texts);

struct SummaryFacts {
    std::string input;
    const Summary* summary = nullptr;
    std::uint64_t findings = 0;
    std::uint64_t keptFindings = 0;
    std::uint64_t rejectedRows = 0;
};
void writeSummaryRows(workbook::SheetWriter& sheet, const SummaryFacts& facts);

void beginComments(workbook::PartWriter& part);
// `row` is the sheet's, counting from 1.
void writeComment(workbook::PartWriter& part, std::uint32_t column, std::uint64_t row,
                  std::string_view text);
void endComments(workbook::PartWriter& part);

// The comments' shapes (VML): a hidden note box beside each marked cell.
class ShapeWriter {
  public:
    // The shapes are numbered from 1,024 × firstBlock, a block of 1,024 numbers at a time,
    // blocks that no other part of the workbook uses.
    ShapeWriter(workbook::PartWriter& part, std::uint64_t firstBlock, std::uint64_t count);
    // `row` counts from 0, the heading's row being 0.
    void add(std::uint32_t column, std::uint64_t row);
    void finish();

  private:
    workbook::PartWriter& part_;
    std::uint64_t nextId_;
};

}  // namespace kavro::rejects
