/*
 * Builds the list of store indices that a findings table shows. Each rebuild walks the whole
 * store, keeps the indices that the kind, severity and edit filters accept, then stable-sorts them
 * by a key recomputed from the packed row at each comparison. Edit states come from the optional
 * RecordEditStates; without one, every record counts as Unedited. Each setter stores its setting
 * and rebuilds at once, so the shown list always matches the latest filter and sort.
 */
#include "finding_order.h"

#include <algorithm>

namespace kavro::shell {

namespace {

// Errors first, as the report puts them before warnings; hints last.
int severityRank(Severity severity) { return static_cast<int>(severity); }

RecordEditState stateOf(const RecordEditStates* edits, const FindingRow& row) {
    // A finding without a record number, or a table without edit states, counts as Unedited, so
    // both Edited filters drop it.
    if (edits == nullptr || !row.record) return RecordEditState::Unedited;
    return edits->editStateOf(*row.record);
}

std::uint64_t sortKey(const FindingStore& store, const RecordEditStates* edits, std::size_t index,
                      FindingColumn column) {
    const FindingRow row = store.row(index);
    switch (column) {
        case FindingColumn::Severity:
            return static_cast<std::uint64_t>(severityRank(row.severity));
        case FindingColumn::Record:
            // A finding without a record number sorts as record 0, ahead of every numbered record
            // when ascending.
            return row.record.value_or(0);
        case FindingColumn::Line:
            return row.line.value_or(0);
        case FindingColumn::Edit:
            return static_cast<std::uint64_t>(stateOf(edits, row));
        case FindingColumn::Field:
            return static_cast<std::uint64_t>(row.fieldNumber);
        case FindingColumn::Message:
            return FindingStore::kindIndex(row.kind);
        case FindingColumn::Value:
            break;
    }
    return 0;
}

bool editsAccepted(const FindingStore& store, const RecordEditStates* edits, std::size_t index,
                   EditFilter filter) {
    // The All case returns before any row is unpacked or any edit state is asked for.
    if (filter == EditFilter::All) return true;
    const RecordEditState state = stateOf(edits, store.row(index));
    switch (filter) {
        case EditFilter::All:
            return true;
        case EditFilter::Edited:
            return state != RecordEditState::Unedited;
        case EditFilter::EditedStillRejected:
            return state == RecordEditState::Rejected;
        case EditFilter::Unedited:
            return state == RecordEditState::Unedited;
    }
    return true;
}

bool accepted(const FindingStore& store, const RecordEditStates* edits, std::size_t index,
              const FindingFilter& filter) {
    // Kind and severity come from the kind bits alone; only the edit filter needs the whole row.
    const FindingKind kind = store.kindAt(index);
    if (filter.kind && kind != *filter.kind) return false;
    if (filter.severity && severityOf(kind) != *filter.severity) return false;
    return editsAccepted(store, edits, index, filter.edits);
}

}  // namespace

FindingOrder::FindingOrder(const FindingStore& store, const RecordEditStates* edits)
    : store_(store), edits_(edits) {
    rebuild();
}

void FindingOrder::setFilter(const FindingFilter& filter) {
    filter_ = filter;
    rebuild();
}

void FindingOrder::sortBy(std::optional<FindingColumn> column, bool descending) {
    column_ = column;
    descending_ = descending;
    rebuild();
}

void FindingOrder::rebuild() {
    shown_.clear();
    shown_.shrink_to_fit();
    // Indices fit in 32 bits because the store keeps at most rowLimit rows.
    for (std::size_t index = 0; index < store_.size(); ++index) {
        if (accepted(store_, edits_, index, filter_))
            shown_.push_back(static_cast<std::uint32_t>(index));
    }
    if (!column_ || *column_ == FindingColumn::Value) return;
    // Keys are unpacked at each comparison rather than kept: a few shifts each, where a key
    // array would double the memory of a table of millions of rows.
    const FindingColumn column = *column_;
    const auto key = [&](std::uint32_t index) { return sortKey(store_, edits_, index, column); };
    // Both directions compare keys only, so equal keys keep the check's order in a descending sort
    // too.
    if (descending_) {
        std::stable_sort(shown_.begin(), shown_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return key(a) > key(b); });
    } else {
        std::stable_sort(shown_.begin(), shown_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    }
}

}  // namespace kavro::shell
