/*
 * Runs the record editor, a top-level window owned by the main window, listing one record's fields
 * and letting the selected field's value be typed or fixed. It keeps no edits of its own: each
 * change, fix, close or command goes to the shell WindowModel, and draw rebuilds the window from
 * the model's EditorForm. While the code itself writes to controls, drawing_ is set so that the
 * notifications those writes raise are not passed back to the model as the user's actions.
 */
#include "record_editor_window.h"

#include <algorithm>
#include <iterator>

#include "kavro/system_files.h"
#include "resource.h"
#include "wide_text.h"
#include "window_commands.h"
#include "window_look.h"
#include "wording.h"

namespace kavro::win {

namespace wording = shell::wording;

namespace {

constexpr wchar_t windowClass[] = L"KavroRecordEditor";
constexpr wchar_t windowTitle[] = L"Record editor";
enum Column { NumberColumn, NameColumn, RuleColumn, ValueColumn, FindingsColumn };
// Widths at 96 DPI, scaled by the window's DPI when the columns are made: 150 becomes 225 at 144
// DPI.
constexpr std::array<int, 5> columnWidths = {40, 150, 200, 160, 260};  // at 96 DPI
constexpr COLORREF errorText = RGB(160, 0, 0);
constexpr COLORREF errorFill = RGB(255, 226, 226);
constexpr COLORREF warningFill = RGB(255, 244, 204);
constexpr COLORREF selectedErrorFill = RGB(176, 32, 32);
constexpr COLORREF selectedWarningFill = RGB(240, 200, 80);

struct Button {
    int id;
    std::string_view label;
    const wchar_t* key;  // shown after the label
};
// The order matters: drawButtons enables these by position, previous, next, undo, redo, then
// close.
constexpr std::array<Button, 5> buttons = {{
    {ID_EDITOR_PREVIOUS, wording::previousRejectedItem, L"\tShift+F8"},
    {ID_EDITOR_NEXT, wording::nextRejectedItem, L"\tF8"},
    {ID_EDITOR_UNDO, wording::undoItem, L"\tCtrl+Z"},
    {ID_EDITOR_REDO, wording::redoItem, L"\tCtrl+Y"},
    {ID_EDITOR_CLOSE, wording::closeEditorButton, L""},
}};

// A button shows its key in brackets: a push button has no column for it.
std::wstring buttonText(const Button& button) {
    std::wstring text = files::wideOf(button.label);
    std::wstring key = button.key;
    // The key starts with a tab, which substr(1) drops: "\tF8" gives " (F8)"; an empty key adds no
    // brackets.
    if (!key.empty()) text += L" (" + key.substr(1) + L")";
    return text;
}

std::wstring wide(std::string_view utf8) { return files::wideOf(utf8); }

// One line a finding: "Error: message".
std::string marksText(const std::vector<shell::FieldMark>& marks, std::string_view between) {
    std::string text;
    for (const shell::FieldMark& mark : marks) {
        if (!text.empty()) text += between;
        // No separator precedes the first mark; an empty list gives an empty string.
        text += wording::severityLabel(mark.severity) + ": " + mark.message;
    }
    return text;
}

bool hasError(const std::vector<shell::FieldMark>& marks) {
    return std::any_of(marks.begin(), marks.end(), [](const shell::FieldMark& mark) {
        return mark.severity == Severity::Error;
    });
}

// Writing only on a difference keeps an edit box's caret in place and raises no EN_CHANGE for
// unchanged text.
void setText(HWND control, const std::wstring& text) {
    if (windowText(control) != text) SetWindowTextW(control, text.c_str());
}

// The wide copy lives in a local because ListView_SetItemText takes a non-const pointer.
void setCell(HWND list, int row, int column, const std::string& utf8) {
    std::wstring text = wide(utf8);
    ListView_SetItemText(list, row, column, text.data());
}

// DT_CALCRECT sizes the box for one line in `font` without drawing; the old font is put back
// before the context is released.
int textWidth(HWND window, HFONT font, const std::wstring& text) {
    HDC context = GetDC(window);
    HGDIOBJ old = SelectObject(context, font);
    RECT box{0, 0, 0, 0};
    DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &box,
              DT_CALCRECT | DT_SINGLELINE | DT_HIDEPREFIX);
    SelectObject(context, old);
    ReleaseDC(window, context);
    return box.right - box.left;
}

void registerClass(HINSTANCE instance, WNDPROC procedure) {
    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    type.lpfnWndProc = procedure;
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    type.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    type.lpszClassName = windowClass;
    RegisterClassExW(&type);
}

}  // namespace

