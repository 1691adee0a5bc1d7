/*
 * Builds the Findings tab: a row of three filter combo boxes with a count label, a table view over
 * FindingsModel, and a record pane below split into a field list and the record's raw text. Filter
 * choices, header sorting and selection go to the shell's FindingsTable, and the page then redraws
 * from it: the combos and count line through refresh or applyFilter, the record pane through
 * showRecordOf for the current row. Enter, Ctrl+C, the context menu and the view's activated
 * signal share copySelection, copyRecord and showRecord. Until setTable gives a table, the view
 * and record pane stay empty.
 */
#include "findings_page.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "report_text.h"
#include "window_widgets.h"
#include "wording.h"

using kavro::gui::fromShell;

namespace {

// Enter shows the record of the finding with the focus, and Ctrl+C copies the selected rows,
// not only the current cell; neither reaches the window.
class FindingsView : public QTableView {
  public:
    // createTable sets both callbacks before the view is shown; keyPressEvent calls them without
    // checking.
    std::function<void()> copy;
    std::function<void()> showRecord;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        // The keypad flag is dropped so that the numeric keypad's Enter counts as plain Enter.
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Only unmodified Enter opens the record; Shift+Enter and other combinations go to the
        // table's own handling.
        if (enter && modifiers == Qt::NoModifier) {
            showRecord();
        } else if (event->matches(QKeySequence::Copy)) {
            copy();
        } else {
            // Other keys keep QTableView's navigation and selection and are not accepted here.
            QTableView::keyPressEvent(event);
            return;
        }
        event->accept();
    }
};

// One cell of the record's field list: the finding's field marked with the palette's
// highlight, and a value that is the rest of the line as it stands, not one field's, set apart.
QTableWidgetItem* fieldItem(const kavro::shell::RecordFieldLine& field, int column,
                            const QPalette& palette) {
    // Column 0 is the field number, 1 its name and 2 its value; `column` must be one of these
    // three.
    const QString texts[] = {QString::number(field.number), fromShell(field.name),
                             fromShell(field.value)};
    auto* item = new QTableWidgetItem(texts[column]);
    QFont font = item->font();
    font.setBold(field.marked);
    // Italics mark a value that holds the rest of the line rather than one field.
    font.setItalic(column == 2 && field.restOfLine);
    item->setFont(font);
    if (field.marked) {
        // The marked field takes its colours from the palette passed in, the field list's own.
        item->setBackground(palette.brush(QPalette::Highlight));
        item->setForeground(palette.brush(QPalette::HighlightedText));
    }
    return item;
}

void toClipboard(const std::string& utf8) {
    // An empty text leaves the clipboard as it was.
    if (!utf8.empty()) QGuiApplication::clipboard()->setText(fromShell(utf8));
}

}  // namespace

// createTable runs before createRecordPane, which copies the table's row height.
FindingsPage::FindingsPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(createFilters());
    createTable();
    createActions();
    splitter_ = new QSplitter(Qt::Vertical);
    splitter_->setObjectName(QStringLiteral("findingsSplitter"));
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(table_);
    splitter_->addWidget(createRecordPane());
    // Stretch factors 2 and 1 share extra room two to one; resizeEvent sets the first sizes
    // itself.
    splitter_->setStretchFactor(0, 2);
    splitter_->setStretchFactor(1, 1);
    layout->addWidget(splitter_, 1);
}

