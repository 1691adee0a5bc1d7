// The findings table without a toolkit: its cells and filters, the count line, copying, the
// CSV export and the record behind a row.
#include "findings_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "kavro/system_files.h"
#include "test_support.h"

namespace kavro::shell {
namespace {

namespace fs = std::filesystem;
using kavro::testing::makeRecord;
using kavro::testing::readFile;
using kavro::testing::ScratchDir;
using kavro::testing::writeFile;

// One finding's given fields. A missing record marks a finding about the whole file.
struct Made {
    FindingKind kind;
    std::optional<std::uint64_t> record;
    std::string fieldName;
    std::optional<std::string> value;
    std::string message;
};

// A store of findings as given, so that each text can hold what a cell or a CSV field must
// cope with.
std::unique_ptr<FindingStore> storeOf(const fs::path& folder, const std::vector<Made>& made) {
    // The line is set one past the record, so the Line column reads record+1: record 2 shows "3".
    auto store = std::make_unique<FindingStore>(folder);
    for (const Made& m : made) {
        Finding finding;
        finding.kind = m.kind;
        finding.severity = severityOf(m.kind);
        finding.record = m.record;
        if (m.record) finding.line = *m.record + 1;
        finding.fieldName = m.fieldName;
        // The view refers to the Made entry's string, which stays alive throughout the add call.
        if (m.value) finding.value = std::string_view(*m.value);
        finding.message = m.message;
        store->add(finding);
    }
    store->finish();
    return store;
}

// Five findings whose texts test cells and CSV fields: a comma and quotes, a CRLF, an empty value,
// a tab, and values that are absent.
const std::vector<Made> mixed = {
    {FindingKind::SeparatorHint, std::nullopt, "", std::nullopt, "Use commas."},
    {FindingKind::TooLong, 2, "Make", std::string("Hon,\"da\""), "Too long:\r\nkeep it short"},
    {FindingKind::RequiredEmpty, 3, "Model", std::string(""), "Model is empty"},
    {FindingKind::TooLong, 5, "Trim", std::string("a\tb"), "Too long"},
    {FindingKind::HeaderRow, 1, "", std::nullopt, "Don't include the Header row"},
};

class FindingsTableTest : public ::testing::Test {
  protected:
    // The fixture keeps the store so that it outlives the returned table. The checked file's path
    // lies in one scratch folder and the store's temporaries in another.
    FindingsTable tableOf(const std::vector<Made>& made) {
        store_ = storeOf(temporaries.path(), made);
        FindingsTable table;
        table.setFindings(store_.get(), scratch.path() / "stock.csv");
        return table;
    }

    // One column's cells for every shown row, in the shown order.
    std::vector<std::string> column(const FindingsTable& table, FindingColumn which) {
        std::vector<std::string> cells;
        for (std::size_t row = 0; row < table.rowCount(); ++row) {
            cells.push_back(table.cell(row, which));
        }
        return cells;
    }