// Passes `this` as the creation parameter, which windowProc stores in the window's user data. The
// window starts hidden; draw shows it when the model has an open form.
void RecordEditorWindow::create(HWND owner, HFONT font, HFONT boldFont, HFONT listFont,
                                shell::WindowModel& model) {
    owner_ = owner;
    font_ = font;
    boldFont_ = boldFont;
    model_ = &model;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    registerClass(instance, windowProc);
    window_ = CreateWindowExW(
        WS_EX_CONTROLPARENT, windowClass, windowTitle,
        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN,
        CW_USEDEFAULT, CW_USEDEFAULT, 900, 640, owner, nullptr, instance, this);
    createControls();
    setListFont(listFont);
}

void RecordEditorWindow::setListFont(HFONT listFont) {
    SendMessageW(fields_, WM_SETFONT, reinterpret_cast<WPARAM>(listFont), TRUE);
}

// Messages arriving before CreateWindowExW returns, while window_ is still null, go to
// DefWindowProcW, so handle and layout never run on a half-built window.
LRESULT CALLBACK RecordEditorWindow::windowProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<RecordEditorWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->window_ == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT RecordEditorWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            onCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_NOTIFY:
            return onNotify(*reinterpret_cast<const NMHDR*>(lParam));
        case WM_SIZE:
            layout();
            return 0;
        // Resizing cannot make the window smaller than 560 by 420 pixels.
        case WM_GETMINMAXINFO:
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {560, 420};
            return 0;
        // Closing is left to the model: the window is not destroyed, and draw hides it once the
        // form is no longer open.
        case WM_CLOSE:
            model_->editorClosed();
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

// Every child is created visible inside the still hidden window; the heading switches to the bold
// font, and the list's font comes afterwards from setListFont.
void RecordEditorWindow::createControls() {
    const auto make = [this](const wchar_t* type, DWORD style, int id, const std::wstring& text,
                             DWORD extended = 0) {
        HWND control = CreateWindowExW(
            extended, type, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return control;
    };
    heading_ = make(WC_STATICW, SS_LEFT | SS_NOPREFIX, IDC_EDITOR_HEADING, L"");
    SendMessageW(heading_, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), FALSE);
    position_ = make(WC_STATICW, SS_RIGHT | SS_NOPREFIX, IDC_EDITOR_POSITION, L"");
    verdict_ = make(WC_STATICW, SS_LEFT | SS_NOPREFIX, IDC_EDITOR_VERDICT, L"");
    recordMarks_ = make(WC_STATICW, SS_LEFT | SS_NOPREFIX, IDC_EDITOR_RECORD_MARKS, L"");
    fields_ = make(
        WC_LISTVIEWW,
        WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
        IDC_EDITOR_FIELDS, L"");
    ListView_SetExtendedListViewStyle(fields_,
                                      LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER);
    const std::array<std::string_view, 5> headings = {
        wording::fieldNumberHeading, wording::fieldNameHeading, wording::fieldRuleHeading,
        wording::fieldValueHeading, wording::fieldMarksHeading};
    const UINT dpi = GetDpiForWindow(window_);
    for (int column = 0; column < static_cast<int>(headings.size()); ++column) {
        std::wstring heading = wide(headings[column]);
        LVCOLUMNW header{};
        header.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        header.pszText = heading.data();
        header.cx = MulDiv(columnWidths[column], static_cast<int>(dpi), 96);
        header.iSubItem = column;
        ListView_InsertColumn(fields_, column, &header);
    }
    fieldLabel_ =
        make(WC_STATICW, SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, IDC_EDITOR_FIELD_LABEL, L"");
    value_ = make(WC_EDITW, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, IDC_EDITOR_VALUE, L"",
                  WS_EX_CLIENTEDGE);
    // A limit of 0 lets the value box take text up to the control's maximum rather than its
    // default limit.
    SendMessageW(value_, EM_SETLIMITTEXT, 0, 0);
    messages_ = make(WC_STATICW, SS_LEFT | SS_NOPREFIX, IDC_EDITOR_MESSAGES, L"");
    // One button per entry of shell::allFieldFixes, ids counting up from IDC_EDITOR_FIX_FIRST;
    // drawSelectedField hides those that do not apply.
    for (std::size_t at = 0; at < fixes_.size(); ++at) {
        fixes_[at] = make(WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP,
                          IDC_EDITOR_FIX_FIRST + static_cast<int>(at),
                          wide(wording::fixLabel(shell::allFieldFixes[at])));
    }
    for (std::size_t at = 0; at < buttons.size(); ++at) {
        buttons_[at] =
            make(WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP, buttons[at].id, buttonText(buttons[at]));
    }
}

