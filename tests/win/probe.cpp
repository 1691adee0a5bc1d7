// Reads what the running window shows, from outside its process, as a person would see it:
// the texts of its controls, the rows of its lists, where the focus is and where it stands.
//   probe.exe TITLE COMMAND [ARGUMENT...]
// text ID | visible ID | within ID | count ID | selected ID | cell ID ROW COLUMN | columns ID |
// combo ID | items ID | spot ID [ROW] | focus | rect | move LEFT TOP WIDTH HEIGHT | click ID |
// command ID | message | close
// TITLE names the main window, the one with a menu, or else a dialog of that title; "message"
// prints the texts of the dialog the window owns, such as a message box. count, selected and
// items read a list view or a list box; spot gives the screen point at the middle of a control,
// or of a list box's row, for a click.
// Prints UTF-8 on one line; exits 2 when there is no window titled TITLE.
#include <windows.h>
// The common headers need windows.h before them.
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

void print(const std::wstring& text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), bytes,
                        nullptr, nullptr);
    std::printf("%s\n", utf8.c_str());
}

std::wstring textOf(HWND control) {
    const auto length = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(control, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

// A list view's cell, read through memory of the window's own process, where the list writes.
std::wstring cellOf(HWND list, int row, int column) {
    DWORD processId = 0;
    GetWindowThreadProcessId(list, &processId);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process == nullptr) return L"?";
    constexpr int capacity = 4096;
    const SIZE_T bytes = sizeof(LVITEMW) + capacity * sizeof(wchar_t);
    auto* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    LVITEMW item{};
    item.iSubItem = column;
    item.cchTextMax = capacity;
    item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
    WriteProcessMemory(process, remote, &item, sizeof(item), nullptr);
    const auto length = SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(remote));
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    ReadProcessMemory(process, remote + sizeof(LVITEMW), text.data(), length * sizeof(wchar_t),
                      nullptr);
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return text;
}

// A list view's row's label, in the list's client coordinates: the rectangle travels through the
// list's own process, as cellOf's text does.
RECT rowRect(HWND list, int row) {
    RECT rect{};
    DWORD processId = 0;
    GetWindowThreadProcessId(list, &processId);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process == nullptr) return rect;
    auto* remote = static_cast<RECT*>(
        VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    rect.left = LVIR_LABEL;
    WriteProcessMemory(process, remote, &rect, sizeof(rect), nullptr);
    SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(remote));
    ReadProcessMemory(process, remote, &rect, sizeof(rect), nullptr);
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return rect;
}

struct Search {
    const wchar_t* title;
    HWND owner;
    bool withMenu;
    HWND found;
};