QLayout* FindingsPage::createFilters() {
    auto* row = new QHBoxLayout;
    severityFilter_ = new QComboBox;
    severityFilter_->setObjectName(QStringLiteral("severityFilter"));
    kindFilter_ = new QComboBox;
    kindFilter_->setObjectName(QStringLiteral("kindFilter"));
    // The kind and edit combos grow to their longest entry; the severity combo keeps Qt's default
    // sizing.
    kindFilter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    editFilter_ = new QComboBox;
    editFilter_->setObjectName(QStringLiteral("editFilter"));
    editFilter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    countLabel_ = new kavro::gui::ElidedLabel(QStringLiteral("findingsCount"));
    auto* severityLabel = new QLabel(fromShell(kavro::shell::wording::severityFilterLabel));
    // The buddy lets the label's mnemonic move the focus to its combo.
    severityLabel->setBuddy(severityFilter_);
    auto* kindLabel = new QLabel(fromShell(kavro::shell::wording::kindFilterLabel));
    kindLabel->setBuddy(kindFilter_);
    row->addWidget(severityLabel);
    row->addWidget(severityFilter_);
    row->addWidget(kindLabel);
    row->addWidget(kindFilter_);
    // Alt+E opens the Edit menu, so this label's mnemonic is left out.
    auto* editLabel =
        new QLabel(fromShell(kavro::shell::wording::editFilterLabel).remove(QLatin1Char('&')));
    editLabel->setBuddy(editFilter_);
    row->addWidget(editLabel);
    row->addWidget(editFilter_);
    // Stretch 1 gives the count label all the width the filters leave.
    row->addWidget(countLabel_, 1);
    // qOverload picks the int overload of the signal.
    const auto changed = qOverload<int>(&QComboBox::currentIndexChanged);
    // fillFilter blocks these signals while it refills a combo, so only the user's choices reach
    // applyFilter.
    connect(severityFilter_, changed, this, [this] { applyFilter(); });
    connect(kindFilter_, changed, this, [this] { applyFilter(); });
    connect(editFilter_, changed, this, [this] { applyFilter(); });
    return row;
}

void FindingsPage::createTable() {
    // Created as FindingsView so that Enter and Ctrl+C reach this page; table_ keeps it as a plain
    // QTableView.
    auto* view = new FindingsView;
    view->copy = [this] { copySelection(); };
    view->showRecord = [this] { showRecord(); };
    table_ = view;
    table_->setObjectName(QStringLiteral("findingsTable"));
    table_->setModel(&model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    // Fixed row heights and no row header: nothing is measured per row, whatever their number.
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font's line height plus 4 pixels; the record's field list copies it.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Index -1 shows no sort indicator until a header is clicked or refresh shows the table's
    // order.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // With sorting on, a header click calls FindingsModel::sort, which sorts the shell's table
    // itself.
    table_->setSortingEnabled(true);
    // Widths are counted in digit widths: with a '0' 7 pixels wide, the Record column gets 8 × 7 =
    // 56 pixels.
    const int letter = table_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // In digits, by FindingColumn; the Message column takes the rest.
    const int widths[] = {8, 7, 6, 16, 14, 14};
    for (int column = 0; column < int(std::size(widths)); ++column)
        table_->setColumnWidth(column, widths[column] * letter);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showContextMenu(at); });
    // activated comes from a double click or the platform's activation key and opens the record as
    // Enter does.
    connect(table_, &QAbstractItemView::activated, this, [this] { showRecord(); });
    // Moving the current row by key or mouse redraws the record pane without calling openRecord.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showRecordOf(current.row()); });
}

QWidget* FindingsPage::createRecordPane() {
    // Starts with no rows; showRecordOf fills one row per field for the finding shown.
    recordFields_ = new QTableWidget(0, 3);
    recordFields_->setObjectName(QStringLiteral("recordFields"));
    recordFields_->setHorizontalHeaderLabels({fromShell(kavro::shell::wording::fieldNumberHeading),
                                              fromShell(kavro::shell::wording::fieldNameHeading),
                                              fromShell(kavro::shell::wording::fieldValueHeading)});
    recordFields_->verticalHeader()->hide();
    recordFields_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    recordFields_->setSelectionBehavior(QAbstractItemView::SelectRows);
    recordFields_->setWordWrap(false);
    recordFields_->horizontalHeader()->setStretchLastSection(true);
    // Same fixed row height as the findings table, which must already exist.
    recordFields_->verticalHeader()->setDefaultSectionSize(
        table_->verticalHeader()->defaultSectionSize());
    // Six digit widths for the number and twelve 'M' widths for the name; the value column
    // stretches.
    recordFields_->setColumnWidth(
        0, recordFields_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 6);
    recordFields_->setColumnWidth(
        1, recordFields_->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 12);
    recordText_ = new QPlainTextEdit;
    recordText_->setObjectName(QStringLiteral("recordText"));
    recordText_->setReadOnly(true);
    recordText_->setPlaceholderText(fromShell(kavro::shell::wording::selectFinding));
    auto* pane = new QSplitter(Qt::Vertical);
    pane->setObjectName(QStringLiteral("recordSplitter"));
    pane->setChildrenCollapsible(false);
    pane->addWidget(recordFields_);
    pane->addWidget(recordText_);
    pane->setStretchFactor(0, 2);
    pane->setStretchFactor(1, 1);
    recordPane_ = pane;
    return pane;
}

