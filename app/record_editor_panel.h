// The record editor's tab: the open record's heading and verdict, its whole-record findings, a
// row per field (number, name, rule, editable raw text, its findings and the fixes that apply)
// and the buttons that move, undo and close. It draws the shell core's EditorForm and hands
// every keystroke, every field left and every fix chosen to the callbacks; it decides nothing.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "record_editor.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace kavro::gui {

// A field's value. Undo and Redo keys are left to the window, whose Undo goes across every
// edit of the session, not only this box's; leaving the box is reported.
class FieldEdit : public QLineEdit {
  public:
    std::function<void()> left;

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class RecordEditorPanel : public QWidget {
  public:
    // One row of the form, as built once and then drawn again for each record.
    struct FieldRow {
        QLabel* number = nullptr;
        QLabel* name = nullptr;
        QLabel* rule = nullptr;
        FieldEdit* value = nullptr;
        QLabel* marks = nullptr;  // the field's findings, under its value
        std::array<QPushButton*, std::size(shell::allFieldFixes)> fixes{};
    };

    explicit RecordEditorPanel(QWidget* parent = nullptr);

    // Draws `form`; a field's text is set only where it differs, so typing keeps its place.
    void draw(const shell::EditorForm& form);
    // Puts the keyboard focus in field `number` (from 1), or in the first field for 0.
    void focusField(int number);

    std::function<void(int number, const std::string& text)> fieldEdited;
    std::function<void()> fieldLeft;
    std::function<void(int number, shell::FieldFix fix)> fixChosen;

    QLabel& heading() const { return *heading_; }
    QLabel& position() const { return *position_; }
    QLabel& verdict() const { return *verdict_; }
    QLabel& notice() const { return *notice_; }
    QLabel& recordMarks() const { return *recordMarks_; }
    // The rows drawn for the open record; rows past them are hidden.
    int shownRows() const { return shownRows_; }
    const FieldRow& row(int index) const { return rows_[std::size_t(index)]; }
    QPushButton* previousButton = nullptr;
    QPushButton* nextButton = nullptr;
    QPushButton* undoButton = nullptr;
    QPushButton* redoButton = nullptr;
    QPushButton* closeButton = nullptr;

  private:
    QWidget* createHeader();
    QWidget* createButtons();
    void addRow();
    void drawRow(FieldRow& row, const shell::EditorField& field, bool editable);
    void drawVerdict(const shell::EditorForm& form);

    QLabel* heading_ = nullptr;
    QLabel* position_ = nullptr;
    QLabel* verdict_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* recordMarks_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QGridLayout* grid_ = nullptr;
    std::vector<FieldRow> rows_;
    std::vector<int> numbers_;  // the field number each row shows
    int shownRows_ = 0;
};

// A failing field's colours: its box's background and its messages' text, for an error or for a
// warning; a field without marks keeps the palette's.
struct MarkColours {
    QColor box;
    QColor text;
};
MarkColours markColours(bool error, const QPalette& palette);
bool hasError(const std::vector<shell::FieldMark>& marks);
// The marks' messages, a line each.
QString markText(const std::vector<shell::FieldMark>& marks);

}  // namespace kavro::gui
