// The "Findings" tab of the Win32 window over the model's findings table: the filters, a
// virtual list of the findings, and the selected finding's record as a list of its fields with
// its raw text below.
#pragma once

#include <windows.h>
// The common headers need windows.h before them.
#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "findings_table.h"

namespace kavro::win {

class FindingsView {
  public:
    // Creates the tab's controls, hidden, as children of `parent`; the lists in `listFont`.
    void create(HWND parent, HFONT font, HFONT listFont);
    void setListFont(HFONT listFont);
    void setVisible(bool visible);
    // `baseX` and `baseY`: the pixels of 4 horizontal and 8 vertical dialog units.
    void place(const RECT& area, int baseX, int baseY);

    // Draws the table's filters, sort, rows and count line afresh.
    void show(shell::FindingsTable& table);

    // The window's WM_NOTIFY and WM_COMMAND; true when they were the view's. `result` is the
    // notification's answer.
    bool onNotify(const NMHDR& header, LRESULT& result);
    bool onCommand(int id, int code);
    // The context menu of the findings list; false when `control` is not it.
    bool onContextMenu(HWND control, POINT at);
    // Enter: when the findings list has the focus, shows the selected finding's record and puts
    // the focus on it; false when the focus is elsewhere.
    bool enterPressed();
    // The labels that stand on the tab page, which paint with its background.
    bool isPageLabel(HWND control) const;
    HWND list() const { return list_; }
    // What Enter and Show record do first with a row: true when it opened the row's record
    // elsewhere, which then has the focus.
    void setRecordOpener(std::function<bool(std::size_t)> opener) {
        openRecord_ = std::move(opener);
    }

  private:
    void addColumns();
    void fillFilter(HWND combo, const std::vector<shell::FilterChoice>& choices,
                    std::size_t chosen);
    void applyFilter();
    void refreshRows();
    void sortByColumn(int column);
    void markSortColumn();
    void fillCell(NMLVDISPINFOW& info);
    void addRowTip();
    static LRESULT CALLBACK followPointer(HWND list, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR view);
    void fillTip(NMTTDISPINFOW& tip);
    void onListKey(WORD key);
    std::vector<std::size_t> selectedRows() const;
    std::optional<std::size_t> focusedRow() const;
    void copySelected();
    void copyRecord();
    void showRecordOf(std::optional<std::size_t> row);
    LRESULT drawField(NMLVCUSTOMDRAW& draw) const;

    HWND severityCaption_ = nullptr;
    HWND severityFilter_ = nullptr;
    HWND kindCaption_ = nullptr;
    HWND kindFilter_ = nullptr;
    HWND count_ = nullptr;
    HWND list_ = nullptr;
    HWND fields_ = nullptr;
    HWND record_ = nullptr;
    HWND tips_ = nullptr;
    int tipRow_ = -1;   // the row under the pointer
    std::wstring tip_;  // the text handed to the tooltip
    shell::FindingsTable* table_ = nullptr;
    std::function<bool(std::size_t)> openRecord_;
    std::optional<shell::FindingColumn> sortColumn_;
    bool descending_ = false;
    std::optional<int> markedField_;  // the item of the field the record's finding is about
    std::wstring cell_;               // the text handed to the list view, alive until it asks again
};

}  // namespace kavro::win
