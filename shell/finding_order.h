// Which findings of a store a table shows, and in which order: filtered by severity and kind,
// sorted by a column. It keeps one index a shown row.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "finding_store.h"

namespace kavro::shell {

// The columns of a findings table, in order. Edit tells whether the finding's record has been
// edited in the record editor, and how it fares now.
enum class FindingColumn { Severity, Record, Line, Edit, Field, Value, Message };
inline constexpr int findingColumnCount = 7;

// What the record editor has made of a record of the check.
enum class RecordEditState {
    Unedited,  // as the input has it (also when every edit of it was taken back)
    Passes,
    PassesWithWarnings,
    Rejected,  // edited, and still rejected
};

// Where a table learns the records' edit states; the record editor is one.
class RecordEditStates {
  public:
    virtual ~RecordEditStates() = default;
    virtual RecordEditState editStateOf(std::uint64_t record) const = 0;
};

// Which findings the edit filter lets through, by their records' edit states.
enum class EditFilter {
    All,
    Edited,               // records edited, whatever their verdict now
    EditedStillRejected,  // records edited and rejected all the same
    Unedited,
};
inline constexpr std::size_t editFilterCount = 4;

struct FindingFilter {
    std::optional<Severity> severity;
    std::optional<FindingKind> kind;
    EditFilter edits = EditFilter::All;
};

class FindingOrder {
  public:
    // `edits`, where given, serves the Edit column's sorting and the edit filter; it must
    // outlive the order.
    explicit FindingOrder(const FindingStore& store, const RecordEditStates* edits = nullptr);

    void setFilter(const FindingFilter& filter);
    // Sorts stably by `column`, the check's own order among equals; the Message column sorts
    // by kind, the Edit column by edit state, and the Value column, whose texts lie on disk,
    // keeps the check's order. None: the check's order.
    void sortBy(std::optional<FindingColumn> column, bool descending);
    // Filters and sorts again, after the edit states changed.
    void refresh() { rebuild(); }
    // Takes its edit states from `edits` from now on; refresh() applies them.
    void setEditStates(const RecordEditStates* edits) { edits_ = edits; }

    std::size_t size() const { return shown_.size(); }
    // The store's index of shown row `row`.
    std::size_t storeIndex(std::size_t row) const { return shown_[row]; }

  private:
    void rebuild();

    const FindingStore& store_;
    const RecordEditStates* edits_;
    FindingFilter filter_;
    std::optional<FindingColumn> column_;
    bool descending_ = false;
    std::vector<std::uint32_t> shown_;
};

}  // namespace kavro::shell