// Only messages for the editor or its children are handled. F8, Shift+F8, Ctrl+Z, Ctrl+Y and
// Escape become the buttons' commands and are consumed; anything else goes through
// IsDialogMessageW for Tab and Enter. True means the caller must not dispatch the message.
bool RecordEditorWindow::translateKey(MSG& message) {
    if (window_ == nullptr || (message.hwnd != window_ && !IsChild(window_, message.hwnd))) {
        return false;
    }
    if (message.message == WM_KEYDOWN) {
        const bool control = GetKeyState(VK_CONTROL) < 0;
        const bool shift = GetKeyState(VK_SHIFT) < 0;
        std::optional<int> command;
        if (message.wParam == VK_F8) command = shift ? ID_EDITOR_PREVIOUS : ID_EDITOR_NEXT;
        if (control && message.wParam == 'Z') command = ID_EDITOR_UNDO;
        if (control && message.wParam == 'Y') command = ID_EDITOR_REDO;
        if (message.wParam == VK_ESCAPE) command = ID_EDITOR_CLOSE;
        if (command) {
            onCommand(*command, 0);
            return true;
        }
    }
    return IsDialogMessageW(window_, &message) != FALSE;
}

// Ignored while drawing_ is set, so text written by draw is not reported as an edit. For the value
// box, EN_CHANGE sends the new text under the selected field's number, and EN_KILLFOCUS tells the
// model the field was left.
void RecordEditorWindow::onCommand(int id, int code) {
    if (drawing_) return;
    if (id == IDC_EDITOR_VALUE) {
        const shell::EditorField* field =
            model_->editor() ? selectedField(model_->editor()->form()) : nullptr;
        if (code == EN_CHANGE && field != nullptr) {
            model_->editorFieldEdited(field->number, files::utf8Of(windowText(value_)));
        }
        if (code == EN_KILLFOCUS) model_->editorFieldLeft();
        return;
    }
    // Codes above 1 are skipped: 0 is a click or menu and 1 an accelerator, so other button
    // notifications run no command.
    if (code > 1) return;
    // An id in the fix range picks the fix at that index of shell::allFieldFixes, then focus
    // returns to the value box.
    const int fix = id - IDC_EDITOR_FIX_FIRST;
    if (fix >= 0 && fix < static_cast<int>(fixes_.size()) && model_->editor()) {
        if (const shell::EditorField* field = selectedField(model_->editor()->form())) {
            model_->editorFixChosen(field->number, shell::allFieldFixes[fix]);
            focusValue();
        }
        return;
    }
    // Enter in the list of fields goes on to the value; elsewhere it is what the focus does.
    if (id == IDOK) {
        if (GetFocus() == fields_) focusValue();
        return;
    }
    if (id == ID_EDITOR_CLOSE || id == IDCANCEL) {
        model_->editorClosed();
        return;
    }
    // Remaining ids, such as previous, next, undo and redo, go to runCommand with the model.
    runCommand(*model_, id);
}