    ScratchDir scratch;
    ScratchDir temporaries;
    std::unique_ptr<FindingStore> store_;
};

// The header-row finding shows as an Error. A missing record leaves the Record and Line cells
// empty. An empty value and an absent value both show as an empty cell. The CRLF in a message
// becomes a single space.
TEST_F(FindingsTableTest, CellsShowEachFindingOnOneLine) {
    FindingsTable table = tableOf(mixed);
    ASSERT_EQ(table.rowCount(), mixed.size());
    const struct {
        FindingColumn column;
        std::vector<std::string> cells;
    } cases[] = {
        {FindingColumn::Severity, {"Hint", "Error", "Warning", "Error", "Error"}},
        {FindingColumn::Record, {"", "2", "3", "5", "1"}},
        {FindingColumn::Line, {"", "3", "4", "6", "2"}},
        {FindingColumn::Field, {"", "Make", "Model", "Trim", ""}},
        {FindingColumn::Value, {"", "Hon,\"da\"", "", "a\tb", ""}},
        {FindingColumn::Message,
         {"Use commas.", "Too long: keep it short", "Model is empty", "Too long",
          "Don't include the Header row"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FindingsTable::heading(c.column));
        EXPECT_EQ(column(table, c.column), c.cells);
    }
    // The message tooltip starts with the message exactly as given, then a blank line, and names
    // the kind id in parentheses. The Value tooltip gives the raw value, and the Record column has
    // no tooltip.
    EXPECT_EQ(table.tooltip(1, FindingColumn::Message).rfind("Too long:\r\nkeep it short\n\n", 0),
              0u);
    EXPECT_NE(table.tooltip(1, FindingColumn::Message).find("(too-long)"), std::string::npos);
    EXPECT_EQ(table.tooltip(1, FindingColumn::Value), "Hon,\"da\"");
    EXPECT_EQ(table.tooltip(1, FindingColumn::Record), "");
    // A row past the end gives an empty cell.
    EXPECT_EQ(table.cell(99, FindingColumn::Message), "") << "past the last row";
}

// A cut value shows its first valueLimit bytes followed by the three UTF-8 bytes of an ellipsis.
TEST_F(FindingsTableTest, ACutValueEndsWithAnEllipsis) {
    const std::string longValue(FindingStore::valueLimit + 10, 'V');
    FindingsTable table = tableOf({{FindingKind::TooLong, 1, "Notes", longValue, "Too long"}});
    EXPECT_EQ(table.cell(0, FindingColumn::Value),
              std::string(FindingStore::valueLimit, 'V') + "\xE2\x80\xA6");
}

// What the filter offers is what the cells say, and choosing it shows exactly those rows.
TEST_F(FindingsTableTest, FiltersSpellWhatTheCellsSay) {
    // Choice 0 of each filter shows all. setFilter takes the severity choice index, then the kind
    // choice index. Each severity choice must show exactly as many rows as the unfiltered column
    // has cells with its label.
    FindingsTable table = tableOf(mixed);
    const auto& severities = table.severityChoices();
    ASSERT_EQ(severities.size(), 4u);
    EXPECT_EQ(severities[0].label, "All severities");
    const std::vector<std::string> all = column(table, FindingColumn::Severity);
    for (std::size_t choice = 1; choice < severities.size(); ++choice) {
        SCOPED_TRACE(severities[choice].label);
        table.setFilter(choice, 0);
        const std::vector<std::string> shown = column(table, FindingColumn::Severity);
        EXPECT_EQ(shown.size(), static_cast<std::size_t>(
                                    std::count(all.begin(), all.end(), severities[choice].label)));
        for (const std::string& cell : shown) EXPECT_EQ(cell, severities[choice].label);
        EXPECT_TRUE(table.filtered());
    }

    std::vector<std::string> kinds;
    for (const FilterChoice& choice : table.kindChoices()) kinds.push_back(choice.label);
    // Kind labels pair the kind id with its count in the store, such as "too-long (2)", in the
    // order expected here.
    EXPECT_EQ(kinds, (std::vector<std::string>{"All kinds", "header-row (1)", "too-long (2)",
                                               "required-empty (1)", "separator (1)"}));
    // The severity indices run 1 Error, 2 Warning, 3 Hint. So 1/2 keeps the two too-long errors,
    // records 2 and 5. 2/2 keeps nothing, because no warning is too long. 3/4 keeps the separator
    // hint, whose record cell is empty. The count line always counts against all 5 findings.
    const struct {
        std::size_t severity;
        std::size_t kind;
        std::vector<std::string> records;
        std::string countLine;
    } cases[] = {
        {0, 0, {"", "2", "3", "5", "1"}, "5 of 5 findings shown"},
        {0, 2, {"2", "5"}, "2 of 5 findings shown"},
        {1, 2, {"2", "5"}, "2 of 5 findings shown"},
        {2, 2, {}, "0 of 5 findings shown"},
        {3, 4, {""}, "1 of 5 findings shown"},
        {9, 9, {"", "2", "3", "5", "1"}, "5 of 5 findings shown"},  // out of range: all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.severity) + "/" + std::to_string(c.kind));
        table.setFilter(c.severity, c.kind);
        EXPECT_EQ(column(table, FindingColumn::Record), c.records);
        EXPECT_EQ(table.countLine(), c.countLine);
    }
}

// Without a store, the table is empty and its count line is blank. The severity choices are still
// all four, but the kind choices hold only "All kinds". Indices past the end still leave zero
// rows.
TEST_F(FindingsTableTest, NoFindingsLeaveTheChoicesToShowAll) {
    FindingsTable table;
    table.setFindings(nullptr, {});
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.rowCount(), 0u);
    EXPECT_EQ(table.countLine(), "");
    EXPECT_EQ(table.severityChoices().size(), 4u);
    ASSERT_EQ(table.kindChoices().size(), 1u);
    table.setFilter(1, 1);
    EXPECT_EQ(table.rowCount(), 0u);
}

// Descending by Record puts the finding without a record last. Filtering to errors keeps the sort:
// 5, 2, 1. New findings reset the filters to choice 0 but keep the sort.
TEST_F(FindingsTableTest, SortingIsKeptForTheNextFindings) {
    FindingsTable table = tableOf(mixed);
    table.sortBy(FindingColumn::Record, true);
    EXPECT_EQ(column(table, FindingColumn::Record),
              (std::vector<std::string>{"5", "3", "2", "1", ""}));
    table.setFilter(1, 0);
    EXPECT_EQ(column(table, FindingColumn::Record), (std::vector<std::string>{"5", "2", "1"}));
    table.setFindings(store_.get(), scratch.path() / "stock.csv");
    EXPECT_EQ(table.severityChoice(), 0u) << "a new check shows all";
    EXPECT_EQ(column(table, FindingColumn::Record),
              (std::vector<std::string>{"5", "3", "2", "1", ""}));
}

// Rows are taken in the order given, here 3 and then 1, and 42 lies past the end and is skipped.
// The heading always comes first, and lines end in "\n". The tab in "a\tb" becomes a space and the
// CRLF becomes one space. An empty selection gives only the heading.
TEST_F(FindingsTableTest, CopiesTheChosenRowsAsTabSeparatedText) {
    FindingsTable table = tableOf(mixed);
    EXPECT_EQ(table.copyText({3, 1, 42}),
              "Severity\tRecord\tLine\tField\tValue\tMessage\n"
              "Error\t5\t6\tTrim\ta b\tToo long\n"
              "Error\t2\t3\tMake\tHon,\"da\"\tToo long: keep it short\n");
    EXPECT_EQ(table.copyText({}), "Severity\tRecord\tLine\tField\tValue\tMessage\n");
}

// The export starts with a byte order mark, ends lines in CRLF and adds a Kind column with the
// kind id. Fields with a comma, a quote or a line break are quoted with doubled quotes. The
// message's CRLF stays raw inside its quotes, and the tab is left unquoted. With onlyShown false,
// every finding is written even when filtered, but in the table's sort order. With Record
// ascending, the hint without a record comes first, then records 1, 2, 3, 5.
TEST_F(FindingsTableTest, ExportsCsvThatASpreadsheetReadsAsUtf8) {
    const std::string heading =
        "\xEF\xBB\xBF"
        "Severity,Record,Line,Field,Value,Message,Kind\r\n";
    const std::string hint = "Hint,,,,,Use commas.,separator\r\n";
    const std::string make =
        "Error,2,3,Make,\"Hon,\"\"da\"\"\",\"Too long:\r\nkeep it short\",too-long\r\n";
    const std::string model = "Warning,3,4,Model,,Model is empty,required-empty\r\n";
    const std::string trim = "Error,5,6,Trim,a\tb,Too long,too-long\r\n";
    const std::string header = "Error,1,2,,,Don't include the Header row,header-row\r\n";
    const struct {
        const char* what;
        std::size_t severity;
        std::optional<FindingColumn> sort;
        bool onlyShown;
        std::string bytes;
    } cases[] = {
        {"all", 0, std::nullopt, false, heading + hint + make + model + trim + header},
        {"all, in the table's order", 1, FindingColumn::Record, false,
         heading + hint + header + make + model + trim},
        {"only the errors", 1, std::nullopt, true, heading + make + trim + header},
        {"only the errors, sorted", 1, FindingColumn::Record, true, heading + header + make + trim},
    };
    FindingsTable table = tableOf(mixed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        table.setFilter(c.severity, 0);
        // Sorting by no column returns the rows to store order for the unsorted cases.
        table.sortBy(c.sort, false);
        // Each case writes the same target, replacing the previous export.
        const fs::path to = scratch.path() / "stock.csv.findings.csv";
        std::string reason;
        ASSERT_TRUE(table.exportCsv(to, c.onlyShown, reason)) << reason;
        EXPECT_EQ(readFile(to.string()), c.bytes);
    }
}

// A failed export returns false with a non-empty reason and leaves no regular file at the target.
TEST_F(FindingsTableTest, AnExportThatFailsLeavesNothingAndSaysWhy) {
    FindingsTable table = tableOf(mixed);
    const fs::path target = scratch.path() / "old.csv";
    writeFile(target.string(), "old");
    const fs::path folder = scratch.path() / "a-folder";
    fs::create_directory(folder);
    const struct {
        const char* what;
        fs::path to;
    } cases[] = {
        {"no such folder", scratch.path() / "missing" / "out.csv"},
        {"a folder in the way", folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        EXPECT_FALSE(table.exportCsv(c.to, false, reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_FALSE(fs::is_regular_file(c.to));
    }
    // The folder that blocked the export must still be empty afterwards.
    EXPECT_EQ(fs::directory_iterator(folder), fs::directory_iterator()) << "no temporary left";
}

// An observer that hands each finding from checkFile to the store as it is reported.
class Storing : public CheckObserver {
  public:
    explicit Storing(FindingStore& store) : store_(store) {}
    void finding(const Finding& finding) override { store_.add(finding); }

  private:
    FindingStore& store_;
};

// The row's record is read back from the checked file at the place that the check gave.
// Edit states as a record editor gives them, set by each case.
class GivenEditStates : public RecordEditStates {
  public:
    // Any record without an entry reports Unedited.
    RecordEditState editStateOf(std::uint64_t record) const override {
        const auto found = states.find(record);
        return found == states.end() ? RecordEditState::Unedited : found->second;
    }
    std::map<std::uint64_t, RecordEditState> states;
};

// The Edit column stays empty until states are given and editsChanged is called. EditFilter values
// are cast to indices into editChoices, so the enumerators must line up with the choices.
TEST_F(FindingsTableTest, TheEditColumnAndFilterFollowTheEdits) {
    FindingsTable table = tableOf(mixed);  // records: none, 2, 3, 5, 1
    GivenEditStates edits;
    table.setEditStates(&edits);
    EXPECT_EQ(column(table, FindingColumn::Edit), std::vector<std::string>(5, ""));
    std::vector<std::string> labels;
    for (const FilterChoice& choice : table.editChoices()) labels.push_back(choice.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"All records", "Edited records",
                                                "Edited, still rejected", "Records not edited"}));

    // Passes shows as "Edited, passes" and Rejected as "Edited, still rejected". The Edited filter
    // keeps both of these. Unedited also keeps the finding without a record, and any filter other
    // than All counts as filtered.
    edits.states = {{2, RecordEditState::Passes}, {5, RecordEditState::Rejected}};
    table.editsChanged();
    EXPECT_EQ(column(table, FindingColumn::Edit),
              (std::vector<std::string>{"", "Edited, passes", "", "Edited, still rejected", ""}));
    const struct {
        EditFilter filter;
        std::vector<std::string> records;
    } cases[] = {
        {EditFilter::All, {"", "2", "3", "5", "1"}},
        {EditFilter::Edited, {"2", "5"}},
        {EditFilter::EditedStillRejected, {"5"}},
        {EditFilter::Unedited, {"", "3", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(table.editChoices()[static_cast<std::size_t>(c.filter)].label);
        table.setEditFilter(static_cast<std::size_t>(c.filter));
        EXPECT_EQ(column(table, FindingColumn::Record), c.records);
        EXPECT_EQ(table.filtered(), c.filter != EditFilter::All);
    }

    // A filter on the edits follows them as they change; so does sorting by the Edit column.
    table.setEditFilter(static_cast<std::size_t>(EditFilter::Edited));
    // PassesWithWarnings counts as edited, so record 3 joins the Edited filter after editsChanged.
    edits.states[3] = RecordEditState::PassesWithWarnings;
    table.editsChanged();
    EXPECT_EQ(column(table, FindingColumn::Record), (std::vector<std::string>{"2", "3", "5"}));
    table.setEditFilter(0);
    // Ascending by Edit puts the unedited rows first, in store order ("" and then 1), then 2
    // (Passes), 3 (PassesWithWarnings) and 5 (Rejected).
    table.sortBy(FindingColumn::Edit, false);
    EXPECT_EQ(column(table, FindingColumn::Record),
              (std::vector<std::string>{"", "1", "2", "3", "5"}));
    // Row 1 is record 2, which is edited, yet its copied text carries no edit label.
    table.sortBy(std::nullopt, false);

    // Copying and the export give what the check found, without the window's edits.
    EXPECT_EQ(table.copyText({1}).find("Edited"), std::string::npos);

    // The next check's findings start with no edits and no edit filter.
    table.setEditFilter(1);
    // Although `edits` still holds states, the new findings show no edit, so setFindings also
    // clears the edit filter and the edits that were shown.
    table.setFindings(store_.get(), scratch.path() / "stock.csv");
    EXPECT_EQ(table.editChoice(), 0u);
    EXPECT_EQ(column(table, FindingColumn::Edit), std::vector<std::string>(5, ""));
}

// Record 1 begins with a byte order mark and has field 16 empty. Record 2 changes fields 3 and 2.
// The first row is the whole-file hint, which has a note in place of raw text and nothing to copy.
TEST_F(FindingsTableTest, TheRecordBehindARow) {
    const fs::path input = scratch.path() / "stock.csv";
    const std::string records[] = {"\xEF\xBB\xBF" + makeRecord({{16, ""}}),
                                   makeRecord({{3, "0"}, {2, ""}})};
    writeFile(input.string(), records[0] + "\r\n" + records[1] + "\r\n");
    auto store = std::make_unique<FindingStore>(temporaries.path());
    Storing storing(*store);
    checkFile(input, storing);
    store->finish();
    FindingsTable table;
    table.setFindings(store.get(), input);
    ASSERT_GE(table.rowCount(), 3u);
    ASSERT_EQ(table.cell(0, FindingColumn::Severity), "Hint");
    EXPECT_TRUE(table.recordPane(0).wholeFile);
    EXPECT_EQ(table.recordPane(0).rawText, "This finding is about the whole file.");
    EXPECT_EQ(table.recordCopyText(0), "");

    std::set<std::string> recordsSeen;
    for (std::size_t row = 1; row < table.rowCount(); ++row) {
        const std::string record = table.cell(row, FindingColumn::Record);
        SCOPED_TRACE("record " + record);
        recordsSeen.insert(record);
        // Record cells are 1-based, so only 1 and 2 can occur here, and the index stays within
        // `records`.
        const std::string& bytes = records[std::stoul(record) - 1];
        EXPECT_FALSE(table.recordPane(row).wholeFile);
        // The raw text and the copy text both begin with the record's own bytes, including the
        // byte order mark for record 1.
        EXPECT_EQ(table.recordCopyText(row).rfind(bytes, 0), 0u) << table.recordCopyText(row);
        const RecordPane pane = table.recordPane(row);
        EXPECT_EQ(pane.rawText.rfind(bytes, 0), 0u);
        ASSERT_EQ(pane.fields.size(), static_cast<std::size_t>(fieldCount));
        const std::string field = table.cell(row, FindingColumn::Field);
        std::vector<std::string> marked;
        for (const RecordFieldLine& line : pane.fields) {
            if (line.marked) marked.push_back(line.name);
        }
        // Exactly the row's own field is marked in the pane, and no field is marked when the Field
        // cell is empty.
        EXPECT_EQ(marked,
                  field.empty() ? std::vector<std::string>{} : std::vector<std::string>{field});
    }
    EXPECT_EQ(recordsSeen, (std::set<std::string>{"1", "2"}));
    // A row past the end gives an empty pane.
    EXPECT_EQ(table.recordPane(99).rawText, "") << "past the last row";
}

}  // namespace
}  // namespace kavro::shell
