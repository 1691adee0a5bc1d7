// The rejects workbook, read back with the project's own workbook reader: its sheets and
// cells, the failing cells' fill and comments, awkward values, and what it refuses to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kavro/record_fields.h"
#include "rejects_workbook_support.h"
#include "sheet_xml.h"
#include "workbook/xml_text.h"

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;

// Parts of the first Rejected sheet. A later sheet uses the same names with its own number.
const std::string rejectedPart = "xl/worksheets/sheet1.xml";
const std::string commentsPart = "xl/comments1.xml";
const std::string shapesPart = "xl/drawings/vmlDrawing1.vml";

// Empty when the example file cannot be read; the first test asserts that it is not.
std::string exampleFeed() { return readFile(KAVRO_SOURCE_DIR "/examples/stock.csv").value_or(""); }

std::string withLineEnd(const std::string& record) { return record + "\r\n"; }

// The records that the check rejected, each as the first of its error findings.
std::vector<const RecordedFinding*> rejectedRecords(const FindingRecorder& recorded) {
    // Only errors that carry an input offset, which here locates a record's bytes. Consecutive
    // errors of one record collapse into its first, which assumes that the check reports a
    // record's errors together.
    std::vector<const RecordedFinding*> records;
    for (const RecordedFinding& found : recorded.findings) {
        const Finding& finding = found.finding;
        if (finding.severity != Severity::Error || !finding.offset) continue;
        if (!records.empty() && records.back()->finding.record == finding.record) continue;
        records.push_back(&found);
    }
    return records;
}

std::string numberText(const std::optional<std::uint64_t>& number) {
    // No number gives an empty string, which the caller erases like a cell that was never written.
    return number ? std::to_string(*number) : std::string();
}

