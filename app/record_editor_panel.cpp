/*
 * Builds and redraws the record editor tab: the constructor lays out a header, a scrollable grid
 * of field rows under a heading row, and a button bar, and draw() fills them from an EditorForm.
 * Rows are created lazily by addRow when a form has more fields than any before, then reused and
 * hidden rather than destroyed. Each row's edit box, focus loss and fix buttons call the panel's
 * public callbacks, passing the field number that numbers_ holds for that row at the moment of the
 * signal. FieldEdit turns away Undo and Redo keys so the window can handle them, and the colour
 * helpers tint marked fields to suit light or dark palettes.
 */
#include "record_editor_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "report_text.h"
#include "window_widgets.h"
#include "wording.h"

namespace kavro::gui {

namespace {

namespace wording = shell::wording;

// Grid column indices, 0 to 4; only the first four get a heading, so the fixes column stands
// unheaded.
enum Column { NumberColumn, NameColumn, RuleColumn, ValueColumn, FixesColumn };

// Besides the platform's standard Undo and Redo sequences, Ctrl+Y and Ctrl+Shift+Z are matched
// explicitly, so both common redo combinations count on every platform.
bool isUndoOrRedo(const QKeyEvent& key) {
    return key.matches(QKeySequence::Undo) || key.matches(QKeySequence::Redo) ||
           key.keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Y) ||
           key.keyCombination() == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z);
}

// Bolds a copy of the label's own font; called with an empty text for labels whose text draw()
// sets later.
QLabel* headingLabel(const QString& text) {
    auto* label = new QLabel(text);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// Wrapping keeps long finding messages inside the column, and mouse selection lets them be copied.
QLabel* wrappedLabel(const QString& objectName) {
    auto* label = new QLabel;
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Changes WindowText only, on a copy of the widget's current palette, so the widget's other roles
// are kept.
void setTextColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    widget.setPalette(palette);
}

void setBold(QWidget& widget, bool bold) {
    QFont font = widget.font();
    font.setBold(bold);
    widget.setFont(font);
}

}  // namespace

// ---- FieldEdit --------------------------------------------------------------------------------

