// The "Findings" tab without a toolkit: the filters' choices, the rows and cells of the table
// in the user's order, the count line, copying, the export as CSV and the record pane.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "finding_order.h"
#include "finding_store.h"
#include "record_text.h"

namespace kavro::shell {

struct FilterChoice {
    std::string label;  // UTF-8, e.g. "All severities", "Error", "TextAfterQuote (12)"
};

class FindingsTable {
  public:
    // Shows the findings of a check of `input`; null: none. The store must stay until the
    // next call.
    void setFindings(const FindingStore* store, std::filesystem::path input);
    // Where the Edit column and the edit filter learn the records' edit states; null: no
    // record is edited. It must stay until the next setFindings() or setEditStates().
    void setEditStates(const RecordEditStates* edits);
    // The edits changed: the Edit column, its sorting and the edit filter follow.
    void editsChanged();
    bool empty() const { return store_ == nullptr; }

    // The filters: choice 0 shows all; the severities spelled as the table's cells spell them.
    const std::vector<FilterChoice>& severityChoices() const { return severityChoices_; }
    const std::vector<FilterChoice>& kindChoices() const { return kindChoices_; }
    void setFilter(std::size_t severityChoice, std::size_t kindChoice);
    // The edit filter: choice N is EditFilter N ("All records", "Edited records", ...).
    const std::vector<FilterChoice>& editChoices() const { return editChoices_; }
    void setEditFilter(std::size_t editChoice);
    std::size_t editChoice() const { return editChoice_; }
    std::size_t severityChoice() const { return severityChoice_; }
    std::size_t kindChoice() const { return kindChoice_; }
    bool filtered() const { return severityChoice_ != 0 || kindChoice_ != 0 || editChoice_ != 0; }
    // None: the check's order. Kept for the findings of the next check.
    void sortBy(std::optional<FindingColumn> column, bool descending);
    std::optional<FindingColumn> sortColumn() const { return sortColumn_; }
    bool sortDescending() const { return descending_; }

    std::size_t rowCount() const;
    static std::string heading(FindingColumn column);
    // A cell's text on one line, UTF-8; the Message column's tooltip is the whole message.
    std::string cell(std::size_t row, FindingColumn column) const;
    std::string tooltip(std::size_t row, FindingColumn column) const;
    // "N of M findings shown", and how many the table could not hold.
    std::string countLine() const;

    // The rows, in the order given, as tab-separated text with a heading line, for Ctrl+C. It
    // and the export give what the check found: the Edit column is left out.
    std::string copyText(const std::vector<std::size_t>& rows) const;
    // The record's own bytes as text, for "Copy record"; empty for a finding about the file.
    std::string recordCopyText(std::size_t row) const;
    // What the record pane shows for `row`: the record's fields with the finding's marked, and
    // its raw text below.
    RecordPane recordPane(std::size_t row) const;
    // The finding on `row`, and its index in the store, for opening its record in the editor.
    std::optional<FindingRow> findingAt(std::size_t row) const;
    std::optional<std::size_t> storeIndexAt(std::size_t row) const;

    // Writes every finding, or only the shown ones, as CSV in UTF-8 with a byte-order mark,
    // whole or not at all; false with the system's words in `reason`.
    bool exportCsv(const std::filesystem::path& to, bool onlyShown, std::string& reason) const;

  private:
    const FindingTexts& textsOf(std::size_t storeIndex) const;
    void fillChoices();
    void makeOrder();
    void applyFilter();
    RecordEditState editStateOf(const FindingRow& finding) const;
    std::string exportLine(std::size_t storeIndex) const;

    const FindingStore* store_ = nullptr;
    std::filesystem::path input_;
    std::unique_ptr<FindingOrder> order_;
    std::vector<FilterChoice> severityChoices_;
    std::vector<FilterChoice> kindChoices_;
    std::vector<FindingKind> kindOfChoice_;  // kind of choice N+1
    std::size_t severityChoice_ = 0;
    std::size_t kindChoice_ = 0;
    std::vector<FilterChoice> editChoices_;
    std::size_t editChoice_ = 0;
    const RecordEditStates* edits_ = nullptr;
    std::optional<FindingColumn> sortColumn_;
    bool descending_ = false;
    mutable std::optional<std::size_t> cachedIndex_;
    mutable FindingTexts cachedTexts_;
};

// Appends `text` as one CSV field as spreadsheets read it: in quotes, with "" for a quote
// inside, where it holds a comma, a quote or a line break.
void appendCsvField(std::string& line, std::string_view text);

}  // namespace kavro::shell