TEST(RejectsWorkbook, SheetsHoldTheRejectedRecordsEveryFindingAndTheCounts) {
    ScratchDir dir;
    const std::string input = exampleFeed();
    ASSERT_FALSE(input.empty());
    const Exported exported = exportRejects(dir, input, dir.path() / "rejects.xlsx");
    ASSERT_TRUE(exported.result.ok) << exported.result.failure;
    const ReadWorkbook book = readWorkbook(dir.path() / "rejects.xlsx");
    EXPECT_EQ(book.sheetNames, (std::vector<std::string>{"Rejected", "Findings", "Summary"}));
    EXPECT_EQ(
        wellFormedParts(dir.path() / "rejects.xlsx"),
        (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                  "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                  "xl/worksheets/_rels/sheet1.xml.rels", "xl/worksheets/sheet1.xml",
                                  "xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml",
                                  "xl/comments1.xml", "xl/drawings/vmlDrawing1.vml"}));

    const SheetCells& rejected = book.sheets.at("Rejected");
    // The heading row holds the field names in catalogue order.
    for (std::uint32_t column = 1; column <= std::uint32_t(fieldCount); ++column) {
        EXPECT_EQ(rejected.at(1).at(column), fieldCatalogue[column - 1].name);
    }
    const std::vector<const RecordedFinding*> records = rejectedRecords(*exported.recorded);
    ASSERT_GT(exported.summary.rejected, 0u);
    ASSERT_EQ(records.size(), exported.summary.rejected);
    // One row per rejected record, plus the heading.
    ASSERT_EQ(rejected.size(), records.size() + 1);
    for (std::size_t index = 0; index < records.size(); ++index) {
        const Finding& finding = records[index]->finding;
        const std::vector<RecordField> fields =
            splitRecord(std::string_view(input).substr(*finding.offset, *finding.length));
        const std::map<std::uint32_t, std::string>& row = rejected.at(index + 2);
        for (std::size_t column = 0; column < std::size_t(fieldCount); ++column) {
            const std::string expected =
                column < fields.size() ? displayText(fields[column].value) : "";
            const auto cell = row.find(std::uint32_t(column + 1));
            EXPECT_EQ(cell == row.end() ? "" : cell->second, expected)
                << "record " << *finding.record << ", field " << column + 1;
        }
    }

    const SheetCells& findings = book.sheets.at("Findings");
    EXPECT_EQ(findings.at(1), (std::map<std::uint32_t, std::string>{{1, "Severity"},
                                                                    {2, "Record"},
                                                                    {3, "Line"},
                                                                    {4, "Field"},
                                                                    {5, "Value"},
                                                                    {6, "Message"}}));
    ASSERT_EQ(findings.size(), exported.recorded->findings.size() + 1);
    std::uint64_t row = 2;
    for (const RecordedFinding& found : exported.recorded->findings) {
        std::map<std::uint32_t, std::string> expected{
            {1, std::string(severityName(found.finding.severity))},
            {2, numberText(found.finding.record)},
            {3, numberText(found.finding.line)},
            {4, found.fieldName},
            {5, displayText(found.value.value_or(""))},
            {6, displayText(found.message)}};
        // Empty cells are not written, so they are erased from the expected row before the
        // comparison.
        for (auto cell = expected.begin(); cell != expected.end();) {
            cell = cell->second.empty() ? expected.erase(cell) : std::next(cell);
        }
        EXPECT_EQ(findings.at(row), expected) << "row " << row;
        ++row;
    }

    const SheetCells& summary = book.sheets.at("Summary");
    std::map<std::string, std::string> counts;
    // Label in column 1, value in column 2; a label seen twice keeps its last value.
    for (const auto& [number, cells] : summary) counts[cells.at(1)] = cells.at(2);
    EXPECT_EQ(counts.at("Input"), dir.file("stock.csv"));
    EXPECT_EQ(counts.at("Records"), std::to_string(exported.summary.records));
    EXPECT_EQ(counts.at("Accepted"), std::to_string(exported.summary.accepted));
    EXPECT_EQ(counts.at("With warnings"), std::to_string(exported.summary.withWarnings));
    EXPECT_EQ(counts.at("Rejected"), std::to_string(exported.summary.rejected));
    EXPECT_EQ(counts.at("Errors"), std::to_string(exported.summary.errors));
    EXPECT_EQ(counts.at("Warnings"), std::to_string(exported.summary.warnings));
    EXPECT_GT(exported.summary.advice, 0u);  // the example feed has VINs to advise on
    EXPECT_EQ(counts.at("Advice"), std::to_string(exported.summary.advice));
    EXPECT_EQ(counts.at("Findings past its limit, left out"), "0");
    EXPECT_EQ(exported.result.rejectedRows, exported.summary.rejected);
    EXPECT_EQ(exported.result.findingRows, exported.recorded->findings.size());
}

