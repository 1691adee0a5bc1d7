/*
 * Builds, fills and lays out the main window's result panels and its working panel.
 * ResultPanels::create makes every control hidden; draw sets their texts and decides which show,
 * from the model's WindowTexts; place stacks whatever draw left visible from a given top and
 * returns the next free y, so draw must come before place. sideFileOf and colour answer the
 * dialog's command and static-colour messages for these controls. WorkingPanel keeps the same
 * create, draw, place order and centres its label, bar and Cancel in the client area.
 */
#include "panels.h"

#include <commctrl.h>

#include <algorithm>

#include "kavro/system_files.h"
#include "resource.h"
#include "wide_text.h"
#include "window_look.h"

namespace kavro::win {

// A 60 by 14 dialog-unit box, mapped to pixels for the dialog's font, gives the button width and
// row height; text gets two thirds of a row and the gap one third. Example: if 14 units map to 21
// pixels, textHeight is 14 and gap 7.
Metrics metricsOf(HWND dialog) {
    RECT units{0, 0, 60, 14};  // a button; a row of buttons
    MapDialogRect(dialog, &units);
    return {units.right, units.bottom, units.bottom * 2 / 3, units.bottom / 3};
}

// Made without WS_VISIBLE and at zero size, a control stays hidden until draw shows it and place
// sizes it.
HWND ResultPanels::create(const wchar_t* type, DWORD style, int id, const wchar_t* text) {
    HWND control = CreateWindowExW(0, type, text, WS_CHILD | style, 0, 0, 0, 0, dialog_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
}

void ResultPanels::create(HWND dialog, HFONT font, HFONT boldFont, HWND tooltips) {
    dialog_ = dialog;
    font_ = font;
    tooltips_ = tooltips;
    // SS_NOTIFY lets the labels with a tooltip see the pointer.
    const DWORD label = SS_LEFT | SS_NOPREFIX | SS_NOTIFY;
    summary_ = create(WC_STATICW, label | SS_WORDELLIPSIS, IDC_SUMMARY_LABEL);
    SendMessageW(summary_, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont), FALSE);
    nextStep_ = create(WC_STATICW, label, IDC_NEXT_STEP_LABEL);
    // A row's three controls take ids offset by the row number, so row 2's Open button is
    // IDC_SIDE_FILE_OPEN + 2; sideFileOf depends on this numbering.
    for (std::size_t row = 0; row < sideFiles_.size(); ++row) {
        const int offset = static_cast<int>(row);
        // A long path loses its middle, never its file name.
        sideFiles_[row].name =
            create(WC_STATICW, label | SS_PATHELLIPSIS, IDC_SIDE_FILE_NAME + offset);
        sideFiles_[row].open = create(WC_BUTTONW, WS_TABSTOP, IDC_SIDE_FILE_OPEN + offset, L"Open");
        sideFiles_[row].folder =
            create(WC_BUTTONW, WS_TABSTOP, IDC_SIDE_FILE_FOLDER + offset, L"Show folder");
    }
    hints_ = create(WC_STATICW, SS_LEFT | SS_NOPREFIX, IDC_HINTS_LABEL);
    convert_ = create(WC_BUTTONW, WS_TABSTOP, IDC_HINTS_CONVERT, L"Con&vert for import...");
}

// A label shows only when `shown` is set and its text is not empty; the convert button follows
// convertBesideHints rather than the hints' text.
void ResultPanels::draw(const shell::WindowTexts& texts, bool shown) {
    SetWindowTextW(summary_, files::wideOf(texts.summary).c_str());
    setTooltip(tooltips_, summary_, texts.checkedFile.wstring());
    SetWindowTextW(nextStep_, files::wideOf(texts.nextStep).c_str());
    SetWindowTextW(hints_, editText(texts.hints).c_str());
    show(summary_, shown && !texts.summary.empty());
    show(nextStep_, shown && !texts.nextStep.empty());
    show(hints_, shown && !texts.hints.empty());
    show(convert_, shown && texts.convertBesideHints);
    // Only three rows exist, so further entries in texts.sideFiles are not drawn; with `shown`
    // false no row counts as shown, and sideFileOf then matches nothing.
    sideFilesShown_ = shown ? std::min(texts.sideFiles.size(), sideFiles_.size()) : 0;
    for (std::size_t row = 0; row < sideFiles_.size(); ++row) {
        const bool visible = row < sideFilesShown_;
        if (visible) {
            const shell::SideFileLine& line = texts.sideFiles[row];
            sideFiles_[row].file = line.file;
            const std::wstring path = line.path.wstring();
            SetWindowTextW(sideFiles_[row].name, (files::wideOf(line.label) + path).c_str());
            setTooltip(tooltips_, sideFiles_[row].name, path);
        }
        for (HWND control : {sideFiles_[row].name, sideFiles_[row].open, sideFiles_[row].folder}) {
            show(control, visible);
        }
    }
}

// Visibility is read back with IsWindowVisible, so place follows the latest draw; each shown block
// moves `top` down by its height and a gap.
int ResultPanels::place(int top, int left, int width, int windowHeight, const Metrics& metrics) {
    const auto [buttonWidth, rowHeight, textHeight, gap] = metrics;
    if (IsWindowVisible(summary_)) {
        win::place(summary_, left, top, width, textHeight);
        top += textHeight + gap / 2;
    }
    if (IsWindowVisible(nextStep_)) {
        const int height = std::clamp(wrappedHeight(dialog_, font_, windowText(nextStep_), width),
                                      textHeight, 3 * textHeight);
        win::place(nextStep_, left, top, width, height);
        top += height + gap;
    }
    for (std::size_t row = 0; row < sideFilesShown_; ++row) {
        // The name gets what two buttons and their gaps leave: width 600, buttonWidth 90 and gap 7
        // give 406 pixels; it sits a fifth of a row lower to line up with the taller buttons.
        const int nameWidth = width - 2 * (buttonWidth + gap);
        win::place(sideFiles_[row].name, left, top + rowHeight / 5, nameWidth, textHeight);
        win::place(sideFiles_[row].open, left + nameWidth + gap, top, buttonWidth, rowHeight);
        win::place(sideFiles_[row].folder, left + width - buttonWidth, top, buttonWidth, rowHeight);
        top += rowHeight + gap / 2;
    }
    if (IsWindowVisible(hints_)) {
        const bool offered = IsWindowVisible(convert_) != FALSE;
        const int convertWidth = 3 * buttonWidth / 2;
        const int textWidth = offered ? width - convertWidth - gap : width;
        // A long list of changes must leave the tabs most of the window.
        const int height = std::clamp(wrappedHeight(dialog_, font_, windowText(hints_), textWidth),
                                      rowHeight, std::max(rowHeight, windowHeight / 4));
        // The hints may grow to a quarter of the window: 200 pixels in an 800-pixel window; when a
        // quarter is under one row, the height is exactly one row.
        top += gap / 2;
        win::place(hints_, left, top, textWidth, height);
        if (offered)
            win::place(convert_, left + width - convertWidth, top, convertWidth, rowHeight);
        top += height + gap;
    }
    return top;
}

// Only rows shown now can match, so an id from a hidden row gives nothing; the bool is true for
// Show folder.
std::optional<std::pair<SideFile, bool>> ResultPanels::sideFileOf(int id) const {
    for (std::size_t row = 0; row < sideFilesShown_; ++row) {
        const int offset = static_cast<int>(row);
        if (id == IDC_SIDE_FILE_OPEN + offset) return std::pair{sideFiles_[row].file, false};
        if (id == IDC_SIDE_FILE_FOLDER + offset) return std::pair{sideFiles_[row].file, true};
    }
    return std::nullopt;
}

// Answers only for the hints; any other control gets nothing, so the dialog colours it as usual.
// The brush is a system brush and needs no freeing.
std::optional<INT_PTR> ResultPanels::colour(HDC context, HWND control) const {
    if (control != hints_) return std::nullopt;
    SetBkColor(context, GetSysColor(COLOR_INFOBK));
    SetTextColor(context, GetSysColor(COLOR_INFOTEXT));
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_INFOBK));
}

