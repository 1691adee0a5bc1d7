// The findings of a check as a table model: no item or string is kept per row; each cell is
// made from the shell core's compact store when the view asks for it.
#pragma once

#include <QAbstractTableModel>
#include <memory>
#include <optional>

#include "finding_order.h"
#include "finding_store.h"

class FindingsModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    using QAbstractTableModel::QAbstractTableModel;

    // Shows the findings of `store`, which must outlive the model's use of it; null: none.
    void setStore(const kavro::shell::FindingStore* store);
    void setFilter(const kavro::shell::FindingFilter& filter);
    // The store's index of the finding in `row`.
    std::size_t storeIndex(int row) const {
        return order_->storeIndex(static_cast<std::size_t>(row));
    }
    const kavro::shell::FindingStore* store() const { return store_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  private:
    QVariant cellText(std::size_t index, kavro::shell::FindingColumn column) const;
    const kavro::shell::FindingTexts& textsOf(std::size_t index) const;

    const kavro::shell::FindingStore* store_ = nullptr;
    std::unique_ptr<kavro::shell::FindingOrder> order_;
    kavro::shell::FindingFilter filter_;
    std::optional<kavro::shell::FindingColumn> sortColumn_;
    bool descending_ = false;
    // A row's value and message lie on disk; the view asks for both one after the other.
    mutable std::optional<std::size_t> cachedIndex_;
    mutable kavro::shell::FindingTexts cachedTexts_;
};
