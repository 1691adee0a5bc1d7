// Which findings a table shows and in which order.
#include "finding_order.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kavro::shell {
namespace {

using kavro::testing::ScratchDir;

// One finding to put in the store: its kind, its record number, where 0 means the finding has no
// record, and its field number.
struct Added {
    FindingKind kind;
    std::uint64_t record;
    int field;
};

// Record numbers and fields deliberately out of order, kinds of all three severities.
const Added added[] = {
    {FindingKind::SeparatorHint, 0, 0},     {FindingKind::TooLong, 5, 4},
    {FindingKind::RequiredEmpty, 2, 16},    {FindingKind::NotEnoughFields, 9, 0},
    {FindingKind::TooLong, 1, 9},           {FindingKind::RequiredEmpty, 7, 13},
    {FindingKind::DoubledQuotesHint, 0, 0}, {FindingKind::NotEnoughFields, 3, 0},
};

class FindingOrderTest : public ::testing::Test {
  protected:
    // Adds the findings in array order, with the severity taken from the kind, and then finishes
    // the store. A record of 0 leaves both record and line unset, so the two hints have neither.
    // Otherwise the line is set equal to the record number.
    FindingOrderTest() : store(scratch.path()) {
        for (const Added& one : added) {
            Finding finding;
            finding.kind = one.kind;
            finding.severity = severityOf(one.kind);
            if (one.record > 0) finding.record = finding.line = one.record;
            finding.fieldNumber = one.field;
            store.add(finding);
        }
        store.finish();
    }

    // Maps each shown row to its store index, so the expectations name findings by their position
    // in `added`.
    std::vector<std::size_t> shown(const FindingOrder& order) const {
        std::vector<std::size_t> rows;
        for (std::size_t row = 0; row < order.size(); ++row) rows.push_back(order.storeIndex(row));
        return rows;
    }

    ScratchDir scratch;
    FindingStore store;
};

using Rows = std::vector<std::size_t>;

// Before any sortBy, the rows follow the store's order.
TEST_F(FindingOrderTest, CheckOrderUntilSorted) {
    const FindingOrder order(store);
    EXPECT_EQ(shown(order), (Rows{0, 1, 2, 3, 4, 5, 6, 7}));
}

// Ties always fall back to store order, whatever the previous sort was. Severity ascending gives
// the errors 1, 3, 4 and 7, then the warnings 2 and 5, then the hints 0 and 6. Descending reverses
// the groups but keeps each group in store order. Unset records sort first when ascending, and
// unset lines sort last when descending. Field ascending lists the four findings with field 0 as
// 0, 3, 6, 7, which is store order, not the previous Line order.
TEST_F(FindingOrderTest, SortsStablyByColumn) {
    struct Case {
        std::optional<FindingColumn> column;
        bool descending;
        Rows rows;
    };
    const Case cases[] = {
        {FindingColumn::Severity, false, {1, 3, 4, 7, 2, 5, 0, 6}},
        {FindingColumn::Severity, true, {0, 6, 2, 5, 1, 3, 4, 7}},
        {FindingColumn::Record, false, {0, 6, 4, 2, 7, 1, 5, 3}},
        {FindingColumn::Line, true, {3, 5, 1, 7, 2, 4, 0, 6}},
        {FindingColumn::Field, false, {0, 3, 6, 7, 1, 4, 5, 2}},
        {FindingColumn::Message, false, {3, 7, 1, 4, 2, 5, 0, 6}},  // by kind
        {FindingColumn::Value, false, {0, 1, 2, 3, 4, 5, 6, 7}},
        {std::nullopt, false, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    FindingOrder order(store);
    for (const Case& c : cases) {
        order.sortBy(c.column, c.descending);
        // The streamed number names the failing column, or -1 for no column.
        EXPECT_EQ(shown(order), c.rows) << (c.column ? static_cast<int>(*c.column) : -1);
    }
}

// The filter keeps the Record sort. The errors have records 1, 3, 5 and 9, which gives 4, 7, 1, 3.
// RequiredEmpty has records 2 and 7, which gives 2, 5.
TEST_F(FindingOrderTest, FiltersBySeverityAndKindThenSorts) {
    FindingOrder order(store);
    order.sortBy(FindingColumn::Record, false);
    order.setFilter({Severity::Error, std::nullopt});
    EXPECT_EQ(shown(order), (Rows{4, 7, 1, 3}));
    order.setFilter({std::nullopt, FindingKind::RequiredEmpty});
    EXPECT_EQ(shown(order), (Rows{2, 5}));
    order.setFilter({Severity::Hint, FindingKind::SeparatorHint});
    EXPECT_EQ(shown(order), (Rows{0}));
    // A severity and a kind that no finding has together leave no rows, not all rows.
    order.setFilter({Severity::Error, FindingKind::SeparatorHint});  // contradicts itself
    EXPECT_EQ(order.size(), 0u);
    // An empty filter shows every finding again.
    order.setFilter({});
    EXPECT_EQ(order.size(), std::size(added));
}

}  // namespace
}  // namespace kavro::shell