// A line edit claims the Undo and Redo keys for its own history before the window's shortcuts
// see them; declining the claim lets the window's Undo and Redo take them.
bool FieldEdit::event(QEvent* event) {
    // Ignoring the ShortcutOverride tells Qt the box does not want the key, so it is delivered as
    // a shortcut; returning true keeps QLineEdit::event from accepting it again.
    if (event->type() == QEvent::ShortcutOverride &&
        isUndoOrRedo(*static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return true;
    }
    return QLineEdit::event(event);
}

// With the window's Undo disabled the keys still arrive here; the box's own history would only
// be at odds with the session's.
void FieldEdit::keyPressEvent(QKeyEvent* event) {
    // An ignored key press propagates to the parent widgets instead of reaching the line edit's
    // own undo stack.
    if (isUndoOrRedo(*event)) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void FieldEdit::focusOutEvent(QFocusEvent* event) {
    // The base handler runs first so the box has finished losing focus before the callback runs;
    // an empty callback is skipped.
    QLineEdit::focusOutEvent(event);
    if (left) left();
}

// ---- Marks ------------------------------------------------------------------------------------

// Red for an error and amber for a warning, mixed into the palette's own base so that the text
// stays readable in a dark theme too.
MarkColours markColours(bool error, const QPalette& palette) {
    // Each channel is three parts base to one part tint; for a white base and an error, red is
    // (255*3+230)/4 = 248 and green and blue are (255*3+40)/4 = 201, giving (248, 201, 201).
    const QColor base = palette.color(QPalette::Base);
    const QColor tint = error ? QColor(230, 40, 40) : QColor(235, 160, 0);
    const auto mix = [](int own, int added) { return (own * 3 + added) / 4; };
    const QColor box(mix(base.red(), tint.red()), mix(base.green(), tint.green()),
                     mix(base.blue(), tint.blue()));
    // A base lightness under 128 counts as dark, and then lighter message colours are picked so
    // the text stays visible.
    const bool dark = base.lightness() < 128;
    const QColor text = error ? (dark ? QColor(255, 130, 130) : QColor(170, 0, 0))
                              : (dark ? QColor(255, 200, 90) : QColor(130, 80, 0));
    return {box, text};
}

// False for an empty list, so a field with no marks, or only warnings, is not an error.
bool hasError(const std::vector<shell::FieldMark>& marks) {
    return std::any_of(marks.begin(), marks.end(), [](const shell::FieldMark& mark) {
        return mark.severity == Severity::Error;
    });
}

// An empty list yields an empty string, which draw callers use with hidden labels.
QString markText(const std::vector<shell::FieldMark>& marks) {
    QStringList lines;
    for (const shell::FieldMark& mark : marks) lines.append(fromShell(mark.message));
    return lines.join(QLatin1Char('\n'));
}

// ---- The panel --------------------------------------------------------------------------------

RecordEditorPanel::RecordEditorPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recordEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(createHeader());
    auto* form = new QWidget;
    // The grid lives on a plain widget that the scroll area will hold; grid row 0 takes the
    // headings, field rows start at 1.
    grid_ = new QGridLayout(form);
    // Only the value column stretches, so the edit boxes take the spare width.
    grid_->setColumnStretch(ValueColumn, 1);
    grid_->setVerticalSpacing(2);
    const QString headings[] = {
        fromShell(wording::fieldNumberHeading), fromShell(wording::fieldNameHeading),
        fromShell(wording::fieldRuleHeading), fromShell(wording::fieldValueHeading)};
    for (int column = 0; column < int(std::size(headings)); ++column) {
        grid_->addWidget(headingLabel(headings[column]), 0, column);
    }
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("editorFields"));
    // Resizable, the form follows the scroll area's width and only scrolls vertically when rows
    // overflow.
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(form);
    // Stretch 1 gives the field area all height the header and buttons do not need.
    layout->addWidget(scroll_, 1);
    layout->addWidget(createButtons());
}

QWidget* RecordEditorPanel::createHeader() {
    auto* header = new QWidget;
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    heading_ = headingLabel({});
    heading_->setObjectName(QStringLiteral("editorHeading"));
    position_ = new QLabel;
    position_->setObjectName(QStringLiteral("editorPosition"));
    top->addWidget(heading_);
    // The position label takes the stretch, so the heading keeps its natural width at the left.
    top->addWidget(position_, 1);
    verdict_ = headingLabel({});
    verdict_->setObjectName(QStringLiteral("editorVerdict"));
    recordMarks_ = wrappedLabel(QStringLiteral("editorRecordMarks"));
    notice_ = wrappedLabel(QStringLiteral("editorNotice"));
    layout->addLayout(top);
    layout->addWidget(verdict_);
    layout->addWidget(recordMarks_);
    layout->addWidget(notice_);
    return header;
}

QWidget* RecordEditorPanel::createButtons() {
    auto* buttons = new QWidget;
    auto* layout = new QHBoxLayout(buttons);
    layout->setContentsMargins(0, 0, 0, 0);
    // The tooltips only show the key combinations as text; no shortcut is bound to these buttons
    // here.
    previousButton =
        plainButton(fromShell(wording::previousRejectedItem), QStringLiteral("editorPrevious"));
    previousButton->setToolTip(QKeySequence(Qt::SHIFT | Qt::Key_F8).toString());
    nextButton = plainButton(fromShell(wording::nextRejectedItem), QStringLiteral("editorNext"));
    nextButton->setToolTip(QKeySequence(Qt::Key_F8).toString());
    undoButton = plainButton(fromShell(wording::undoItem), QStringLiteral("editorUndo"));
    undoButton->setToolTip(QKeySequence(QKeySequence::Undo).toString());
    redoButton = plainButton(fromShell(wording::redoItem), QStringLiteral("editorRedo"));
    redoButton->setToolTip(QKeySequence(Qt::CTRL | Qt::Key_Y).toString());
    closeButton = plainButton(fromShell(wording::closeEditorButton), QStringLiteral("editorClose"));
    for (QPushButton* button : {previousButton, nextButton, undoButton, redoButton}) {
        layout->addWidget(button);
    }
    // The stretch pushes Close to the right, apart from the navigation and undo buttons.
    layout->addStretch(1);
    layout->addWidget(closeButton);
    return buttons;
}