TEST(RejectsWorkbook, FailingCellsAreRedAndCarryTheirMessagesAsComments) {
    struct Case {
        const char* name;
        std::string record;
        std::set<std::uint32_t> marked;  // columns from 1
    };
    const Case cases[] = {
        {"a field's illegal integer", makeRecord({{6, "abc"}}), {6}},
        {"a quoted field without quotes", makeRecord({{9, "EX"}}), {9}},
        {"no dealer id", makeRecord({{2, "\"\""}, {3, "0"}}), {3}},
        {"too few fields: the record's first cell", "1001,\"D-17\",4711", {1}},
        {"too many fields: the record's first cell", makeRecord() + ",\"extra\"", {1}},
        {"text after a closing quote", makeRecord({{19, "\"notes\"x"}}), {19}},
    };
    std::string input = withLineEnd(makeRecord());
    for (const Case& c : cases) input += withLineEnd(c.record);
    input += withLineEnd(makeRecord({{13, ""}}));  // a warning, marking nothing

    ScratchDir dir;
    const fs::path out = dir.path() / "rejects.xlsx";
    const Exported exported = exportRejects(dir, input, out);
    ASSERT_TRUE(exported.result.ok) << exported.result.failure;
    ASSERT_EQ(exported.summary.rejected, std::size(cases));

    // Each error marks its field's cell, or the first for the whole record's; a cell's comment
    // holds its errors' messages in the check's order.
    std::set<std::string> expectedCells;
    std::map<std::string, std::string> expectedComments;
    // Row 1 is the heading. Each change of record among the errors moves to the next row, so the
    // first error lands in row 2.
    std::uint64_t row = 1;
    std::optional<std::uint64_t> record;
    for (const RecordedFinding& found : exported.recorded->findings) {
        if (found.finding.severity != Severity::Error) continue;
        if (found.finding.record != record) ++row;
        record = found.finding.record;
        const int number = found.finding.fieldNumber;
        // An error for the whole record, with a field number outside 1..fieldCount, marks column
        // 1.
        const std::string cell = cellName(number >= 1 && number <= fieldCount ? number : 1, row);
        std::string& comment = expectedComments[cell];
        // A cell's messages are joined by "\n" in the check's order.
        comment += (comment.empty() ? "" : "\n") + displayText(found.message);
    }
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        for (const std::uint32_t column : cases[index].marked) {
            // Case index 0 is row 2, since the heading comes first.
            expectedCells.insert(cellName(column, index + 2));
        }
    }
    const std::set<std::string> red = redCells(out, rejectedPart);
    EXPECT_EQ(red, expectedCells);
    EXPECT_EQ(commentsOf(out, commentsPart), expectedComments);
    // Every red cell has one VML shape anchored to it, the same set.
    EXPECT_EQ(shapeCells(out, shapesPart), expectedCells);
    // Neither the heading nor the Findings sheet is marked.
    EXPECT_TRUE(redCells(out, "xl/worksheets/sheet2.xml").empty());
}

TEST(RejectsWorkbook, AwkwardValuesReadBackAsTheirText) {
    struct Case {
        const char* name;
        std::string notes;  // AdNotes as it stands between its quotes
        std::string shown;
    };
    const std::string longValue(40000, 'x');
    const std::string cutNote = " [cut: 40000 characters in all]";
    // Control bytes come out as Unicode control pictures and Windows-1252 bytes as their
    // characters. Markup and backslashes are written literally. The 40000-character value is cut
    // so that text and note together fill exactly workbook::cellLimit characters.
    const Case cases[] = {
        {"control bytes as their pictures",
         "a\x01"
         "b\x1f",
         "a\u2401b\u241f"},
        {"tab kept", "a\tb", "a\tb"},
        {"Windows-1252 bytes", "caf\xe9 \x80 5", "caf\u00e9 \u20ac 5"},
        {"UTF-8 kept, astral included", "m\u00fcde \u2713 \U0001F600",
         "m\u00fcde \u2713 \U0001F600"},
        {"escaped quotes kept as they stand", "say \\\"hi\\\"", "say \\\"hi\\\""},
        {"markup characters", "<a href='x'>&amp;</a>", "<a href='x'>&amp;</a>"},
        {"leading and trailing blanks trimmed as the check reads", "  padded  ", "padded"},
        {"a value longer than a cell", longValue,
         longValue.substr(0, workbook::cellLimit - cutNote.size()) + cutNote},
    };
    std::string input = withLineEnd(makeRecord());
    for (const Case& c : cases) {
        // "bad" in field 6 rejects each record, so its field 19 reaches the Rejected sheet.
        input += withLineEnd(makeRecord({{6, "bad"}, {19, "\"" + c.notes + "\""}}));
    }
    // A failing value of its own that is awkward: it stands in the Findings sheet too.
    input += withLineEnd(makeRecord({{6, "1\x02<&>"}}));

    ScratchDir dir;
    const Exported exported = exportRejects(dir, input, dir.path() / "rejects.xlsx");
    ASSERT_TRUE(exported.result.ok) << exported.result.failure;
    const ReadWorkbook book = readWorkbook(dir.path() / "rejects.xlsx");
    const SheetCells& rejected = book.sheets.at("Rejected");
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& row = rejected.at(index + 2);
        EXPECT_EQ(row.at(19), cases[index].shown) << cases[index].name;
        EXPECT_EQ(row.at(6), "bad") << cases[index].name;
    }
    // The last Rejected row holds the extra record, whose byte 0x02 shows as U+2402.
    EXPECT_EQ(rejected.at(std::size(cases) + 2).at(6), "1\u2402<&>");
    const SheetCells& findings = book.sheets.at("Findings");
    // The last row of Findings belongs to that last record, and its Value column holds the same
    // text.
    EXPECT_EQ(findings.rbegin()->second.at(5), "1\u2402<&>");
}

