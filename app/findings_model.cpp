#include "findings_model.h"

#include <QString>

#include "kavro/check.h"
#include "presentation.h"
#include "report_text.h"

using kavro::shell::FindingColumn;

namespace {

const char* const columnTitles[kavro::shell::findingColumnCount] = {
    "Severity", "Record", "Line", "Field", "Value", "Message"};

QString capitalised(std::string_view word) {
    QString text = QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

QVariant numberOrNothing(const std::optional<std::uint64_t>& number) {
    if (!number) return {};
    return QVariant::fromValue<qulonglong>(*number);
}

}  // namespace

void FindingsModel::setStore(const kavro::shell::FindingStore* store) {
    beginResetModel();
    store_ = store;
    cachedIndex_.reset();
    order_.reset();
    if (store_ != nullptr) {
        order_ = std::make_unique<kavro::shell::FindingOrder>(*store_);
        order_->setFilter(filter_);
        order_->sortBy(sortColumn_, descending_);
    }
    endResetModel();
}

void FindingsModel::setFilter(const kavro::shell::FindingFilter& filter) {
    beginResetModel();
    filter_ = filter;
    if (order_) order_->setFilter(filter_);
    endResetModel();
}

void FindingsModel::sort(int column, Qt::SortOrder order) {
    beginResetModel();
    sortColumn_.reset();
    if (column >= 0 && column < kavro::shell::findingColumnCount) {
        sortColumn_ = static_cast<FindingColumn>(column);
    }
    descending_ = order == Qt::DescendingOrder;
    if (order_) order_->sortBy(sortColumn_, descending_);
    endResetModel();
}

int FindingsModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !order_) return 0;
    return static_cast<int>(order_->size());
}

int FindingsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kavro::shell::findingColumnCount;
}

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= kavro::shell::findingColumnCount) return {};
    return QString::fromLatin1(columnTitles[section]);
}

QVariant FindingsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !order_ || index.row() >= rowCount()) return {};
    const std::size_t stored = storeIndex(index.row());
    const auto column = static_cast<FindingColumn>(index.column());
    if (role == Qt::DisplayRole) return cellText(stored, column);
    if (role == Qt::ToolTipRole && column == FindingColumn::Message) {
        const kavro::FindingKind kind = store_->kindAt(stored);
        return capitalised(kavro::kindMeaning(kind)) + QStringLiteral(" (") +
               QString::fromLatin1(kavro::kindId(kind).data(),
                                   static_cast<qsizetype>(kavro::kindId(kind).size())) +
               QStringLiteral(")");
    }
    return {};
}

QVariant FindingsModel::cellText(std::size_t index, FindingColumn column) const {
    const kavro::shell::FindingRow row = store_->row(index);
    switch (column) {
        case FindingColumn::Severity:
            return capitalised(kavro::severityName(row.severity));
        case FindingColumn::Record:
            return numberOrNothing(row.record);
        case FindingColumn::Line:
            return numberOrNothing(row.line);
        case FindingColumn::Field:
            return kavro::gui::fromShell(kavro::shell::singleLineText(textsOf(index).fieldName));
        case FindingColumn::Value: {
            const kavro::shell::FindingTexts& texts = textsOf(index);
            if (!texts.value) return {};
            QString value = kavro::gui::fromShell(kavro::shell::singleLineText(*texts.value));
            if (texts.valueCut) value += QChar(0x2026);
            return value;
        }
        case FindingColumn::Message:
            return kavro::gui::fromShell(kavro::shell::singleLineText(textsOf(index).message));
    }
    return {};
}

const kavro::shell::FindingTexts& FindingsModel::textsOf(std::size_t index) const {
    if (cachedIndex_ != index) {
        cachedTexts_ = store_->texts(index);
        cachedIndex_ = index;
    }
    return cachedTexts_;
}
