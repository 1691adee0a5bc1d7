#include "findings_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "presentation.h"
#include "record_text.h"
#include "report_text.h"

namespace {

QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString number(std::uint64_t value) {
    return kavro::gui::fromShell(kavro::shell::withThousands(value));
}

}  // namespace

FindingsPage::FindingsPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    createFilters(*layout);

    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("findingsTable"));
    table_->setModel(&model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    // Fixed row heights and no row header: nothing is measured per row, whatever their number.
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table_->setSortingEnabled(true);
    const int widths[] = {70, 70, 70, 110, 160};
    for (int column = 0; column < 5; ++column) table_->setColumnWidth(column, widths[column]);
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showRecordOf(current); });

    recordView_ = new QPlainTextEdit;
    recordView_->setObjectName(QStringLiteral("recordView"));
    recordView_->setReadOnly(true);
    recordView_->setPlaceholderText(QStringLiteral("Select a finding to see its record."));

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(table_);
    splitter->addWidget(recordView_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);
}

void FindingsPage::createFilters(QLayout& layout) {
    auto* row = new QHBoxLayout;
    severityFilter_ = new QComboBox;
    severityFilter_->setObjectName(QStringLiteral("severityFilter"));
    severityFilter_->addItem(QStringLiteral("All severities"));
    for (const kavro::Severity severity :
         {kavro::Severity::Error, kavro::Severity::Warning, kavro::Severity::Hint}) {
        severityFilter_->addItem(latin1(kavro::severityName(severity)), static_cast<int>(severity));
    }
    kindFilter_ = new QComboBox;
    kindFilter_->setObjectName(QStringLiteral("kindFilter"));
    countLabel_ = new QLabel;
    countLabel_->setObjectName(QStringLiteral("findingsCount"));
    row->addWidget(new QLabel(QStringLiteral("Severity:")));
    row->addWidget(severityFilter_);
    row->addWidget(new QLabel(QStringLiteral("Kind:")));
    row->addWidget(kindFilter_);
    row->addWidget(countLabel_, 1);
    static_cast<QVBoxLayout&>(layout).addLayout(row);
    const auto changed = qOverload<int>(&QComboBox::currentIndexChanged);
    connect(severityFilter_, changed, this, [this] { applyFilter(); });
    connect(kindFilter_, changed, this, [this] { applyFilter(); });
}

void FindingsPage::setFindings(const kavro::shell::FindingStore* store, const std::string& input) {
    input_ = input;
    recordView_->clear();
    model_.setStore(store);
    const QSignalBlocker severityBlocker(severityFilter_);
    severityFilter_->setCurrentIndex(0);
    fillKindFilter();
    applyFilter();
}

// Only the kinds that the check found, each with its count.
void FindingsPage::fillKindFilter() {
    const QSignalBlocker blocker(kindFilter_);
    kindFilter_->clear();
    kindFilter_->addItem(QStringLiteral("All kinds"));
    const kavro::shell::FindingStore* store = model_.store();
    if (store == nullptr) return;
    for (const kavro::FindingKind kind : kavro::allFindingKinds) {
        const std::uint64_t count = store->countOf(kind);
        if (count == 0) continue;
        kindFilter_->addItem(latin1(kavro::kindId(kind)) + QStringLiteral(" (") + number(count) +
                                 QStringLiteral(")"),
                             static_cast<int>(kind));
    }
}

void FindingsPage::applyFilter() {
    kavro::shell::FindingFilter filter;
    if (severityFilter_->currentIndex() > 0) {
        filter.severity = static_cast<kavro::Severity>(severityFilter_->currentData().toInt());
    }
    if (kindFilter_->currentIndex() > 0) {
        filter.kind = static_cast<kavro::FindingKind>(kindFilter_->currentData().toInt());
    }
    model_.setFilter(filter);
    recordView_->clear();
    updateCount();
}

void FindingsPage::updateCount() {
    const kavro::shell::FindingStore* store = model_.store();
    if (store == nullptr) {
        countLabel_->clear();
        return;
    }
    QString text = number(static_cast<std::uint64_t>(model_.rowCount())) + QStringLiteral(" of ") +
                   number(store->size()) + QStringLiteral(" findings shown");
    if (store->total() > store->size()) {
        text += QStringLiteral("; the table holds the first ") + number(store->size()) +
                QStringLiteral(" of ") + number(store->total()) +
                QStringLiteral(" findings, the report has them all");
    }
    countLabel_->setText(text);
}

void FindingsPage::showRecordOf(const QModelIndex& current) {
    if (!current.isValid() || model_.store() == nullptr) {
        recordView_->clear();
        return;
    }
    const kavro::shell::FindingRow row = model_.store()->row(model_.storeIndex(current.row()));
    if (!row.offset) {
        recordView_->setPlainText(QStringLiteral("This finding is about the whole file."));
        return;
    }
    const kavro::shell::RecordText record =
        kavro::shell::readRecordText(input_, *row.offset, row.length);
    recordView_->setPlainText(kavro::gui::fromShell(kavro::shell::shownRecordText(record)));
}