std::map<std::string, std::string> snapshot(const fs::path& dir) { return folderSnapshot(dir); }

// The request has no input version and no cancel flag.
RejectsWorkbookRequest requestFor(const fs::path& input, const fs::path& output) {
    RejectsWorkbookRequest request;
    request.input = input;
    request.output = output;
    return request;
}

TEST(RejectsWorkbook, LeavesNothingBehindWhenItCannotWrite) {
    struct Case {
        const char* name;
        // Each captureless lambda becomes a plain function pointer. It prepares the folder and
        // returns the path to write to.
        fs::path (*output)(const ScratchDir& dir);
        bool failWrites;
    };
    const Case cases[] = {
        {"a folder that is not there",
         [](const ScratchDir& dir) { return dir.path() / "missing" / "rejects.xlsx"; }, false},
        {"a folder in the file's place",
         [](const ScratchDir& dir) {
             fs::create_directory(dir.path() / "taken.xlsx");
             return dir.path() / "taken.xlsx";
         },
         false},
        {"a disk that fails while it writes, over an earlier workbook",
         [](const ScratchDir& dir) {
             writeFile(dir.file("rejects.xlsx"), "the earlier workbook");
             return dir.path() / "rejects.xlsx";
         },
         true},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const fs::path output = c.output(dir);
        writeFile(dir.file("stock.csv"), exampleFeed());
        // The gatherer's temporary files go to a folder of their own, so they never show in the
        // snapshot of `dir`.
        ScratchDir temporaries;
        RejectsGatherer gatherer(temporaries.path());
        const Summary summary = checkFile(dir.file("stock.csv"), gatherer);
        // Taken after the check, so only the writing's effect on the folder is compared.
        const std::map<std::string, std::string> before = snapshot(dir.path());
        RejectsWorkbookResult result;
        {
            // Past its first few kilobytes, as on a disk that fills.
            std::optional<FileSizeLimit> full;
            // The limit applies only in the failing-disk case. Its object ends with this block,
            // before the folder is compared.
            if (c.failWrites) full.emplace(6000);
            result =
                writeRejectsWorkbook(requestFor(dir.file("stock.csv"), output), gatherer, summary);
        }
        EXPECT_FALSE(result.ok) << c.name;
        // The failure must name the output path.
        EXPECT_NE(result.failure.find(files::pathText(output)), std::string::npos)
            << c.name << ": " << result.failure;
        EXPECT_EQ(snapshot(dir.path()), before) << c.name;
    }
}