// The const_cast is needed because custom draw hands colours back by writing into the
// notification. A selection made by the user redraws the field details; changes raised while
// drawing_ is set, or for the row already selected, are ignored.
LRESULT RecordEditorWindow::onNotify(const NMHDR& header) {
    if (header.hwndFrom != fields_) return 0;
    auto& message = const_cast<NMHDR&>(header);
    if (header.code == NM_CUSTOMDRAW) return drawRow(reinterpret_cast<NMLVCUSTOMDRAW&>(message));
    if (header.code == LVN_ITEMCHANGED && !drawing_) {
        const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
        if ((change.uChanged & LVIF_STATE) && (change.uNewState & LVIS_SELECTED) &&
            change.iItem != selected_) {
            selected_ = change.iItem;
            if (model_->editor()) drawSelectedField(model_->editor()->form());
        }
    }
    // Enter or a double click on a row moves the focus to the value.
    if (header.code == NM_RETURN || header.code == NM_DBLCLK) focusValue();
    return 0;
}

// Failing rows in a red fill, rows with only warnings in a yellow one; a selected row in a
// stronger one, and other selected rows in the system's colours.
LRESULT RecordEditorWindow::drawRow(NMLVCUSTOMDRAW& draw) const {
    // Asking for item notifications at prepaint makes the per-row ITEMPREPAINT stage below arrive.
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT || model_->editor() == nullptr) {
        return CDRF_DODEFAULT;
    }
    const shell::EditorForm& form = model_->editor()->form();
    const auto row = static_cast<std::size_t>(draw.nmcd.dwItemSpec);
    // Rows without marks, or past the form's end, keep the default look, the system's selection
    // colours included.
    if (row >= form.fields.size() || form.fields[row].marks.empty()) return CDRF_DODEFAULT;
    const bool error = hasError(form.fields[row].marks);
    if (draw.nmcd.uItemState & CDIS_SELECTED) {
        // Selected, the row stays marked: the mark's colour made strong.
        draw.nmcd.uItemState &= ~CDIS_SELECTED;
        draw.clrText = error ? RGB(255, 255, 255) : GetSysColor(COLOR_WINDOWTEXT);
        draw.clrTextBk = error ? selectedErrorFill : selectedWarningFill;
        return CDRF_DODEFAULT;
    }
    draw.clrText = error ? errorText : GetSysColor(COLOR_WINDOWTEXT);
    draw.clrTextBk = error ? errorFill : warningFill;
    return CDRF_DODEFAULT;
}