// The label is an existing control handed in; only the bar and Cancel are made here, hidden. The
// bar runs from 0 to the model's progressSteps, so progressValue is set directly.
void WorkingPanel::create(HWND dialog, HWND label, HFONT font) {
    dialog_ = dialog;
    label_ = label;
    const auto child = [&](const wchar_t* type, int id, const wchar_t* text) {
        HWND control = CreateWindowExW(0, type, text, WS_CHILD | WS_TABSTOP, 0, 0, 0, 0, dialog,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                       GetModuleHandleW(nullptr), nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return control;
    };
    progress_ = child(PROGRESS_CLASSW, IDC_PROGRESS, L"");
    SendMessageW(progress_, PBM_SETRANGE32, 0, shell::WindowModel::progressSteps);
    cancel_ = child(WC_BUTTONW, IDC_CANCEL_BUTTON, L"Cancel");
}

void WorkingPanel::draw(const shell::WindowModel& model) {
    SetWindowTextW(label_, files::wideOf(model.texts().working).c_str());
    show(label_, model.working());
    // The label shows whenever work runs; the bar and Cancel also need progressShown. The bar's
    // position is set even while it is hidden.
    const bool revealed = model.working() && model.progressShown();
    SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(model.progressValue()), 0);
    show(progress_, revealed);
    show(cancel_, revealed);
    EnableWindow(cancel_, model.enabled(shell::WindowCommand::Cancel));
}

// Sizes come from dialog units, so they scale with the font. The label starts one label height
// above the middle; each gap below a control equals that control's height, and every control is
// centred across the width.
void WorkingPanel::place(const RECT& client) {
    RECT label{0, 0, 200, 8};
    RECT bar{0, 0, 120, 10};
    RECT button{0, 0, 50, 14};
    for (RECT* size : {&label, &bar, &button}) MapDialogRect(dialog_, size);
    const int centre = client.right / 2;
    int top = client.bottom / 2 - label.bottom;
    win::place(label_, centre - label.right / 2, top, label.right, label.bottom);
    top += label.bottom * 2;
    win::place(progress_, centre - bar.right / 2, top, bar.right, bar.bottom);
    top += bar.bottom * 2;
    win::place(cancel_, centre - button.right / 2, top, button.right, button.bottom);
}

}  // namespace kavro::win