TEST(RejectsWorkbook, ACancelLeavesTheEarlierWorkbook) {
    ScratchDir dir;
    writeFile(dir.file("stock.csv"), exampleFeed());
    writeFile(dir.file("rejects.xlsx"), "the earlier workbook");
    ScratchDir temporaries;
    RejectsGatherer gatherer(temporaries.path());
    const Summary summary = checkFile(dir.file("stock.csv"), gatherer);
    const std::map<std::string, std::string> before = snapshot(dir.path());
    // Set before the call, so the write is cancelled from the start.
    const std::atomic<bool> cancel{true};
    RejectsWorkbookRequest request = requestFor(dir.file("stock.csv"), dir.path() / "rejects.xlsx");
    request.cancel = &cancel;
    const RejectsWorkbookResult result = writeRejectsWorkbook(request, gatherer, summary);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.cancelled);
    // A cancel is not a failure: the text stays empty.
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(RejectsWorkbook, NeverWritesOverItsInput) {
    struct Case {
        const char* name;
        fs::path (*output)(const fs::path& input);
    };
    // The input named as itself, through a "." in its path, and through a hard link under another
    // name. Each must be refused, and the input's bytes stay the same.
    const Case cases[] = {
        {"the input's own name", [](const fs::path& input) { return input; }},
        {"another way to name it",
         [](const fs::path& input) { return input.parent_path() / "." / input.filename(); }},
        {"a hard link to it",
         [](const fs::path& input) {
             const fs::path link = input.parent_path() / "linked.xlsx";
             fs::create_hard_link(input, link);
             return link;
         }},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string input = exampleFeed();
        writeFile(dir.file("stock.csv"), input);
        const fs::path output = c.output(dir.file("stock.csv"));
        RejectsGatherer gatherer(dir.path());
        const Summary summary = checkFile(dir.file("stock.csv"), gatherer);
        const RejectsWorkbookResult result =
            writeRejectsWorkbook(requestFor(dir.file("stock.csv"), output), gatherer, summary);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_NE(result.failure.find("input file itself"), std::string::npos) << result.failure;
        EXPECT_EQ(readFile(dir.file("stock.csv")), input) << c.name;
    }
}

TEST(RejectsWorkbook, RefusesAnInputThatChangedSinceItsCheck) {
    ScratchDir dir;
    writeFile(dir.file("stock.csv"), exampleFeed());
    RejectsGatherer gatherer(dir.path());
    // Taken before the check. The file is then rewritten with one more record, so it no longer
    // matches this version.
    const std::optional<files::FileVersion> version = files::versionOf(dir.file("stock.csv"));
    const Summary summary = checkFile(dir.file("stock.csv"), gatherer);
    writeFile(dir.file("stock.csv"), exampleFeed() + withLineEnd(makeRecord()));
    RejectsWorkbookRequest request = requestFor(dir.file("stock.csv"), dir.path() / "rejects.xlsx");
    request.inputVersion = version;
    const RejectsWorkbookResult result = writeRejectsWorkbook(request, gatherer, summary);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.failure.find("changed since its check"), std::string::npos) << result.failure;
    EXPECT_FALSE(fs::exists(dir.path() / "rejects.xlsx"));
}

TEST(RejectsWorkbook, FindingsPastItsLimitAreCountedInTheSummary) {
    std::string input = withLineEnd(makeRecord());
    // Five records, each failing only on Year, under a limit of 3 findings.
    for (int record = 0; record < 5; ++record) input += withLineEnd(makeRecord({{6, "bad"}}));
    ScratchDir dir;
    const Exported exported = exportRejects(dir, input, dir.path() / "rejects.xlsx", 3);
    ASSERT_TRUE(exported.result.ok) << exported.result.failure;
    const ReadWorkbook book = readWorkbook(dir.path() / "rejects.xlsx");
    // 3 findings plus the heading; the same 3 records fill Rejected.
    EXPECT_EQ(book.sheets.at("Findings").size(), 3u + 1);
    EXPECT_EQ(book.sheets.at("Rejected").size(), 3u + 1);
    std::map<std::string, std::string> counts;
    for (const auto& [number, cells] : book.sheets.at("Summary")) counts[cells.at(1)] = cells.at(2);
    EXPECT_EQ(counts.at("Findings"), "5");
    // 5 findings − 3 written = 2 left out.
    EXPECT_EQ(counts.at("Findings past its limit, left out"), "2");
    EXPECT_EQ(counts.at("Rejected"), "5");
    EXPECT_EQ(counts.at("Rejected records in this workbook"), "3");
}

// Fewer rows a sheet for one test, as if a sheet ended after a few.
class FewRowsASheet {
  public:
    // Sets the rows per sheet for one scope, and the destructor sets 0 back. Copies are deleted,
    // so the reset runs only once.
    explicit FewRowsASheet(std::uint64_t rows) { workbook::testing::setRowsPerSheet(rows); }
    ~FewRowsASheet() { workbook::testing::setRowsPerSheet(0); }
    FewRowsASheet(const FewRowsASheet&) = delete;
    FewRowsASheet& operator=(const FewRowsASheet&) = delete;
};

