/*
 * Presents a FindingStore as a table. A FindingOrder decides which store indices appear and in
 * which order. Each cell, tooltip, copy or export turns a shown row back into a store index and
 * reads its packed row and, for text columns, its spilled texts. setFindings() resets the filters,
 * rebuilds the order and lists the filter choices; the filter and sort setters pass their choices
 * on to the order. The texts of the last store index read are cached, so the text cells of one row
 * cost a single read of the spill file.
 */
#include "findings_table.h"

#include <utility>

#include "kavro/system_files.h"
#include "presentation.h"
#include "wording.h"

namespace kavro::shell {

namespace fs = std::filesystem;

namespace {

// Severity choice N (from 1) filters by filterSeverities[N-1]; choice 0 means all severities.
constexpr Severity filterSeverities[] = {Severity::Error, Severity::Warning, Severity::Hint};
constexpr std::string_view ellipsis = "\xE2\x80\xA6";
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
// What the check said, which copying and the export give: the edits are the window's own.
constexpr FindingColumn checkColumns[] = {FindingColumn::Severity, FindingColumn::Record,
                                          FindingColumn::Line,     FindingColumn::Field,
                                          FindingColumn::Value,    FindingColumn::Message};
// The export goes to the file in pieces of about this size.
constexpr std::size_t exportPieceSize = 1 << 20;

std::string numberOrNothing(const std::optional<std::uint64_t>& number) {
    return number ? std::to_string(*number) : std::string();
}

// A tab inside a cell would split it in two when pasted.
std::string withoutTabs(std::string text) {
    for (char& c : text) {
        if (c == '\t') c = ' ';
    }
    return text;
}

}  // namespace

void FindingsTable::setFindings(const FindingStore* store, fs::path input) {
    store_ = store;
    input_ = std::move(input);
    // The edit states belong to the previous findings, so they are dropped until setEditStates()
    // gives new ones.
    edits_ = nullptr;
    severityChoice_ = 0;
    kindChoice_ = 0;
    editChoice_ = 0;
    // The new order starts unfiltered, which matches the choices just reset to 0, and it keeps the
    // current sort column, which setFindings() leaves as it was.
    makeOrder();
    fillChoices();
}

void FindingsTable::setEditStates(const RecordEditStates* edits) {
    edits_ = edits;
    if (order_) order_->setEditStates(edits);
    editsChanged();
}

// Only an order that depends on the edits is built again: an edit comes with each key typed.
void FindingsTable::editsChanged() {
    const bool dependsOnEdits = editChoice_ != 0 || sortColumn_ == FindingColumn::Edit;
    if (order_ && dependsOnEdits) order_->refresh();
}

void FindingsTable::makeOrder() {
    // The cached texts belong to the old store, so the cache goes together with the order.
    cachedIndex_.reset();
    order_.reset();
    if (store_ == nullptr) return;
    order_ = std::make_unique<FindingOrder>(*store_, edits_);
    if (sortColumn_) order_->sortBy(sortColumn_, descending_);
}

// The kinds that the check found, each with its count.
void FindingsTable::fillChoices() {
    // Entry 0 of each choice list means no filter. The edit choices follow EditFilter's order, so
    // applyFilter() can cast an index straight back.
    severityChoices_ = {{std::string(wording::allSeverities)}};
    for (const Severity severity : filterSeverities) {
        severityChoices_.push_back({wording::severityLabel(severity)});
    }
    kindChoices_ = {{std::string(wording::allKinds)}};
    editChoices_.clear();
    for (std::size_t choice = 0; choice < editFilterCount; ++choice) {
        editChoices_.push_back(
            {std::string(wording::editFilterChoice(static_cast<EditFilter>(choice)))});
    }
    kindOfChoice_.clear();
    if (store_ == nullptr) return;
    // kindOfChoice_[i] is the kind behind kind choice i + 1. Only kinds the check found appear,
    // counted over all findings, not only the rows kept.
    for (const FindingKind kind : allFindingKinds) {
        const std::uint64_t count = store_->countOf(kind);
        if (count == 0) continue;
        kindChoices_.push_back({wording::kindChoice(kind, count)});
        kindOfChoice_.push_back(kind);
    }
}

void FindingsTable::setFilter(std::size_t severityChoice, std::size_t kindChoice) {
    // An index out of range falls back to 0, no filter.
    severityChoice_ = severityChoice < severityChoices_.size() ? severityChoice : 0;
    kindChoice_ = kindChoice < kindChoices_.size() ? kindChoice : 0;
    applyFilter();
}

void FindingsTable::setEditFilter(std::size_t editChoice) {
    editChoice_ = editChoice < editChoices_.size() ? editChoice : 0;
    applyFilter();
}

void FindingsTable::applyFilter() {
    // Without findings there is no order to filter; the choices stay stored, but setFindings()
    // resets them.
    if (!order_) return;
    FindingFilter filter;
    if (severityChoice_ > 0) filter.severity = filterSeverities[severityChoice_ - 1];
    if (kindChoice_ > 0) filter.kind = kindOfChoice_[kindChoice_ - 1];
    filter.edits = static_cast<EditFilter>(editChoice_);
    order_->setFilter(filter);
}

void FindingsTable::sortBy(std::optional<FindingColumn> column, bool descending) {
    sortColumn_ = column;
    descending_ = descending;
    if (order_) order_->sortBy(column, descending);
}

std::size_t FindingsTable::rowCount() const { return order_ ? order_->size() : 0; }

std::string FindingsTable::heading(FindingColumn column) {
    return std::string(wording::columnHeading(static_cast<int>(column)));
}

std::string FindingsTable::cell(std::size_t row, FindingColumn column) const {
    // A row past the shown count gives an empty cell instead of reading outside the order.
    if (row >= rowCount()) return {};
    const std::size_t index = order_->storeIndex(row);
    const FindingRow finding = store_->row(index);
    switch (column) {
        case FindingColumn::Severity:
            return wording::severityLabel(finding.severity);
        case FindingColumn::Record:
            return numberOrNothing(finding.record);
        case FindingColumn::Line:
            return numberOrNothing(finding.line);
        case FindingColumn::Edit:
            return wording::editStateLabel(editStateOf(finding));
        case FindingColumn::Field:
            return singleLineText(textsOf(index).fieldName);
        case FindingColumn::Value: {
            const FindingTexts& texts = textsOf(index);
            if (!texts.value) return {};
            std::string value = singleLineText(*texts.value);
            // A value cut at valueLimit bytes gets an ellipsis, so the cell shows that it is
            // incomplete.
            if (texts.valueCut) value += ellipsis;
            return value;
        }
        case FindingColumn::Message:
            return singleLineText(textsOf(index).message);
    }
    return {};
}

std::string FindingsTable::tooltip(std::size_t row, FindingColumn column) const {
    if (row >= rowCount()) return {};
    const std::size_t index = order_->storeIndex(row);
    if (column == FindingColumn::Message) {
        return wording::messageTooltip(textsOf(index).message, store_->kindAt(index));
    }
    // textsOf() is called twice here, but the second call hits the cache for the same index.
    if (column == FindingColumn::Value && textsOf(index).value) {
        return displayText(*textsOf(index).value);
    }
    return {};
}

std::string FindingsTable::countLine() const {
    if (store_ == nullptr) return {};
    // Shown rows, rows held in the store and all findings of the check; these differ once filters
    // apply or rowLimit was reached.
    return wording::countLine(rowCount(), store_->size(), store_->total());
}

std::string FindingsTable::copyText(const std::vector<std::size_t>& rows) const {
    std::string text;
    for (const FindingColumn column : checkColumns) {
        // A tab goes before every column but the first; rows past the shown count are skipped.
        if (column != checkColumns[0]) text += '\t';
        text += heading(column);
    }
    text += '\n';
    for (const std::size_t row : rows) {
        if (row >= rowCount()) continue;
        for (const FindingColumn column : checkColumns) {
            if (column != checkColumns[0]) text += '\t';
            text += withoutTabs(cell(row, column));
        }
        text += '\n';
    }
    return text;
}

std::string FindingsTable::recordCopyText(std::size_t row) const {
    if (row >= rowCount()) return {};
    const FindingRow finding = store_->row(order_->storeIndex(row));
    if (!finding.offset) return {};
    return displayText(readRecordText(input_, *finding.offset, finding.length).bytes);
}

RecordPane FindingsTable::recordPane(std::size_t row) const {
    RecordPane pane;
    if (row >= rowCount()) return pane;
    const FindingRow finding = store_->row(order_->storeIndex(row));
    // A finding without an offset concerns the whole file, so the pane shows a notice instead of
    // record text.
    if (!finding.offset) {
        pane.wholeFile = true;
        pane.rawText = std::string(wording::wholeFileFinding);
        return pane;
    }
    return shell::recordPane(input_, *finding.offset, finding.length, finding.fieldNumber);
}

std::optional<FindingRow> FindingsTable::findingAt(std::size_t row) const {
    if (row >= rowCount()) return std::nullopt;
    return store_->row(order_->storeIndex(row));
}

std::optional<std::size_t> FindingsTable::storeIndexAt(std::size_t row) const {
    if (row >= rowCount()) return std::nullopt;
    return order_->storeIndex(row);
}

RecordEditState FindingsTable::editStateOf(const FindingRow& finding) const {
    if (edits_ == nullptr || !finding.record) return RecordEditState::Unedited;
    return edits_->editStateOf(*finding.record);
}

std::string FindingsTable::exportLine(std::size_t storeIndex) const {
    const FindingRow finding = store_->row(storeIndex);
    // The reference stays valid because no other textsOf() call comes before the fields are built.
    const FindingTexts& texts = textsOf(storeIndex);
    std::string value;
    if (texts.value) value = displayText(*texts.value);
    if (texts.valueCut) value += ellipsis;
    // Seven fields: the six check columns and the kind's id, matching the heading that exportCsv
    // writes.
    const std::string fields[] = {wording::severityLabel(finding.severity),
                                  numberOrNothing(finding.record),
                                  numberOrNothing(finding.line),
                                  displayText(texts.fieldName),
                                  value,
                                  displayText(texts.message),
                                  std::string(kindId(finding.kind))};
    std::string line;
    for (const std::string& field : fields) {
        if (&field != fields) line += ',';
        appendCsvField(line, field);
    }
    return line + "\r\n";
}

bool FindingsTable::exportCsv(const fs::path& to, bool onlyShown, std::string& reason) const {
    files::WholeFile file(to);
    std::string pending(byteOrderMark);
    // Each heading is followed by a comma and the line ends with Kind, which gives the same seven
    // columns as exportLine.
    for (const FindingColumn column : checkColumns) pending += heading(column) + ",";
    pending += "Kind\r\n";
    // The file is created before any row is built, so a failed create skips the rows and falls
    // through to the failure reason.
    bool written = file.create();
    if (store_ != nullptr) {
        // All findings in the table's order, or only the rows that the filters let through.
        std::optional<FindingOrder> all;
        // A full export builds its own unfiltered order in the table's sort and leaves the table's
        // order untouched; the edit states are passed so that a sort by Edit still holds.
        if (!onlyShown) {
            all.emplace(*store_, edits_);
            all->sortBy(sortColumn_, descending_);
        }
        const FindingOrder& rows = onlyShown ? *order_ : *all;
        // The loop stops at the first failed write; the last partial piece is written only while
        // every earlier write has succeeded.
        for (std::size_t row = 0; written && row < rows.size(); ++row) {
            pending += exportLine(rows.storeIndex(row));
            if (pending.size() < exportPieceSize) continue;
            written = file.write(pending);
            pending.clear();
        }
    }
    written = written && file.write(pending);
    // Success needs every write and the commit; any failure hands back the file's own reason.
    if (written && file.commit()) return true;
    reason = file.failure();
    return false;
}

const FindingTexts& FindingsTable::textsOf(std::size_t storeIndex) const {
    // A one-entry cache by store index: the returned reference is overwritten by the next call for
    // another index.
    if (cachedIndex_ != storeIndex) {
        cachedTexts_ = store_->texts(storeIndex);
        cachedIndex_ = storeIndex;
    }
    return cachedTexts_;
}

void appendCsvField(std::string& line, std::string_view text) {
    // A field is quoted only when it holds a comma, quote, CR or LF; inside the quotes each quote
    // is doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += text;
        return;
    }
    line += '"';
    for (const char c : text) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

}  // namespace kavro::shell