void FindingsPage::createActions() {
    copyAction_ = new QAction(fromShell(kavro::shell::wording::copyItem), this);
    copyAction_->setShortcut(QKeySequence::Copy);  // shown in the menu; the table takes the key
    connect(copyAction_, &QAction::triggered, this, [this] { copySelection(); });
    copyRecordAction_ = new QAction(fromShell(kavro::shell::wording::copyRecordItem), this);
    connect(copyRecordAction_, &QAction::triggered, this, [this] { copyRecord(); });
    showRecordAction_ = new QAction(fromShell(kavro::shell::wording::showRecordItem), this);
    connect(showRecordAction_, &QAction::triggered, this, [this] { showRecord(); });
}

bool FindingsPage::restoreShares(const QByteArray& state) {
    // restoreState fails on an empty or foreign state, leaving sharesSet_ false so that the first
    // resize lays out the first shares.
    sharesSet_ = splitter_->restoreState(state);
    return sharesSet_;
}

// Until the user moves them, the splitters give two thirds to the table over the record, and
// two thirds of the record's room to its fields over its raw text; their stretch factors alone
// give way to the record's larger size hint.
void FindingsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the first real layout is set here; later resizes keep the shares the user or
    // restoreShares gave.
    if (sharesSet_ || splitter_->height() <= 0) return;
    const int room = splitter_->height();
    // Integer division leaves the remainder to the record: with 301 pixels, the table gets 200 and
    // the record 101.
    splitter_->setSizes({room * 2 / 3, room - room * 2 / 3});
    const int record = room - room * 2 / 3;
    // The record's room is split the same way: 101 gives 67 to the fields and 34 to the raw text.
    recordPane_->setSizes({record * 2 / 3, record - record * 2 / 3});
    sharesSet_ = true;
}

void FindingsPage::setTable(kavro::shell::FindingsTable* table) {
    model_.setTable(table);
    // With a null table the combos keep their entries, while the rows and the count line go empty.
    refresh();
}