TEST(RejectsWorkbook, RowsPastASheetsLimitGoOnToTheNextSheet) {
    // At 2 rows a sheet, 5 rejected records fill three Rejected sheets (2, 2, 1). The 6 findings
    // fill three Findings sheets.
    const FewRowsASheet twoRows(2);
    // Not the warned record's VIN and StockNumber: no advice among the findings.
    std::string input = withLineEnd(makeDistinctRecord(1));
    for (int record = 1; record <= 5; ++record) {
        input += withLineEnd(makeRecord({{6, "bad" + std::to_string(record)}}));
    }
    input += withLineEnd(makeRecord({{13, ""}}));  // a sixth finding, a warning
    ScratchDir dir;
    const fs::path out = dir.path() / "rejects.xlsx";
    const Exported exported = exportRejects(dir, input, out);
    ASSERT_TRUE(exported.result.ok) << exported.result.failure;
    const ReadWorkbook book = readWorkbook(out);
    EXPECT_EQ(book.sheetNames,
              (std::vector<std::string>{"Rejected", "Rejected (2)", "Rejected (3)", "Findings",
                                        "Findings (2)", "Findings (3)", "Summary"}));
    std::vector<std::string> years;
    std::vector<std::string> messages;
    std::vector<std::string> ids;
    // The first three sheets are the Rejected ones, numbered 1 to 3, each with its own sheet,
    // comments and VML part.
    for (std::size_t sheet = 0; sheet < 3; ++sheet) {
        const SheetCells& rows = book.sheets.at(book.sheetNames[sheet]);
        EXPECT_EQ(rows.at(1).at(6), "Year") << sheet;
        const std::string number = std::to_string(sheet + 1);
        const fs::path part = "xl/worksheets/sheet" + number + ".xml";
        std::set<std::string> marked;
        // rows.size() includes the heading, so rows 2 to size() are the records.
        for (std::uint64_t row = 2; row <= rows.size(); ++row) {
            years.push_back(rows.at(row).at(6));
            // Every record fails only on Year, so each of its Year cells is marked.
            marked.insert(cellName(6, row));
        }
        EXPECT_EQ(redCells(out, part.string()), marked) << sheet;
        EXPECT_EQ(shapeCells(out, "xl/drawings/vmlDrawing" + number + ".vml"), marked) << sheet;
        const std::map<std::string, std::string> comments =
            commentsOf(out, "xl/comments" + number + ".xml");
        EXPECT_EQ(comments.size(), marked.size()) << sheet;
        const std::vector<std::string> sheetIds =
            shapeIds(out, "xl/drawings/vmlDrawing" + number + ".vml");
        ids.insert(ids.end(), sheetIds.begin(), sheetIds.end());
    }
    EXPECT_EQ(years, (std::vector<std::string>{"bad1", "bad2", "bad3", "bad4", "bad5"}));
    std::sort(ids.begin(), ids.end());
    // After sorting, any id used twice in the workbook sits next to its twin.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "a shape id twice";
    // Sheets 3 to 5 are the Findings sheets; their heading rows are skipped, and messages stand in
    // column 6.
    for (std::size_t sheet = 3; sheet < 6; ++sheet) {
        for (const auto& [row, cells] : book.sheets.at(book.sheetNames[sheet])) {
            if (row > 1) messages.push_back(cells.at(6));
        }
    }
    ASSERT_EQ(messages.size(), exported.recorded->findings.size());
    for (std::size_t index = 0; index < messages.size(); ++index) {
        // Messages follow the check's order across the sheets.
        EXPECT_EQ(messages[index], displayText(exported.recorded->findings[index].message));
    }
}

