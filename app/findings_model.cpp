/*
 * Adapts a FindingsTable to Qt's table-model interface: row count, cells, tooltips and headings
 * are read straight from the table on each request. rows_ remembers the row count the view was
 * last told about, so editsChanged can tell whether repainting the cells is enough or a full reset
 * is needed. setTable, refresh and sort wrap their change in beginResetModel and endResetModel,
 * after which the view drops its selection and asks for everything again.
 */
#include "findings_model.h"

#include "report_text.h"

using kavro::gui::fromShell;
using kavro::shell::FindingColumn;

// A null table is accepted and leaves the model with no rows.
void FindingsModel::setTable(kavro::shell::FindingsTable* table) {
    beginResetModel();
    table_ = table;
    // Read inside the reset so that rows_ matches what the view learns at endResetModel.
    rows_ = rowCount();
    endResetModel();
}

void FindingsModel::refresh() {
    beginResetModel();
    rows_ = rowCount();
    endResetModel();
}

bool FindingsModel::editsChanged() {
    // A changed row count, such as records leaving or entering the edit filter, cannot be reported
    // as changed cells, so the model is reset and false tells the caller that the selection is
    // gone.
    if (rowCount() != rows_) {
        refresh();
        return false;
    }
    // With the same count, one dataChanged from (0,0) to (rows_-1, last column) repaints every
    // cell and keeps the selection; with zero rows there is nothing to signal.
    if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
    return true;
}

void FindingsModel::sort(int column, Qt::SortOrder order) {
    if (table_ == nullptr) return;
    beginResetModel();
    std::optional<FindingColumn> by;
    // A column outside the range, such as the -1 of a cleared sort indicator, passes an empty
    // column to sortBy.
    if (column >= 0 && column < kavro::shell::findingColumnCount) {
        by = static_cast<FindingColumn>(column);
    }
    table_->sortBy(by, order == Qt::DescendingOrder);
    rows_ = rowCount();
    endResetModel();
}

int FindingsModel::rowCount(const QModelIndex& parent) const {
    // Child indexes have no rows: the model is a flat table.
    if (parent.isValid() || table_ == nullptr) return 0;
    return static_cast<int>(table_->rowCount());
}

int FindingsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kavro::shell::findingColumnCount;
}

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= kavro::shell::findingColumnCount) return {};
    return fromShell(kavro::shell::FindingsTable::heading(static_cast<FindingColumn>(section)));
}

QVariant FindingsModel::data(const QModelIndex& index, int role) const {
    // An index past the current row count answers nothing.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const auto column = static_cast<FindingColumn>(index.column());
    switch (role) {
        case Qt::DisplayRole:
            return fromShell(table_->cell(row, column));
        case Qt::ToolTipRole: {
            const std::string tip = table_->tooltip(row, column);
            // An empty tooltip becomes an invalid QVariant, so the view shows no tooltip at all.
            return tip.empty() ? QVariant() : QVariant(fromShell(tip));
        }
        case Qt::TextAlignmentRole:
            // Record and Line hold numbers, so they are right-aligned.
            if (column == FindingColumn::Record || column == FindingColumn::Line) {
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            }
            return {};
        default:
            return {};
    }
}
