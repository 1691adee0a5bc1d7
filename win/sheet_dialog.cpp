#include "sheet_dialog.h"

#include <windowsx.h>

#include <algorithm>

#include "kavro/system_files.h"
#include "resource.h"
#include "wording.h"

namespace kavro::win {

namespace {

namespace wording = shell::wording;

struct SheetChoice {
    const std::vector<std::string>& names;
    std::size_t selected;
};

// Wide enough to scroll to the end of the longest name: an OpenDocument sheet's name has no
// length limit.
void allowScrollingTo(HWND list, const std::vector<std::wstring>& names) {
    HDC context = GetDC(list);
    const HGDIOBJ before = SelectObject(context, GetWindowFont(list));
    LONG widest = 0;
    for (const std::wstring& name : names) {
        SIZE size{};
        GetTextExtentPoint32W(context, name.c_str(), static_cast<int>(name.size()), &size);
        widest = std::max(widest, size.cx);
    }
    SelectObject(context, before);
    ReleaseDC(list, context);
    RECT margin{0, 0, 4, 0};  // dialog units, for the item's own inner margin
    MapDialogRect(GetParent(list), &margin);
    ListBox_SetHorizontalExtent(list, widest + margin.right);
}

// Over the middle of the window that asks, as the other toolkit's dialogs stand, and inside the
// work area of its monitor; the template centres it on the screen when nothing owns it.
void centreOver(HWND dialog, HWND owner) {
    if (owner == nullptr) return;
    RECT outer{};
    RECT own{};
    GetWindowRect(owner, &outer);
    GetWindowRect(dialog, &own);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& area = monitor.rcWork;
    const LONG width = own.right - own.left;
    const LONG height = own.bottom - own.top;
    const LONG left = (outer.left + outer.right - width) / 2;
    const LONG top = (outer.top + outer.bottom - height) / 2;
    SetWindowPos(dialog, nullptr,
                 std::clamp(left, area.left, std::max(area.left, area.right - width)),
                 std::clamp(top, area.top, std::max(area.top, area.bottom - height)), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void fill(HWND dialog, const SheetChoice& choice) {
    SetWindowTextW(dialog, files::wideOf(wording::chooseSheetTitle).c_str());
    SetDlgItemTextW(dialog, IDC_SHEET_LABEL, files::wideOf(wording::chooseSheetLabel).c_str());
    HWND list = GetDlgItem(dialog, IDC_SHEET_LIST);
    std::vector<std::wstring> names;
    for (const std::string& name : choice.names) {
        names.push_back(files::wideOf(name));
        ListBox_AddString(list, names.back().c_str());
    }
    allowScrollingTo(list, names);
    ListBox_SetCurSel(list, static_cast<int>(choice.selected));
    SetFocus(list);
}

// OK needs a sheet selected; the list always has one, as the dialog selects it on opening.
void accept(HWND dialog, SheetChoice& choice) {
    const int selected = ListBox_GetCurSel(GetDlgItem(dialog, IDC_SHEET_LIST));
    if (selected == LB_ERR) return;
    choice.selected = static_cast<std::size_t>(selected);
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK sheetDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        fill(dialog, *reinterpret_cast<SheetChoice*>(lParam));
        centreOver(dialog, GetWindow(dialog, GW_OWNER));
        return FALSE;  // the focus is on the list already
    }
    auto* choice = reinterpret_cast<SheetChoice*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (message != WM_COMMAND || choice == nullptr) return FALSE;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == IDOK || (id == IDC_SHEET_LIST && code == LBN_DBLCLK)) {
        accept(dialog, *choice);
        return TRUE;
    }
    if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

std::optional<std::size_t> askForSheet(HWND owner, const std::vector<std::string>& names,
                                       std::size_t proposed) {
    if (names.empty()) return std::nullopt;
    SheetChoice choice{names, std::min(proposed, names.size() - 1)};
    const INT_PTR answer =
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_CHOOSE_SHEET), owner,
                        sheetDialogProc, reinterpret_cast<LPARAM>(&choice));
    if (answer != IDOK) return std::nullopt;
    return choice.selected;
}

}  // namespace kavro::win