// The records of a CSV file as Calc writes it: line breaks inside quotes belong to the field.
std::size_t csvRecords(const std::string& csv) {
    // Counts LF outside quotes. A doubled quote toggles twice and leaves the state unchanged. A
    // last record without LF still counts, so "a\n\"b\nc\"\n" gives 2, and an empty string gives
    // 0.
    std::size_t records = 0;
    bool quoted = false;
    for (std::size_t at = 0; at < csv.size(); ++at) {
        if (csv[at] == '"') quoted = !quoted;
        if (csv[at] == '\n' && !quoted) ++records;
    }
    return records + (!csv.empty() && csv.back() != '\n');
}

// The tests that need Calc skip when soffice cannot run.
bool haveCalc() { return std::system("soffice --version >/dev/null 2>&1") == 0; }

// Converts dir/rejects.xlsx with Calc's filter into dir/converted; false with Calc's words on
// failure. Each run has a profile of its own, so that tests may run at once.
::testing::AssertionResult convertWithCalc(const ScratchDir& dir, const std::string& filter) {
    // Runs in the scratch folder with its own profile, writing into "converted". soffice's output
    // goes to calc.log, whose text becomes the failure message.
    const std::string command = "cd '" + dir.path().string() +
                                "' && soffice -env:UserInstallation=file://" +
                                (dir.path() / "profile").string() + " --headless --convert-to '" +
                                filter + "' --outdir converted rejects.xlsx >calc.log 2>&1";
    if (std::system(command.c_str()) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << readFile(dir.file("calc.log")).value_or("");
}

TEST(RejectsWorkbook, CalcOpensItWithTheRightRows) {
    if (!haveCalc()) GTEST_SKIP() << "no soffice here";
    ScratchDir dir;
    const Exported exported = exportRejects(dir, exampleFeed(), dir.path() / "rejects.xlsx");
    ASSERT_TRUE(exported.result.ok) << exported.result.failure;
    // Every sheet to a CSV file of its own.
    ASSERT_TRUE(convertWithCalc(
        dir, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"));
    // Calc writes each sheet as rejects-<sheet>.csv.
    const auto sheet = [&](const char* name) {
        return readFile(dir.file("converted/rejects-" + std::string(name) + ".csv"));
    };
    ASSERT_TRUE(sheet("Rejected")) << readFile(dir.file("calc.log")).value_or("");
    // Rejected records plus the heading row.
    EXPECT_EQ(csvRecords(*sheet("Rejected")), exported.summary.rejected + 1);
    EXPECT_EQ(csvRecords(sheet("Findings").value_or("")), exported.recorded->findings.size() + 1);
    EXPECT_NE(
        sheet("Summary").value_or("").find("Rejected," + std::to_string(exported.summary.rejected)),
        std::string::npos);
}

// What Calc read of the marks shows in what it saves: the same cells filled red, with the same
// comments (their line ends as LF, as Calc keeps them).
TEST(RejectsWorkbook, CalcKeepsTheMarksAndTheComments) {
    // Calc's copy must mark the same red cells and keep the same comments as ours.
    if (!haveCalc()) GTEST_SKIP() << "no soffice here";
    ScratchDir dir;
    const fs::path ours = dir.path() / "rejects.xlsx";
    const Exported exported = exportRejects(dir, exampleFeed(), ours);
    ASSERT_TRUE(exported.result.ok) << exported.result.failure;
    ASSERT_TRUE(convertWithCalc(dir, "xlsx:Calc MS Excel 2007 XML"));
    const fs::path calcs = dir.path() / "converted" / "rejects.xlsx";
    ASSERT_TRUE(fs::exists(calcs));
    EXPECT_EQ(redCells(calcs, rejectedPart), redCells(ours, rejectedPart));
    // Takes the map by copy, removes every CR from each comment and returns the copy.
    const auto withoutCarriageReturns = [](std::map<std::string, std::string> comments) {
        for (auto& [cell, text] : comments) {
            text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        }
        return comments;
    };
    const std::map<std::string, std::string> expected =
        withoutCarriageReturns(commentsOf(ours, commentsPart));
    // The example feed must give at least one comment, so that the equality tests something.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(withoutCarriageReturns(commentsOf(calcs, commentsPart)), expected);
}

}  // namespace
}  // namespace kavro::testing
