// The "Findings" tab of the Win32 window: filters by severity and kind, a virtual list view
// over the shell core's compact store, and the text of the selected finding's record.
#pragma once

#include <windows.h>
// The common headers need windows.h before them.
#include <commctrl.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "finding_order.h"
#include "finding_store.h"

namespace kavro::win {

class FindingsView {
  public:
    // Creates the tab's controls, hidden, as children of `parent`.
    void create(HWND parent, HFONT font);
    void setVisible(bool visible);
    void place(const RECT& area, int baseX, int baseY);

    // Shows the findings of a check of `input`; null: none. The store must stay until the next
    // call.
    void setFindings(const shell::FindingStore* store, std::filesystem::path input);

    // The window's WM_NOTIFY and WM_COMMAND; true when they were the view's.
    bool onNotify(const NMHDR& header);
    bool onCommand(int id, int code);

  private:
    void addColumns();
    void fillKindFilter();
    void applyFilter();
    void refreshRows();
    void updateCount();
    void sortByColumn(int column);
    void fillCell(NMLVDISPINFOW& info);
    std::wstring cellText(std::size_t storeIndex, shell::FindingColumn column);
    const shell::FindingTexts& textsOf(std::size_t storeIndex);
    void showRecordOf(int row);

    HWND severityCaption_ = nullptr;
    HWND severityFilter_ = nullptr;
    HWND kindCaption_ = nullptr;
    HWND kindFilter_ = nullptr;
    HWND count_ = nullptr;
    HWND list_ = nullptr;
    HWND record_ = nullptr;
    const shell::FindingStore* store_ = nullptr;
    std::unique_ptr<shell::FindingOrder> order_;
    std::filesystem::path input_;
    std::optional<shell::FindingColumn> sortColumn_;
    bool descending_ = false;
    std::optional<std::size_t> cachedIndex_;
    shell::FindingTexts cachedTexts_;
    std::wstring cell_;  // the text handed to the list view, alive until it asks again
};

}  // namespace kavro::win
