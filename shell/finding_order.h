// Which findings of a store a table shows, and in which order: filtered by severity and kind,
// sorted by a column. It keeps one index a shown row.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "finding_store.h"

namespace kavro::shell {

// The columns of a findings table, in order.
enum class FindingColumn { Severity, Record, Line, Field, Value, Message };
inline constexpr int findingColumnCount = 6;

struct FindingFilter {
    std::optional<Severity> severity;
    std::optional<FindingKind> kind;
};

class FindingOrder {
  public:
    explicit FindingOrder(const FindingStore& store);

    void setFilter(const FindingFilter& filter);
    // Sorts stably by `column`, the check's own order among equals; the Message column sorts
    // by kind, and the Value column, whose texts lie on disk, keeps the check's order. None:
    // the check's order.
    void sortBy(std::optional<FindingColumn> column, bool descending);

    std::size_t size() const { return shown_.size(); }
    // The store's index of shown row `row`.
    std::size_t storeIndex(std::size_t row) const { return shown_[row]; }

  private:
    void rebuild();

    const FindingStore& store_;
    FindingFilter filter_;
    std::optional<FindingColumn> column_;
    bool descending_ = false;
    std::vector<std::uint32_t> shown_;
};

}  // namespace kavro::shell
