// The "Findings" tab: filters by severity and kind, the table, and the text of the selected
// finding's record.
#pragma once

#include <QWidget>
#include <string>

#include "findings_model.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTableView;

class FindingsPage : public QWidget {
    Q_OBJECT

  public:
    explicit FindingsPage(QWidget* parent = nullptr);

    // Shows the findings of a check of `input`; null: none. The store must stay until the next
    // call.
    void setFindings(const kavro::shell::FindingStore* store, const std::string& input);

    QTableView& table() const { return *table_; }
    FindingsModel& model() { return model_; }
    QComboBox& severityFilter() const { return *severityFilter_; }
    QComboBox& kindFilter() const { return *kindFilter_; }
    QPlainTextEdit& recordView() const { return *recordView_; }

  private:
    void createFilters(QLayout& layout);
    void fillKindFilter();
    void applyFilter();
    void showRecordOf(const QModelIndex& current);
    void updateCount();

    FindingsModel model_;
    std::string input_;
    QComboBox* severityFilter_ = nullptr;
    QComboBox* kindFilter_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QTableView* table_ = nullptr;
    QPlainTextEdit* recordView_ = nullptr;
};
