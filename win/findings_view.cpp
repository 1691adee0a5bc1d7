/*
 * Builds and drives the Findings tab: two filter combo boxes and a count label, an owner-data list
 * whose cells are pulled from a shell::FindingsTable only as the list paints them, a list of the
 * focused finding's record fields, and a read-only edit with its raw text. create must run first;
 * show then binds a table, which the view keeps only as a pointer, so that table has to stay alive
 * until another show replaces it. Filter changes, header clicks and selection changes go to the
 * table, and then refreshRows resets the list's count and empties the record pane. The owning
 * window forwards its WM_NOTIFY, WM_COMMAND and WM_CONTEXTMENU here, and a subclass of the list
 * follows the pointer for the row tooltip.
 */
#include "findings_view.h"

#include <windowsx.h>

#include <algorithm>
#include <array>

#include "kavro/system_files.h"
#include "resource.h"
#include "system_dialogs.h"
#include "wide_text.h"
#include "window_look.h"

namespace kavro::win {

using shell::FindingColumn;

namespace {

// Column widths in horizontal dialog units; the Message column takes the rest of the width.
constexpr std::array<int, shell::findingColumnCount - 1> columnUnits = {36, 36, 30, 28, 56, 60};
// addColumns reads fieldHeadings and fieldUnits with the same index, so the two arrays must keep
// the same length; the Value width is only a start, since place and showRecordOf stretch the last
// column to fill the list.
constexpr std::array<const wchar_t*, 3> fieldHeadings = {L"No.", L"Field", L"Value"};
constexpr std::array<int, 3> fieldUnits = {24, 90, 200};

// The control starts with no size and without WS_VISIBLE; place gives it its bounds and setVisible
// shows it. The id goes in as the HMENU, so the control's WM_COMMAND and WM_NOTIFY carry it. FALSE
// skips a repaint of a control that is not shown yet.
HWND child(HWND parent, const wchar_t* type, DWORD style, int id, HFONT font) {
    HWND control = CreateWindowExW(0, type, L"", WS_CHILD | style, 0, 0, 0, 0, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

HWND label(HWND parent, const wchar_t* text, DWORD style, int id, HFONT font) {
    HWND control = child(parent, WC_STATICW, SS_LEFT | style, id, font);
    SetWindowTextW(control, text);
    return control;
}

// MapDialogRect needs a dialog as the list's parent and turns the width from dialog units into
// pixels; for example, 36 units at 6 pixels per 4 horizontal units come out as 54 pixels.
void addColumn(HWND list, int column, const std::wstring& heading, int units) {
    RECT width{0, 0, units, 0};
    MapDialogRect(GetParent(list), &width);
    LVCOLUMNW header{};
    header.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    header.pszText = const_cast<wchar_t*>(heading.c_str());
    header.cx = width.right;
    header.iSubItem = column;
    ListView_InsertColumn(list, column, &header);
}

// Column 0 inserts a new item at `item` and every other column fills a subitem of that item, so
// callers must set column 0 of a row before its other columns. This only works on a list that
// holds its own items, which is why it serves fields_ and not the owner-data list.
void setCell(HWND list, int item, int column, const std::string& utf8) {
    std::wstring text = files::wideOf(utf8);
    if (column == 0) {
        LVITEMW row{};
        row.mask = LVIF_TEXT;
        row.iItem = item;
        row.pszText = text.data();
        ListView_InsertItem(list, &row);
    } else {
        ListView_SetItemText(list, item, column, text.data());
    }
}

}  // namespace

void FindingsView::create(HWND parent, HFONT font, HFONT listFont) {
    severityCaption_ = label(parent, L"&Severity:", 0, IDC_SEVERITY_CAPTION, font);
    severityFilter_ = child(parent, WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                            IDC_SEVERITY_FILTER, font);
    kindCaption_ = label(parent, L"&Kind:", 0, IDC_KIND_CAPTION, font);
    kindFilter_ = child(parent, WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                        IDC_KIND_FILTER, font);
    // SS_NOPREFIX shows an ampersand in the count text as itself instead of taking it as a
    // mnemonic, and SS_WORDELLIPSIS cuts a line that is too long with an ellipsis.
    count_ = label(parent, L"", SS_WORDELLIPSIS | SS_NOPREFIX, IDC_FINDINGS_COUNT, font);
    // Owner data: the list asks for the cells of the rows it paints, so a million findings
    // cost no more than ten.
    list_ = child(parent, WC_LISTVIEWW,
                  WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                  IDC_FINDINGS_LIST, listFont);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    fields_ = child(
        parent, WC_LISTVIEWW,
        WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
        IDC_RECORD_FIELDS, listFont);
    ListView_SetExtendedListViewStyle(fields_, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
    // addRowTip subclasses list_ and uses its parent, so it has to run after list_ exists.
    addRowTip();
    record_ = child(parent, WC_EDITW,
                    WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY |
                        ES_AUTOHSCROLL,
                    IDC_RECORD_VIEW, font);
    // A limit of 0 lifts the edit's default text limit, so a long raw record is shown whole.
    SendMessageW(record_, EM_SETLIMITTEXT, 0, 0);
    addColumns();
}

void FindingsView::addColumns() {
    for (int column = 0; column < shell::findingColumnCount; ++column) {
        // columnUnits holds one width fewer than there are columns, so the last column starts at
        // 200 units until place widens it to the rest of the list.
        const int units = column < static_cast<int>(columnUnits.size()) ? columnUnits[column] : 200;
        addColumn(list_, column,
                  files::wideOf(shell::FindingsTable::heading(static_cast<FindingColumn>(column))),
                  units);
    }
    for (int column = 0; column < static_cast<int>(fieldHeadings.size()); ++column) {
        addColumn(fields_, column, fieldHeadings[column], fieldUnits[column]);
    }
}

// TRUE repaints at once with the new font; the window calls this after a DPI change.
void FindingsView::setListFont(HFONT listFont) {
    for (HWND control : {list_, fields_}) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(listFont), TRUE);
    }
}

void FindingsView::setVisible(bool visible) {
    for (HWND control : {severityCaption_, severityFilter_, kindCaption_, kindFilter_, count_,
                         list_, fields_, record_}) {
        ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
    }
}

// The window's WM_CTLCOLORSTATIC asks this so that only these labels get the tab page's brush.
bool FindingsView::isPageLabel(HWND control) const {
    return control == severityCaption_ || control == kindCaption_ || control == count_;
}

// A row of filters; the list over most of the rest; below it the record's fields, and its raw
// text under them.
void FindingsView::place(const RECT& area, int baseX, int baseY) {
    // unitsX and unitsY turn dialog units into pixels from the bases handed in: with baseX 6 and
    // baseY 16, unitsX(30) is 45 and unitsY(8) is 16.
    const auto unitsX = [baseX](int units) { return MulDiv(units, baseX, 4); };
    const auto unitsY = [baseY](int units) { return MulDiv(units, baseY, 8); };
    const int gap = unitsX(4);
    // The captions and count sit 3 units lower than the combo boxes so that their text lines up
    // with the text inside the boxes.
    const int textTop = area.top + unitsY(3);
    int x = area.left;
    // Each put advances x past the control and a gap, so the filter row is laid out left to right
    // in the order of the calls.
    const auto put = [&](HWND control, int width, int height, int top) {
        win::place(control, x, top, width, height);
        x += width + gap;
    };
    put(severityCaption_, unitsX(30), unitsY(8), textTop);
    // A combo box's height includes its drop-down list.
    put(severityFilter_, unitsX(64), unitsY(100), area.top);
    put(kindCaption_, unitsX(20), unitsY(8), textTop);
    put(kindFilter_, unitsX(120), unitsY(100), area.top);
    // The count label takes whatever is left of the row, and no width at all when nothing is left.
    put(count_, std::max<int>(0, area.right - x), unitsY(8), textTop);
    const int width = area.right - area.left;
    const int top = area.top + unitsY(16);
    // With area 600 pixels high and baseY 16: top is 32 pixels down, rest 568, rawHeight min(60,
    // 94) = 60, listHeight 508 * 3 / 5 = 304, and fieldsHeight 568 - 60 - 304 - 12 = 192.
    const int rest = std::max<int>(0, area.bottom - top);
    const int rawHeight = std::min(unitsY(30), rest / 6);
    const int listHeight = (rest - rawHeight) * 3 / 5;
    const int fieldsHeight = rest - rawHeight - listHeight - 2 * unitsY(3);
    win::place(list_, area.left, top, width, listHeight);
    win::place(fields_, area.left, top + listHeight + unitsY(3), width, fieldsHeight);
    win::place(record_, area.left, area.bottom - rawHeight, width, rawHeight);
    // The last column takes what the others leave.
    ListView_SetColumnWidth(list_, shell::findingColumnCount - 1, LVSCW_AUTOSIZE_USEHEADER);
    // The fields list's Value column fills that list in the same way.
    ListView_SetColumnWidth(fields_, 2, LVSCW_AUTOSIZE_USEHEADER);
}

// The sort state is copied from the table so that the header arrows and later header clicks start
// from the table's own order.
void FindingsView::show(shell::FindingsTable& table) {
    table_ = &table;
    sortColumn_ = table.sortColumn();
    descending_ = table.sortDescending();
    markSortColumn();
    fillFilter(severityFilter_, table.severityChoices(), table.severityChoice());
    fillFilter(kindFilter_, table.kindChoices(), table.kindChoice());
    refreshRows();
}

void FindingsView::fillFilter(HWND combo, const std::vector<shell::FilterChoice>& choices,
                              std::size_t chosen) {
    // The list is emptied first and filled without CBS_SORT, so a combo index equals the index of
    // the choice in the table's list, which applyFilter passes back.
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const shell::FilterChoice& choice : choices) {
        const std::wstring text = files::wideOf(choice.label);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

void FindingsView::applyFilter() {
    if (table_ == nullptr) return;
    const auto chosen = [](HWND combo) {
        const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        // With no selection CB_GETCURSEL returns -1, which is taken as the first choice.
        return index < 0 ? std::size_t{0} : static_cast<std::size_t>(index);
    };
    table_->setFilter(chosen(severityFilter_), chosen(kindFilter_));
    refreshRows();
}

void FindingsView::refreshRows() {
    const std::size_t rows = table_ != nullptr ? table_->rowCount() : 0;
    // Filtering and sorting change which finding each index stands for, so the old selection and
    // focus are dropped first; otherwise they would point at other findings.
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemCountEx(list_, static_cast<int>(rows), 0);
    InvalidateRect(list_, nullptr, TRUE);
    // No row stays selected, so the record pane is emptied; without a table the list has no rows
    // and the count line is empty.
    showRecordOf(std::nullopt);
    const std::string count = table_ != nullptr ? table_->countLine() : std::string();
    SetWindowTextW(count_, files::wideOf(count).c_str());
}

void FindingsView::sortByColumn(int column) {
    const auto clicked = static_cast<FindingColumn>(column);
    // Clicking the sorted column again flips its order; any other column starts ascending. With
    // Field sorted ascending, a click on Field turns it descending, another turns it ascending,
    // and a click on Message sorts Message ascending.
    descending_ = sortColumn_ == clicked && !descending_;
    sortColumn_ = clicked;
    markSortColumn();
    if (table_ != nullptr) table_->sortBy(sortColumn_, descending_);
    refreshRows();
}

void FindingsView::markSortColumn() {
    HWND header = ListView_GetHeader(list_);
    for (int at = 0; at < shell::findingColumnCount; ++at) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        // Each header item's format is read first so that only its sort arrows change; the arrows
        // are cleared on every column and set again on the sorted one only, and on none while no
        // column is sorted.
        Header_GetItem(header, at, &item);
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (sortColumn_ && at == static_cast<int>(*sortColumn_)) {
            item.fmt |= descending_ ? HDF_SORTDOWN : HDF_SORTUP;
        }
        Header_SetItem(header, at, &item);
    }
}

bool FindingsView::onNotify(const NMHDR& header, LRESULT& result) {
    // The handlers write their answers into the notification, so the const is cast away. The
    // tooltip and the fields list are checked before the findings list because they send their own
    // notifications.
    auto& message = const_cast<NMHDR&>(header);
    if (header.hwndFrom == tips_ && header.code == TTN_GETDISPINFOW) {
        fillTip(reinterpret_cast<NMTTDISPINFOW&>(message));
        return true;
    }
    if (header.hwndFrom == fields_ && header.code == NM_CUSTOMDRAW) {
        result = drawField(reinterpret_cast<NMLVCUSTOMDRAW&>(message));
        return true;
    }
    if (header.hwndFrom != list_) return false;
    switch (header.code) {
        case LVN_GETDISPINFOW:
            fillCell(reinterpret_cast<NMLVDISPINFOW&>(message));
            return true;
        case LVN_COLUMNCLICK:
            sortByColumn(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
            return true;
        case LVN_ITEMCHANGED:
            // LVN_ITEMCHANGED also comes for other changes; only a change of state, such as
            // selection or focus, loads another record.
            if (reinterpret_cast<const NMLISTVIEW&>(header).uChanged & LVIF_STATE) {
                showRecordOf(focusedRow());
            }
            return true;
        case LVN_KEYDOWN:
            onListKey(reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey);
            return true;
        case NM_RETURN:
        case NM_DBLCLK:
            // enterPressed only acts while the findings list has the focus, so a double click puts
            // the focus there first.
            SetFocus(list_);
            return enterPressed();
        default:
            return false;
    }
}

bool FindingsView::onCommand(int id, int code) {
    // Only a new selection in one of the two filter combo boxes belongs to the view; any other
    // command returns false for the window to handle.
    if ((id != IDC_SEVERITY_FILTER && id != IDC_KIND_FILTER) || code != CBN_SELCHANGE) {
        return false;
    }
    applyFilter();
    return true;
}

void FindingsView::fillCell(NMLVDISPINFOW& info) {
    // A row past the current count, asked for while the count is changing, is left blank.
    if (!(info.item.mask & LVIF_TEXT) || table_ == nullptr || info.item.iItem < 0 ||
        static_cast<std::size_t>(info.item.iItem) >= table_->rowCount()) {
        return;
    }
    // The list reads pszText after this returns, so the text lives in cell_, and each request
    // overwrites the last.
    cell_ = files::wideOf(table_->cell(static_cast<std::size_t>(info.item.iItem),
                                       static_cast<FindingColumn>(info.item.iSubItem)));
    info.item.pszText = cell_.data();
}

// The list's own info tips are not shown everywhere (not under Wine): a tooltip of the view's
// asks for the text of the row under the pointer, and hides when the pointer moves to another.
void FindingsView::addRowTip() {
    tips_ = createTooltips(GetParent(list_));
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // TTF_IDISHWND with the list's handle as the id makes the whole list one tool, and
    // TTF_SUBCLASS lets the tooltip see the mouse messages it needs; LPSTR_TEXTCALLBACKW makes it
    // ask fillTip each time it shows.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(list_);
    tool.uId = reinterpret_cast<UINT_PTR>(list_);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // The view's address is the subclass data, so the view must stay at that address for as long
    // as the list lives.
    SetWindowSubclass(list_, followPointer, 0, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK FindingsView::followPointer(HWND list, UINT message, WPARAM wParam, LPARAM lParam,
                                             UINT_PTR, DWORD_PTR view) {
    if (message == WM_MOUSEMOVE) {
        auto& self = *reinterpret_cast<FindingsView*>(view);
        LVHITTESTINFO hit{};
        hit.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // ListView_HitTest returns -1 between rows and below the last one, so moving off the rows
        // also counts as a new row.
        const int row = ListView_HitTest(list, &hit);
        if (row != self.tipRow_) {
            self.tipRow_ = row;
            // Popping the tip when the row changes makes the next showing ask fillTip again, for
            // the new row.
            SendMessageW(self.tips_, TTM_POP, 0, 0);
        }
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

// The whole message of the row under the pointer; none between rows.
void FindingsView::fillTip(NMTTDISPINFOW& tip) {
    // tip_ is a member because the tooltip reads the text after this returns; with no row under
    // the pointer it stays empty.
    tip_.clear();
    if (table_ != nullptr && tipRow_ >= 0 &&
        static_cast<std::size_t>(tipRow_) < table_->rowCount()) {
        tip_ = files::wideOf(
            table_->tooltip(static_cast<std::size_t>(tipRow_), FindingColumn::Message));
    }
    tip.lpszText = tip_.data();
}

void FindingsView::onListKey(WORD key) {
    // GetKeyState is negative only while Ctrl is down, so without Ctrl the key is left to the
    // list; item -1 applies the selection to every row.
    if (GetKeyState(VK_CONTROL) >= 0) return;
    if (key == 'C') copySelected();
    if (key == 'A') ListView_SetItemState(list_, -1, LVIS_SELECTED, LVIS_SELECTED);
}

std::vector<std::size_t> FindingsView::selectedRows() const {
    std::vector<std::size_t> rows;
    // Indices come back in ascending order and are positions in the table's current filtered and
    // sorted rows.
    for (int item = ListView_GetNextItem(list_, -1, LVNI_SELECTED); item >= 0;
         item = ListView_GetNextItem(list_, item, LVNI_SELECTED)) {
        rows.push_back(static_cast<std::size_t>(item));
    }
    return rows;
}

std::optional<std::size_t> FindingsView::focusedRow() const {
    // The focused row counts only when it is also selected; otherwise the first selected row is
    // used, and nothing when no row is selected or the index is past the table's rows.
    int item = ListView_GetNextItem(list_, -1, LVNI_FOCUSED | LVNI_SELECTED);
    if (item < 0) item = ListView_GetNextItem(list_, -1, LVNI_SELECTED);
    if (item < 0 || table_ == nullptr || static_cast<std::size_t>(item) >= table_->rowCount()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(item);
}

void FindingsView::copySelected() {
    const std::vector<std::size_t> rows = selectedRows();
    if (table_ != nullptr && !rows.empty()) {
        copyToClipboard(GetParent(list_), table_->copyText(rows));
    }
}

void FindingsView::copyRecord() {
    const std::optional<std::size_t> row = focusedRow();
    // focusedRow returns nothing without a table, so table_ is set past this point; empty copy
    // text leaves the clipboard as it was.
    if (!row) return;
    const std::string text = table_->recordCopyText(*row);
    if (!text.empty()) copyToClipboard(GetParent(list_), text);
}

bool FindingsView::onContextMenu(HWND control, POINT at) {
    if (control != list_) return false;
    // A menu opened from the keyboard comes with both coordinates at -1; it opens under the
    // focused row's label, or at the bottom left of the list when no row is focused.
    if (at.x == -1 && at.y == -1) {  // from the keyboard: at the focused row
        RECT row{};
        const int item = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
        if (item < 0 || !ListView_GetItemRect(list_, item, &row, LVIR_LABEL)) {
            GetClientRect(list_, &row);
        }
        at = {row.left, row.bottom};
        ClientToScreen(list_, &at);
    }
    const bool selected = focusedRow().has_value();
    // Every item is greyed out when focusedRow finds no row.
    const UINT state = selected ? MF_ENABLED : MF_GRAYED;
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING | state, ID_FINDINGS_COPY, L"&Copy\tCtrl+C");
    AppendMenuW(menu, MF_STRING | state, ID_FINDINGS_COPY_RECORD, L"Copy &record");
    AppendMenuW(menu, MF_STRING | state, ID_FINDINGS_SHOW_RECORD, L"&Show record\tEnter");
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, so the commands run here
    // after the menu is destroyed; 0, for a dismissed menu, runs none.
    const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0,
                                      GetParent(list_), nullptr);
    DestroyMenu(menu);
    if (chosen == ID_FINDINGS_COPY) copySelected();
    if (chosen == ID_FINDINGS_COPY_RECORD) copyRecord();
    if (chosen == ID_FINDINGS_SHOW_RECORD) {
        SetFocus(list_);
        enterPressed();
    }
    return true;
}

bool FindingsView::enterPressed() {
    // Returning false when the list lacks the focus leaves Enter to whoever has it.
    if (GetFocus() != list_) return false;
    const std::optional<std::size_t> row = focusedRow();
    showRecordOf(row);
    // The record pane is filled first in every case; if the opener opened the record elsewhere,
    // the focus stays there, and otherwise it moves to the fields list. With no row, nothing moves
    // and true is still returned.
    if (row && openRecord_ && openRecord_(*row)) return true;
    if (row) SetFocus(fields_);
    return true;
}

void FindingsView::showRecordOf(std::optional<std::size_t> row) {
    // The mark is cleared together with the items, so an old mark never paints a field of another
    // record.
    markedField_.reset();
    ListView_DeleteAllItems(fields_);
    if (!row || table_ == nullptr) {
        SetWindowTextW(record_, L"");
        return;
    }
    const shell::RecordPane pane = table_->recordPane(*row);
    for (const shell::RecordFieldLine& field : pane.fields) {
        const int item = ListView_GetItemCount(fields_);
        setCell(fields_, item, 0, std::to_string(field.number));
        setCell(fields_, item, 1, field.name);
        setCell(fields_, item, 2, field.value);
        // Items are appended at the current count, so item equals the field's position; if several
        // fields are marked, the last one keeps the mark.
        if (field.marked) markedField_ = item;
    }
    // The Value column again takes the rest, now that a scroll bar may take its part.
    ListView_SetColumnWidth(fields_, 2, LVSCW_AUTOSIZE_USEHEADER);
    if (markedField_) {
        ListView_SetItemState(fields_, *markedField_, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        // FALSE scrolls the marked field fully into view, not just partly.
        ListView_EnsureVisible(fields_, *markedField_, FALSE);
    }
    SetWindowTextW(record_, editText(pane.rawText).c_str());
}

// The marked field stands out in the selection's colours even when the list has no focus.
LRESULT FindingsView::drawField(NMLVCUSTOMDRAW& draw) const {
    // Asking for item notifications at prepaint is what makes CDDS_ITEMPREPAINT arrive. The marked
    // item's CDIS_SELECTED is cleared so that the list paints it with these colours instead of its
    // own selection colours, which turn pale without focus.
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
    if (markedField_ && static_cast<int>(draw.nmcd.dwItemSpec) == *markedField_) {
        draw.clrText = GetSysColor(COLOR_HIGHLIGHTTEXT);
        draw.clrTextBk = GetSysColor(COLOR_HIGHLIGHT);
        draw.nmcd.uItemState &= ~CDIS_SELECTED;
    }
    return CDRF_DODEFAULT;
}

}  // namespace kavro::win
