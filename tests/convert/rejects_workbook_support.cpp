/*
 * Makes a rejects workbook from given CSV text and reads it back for comparison. exportRejects
 * writes the text into a scratch folder and checks it, sending each finding both to a
 * RejectsGatherer and to a FindingRecorder. It then writes the workbook from the gatherer and the
 * check's summary. Cell text is read back through the project's workbook reader. Fills, comments
 * and VML shapes are read through the zip archive and streaming XML parser, each by a small
 * handler that collects one thing from one part. A part that cannot be opened or parsed fails the
 * calling test.
 */
#include "rejects_workbook_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "workbook/xml_stream.h"
#include "workbook/zip_archive.h"

namespace kavro::testing {

namespace fs = std::filesystem;
using workbook::XmlAttributes;
using workbook::XmlName;

namespace {

// Tells the check's findings to the gatherer and keeps them for the comparisons.
class BothObservers : public CheckObserver {
  public:
    // Holds references only, so both observers must outlive this object. Each finding reaches
    // `first` before `second`.
    BothObservers(CheckObserver& first, CheckObserver& second) : first_(first), second_(second) {}
    void finding(const Finding& finding) override {
        first_.finding(finding);
        second_.finding(finding);
    }

  private:
    CheckObserver& first_;
    CheckObserver& second_;
};

// Parses one part of the archive, failing the test when it cannot be.
void parsePart(const fs::path& path, const std::string& part, workbook::XmlHandler& handler) {
    // A failed ASSERT here returns from parsePart alone. The caller goes on with whatever the
    // handler had collected, possibly nothing.
    workbook::ZipArchive archive;
    ASSERT_TRUE(archive.open(path)) << archive.failure();
    // A part absent from the archive gives null.
    const workbook::ZipEntry* entry = archive.find(part);
    ASSERT_NE(entry, nullptr) << part;
    const workbook::ParseOutcome outcome = workbook::parseEntry(archive, *entry, handler);
    ASSERT_TRUE(outcome.ok) << part << ": " << outcome.failure;
}

std::string attribute(const XmlAttributes& attributes, const char* name) {
    // An absent attribute reads as an empty string, which strtoul turns into 0.
    const char* value = attributes.find(name);
    return value != nullptr ? value : "";
}

// The fill colour of each cell style, by its index, for the solid fills.
class FillsOfStyles : public workbook::XmlHandler {
  public:
    // Each <fill> appends an entry with no colour. An fgColor sets the colour of the latest fill,
    // so a fill with several keeps the last. An xf counts only inside cellXfs, so its position
    // there is the style index that a cell's "s" names. A missing fillId reads as fill 0.
    std::vector<std::string> fillColours;  // by fill
    std::vector<std::size_t> styleFills;   // by cell style

    void start(const XmlName& name, const XmlAttributes& attributes) override {
        if (name.is("fill")) {
            fillColours.emplace_back();
        } else if (name.is("fgColor") && !fillColours.empty()) {
            fillColours.back() = attribute(attributes, "rgb");
        } else if (name.is("cellXfs")) {
            inCellStyles_ = true;
        } else if (name.is("xf") && inCellStyles_) {
            styleFills.push_back(
                std::strtoul(attribute(attributes, "fillId").c_str(), nullptr, 10));
        }
    }
    void end(const XmlName& name) override {
        if (name.is("cellXfs")) inCellStyles_ = false;
    }
    void text(std::string_view) override {}

