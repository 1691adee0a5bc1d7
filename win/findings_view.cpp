#include "findings_view.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cwctype>

#include "kavro/check.h"
#include "kavro/system_files.h"
#include "presentation.h"
#include "record_text.h"
#include "resource.h"
#include "wide_text.h"

namespace kavro::win {

using shell::FindingColumn;

namespace {

constexpr std::array<const wchar_t*, shell::findingColumnCount> columnTitles = {
    L"Severity", L"Record", L"Line", L"Field", L"Value", L"Message"};
// Column widths in horizontal dialog units.
constexpr std::array<int, shell::findingColumnCount> columnUnits = {40, 40, 40, 60, 80, 200};

constexpr Severity severities[] = {Severity::Error, Severity::Warning, Severity::Hint};

std::wstring capitalised(std::string_view word) {
    std::wstring text = files::wideOf(word);
    if (!text.empty()) text[0] = static_cast<wchar_t>(towupper(text[0]));
    return text;
}

std::wstring numberOrNothing(const std::optional<std::uint64_t>& number) {
    return number ? std::to_wstring(*number) : std::wstring();
}

HWND child(HWND parent, const wchar_t* type, const wchar_t* text, DWORD style, int id, HFONT font) {
    HWND control = CreateWindowExW(0, type, text, WS_CHILD | style, 0, 0, 0, 0, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

LRESULT selectedData(HWND combo) {
    const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    return index <= 0 ? -1 : SendMessageW(combo, CB_GETITEMDATA, index, 0);
}

void addChoice(HWND combo, const std::wstring& text, LPARAM data) {
    const LRESULT index =
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(combo, CB_SETITEMDATA, index, data);
}

}  // namespace

void FindingsView::create(HWND parent, HFONT font) {
    severityCaption_ = child(parent, WC_STATICW, L"Severity:", SS_LEFT, IDC_SEVERITY_CAPTION, font);
    severityFilter_ = child(parent, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                            IDC_SEVERITY_FILTER, font);
    kindCaption_ = child(parent, WC_STATICW, L"Kind:", SS_LEFT, IDC_KIND_CAPTION, font);
    kindFilter_ = child(parent, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                        IDC_KIND_FILTER, font);
    count_ = child(parent, WC_STATICW, L"", SS_LEFT | SS_ENDELLIPSIS, IDC_FINDINGS_COUNT, font);
    // Owner data: the list asks for the cells of the rows it paints, so a million findings
    // cost no more than ten.
    list_ = child(
        parent, WC_LISTVIEWW, L"",
        WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
        IDC_FINDINGS_LIST, font);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    record_ = child(parent, WC_EDITW, L"",
                    WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY,
                    IDC_RECORD_VIEW, font);
    SendMessageW(record_, EM_SETLIMITTEXT, 0, 0);
    addColumns();
    addChoice(severityFilter_, L"All severities", -1);
    for (const Severity severity : severities) {
        addChoice(severityFilter_, capitalised(severityName(severity)),
                  static_cast<LPARAM>(severity));
    }
    SendMessageW(severityFilter_, CB_SETCURSEL, 0, 0);
}

void FindingsView::addColumns() {
    const HWND parent = GetParent(list_);
    for (int column = 0; column < shell::findingColumnCount; ++column) {
        RECT width{0, 0, columnUnits[column], 0};
        MapDialogRect(parent, &width);
        LVCOLUMNW columnHeader{};
        columnHeader.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        columnHeader.pszText = const_cast<wchar_t*>(columnTitles[column]);
        columnHeader.cx = width.right;
        columnHeader.iSubItem = column;
        ListView_InsertColumn(list_, column, &columnHeader);
    }
}

void FindingsView::setVisible(bool visible) {
    for (HWND control :
         {severityCaption_, severityFilter_, kindCaption_, kindFilter_, count_, list_, record_}) {
        ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
    }
}

// A row of filters, then the list over two thirds of the rest and the record's text below it.
// `baseX` and `baseY` are the dialog's base units: the pixels of 4 horizontal and 8 vertical
// dialog units.
void FindingsView::place(const RECT& area, int baseX, int baseY) {
    const auto unitsX = [baseX](int units) { return MulDiv(units, baseX, 4); };
    const auto unitsY = [baseY](int units) { return MulDiv(units, baseY, 8); };
    const int gap = unitsX(4);
    const int textTop = area.top + unitsY(2);
    int x = area.left;
    const auto put = [&](HWND control, int width, int height, int top) {
        SetWindowPos(control, HWND_TOP, x, top, width, height, SWP_NOACTIVATE);
        x += width + gap;
    };
    put(severityCaption_, unitsX(32), unitsY(8), textTop);
    // A combo box's height includes its drop-down list.
    put(severityFilter_, unitsX(64), unitsY(100), area.top);
    put(kindCaption_, unitsX(20), unitsY(8), textTop);
    put(kindFilter_, unitsX(120), unitsY(100), area.top);
    put(count_, std::max<int>(0, area.right - x), unitsY(8), textTop);
    const int top = area.top + unitsY(16);
    const int rest = std::max<int>(0, area.bottom - top);
    const int listHeight = rest * 2 / 3;
    const int width = area.right - area.left;
    SetWindowPos(list_, HWND_TOP, area.left, top, width, listHeight - unitsY(3), SWP_NOACTIVATE);
    SetWindowPos(record_, HWND_TOP, area.left, top + listHeight, width, rest - listHeight,
                 SWP_NOACTIVATE);
}

void FindingsView::setFindings(const shell::FindingStore* store, std::filesystem::path input) {
    store_ = store;
    input_ = std::move(input);
    cachedIndex_.reset();
    order_.reset();
    if (store_ != nullptr) order_ = std::make_unique<shell::FindingOrder>(*store_);
    SendMessageW(severityFilter_, CB_SETCURSEL, 0, 0);
    fillKindFilter();
    applyFilter();
}

// Only the kinds that the check found, each with its count.
void FindingsView::fillKindFilter() {
    SendMessageW(kindFilter_, CB_RESETCONTENT, 0, 0);
    addChoice(kindFilter_, L"All kinds", -1);
    if (store_ != nullptr) {
        for (const FindingKind kind : allFindingKinds) {
            const std::uint64_t count = store_->countOf(kind);
            if (count == 0) continue;
            addChoice(
                kindFilter_,
                files::wideOf(std::string(kindId(kind)) + " (" + shell::withThousands(count) + ")"),
                static_cast<LPARAM>(kind));
        }
    }
    SendMessageW(kindFilter_, CB_SETCURSEL, 0, 0);
}

void FindingsView::applyFilter() {
    shell::FindingFilter filter;
    if (const LRESULT severity = selectedData(severityFilter_); severity >= 0) {
        filter.severity = static_cast<Severity>(severity);
    }
    if (const LRESULT kind = selectedData(kindFilter_); kind >= 0) {
        filter.kind = static_cast<FindingKind>(kind);
    }
    if (order_) {
        order_->setFilter(filter);
        order_->sortBy(sortColumn_, descending_);
    }
    refreshRows();
}

void FindingsView::refreshRows() {
    const std::size_t rows = order_ ? order_->size() : 0;
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemCountEx(list_, static_cast<int>(rows), 0);
    InvalidateRect(list_, nullptr, TRUE);
    SetWindowTextW(record_, L"Select a finding to see its record.");
    updateCount();
}

void FindingsView::updateCount() {
    if (store_ == nullptr) {
        SetWindowTextW(count_, L"");
        return;
    }
    std::string text = shell::withThousands(order_->size()) + " of " +
                       shell::withThousands(store_->size()) + " findings shown";
    if (store_->total() > store_->size()) {
        text += "; the table holds the first " + shell::withThousands(store_->size()) + " of " +
                shell::withThousands(store_->total()) + " findings, the report has them all";
    }
    SetWindowTextW(count_, files::wideOf(text).c_str());
}

void FindingsView::sortByColumn(int column) {
    const auto clicked = static_cast<FindingColumn>(column);
    descending_ = sortColumn_ == clicked && !descending_;
    sortColumn_ = clicked;
    HWND header = ListView_GetHeader(list_);
    for (int at = 0; at < shell::findingColumnCount; ++at) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(header, at, &item);
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (at == column) item.fmt |= descending_ ? HDF_SORTDOWN : HDF_SORTUP;
        Header_SetItem(header, at, &item);
    }
    if (order_) order_->sortBy(sortColumn_, descending_);
    refreshRows();
}

bool FindingsView::onNotify(const NMHDR& header) {
    if (header.hwndFrom != list_) return false;
    switch (header.code) {
        case LVN_GETDISPINFOW:
            fillCell(*reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(&header)));
            return true;
        case LVN_COLUMNCLICK:
            sortByColumn(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
            return true;
        case LVN_ITEMCHANGED: {
            const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
            if ((change.uNewState & LVIS_SELECTED) && !(change.uOldState & LVIS_SELECTED)) {
                showRecordOf(change.iItem);
            }
            return true;
        }
        default:
            return false;
    }
}

bool FindingsView::onCommand(int id, int code) {
    if ((id != IDC_SEVERITY_FILTER && id != IDC_KIND_FILTER) || code != CBN_SELCHANGE) {
        return false;
    }
    applyFilter();
    return true;
}

void FindingsView::fillCell(NMLVDISPINFOW& info) {
    if (!(info.item.mask & LVIF_TEXT) || !order_ || info.item.iItem < 0 ||
        static_cast<std::size_t>(info.item.iItem) >= order_->size()) {
        return;
    }
    const std::size_t stored = order_->storeIndex(static_cast<std::size_t>(info.item.iItem));
    cell_ = cellText(stored, static_cast<FindingColumn>(info.item.iSubItem));
    info.item.pszText = cell_.data();
}

std::wstring FindingsView::cellText(std::size_t index, FindingColumn column) {
    const shell::FindingRow row = store_->row(index);
    switch (column) {
        case FindingColumn::Severity:
            return capitalised(severityName(row.severity));
        case FindingColumn::Record:
            return numberOrNothing(row.record);
        case FindingColumn::Line:
            return numberOrNothing(row.line);
        case FindingColumn::Field:
            return files::wideOf(shell::singleLineText(textsOf(index).fieldName));
        case FindingColumn::Value: {
            const shell::FindingTexts& texts = textsOf(index);
            if (!texts.value) return {};
            std::wstring value = files::wideOf(shell::singleLineText(*texts.value));
            if (texts.valueCut) value += L'\x2026';
            return value;
        }
        case FindingColumn::Message:
            return files::wideOf(shell::singleLineText(textsOf(index).message));
    }
    return {};
}

const shell::FindingTexts& FindingsView::textsOf(std::size_t index) {
    if (cachedIndex_ != index) {
        cachedTexts_ = store_->texts(index);
        cachedIndex_ = index;
    }
    return cachedTexts_;
}

void FindingsView::showRecordOf(int row) {
    if (!order_ || row < 0 || static_cast<std::size_t>(row) >= order_->size()) return;
    const shell::FindingRow finding =
        store_->row(order_->storeIndex(static_cast<std::size_t>(row)));
    if (!finding.offset) {
        SetWindowTextW(record_, L"This finding is about the whole file.");
        return;
    }
    const shell::RecordText record = shell::readRecordText(input_, *finding.offset, finding.length);
    SetWindowTextW(record_, editText(shell::shownRecordText(record)).c_str());
}

}  // namespace kavro::win