// Rows are made once and kept: drawing after each keystroke must not take the box being typed
// in away, nor a Fix button from under its own click.
void RecordEditorPanel::addRow() {
    // index is the row's slot in rows_ and numbers_; line is its grid row, one lower because of
    // the headings, so the third row has index 2 and object name editorField3.
    const int index = int(rows_.size());
    const int line = index + 1;  // below the headings
    FieldRow row;
    row.number = new QLabel;
    row.name = new QLabel;
    row.rule = new QLabel;
    // Rule text takes the placeholder colour so it reads as secondary to the value.
    setTextColour(*row.rule, palette().color(QPalette::PlaceholderText));
    row.value = new FieldEdit;
    row.value->setObjectName(QStringLiteral("editorField%1").arg(line));
    // The labels as tall as the box, their text level with its text.
    for (QLabel* label : {row.number, row.name, row.rule}) {
        // The edit box's preferred height is used as every label's minimum, so a row lines up even
        // when its labels are short.
        label->setMinimumHeight(row.value->sizeHint().height());
        label->setAlignment((label == row.number ? Qt::AlignRight : Qt::AlignLeft) |
                            Qt::AlignVCenter);
    }
    row.marks = wrappedLabel(QStringLiteral("editorMarks%1").arg(line));
    auto* value = new QVBoxLayout;
    value->setSpacing(0);
    value->addWidget(row.value);
    value->addWidget(row.marks);
    auto* fixes = new QHBoxLayout;
    // One button per entry of allFieldFixes in its order; the array is sized from the same list,
    // so the index fix names the same fix throughout.
    for (std::size_t fix = 0; fix < row.fixes.size(); ++fix) {
        row.fixes[fix] = plainButton(fromShell(wording::fixLabel(shell::allFieldFixes[fix])),
                                     QStringLiteral("editorFix%1_%2").arg(line).arg(fix));
        fixes->addWidget(row.fixes[fix]);
    }
    fixes->addStretch(1);
    grid_->addWidget(row.number, line, NumberColumn, Qt::AlignTop);
    grid_->addWidget(row.name, line, NameColumn, Qt::AlignTop);
    grid_->addWidget(row.rule, line, RuleColumn, Qt::AlignTop);
    grid_->addLayout(value, line, ValueColumn, Qt::AlignTop);
    grid_->addLayout(fixes, line, FixesColumn, Qt::AlignTop);

    // The row's field number is looked up when the signal comes: rows are reused.
    connect(row.value, &QLineEdit::textEdited, this, [this, index](const QString& text) {
        // The text goes out as UTF-8 with the number this row shows now, not the one it showed
        // when connected.
        if (fieldEdited) fieldEdited(numbers_[std::size_t(index)], text.toUtf8().toStdString());
    });
    row.value->left = [this] {
        if (fieldLeft) fieldLeft();
    };
    for (std::size_t fix = 0; fix < row.fixes.size(); ++fix) {
        connect(row.fixes[fix], &QPushButton::clicked, this, [this, index, fix] {
            if (fixChosen) fixChosen(numbers_[std::size_t(index)], shell::allFieldFixes[fix]);
        });
    }
    rows_.push_back(row);
    // numbers_ grows with rows_ so both share indices; 0 stands until draw() sets the real number.
    numbers_.push_back(0);
}

