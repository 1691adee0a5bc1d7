// The findings table as a Qt item model over the shell core's FindingsTable: no item or string
// is kept per row; each cell is asked for when the view draws it.
#pragma once

#include <QAbstractTableModel>

#include "findings_table.h"

class FindingsModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    using QAbstractTableModel::QAbstractTableModel;

    // The table that the cells come from; it must outlive the model's use of it.
    void setTable(kavro::shell::FindingsTable* table);
    kavro::shell::FindingsTable* table() const { return table_; }
    // The table's rows or filter have changed.
    void refresh();
    // The records' edit states have changed: the cells are drawn again, and while the number of
    // rows stays the view keeps its selection. False: the rows were reset.
    bool editsChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  private:
    kavro::shell::FindingsTable* table_ = nullptr;
    int rows_ = 0;  // as the view last learned them
};