  private:
    // True between the start and end of cellXfs.
    bool inCellStyles_ = false;
};

// Red as a person would call it: much red, little green and blue ("AARRGGBB").
bool red(const std::string& colour) {
    // Takes an 8-digit AARRGGBB colour and ignores the alpha pair at 0. "FFFF0000" gives red FF ≥
    // C0 with green and blue 00, so it is red. "FFFFC7CE" has green C7 > A0, so it is not. Pairs
    // that are not hex read as 0.
    if (colour.size() != 8) return false;
    const auto channel = [&](std::size_t at) {
        return std::strtoul(colour.substr(at, 2).c_str(), nullptr, 16);
    };
    return channel(2) >= 0xC0 && channel(4) <= 0xA0 && channel(6) <= 0xA0;
}

class CellStyles : public workbook::XmlHandler {
  public:
    // Cell reference ("B2") to style index. A cell without "s" gets style 0, and a reference seen
    // twice keeps the last.
    std::map<std::string, std::size_t> styles;
    void start(const XmlName& name, const XmlAttributes& attributes) override {
        if (name.is("c")) {
            styles[attribute(attributes, "r")] =
                std::strtoul(attribute(attributes, "s").c_str(), nullptr, 10);
        }
    }
    void end(const XmlName&) override {}
    void text(std::string_view) override {}
};

class Comments : public workbook::XmlHandler {
  public:
    // Appends every <t> text run under the last comment's ref, so a comment split into several
    // runs reads back as one string.
    std::map<std::string, std::string> texts;
    void start(const XmlName& name, const XmlAttributes& attributes) override {
        if (name.is("comment")) reference_ = attribute(attributes, "ref");
        if (name.is("t")) inText_ = true;
    }
    void end(const XmlName& name) override {
        if (name.is("t")) inText_ = false;
    }
    void text(std::string_view text) override {
        if (inText_) texts[reference_].append(text);
    }

  private:
    std::string reference_;
    bool inText_ = false;
};

class Shapes : public workbook::XmlHandler {
  public:
    // Row and Column in VML are zero-based, so both get 1 before cellName. Row must come before
    // Column within a shape, because Column uses the last row read. Every start tag clears the
    // collected text, and only Row and Column collect any. Ids keep document order.
    std::set<std::string> cells;
    std::vector<std::string> ids;
    void start(const XmlName& name, const XmlAttributes& attributes) override {
        if (name.is("shape")) ids.push_back(attribute(attributes, "id"));
        collecting_ = name.is("Row") || name.is("Column");
        value_.clear();
    }
    void end(const XmlName& name) override {
        if (name.is("Row")) row_ = std::strtoull(value_.c_str(), nullptr, 10);
        if (name.is("Column")) {
            const auto column = std::strtoul(value_.c_str(), nullptr, 10);
            // Row text "1" and Column text "5" give cellName(6, 2), that is "F2".
            cells.insert(cellName(static_cast<std::uint32_t>(column + 1), row_ + 1));
        }
        collecting_ = false;
    }
    void text(std::string_view text) override {
        if (collecting_) value_.append(text);
    }