// The visible top-level window titled `title` with a menu (with any, when `withMenu` is false),
// or owned by `owner` when given.
HWND findWindow(const wchar_t* title, HWND owner, bool withMenu = true) {
    Search search{title, owner, withMenu, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(data);
            wchar_t text[512] = {};
            GetWindowTextW(window, text, 512);
            const bool fits = search.owner != nullptr ? GetWindow(window, GW_OWNER) == search.owner
                                                      : std::wcscmp(text, search.title) == 0 &&
                                                            (GetMenu(window) || !search.withMenu);
            if (!fits || !IsWindowVisible(window)) return TRUE;
            search.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The texts of a dialog's static controls, one after the other.
std::wstring staticTexts(HWND dialog) {
    std::wstring texts;
    EnumChildWindows(
        dialog,
        [](HWND control, LPARAM data) -> BOOL {
            wchar_t type[64] = {};
            GetClassNameW(control, type, 64);
            if (_wcsicmp(type, L"Static") == 0) {
                auto& texts = *reinterpret_cast<std::wstring*>(data);
                texts += textOf(control) + L" ";
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

bool isListBox(HWND control) {
    wchar_t type[64] = {};
    GetClassNameW(control, type, 64);
    return _wcsicmp(type, L"ListBox") == 0;
}

// A list box's rows, between '|'.
std::wstring listBoxItems(HWND list) {
    std::wstring items;
    const auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT at = 0; at < count; ++at) {
        std::wstring text(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, at, 0)) + 1,
                          L'\0');
        text.resize(static_cast<std::size_t>(
            SendMessageW(list, LB_GETTEXT, at, reinterpret_cast<LPARAM>(text.data()))));
        items += (at == 0 ? L"" : L"|") + text;
    }
    return items;
}

int number(const wchar_t* text) { return static_cast<int>(std::wcstol(text, nullptr, 10)); }

int run(HWND window, const std::vector<std::wstring>& words) {
    const std::wstring& command = words[0];
    HWND control = words.size() > 1 ? GetDlgItem(window, number(words[1].c_str())) : nullptr;
    if (command == L"focus") {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
        print(std::to_wstring(info.hwndFocus != nullptr ? GetDlgCtrlID(info.hwndFocus) : 0));
    } else if (command == L"rect") {
        RECT place{};
        GetWindowRect(window, &place);
        print(std::to_wstring(place.left) + L" " + std::to_wstring(place.top) + L" " +
              std::to_wstring(place.right - place.left) + L" " +
              std::to_wstring(place.bottom - place.top));
    } else if (command == L"move" && words.size() == 5) {
        SetWindowPos(window, nullptr, number(words[1].c_str()), number(words[2].c_str()),
                     number(words[3].c_str()), number(words[4].c_str()), SWP_NOZORDER);
    } else if (command == L"message") {
        HWND dialog = findWindow(nullptr, window);
        if (dialog == nullptr) return 3;
        print(staticTexts(dialog));
    } else if (command == L"close") {
        PostMessageW(window, WM_CLOSE, 0, 0);
    } else if (command == L"command" && words.size() == 2) {  // a menu item's, by its id
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(number(words[1].c_str()), 0), 0);
    } else if (control == nullptr) {
        std::fprintf(stderr, "no control with that id\n");
        return 1;
    } else if (command == L"click") {
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                     reinterpret_cast<LPARAM>(control));
    } else if (command == L"text") {
        print(textOf(control));
    } else if (command == L"visible") {
        print(IsWindowVisible(control) ? L"1" : L"0");
    } else if (command == L"within") {  // the control lies wholly inside the window's client area
        RECT client{};
        RECT place{};
        GetClientRect(window, &client);
        GetWindowRect(control, &place);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
        const bool inside = place.left >= 0 && place.top >= 0 && place.right <= client.right &&
                            place.bottom <= client.bottom && place.right > place.left;
        print(inside ? L"1" : L"0");
    } else if (command == L"columns") {  // the list's client width, and its columns' together
        RECT client{};
        GetClientRect(control, &client);
        LRESULT sum = 0;
        HWND header = reinterpret_cast<HWND>(SendMessageW(control, LVM_GETHEADER, 0, 0));
        const auto columns = SendMessageW(header, HDM_GETITEMCOUNT, 0, 0);
        for (LRESULT column = 0; column < columns; ++column) {
            sum += SendMessageW(control, LVM_GETCOLUMNWIDTH, column, 0);
        }
        print(std::to_wstring(client.right) + L" " + std::to_wstring(sum));
    } else if (command == L"count") {
        const UINT message = isListBox(control) ? LB_GETCOUNT : LVM_GETITEMCOUNT;
        print(std::to_wstring(SendMessageW(control, message, 0, 0)));
    } else if (command == L"selected" && isListBox(control)) {
        const auto row = SendMessageW(control, LB_GETCURSEL, 0, 0);
        print(row == LB_ERR ? L"" : std::to_wstring(row));
    } else if (command == L"items") {
        print(listBoxItems(control));
    } else if (command == L"spot") {
        RECT client{};
        GetClientRect(control, &client);
        POINT spot{client.right / 2, client.bottom / 2};
        if (words.size() == 3 && isListBox(control)) {
            const auto row = number(words[2].c_str());
            const auto height = SendMessageW(control, LB_GETITEMHEIGHT, 0, 0);
            const auto top = SendMessageW(control, LB_GETTOPINDEX, 0, 0);
            spot.y = static_cast<LONG>((row - top) * height + height / 2);
        } else if (words.size() == 3) {  // a list view's row, in its first column
            const RECT item = rowRect(control, number(words[2].c_str()));
            spot = {(item.left + item.right) / 2, (item.top + item.bottom) / 2};
        }
        ClientToScreen(control, &spot);
        print(std::to_wstring(spot.x) + L" " + std::to_wstring(spot.y));
    } else if (command == L"selected") {
        std::wstring rows;
        for (auto row = SendMessageW(control, LVM_GETNEXTITEM, -1, LVNI_SELECTED); row >= 0;
             row = SendMessageW(control, LVM_GETNEXTITEM, row, LVNI_SELECTED)) {
            rows += (rows.empty() ? L"" : L" ") + std::to_wstring(row);
        }
        print(rows);
    } else if (command == L"cell" && words.size() == 4) {
        print(cellOf(control, number(words[2].c_str()), number(words[3].c_str())));
    } else if (command == L"combo") {
        std::wstring choices;
        const auto count = SendMessageW(control, CB_GETCOUNT, 0, 0);
        for (LRESULT at = 0; at < count; ++at) {
            std::wstring text(
                static_cast<std::size_t>(SendMessageW(control, CB_GETLBTEXTLEN, at, 0)) + 1, L'\0');
            text.resize(static_cast<std::size_t>(
                SendMessageW(control, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text.data()))));
            choices += (at == 0 ? L"" : L"|") + text;
        }
        print(choices);
    } else {
        std::fprintf(stderr, "unknown command\n");
        return 1;
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: probe TITLE COMMAND [ARGUMENT...]\n");
        return 1;
    }
    HWND window = findWindow(argv[1], nullptr);
    if (window == nullptr) window = findWindow(argv[1], nullptr, false);
    if (window == nullptr) return 2;
    return run(window, std::vector<std::wstring>(argv + 2, argv + argc));
}
