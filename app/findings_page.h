// The "Findings" tab: filters by severity and kind, the table, and the selected finding's
// record as a list of its fields over its raw text. What it shows comes from the shell core's
// FindingsTable; the page keeps only widgets.
#pragma once

#include <QWidget>
#include <functional>

#include "findings_model.h"

class QAction;
class QComboBox;
class QPlainTextEdit;
class QSplitter;
class QTableView;
class QTableWidget;

namespace kavro::gui {
class ElidedLabel;
}

class FindingsPage : public QWidget {
    Q_OBJECT

  public:
    explicit FindingsPage(QWidget* parent = nullptr);

    // The table that the page draws; it must outlive the page's use of it.
    void setTable(kavro::shell::FindingsTable* table);
    // Draws the table's filters, rows and count line again, with no finding selected.
    void refresh();
    // The records' edit states changed: the Edit column and the count line follow, and the
    // selection stays unless the edit filter took rows away or brought some.
    void editsChanged();

    // The selected rows as tab-separated text on the clipboard (Ctrl+C).
    void copySelection();
    // The current finding's record as the file holds it, on the clipboard.
    void copyRecord();
    // Shows the current finding's record, with its field marked, and hands its row to
    // openRecord, which opens it in the record editor (Enter, Show record).
    void showRecord();

    // Where Show record sends the row it shows; none: the record is only shown.
    std::function<void(int row)> openRecord;

    QTableView& table() const { return *table_; }
    FindingsModel& model() { return model_; }
    QComboBox& severityFilter() const { return *severityFilter_; }
    QComboBox& kindFilter() const { return *kindFilter_; }
    QComboBox& editFilter() const { return *editFilter_; }
    const kavro::gui::ElidedLabel& countLabel() const { return *countLabel_; }
    QTableWidget& recordFields() const { return *recordFields_; }
    QPlainTextEdit& recordText() const { return *recordText_; }
    QSplitter& splitter() const { return *splitter_; }
    QAction& copyAction() const { return *copyAction_; }
    QAction& copyRecordAction() const { return *copyRecordAction_; }
    QAction& showRecordAction() const { return *showRecordAction_; }

    // The table's and the record's shares as QSplitter::saveState gave them; false, and the
    // first shares kept, when `state` holds none.
    bool restoreShares(const QByteArray& state);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QLayout* createFilters();
    void createTable();
    QWidget* createRecordPane();
    void createActions();
    void fillFilter(QComboBox& filter, const std::vector<kavro::shell::FilterChoice>& choices,
                    std::size_t chosen);
    void applyFilter();
    void showRecordOf(int row);
    void showContextMenu(const QPoint& at);
    int currentRow() const;

    FindingsModel model_;
    QComboBox* severityFilter_ = nullptr;
    QComboBox* kindFilter_ = nullptr;
    QComboBox* editFilter_ = nullptr;
    kavro::gui::ElidedLabel* countLabel_ = nullptr;
    QTableView* table_ = nullptr;
    QTableWidget* recordFields_ = nullptr;
    QPlainTextEdit* recordText_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QSplitter* recordPane_ = nullptr;
    bool sharesSet_ = false;  // restored, or laid out at their first shares
    QAction* copyAction_ = nullptr;
    QAction* copyRecordAction_ = nullptr;
    QAction* showRecordAction_ = nullptr;
};
