// The record editor of the Win32 window: a modeless window owned by the main window that draws
// the model's EditorForm and hands it what the user types. A list of the record's fields (number,
// name, rule, value, findings; failing rows marked in red) above an edit box for the selected
// field's value, its messages and the fixes that apply to it; the heading, the verdict and the
// findings about the whole record on top; Previous, Next, Undo, Redo and Close below.
#pragma once

#include <windows.h>
// The common headers need windows.h before them.
#include <commctrl.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "window_model.h"

namespace kavro::win {

class RecordEditorWindow {
  public:
    // Creates the window, hidden, owned by `owner`; the model must outlive it.
    void create(HWND owner, HFONT font, HFONT boldFont, HFONT listFont, shell::WindowModel& model);
    void setListFont(HFONT listFont);
    // Draws the model's form: shows the window while a record is open, hides it when none is.
    void draw();
    // The editor's keys (F8, Shift+F8, Ctrl+Z, Ctrl+Y, Escape) and its dialog navigation, for a
    // message of the editor's window or its controls; false when the message is not the editor's.
    bool translateKey(MSG& message);
    HWND window() const { return window_; }

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void onCommand(int id, int code);
    LRESULT onNotify(const NMHDR& header);
    void layout();
    void drawRows(const shell::EditorForm& form);
    void drawSelectedField(const shell::EditorForm& form);
    void drawButtons(const shell::EditorForm& form);
    const shell::EditorField* selectedField(const shell::EditorForm& form) const;
    void selectRow(int row);
    LRESULT drawRow(NMLVCUSTOMDRAW& draw) const;
    // The record is opened: the form's focus field selected, the focus on its value.
    void focusOpenedField(const shell::EditorForm& form);
    void focusValue();

    HWND owner_ = nullptr;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    HFONT boldFont_ = nullptr;
    shell::WindowModel* model_ = nullptr;

    HWND heading_ = nullptr;
    HWND position_ = nullptr;
    HWND verdict_ = nullptr;
    HWND recordMarks_ = nullptr;
    HWND fields_ = nullptr;
    HWND fieldLabel_ = nullptr;
    HWND value_ = nullptr;
    HWND messages_ = nullptr;
    std::array<HWND, 4> fixes_{};
    std::array<HWND, 5> buttons_{};

    int selected_ = 0;  // the row of the field whose value the edit box holds
    std::optional<std::uint64_t> shownOpening_;  // the form's opening, once drawn
    bool drawing_ = false;  // the controls change from the form, not from the user
    bool placed_ = false;   // placed over the owner once; after that where the user left it
};

}  // namespace kavro::win