void RecordEditorPanel::draw(const shell::EditorForm& form) {
    heading_->setText(fromShell(form.heading));
    position_->setText(fromShell(form.position));
    drawVerdict(form);
    notice_->setText(fromShell(form.notice));
    notice_->setVisible(!form.notice.empty());
    while (rows_.size() < form.fields.size()) addRow();
    shownRows_ = int(form.fields.size());
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        FieldRow& row = rows_[index];
        const bool shown = index < form.fields.size();
        // Hidden rows also hide their marks and fix buttons here; for shown rows drawRow decides
        // those.
        for (QWidget* widget :
             {static_cast<QWidget*>(row.number), static_cast<QWidget*>(row.name),
              static_cast<QWidget*>(row.rule), static_cast<QWidget*>(row.value)}) {
            widget->setVisible(shown);
        }
        if (!shown) {
            row.marks->hide();
            for (QPushButton* button : row.fixes) button->hide();
            continue;
        }
        // The number is stored before drawing so any signal from this row refers to the new field.
        numbers_[index] = form.fields[index].number;
        drawRow(row, form.fields[index], form.editable);
    }
}

void RecordEditorPanel::drawVerdict(const shell::EditorForm& form) {
    // The verdict counts as rejected when any error sits on the record or on any field; warnings
    // alone leave it in the passing colour.
    bool rejected = hasError(form.recordMarks);
    for (const shell::EditorField& field : form.fields)
        rejected = rejected || hasError(field.marks);
    verdict_->setText(fromShell(form.verdict));
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const QColor passes = dark ? QColor(120, 220, 120) : QColor(0, 120, 0);
    setTextColour(*verdict_, rejected ? markColours(true, palette()).text : passes);
    recordMarks_->setText(markText(form.recordMarks));
    recordMarks_->setVisible(!form.recordMarks.empty());
    setTextColour(*recordMarks_, markColours(hasError(form.recordMarks), palette()).text);
}

void RecordEditorPanel::drawRow(FieldRow& row, const shell::EditorField& field, bool editable) {
    const bool marked = !field.marks.empty();
    row.number->setText(QString::number(field.number));
    row.name->setText(fromShell(field.name));
    row.rule->setText(fromShell(field.rule));
    setBold(*row.number, marked);
    setBold(*row.name, marked);
    const QString text = fromShell(field.text);
    // Setting identical text would move the cursor, so the box being typed in keeps its place.
    if (row.value->text() != text) row.value->setText(text);
    row.value->setReadOnly(!editable);
    const QString messages = markText(field.marks);
    const MarkColours colours = markColours(hasError(field.marks), palette());
    // Starting from the panel's palette clears a tint left by a previous record when a reused row
    // is no longer marked.
    QPalette box = palette();
    if (marked) box.setColor(QPalette::Base, colours.box);
    row.value->setPalette(box);
    row.value->setToolTip(messages);
    row.marks->setText(messages);
    row.marks->setToolTip(messages);
    row.marks->setVisible(marked);
    setTextColour(*row.marks, colours.text);
    for (std::size_t fix = 0; fix < row.fixes.size(); ++fix) {
        const shell::FieldFix kind = shell::allFieldFixes[fix];
        const bool applies =
            std::find(field.fixes.begin(), field.fixes.end(), kind) != field.fixes.end();
        // A fix button shows only when the form is editable and this field lists that fix.
        row.fixes[fix]->setVisible(editable && applies);
    }
}

void RecordEditorPanel::focusField(int number) {
    // With no rows shown there is nothing to focus; otherwise the number is clamped into
    // 1..shownRows_, so 0 gives the first field and 9 with five rows gives the fifth.
    if (shownRows_ == 0) return;
    const FieldRow& row = rows_[std::size_t(std::clamp(number, 1, shownRows_) - 1)];
    row.value->setFocus();
    scroll_->ensureWidgetVisible(row.value);
}

}  // namespace kavro::gui