// With no editor or a closed form the window is hidden and the owner activated, and shownOpening_
// is reset so the next opening counts as fresh even if it equals the last. A fresh opening, one
// whose form.opening differs from the last shown, starts at the first row and, after drawing,
// focuses the field the form names.
void RecordEditorWindow::draw() {
    const shell::RecordEditor* editor = model_->editor();
    if (editor == nullptr || !editor->form().open) {
        shownOpening_.reset();
        if (IsWindowVisible(window_)) {
            ShowWindow(window_, SW_HIDE);
            SetActiveWindow(owner_);
        }
        return;
    }
    const shell::EditorForm& form = editor->form();
    drawing_ = true;
    const bool fresh = shownOpening_ != form.opening;
    if (fresh) selected_ = 0;
    setText(heading_, wide(form.heading));
    setText(position_, wide(form.position));
    setText(verdict_, wide(form.verdict));
    std::string whole = marksText(form.recordMarks, "\n");
    // The notice comes first, on its own line above the record's marks when both exist.
    if (!form.notice.empty()) whole = form.notice + (whole.empty() ? "" : "\n" + whole);
    setText(recordMarks_, editText(whole));
    drawRows(form);
    drawSelectedField(form);
    drawButtons(form);
    drawing_ = false;
    // Placed only the first time it is shown, 40 pixels right of and below the owner's corner;
    // later openings keep wherever it was moved.
    if (!placed_) {
        RECT owner{};
        GetWindowRect(owner_, &owner);
        SetWindowPos(window_, nullptr, owner.left + 40, owner.top + 40, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        placed_ = true;
    }
    if (!IsWindowVisible(window_)) ShowWindow(window_, SW_SHOW);
    if (fresh) focusOpenedField(form);
    shownOpening_ = form.opening;
}

void RecordEditorWindow::focusOpenedField(const shell::EditorForm& form) {
    // focusField counts from 1: 3 selects row 2, and 0 or less falls back to the first row.
    selectRow(std::max(form.focusField, 1) - 1);
    SetForegroundWindow(window_);
    focusValue();
}

// The whole value selected, so that typing replaces it.
void RecordEditorWindow::focusValue() {
    SetFocus(value_);
    SendMessageW(value_, EM_SETSEL, 0, -1);
}

// With drawing_ set, the LVN_ITEMCHANGED this selection raises is ignored; the field is drawn
// directly instead.
void RecordEditorWindow::selectRow(int row) {
    drawing_ = true;
    selected_ = row;
    ListView_SetItemState(fields_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(fields_, row, FALSE);
    if (model_->editor()) drawSelectedField(model_->editor()->form());
    drawing_ = false;
}

// The rows are rewritten in place, so that the list keeps its scroll and selection as the user
// types.
void RecordEditorWindow::drawRows(const shell::EditorForm& form) {
    const int rows = static_cast<int>(form.fields.size());
    // Redrawing stays off while rows are trimmed from the end, blank rows appended and every cell
    // rewritten, then comes back with one invalidation.
    SendMessageW(fields_, WM_SETREDRAW, FALSE, 0);
    while (ListView_GetItemCount(fields_) > rows) {
        ListView_DeleteItem(fields_, ListView_GetItemCount(fields_) - 1);
    }
    for (int row = ListView_GetItemCount(fields_); row < rows; ++row) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<wchar_t*>(L"");
        ListView_InsertItem(fields_, &item);
    }
    for (int row = 0; row < rows; ++row) {
        const shell::EditorField& field = form.fields[static_cast<std::size_t>(row)];
        // An edited field's number carries a star, as in "7*".
        setCell(fields_, row, NumberColumn,
                std::to_string(field.number) + (field.edited ? "*" : ""));
        setCell(fields_, row, NameColumn, field.name);
        setCell(fields_, row, RuleColumn, field.rule);
        setCell(fields_, row, ValueColumn, field.text);
        setCell(fields_, row, FindingsColumn, marksText(field.marks, "; "));
    }
    // The selection is clamped into the new row count; with no rows it becomes 0.
    selected_ = std::clamp(selected_, 0, std::max(0, rows - 1));
    ListView_SetItemState(fields_, selected_, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetColumnWidth(fields_, FindingsColumn, LVSCW_AUTOSIZE_USEHEADER);
    SendMessageW(fields_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(fields_, nullptr, FALSE);
}

// Null when the selection lies outside the fields, as for row 0 of an empty form.
const shell::EditorField* RecordEditorWindow::selectedField(const shell::EditorForm& form) const {
    if (selected_ < 0 || static_cast<std::size_t>(selected_) >= form.fields.size()) return nullptr;
    return &form.fields[static_cast<std::size_t>(selected_)];
}

// The edit box is set only when its text differs, so that the caret stays where the user types.
void RecordEditorWindow::drawSelectedField(const shell::EditorForm& form) {
    // The previous drawing_ is restored rather than cleared, because draw and selectRow call this
    // with it already set.
    const bool wasDrawing = drawing_;
    drawing_ = true;
    const shell::EditorField* field = selectedField(form);
    std::string label;
    if (field != nullptr) {
        // The label reads number, name and, when there is one, the rule: "7 Name: rule".
        label = std::to_string(field->number) + " " + field->name;
        if (!field->rule.empty()) label += ": " + field->rule;
    }
    setText(fieldLabel_, wide(label));
    setText(value_, field != nullptr ? wide(field->text) : std::wstring());
    // The value is read-only when no field is selected or the form is not editable.
    SendMessageW(value_, EM_SETREADONLY, field == nullptr || !form.editable, 0);
    setText(messages_, editText(field != nullptr ? marksText(field->marks, "\n") : ""));
    // A fix button shows only for an editable form whose selected field lists that fix.
    for (std::size_t at = 0; at < fixes_.size(); ++at) {
        const bool applies = field != nullptr && form.editable &&
                             std::find(field->fixes.begin(), field->fixes.end(),
                                       shell::allFieldFixes[at]) != field->fixes.end();
        show(fixes_[at], applies);
    }
    // Laid out again because the messages' height and the set of fix buttons may have changed.
    layout();
    drawing_ = wasDrawing;
}

void RecordEditorWindow::drawButtons(const shell::EditorForm& form) {
    (void)form;
    using shell::WindowCommand;
    // Close is always enabled; the other four follow the model's commands.
    const std::array<bool, 5> enabled = {model_->enabled(WindowCommand::PreviousRejected),
                                         model_->enabled(WindowCommand::NextRejected),
                                         model_->enabled(WindowCommand::Undo),
                                         model_->enabled(WindowCommand::Redo), true};
    for (std::size_t at = 0; at < buttons_.size(); ++at) {
        // A button that loses its enabling while it has the focus hands the focus on.
        if (!enabled[at] && GetFocus() == buttons_[at]) SetFocus(value_);
        EnableWindow(buttons_[at], enabled[at]);
    }
}

// From the top: heading and position, verdict, the findings about the record; then the fields;
// below them the selected field's label, value, messages and fixes; the buttons at the bottom.
void RecordEditorWindow::layout() {
    // Does nothing until both the window and the list exist.
    if (window_ == nullptr || fields_ == nullptr) return;
    RECT client{};
    GetClientRect(window_, &client);
    HDC context = GetDC(window_);
    HGDIOBJ old = SelectObject(context, font_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(context, &metrics);
    SelectObject(context, old);
    ReleaseDC(window_, context);
    // All sizes follow the font's line height: with a 16-pixel line the gap is 8 and a button or
    // the value box 28 pixels high.
    const int line = metrics.tmHeight;
    const int gap = line / 2;
    const int buttonHeight = line * 7 / 4;
    const int width = client.right - 2 * gap;
    int top = gap;
    // The heading takes three fifths of the width and the right-aligned position the rest.
    place(heading_, gap, top, width * 3 / 5, line);
    place(position_, gap + width * 3 / 5, top, width - width * 3 / 5, line);
    top += line + gap / 2;
    place(verdict_, gap, top, width, line);
    top += line + gap / 2;
    const std::wstring whole = windowText(recordMarks_);
    const int wholeHeight = whole.empty() ? 0 : wrappedHeight(window_, font_, whole, width);
    place(recordMarks_, gap, top, width, wholeHeight);
    top += wholeHeight + (wholeHeight > 0 ? gap : 0);

    const std::wstring messages = windowText(messages_);
    const int messagesHeight =
        messages.empty() ? line : wrappedHeight(window_, font_, messages, width);
    // `below` reserves room under the list for the field label, value box, messages, a row of
    // fixes and a row of buttons with their gaps; the list takes the rest, but never less than
    // four lines.
    const int below = line + gap / 2 + buttonHeight + gap / 2 + messagesHeight + gap +
                      buttonHeight + gap + buttonHeight + gap;
    const int listHeight = std::max(line * 4, static_cast<int>(client.bottom) - top - below);
    place(fields_, gap, top, width, listHeight);
    top += listHeight + gap;
    place(fieldLabel_, gap, top, width, line);
    top += line + gap / 2;
    place(value_, gap, top, width, buttonHeight);
    top += buttonHeight + gap / 2;
    place(messages_, gap, top, width, messagesHeight);
    top += messagesHeight + gap;
    int x = gap;
    for (HWND fix : fixes_) {
        // Shown or not by its own style: the window itself may still be hidden.
        if (!(GetWindowLongPtrW(fix, GWL_STYLE) & WS_VISIBLE)) continue;
        // Each button is its text's width plus one line height on each side; fixes and command
        // buttons each run left to right from the gap.
        const int fixWidth = textWidth(window_, font_, windowText(fix)) + 2 * line;
        place(fix, x, top, fixWidth, buttonHeight);
        x += fixWidth + gap;
    }
    top += buttonHeight + gap;
    x = gap;
    for (HWND button : buttons_) {
        const int buttonWidth = textWidth(window_, font_, windowText(button)) + 2 * line;
        place(button, x, top, buttonWidth, buttonHeight);
        x += buttonWidth + gap;
    }
    // After the list's width changes, the findings column is resized to fill the remaining width.
    ListView_SetColumnWidth(fields_, FindingsColumn, LVSCW_AUTOSIZE_USEHEADER);
    InvalidateRect(window_, nullptr, TRUE);
}

}  // namespace kavro::win