void FindingsPage::refresh() {
    const kavro::shell::FindingsTable* table = model_.table();
    if (table != nullptr) {
        // Each combo is rebuilt from the table's choices and current choice, with its signals
        // blocked, so applyFilter is not called.
        fillFilter(*severityFilter_, table->severityChoices(), table->severityChoice());
        fillFilter(*kindFilter_, table->kindChoices(), table->kindChoice());
        fillFilter(*editFilter_, table->editChoices(), table->editChoice());
    }
    if (table != nullptr) {
        // The table keeps its order from one check to the next; the header shows it.
        const QSignalBlocker blocker(table_->horizontalHeader());
        const std::optional<kavro::shell::FindingColumn> column = table->sortColumn();
        table_->horizontalHeader()->setSortIndicator(
            column ? int(*column) : -1,
            table->sortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    model_.refresh();
    // The reset cleared the selection, so the record pane is emptied to match.
    showRecordOf(-1);
    countLabel_->setFullText(table == nullptr ? QString() : fromShell(table->countLine()));
}

void FindingsPage::editsChanged() {
    const kavro::shell::FindingsTable* table = model_.table();
    if (table == nullptr) return;
    // When the row count changed the model reset itself and the selection is gone, so the pane is
    // cleared; otherwise the shown record stays.
    if (!model_.editsChanged()) showRecordOf(-1);
    countLabel_->setFullText(fromShell(table->countLine()));
}

void FindingsPage::fillFilter(QComboBox& filter,
                              const std::vector<kavro::shell::FilterChoice>& choices,
                              std::size_t chosen) {
    // Blocking keeps clear and addItem from calling applyFilter with passing indexes.
    const QSignalBlocker blocker(filter);
    filter.clear();
    for (const kavro::shell::FilterChoice& choice : choices)
        filter.addItem(fromShell(choice.label));
    filter.setCurrentIndex(static_cast<int>(chosen));
}

void FindingsPage::applyFilter() {
    kavro::shell::FindingsTable* table = model_.table();
    if (table == nullptr) return;
    // An empty combo reports -1; max turns it into 0, the first choice.
    table->setFilter(static_cast<std::size_t>(std::max(0, severityFilter_->currentIndex())),
                     static_cast<std::size_t>(std::max(0, kindFilter_->currentIndex())));
    // All three filters are set before the model resets once for them.
    table->setEditFilter(static_cast<std::size_t>(std::max(0, editFilter_->currentIndex())));
    model_.refresh();
    showRecordOf(-1);
    countLabel_->setFullText(fromShell(table->countLine()));
}

int FindingsPage::currentRow() const {
    const QModelIndex current = table_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void FindingsPage::copySelection() {
    if (model_.table() == nullptr) return;
    std::vector<std::size_t> rows;
    // selectedRows lists rows in selection order; they are sorted below so the copy follows the
    // table's order.
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        rows.push_back(static_cast<std::size_t>(index.row()));
    }
    // With nothing selected, the current row alone is copied.
    if (rows.empty() && currentRow() >= 0) rows.push_back(static_cast<std::size_t>(currentRow()));
    std::sort(rows.begin(), rows.end());
    if (!rows.empty()) toClipboard(model_.table()->copyText(rows));
}

void FindingsPage::copyRecord() {
    // Nothing is copied without a current row.
    if (model_.table() == nullptr || currentRow() < 0) return;
    toClipboard(model_.table()->recordCopyText(static_cast<std::size_t>(currentRow())));
}

// The pane cannot be collapsed, so the record is in view once it is drawn.
void FindingsPage::showRecord() {
    const int row = currentRow();
    showRecordOf(row);
    // openRecord may be empty; the pane is drawn either way.
    if (row >= 0 && openRecord) openRecord(row);
}

void FindingsPage::showRecordOf(int row) {
    // The pane is cleared first, so a negative row or no table leaves it empty.
    recordFields_->setRowCount(0);
    recordText_->clear();
    if (model_.table() == nullptr || row < 0) return;
    // The pane is fetched for this row, and its texts are put into the widgets; the pane itself is
    // not kept.
    const kavro::shell::RecordPane pane = model_.table()->recordPane(static_cast<std::size_t>(row));
    recordText_->setPlainText(fromShell(pane.rawText));
    recordFields_->setRowCount(static_cast<int>(pane.fields.size()));
    int marked = -1;
    for (int line = 0; line < recordFields_->rowCount(); ++line) {
        const kavro::shell::RecordFieldLine& field = pane.fields[static_cast<std::size_t>(line)];
        // If more than one field is marked, the last of them is scrolled to.
        if (field.marked) marked = line;
        for (int column = 0; column < 3; ++column) {
            recordFields_->setItem(line, column,
                                   fieldItem(field, column, recordFields_->palette()));
        }
    }
    if (marked >= 0) {
        // The marked field is centred so it is in view in a long record.
        recordFields_->scrollToItem(recordFields_->item(marked, 0),
                                    QAbstractItemView::PositionAtCenter);
    }
}

void FindingsPage::showContextMenu(const QPoint& at) {
    const int row = currentRow();
    // Copy record is enabled only when the table gives a non-empty record text for the row.
    const bool onRecord =
        row >= 0 && !model_.table()->recordCopyText(static_cast<std::size_t>(row)).empty();
    copyAction_->setEnabled(row >= 0);
    copyRecordAction_->setEnabled(onRecord);
    showRecordAction_->setEnabled(row >= 0);
    QMenu menu(this);
    menu.addActions({copyAction_, copyRecordAction_, showRecordAction_});
    // The context-menu position is in viewport coordinates and is mapped to the screen; exec
    // blocks until the menu closes.
    menu.exec(table_->viewport()->mapToGlobal(at));
}