  private:
    bool collecting_ = false;
    std::string value_;
    std::uint64_t row_ = 0;
};

class Nothing : public workbook::XmlHandler {
  public:
    // Ignores every event, so a parse shows only whether a part is well-formed XML.
    void start(const XmlName&, const XmlAttributes&) override {}
    void end(const XmlName&) override {}
    void text(std::string_view) override {}
};

std::string cellText(const workbook::Cell& cell) {
    // Number cells are truncated to an unsigned integer, so 2003.0 reads back as "2003".
    if (cell.kind != workbook::CellKind::Number) return std::string(cell.text);
    return std::to_string(static_cast<std::uint64_t>(cell.number));
}

}  // namespace

std::string cellName(std::uint32_t column, std::uint64_t row) {
    // Column letters in bijective base 26: 1 is A, 26 is Z, 27 is AA. Tracing 28: (28−1)%26 = 1
    // gives 'B', then left = 27/26 = 1, and (1−1)%26 = 0 gives 'A' in front, so "AB". Column 0
    // gives no letters.
    std::string name;
    for (std::uint32_t left = column; left > 0; left = (left - 1) / 26) {
        name.insert(name.begin(), static_cast<char>('A' + (left - 1) % 26));
    }
    return name + std::to_string(row);
}

Exported exportRejects(const ScratchDir& dir, const std::string& input, const fs::path& output,
                       std::size_t findingLimit) {
    writeFile(dir.file("stock.csv"), input);
    Exported exported;
    RejectsGatherer gatherer(dir.path(), findingLimit);
    BothObservers both(gatherer, *exported.recorded);
    const fs::path path = dir.file("stock.csv");
    // The input's version is taken before the check, so the writer can refuse an input that
    // changed after it was checked.
    const std::optional<files::FileVersion> version = files::versionOf(path);
    // The check's findings reach the gatherer and the recorder alike; the workbook is then made
    // from the gatherer alone.
    exported.summary = checkFile(path, both);
    RejectsWorkbookRequest request;
    request.input = path;
    request.output = output;
    request.inputVersion = version;
    exported.result = writeRejectsWorkbook(request, gatherer, exported.summary);
    return exported;
}

ReadWorkbook readWorkbook(const fs::path& path) {
    // A workbook that fails to open gives an EXPECT failure and an empty result.
    ReadWorkbook read;
    std::string failure;
    const std::unique_ptr<workbook::Workbook> book = workbook::openWorkbook(path, failure);
    EXPECT_NE(book, nullptr) << failure;
    if (!book) return read;
    read.sheetNames = book->sheetNames();
    for (std::size_t index = 0; index < read.sheetNames.size(); ++index) {
        SheetCells& cells = read.sheets[read.sheetNames[index]];
        const workbook::ReadOutcome outcome = book->readSheet(
            index,
            [&cells](std::uint64_t row, const std::vector<workbook::Cell>& rowCells) {
                for (const workbook::Cell& cell : rowCells) {
                    // Cell columns come zero-based from the reader, and this map counts from 1.
                    cells[row][cell.column + 1] = cellText(cell);
                }
                return true;
            },
            {});
        EXPECT_TRUE(outcome.ok) << read.sheetNames[index] << ": " << outcome.failure;
    }
    return read;
}

std::set<std::string> redCells(const fs::path& workbook, const std::string& part) {
    // Maps each cell's style to its fill and that fill to a colour. A style or fill index past the
    // parsed lists is skipped, not taken as red.
    FillsOfStyles fills;
    parsePart(workbook, "xl/styles.xml", fills);
    CellStyles cells;
    parsePart(workbook, part, cells);
    std::set<std::string> found;
    for (const auto& [reference, style] : cells.styles) {
        if (style >= fills.styleFills.size()) continue;
        const std::size_t fill = fills.styleFills[style];
        if (fill < fills.fillColours.size() && red(fills.fillColours[fill])) {
            found.insert(reference);
        }
    }
    return found;
}

std::map<std::string, std::string> commentsOf(const fs::path& workbook, const std::string& part) {
    Comments comments;
    parsePart(workbook, part, comments);
    return comments.texts;
}

std::set<std::string> shapeCells(const fs::path& workbook, const std::string& part) {
    Shapes shapes;
    parsePart(workbook, part, shapes);
    return shapes.cells;
}

std::vector<std::string> wellFormedParts(const fs::path& workbook) {
    // Names come in archive order. Every entry is parsed even after one fails, so each failing
    // part gets a message of its own.
    workbook::ZipArchive archive;
    EXPECT_TRUE(archive.open(workbook)) << archive.failure();
    std::vector<std::string> names;
    for (const workbook::ZipEntry& entry : archive.entries()) {
        Nothing nothing;
        const workbook::ParseOutcome outcome = workbook::parseEntry(archive, entry, nothing);
        EXPECT_TRUE(outcome.ok) << entry.name << ": " << outcome.failure;
        names.push_back(entry.name);
    }
    return names;
}

std::vector<std::string> shapeIds(const fs::path& workbook, const std::string& part) {
    // All shape ids of one VML part, in document order, duplicates included.
    Shapes shapes;
    parsePart(workbook, part, shapes);
    return shapes.ids;
}

}  // namespace kavro::testing
