/*
 * Wraps Win32 and common-control calls that set how the window looks and where it stands. Fonts
 * and measuring take GDI handles, and tooltips and tabs take window handles. restoreWindowPlace
 * and rememberWindowPlace work as a pair through the stored WindowPlace. One puts the window back
 * and the other records it, keeping left and top in screen coordinates.
 */
#include "window_look.h"

#include <commctrl.h>

#include <algorithm>

#include "recent_registry.h"

namespace kavro::win {

HFONT messageFontAt(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    // The metrics are asked for at `dpi` first and, failing that, at the system's DPI. If both
    // fail, the stock GUI font is returned, which is shared rather than created.
    if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi) &&
        !SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

HFONT boldVersionOf(HFONT font) {
    LOGFONTW description{};
    // The copy keeps the face, size and style of `font` and changes only its weight.
    GetObjectW(font, sizeof(description), &description);
    description.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&description);
}

// The tab control draws itself into a bitmap, and the page's colour is read near its top left,
// where the labels stand.
COLORREF tabPageColour(HWND tabs) {
    RECT bounds{};
    GetClientRect(tabs, &bounds);
    RECT page = bounds;
    TabCtrl_AdjustRect(tabs, FALSE, &page);
    // A page under 8 pixels either way has no point 4 pixels inside its corner to sample, so the
    // button face colour is used.
    if (page.right - page.left < 8 || page.bottom - page.top < 8) {
        return GetSysColor(COLOR_BTNFACE);
    }
    HDC screen = GetDC(tabs);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, bounds.right, bounds.bottom);
    const HGDIOBJ old = SelectObject(memory, picture);
    // The bitmap starts as button face, so parts the control does not paint read as that colour.
    FillRect(memory, &bounds, GetSysColorBrush(COLOR_BTNFACE));
    SendMessageW(tabs, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory),
                 PRF_CLIENT | PRF_ERASEBKGND);
    const COLORREF colour = GetPixel(memory, page.left + 4, page.top + 4);
    SelectObject(memory, old);
    DeleteObject(picture);
    DeleteDC(memory);
    ReleaseDC(tabs, screen);
    return colour == CLR_INVALID ? GetSysColor(COLOR_BTNFACE) : colour;
}

int wrappedHeight(HWND window, HFONT font, const std::wstring& text, int width) {
    HDC context = GetDC(window);
    const HGDIOBJ old = SelectObject(context, font);
    // With DT_CALCRECT, DrawTextW draws nothing and only sets bottom to the wrapped height.
    // DT_NOPREFIX keeps '&' as a plain character.
    RECT bounds{0, 0, width, 0};
    DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &bounds,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(context, old);
    ReleaseDC(window, context);
    return bounds.bottom;
}

void show(HWND control, bool visible) { ShowWindow(control, visible ? SW_SHOWNA : SW_HIDE); }

void place(HWND control, int x, int y, int width, int height) {
    // Negative sizes, such as a squeezed layout can give, become zero.
    SetWindowPos(control, nullptr, x, y, std::max(width, 0), std::max(height, 0),
                 SWP_NOACTIVATE | SWP_NOZORDER);
}

void repaintAll(HWND window) {
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

HWND createTooltips(HWND owner) {
    HWND tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    // Long paths wrap at their separators rather than run off the screen.
    SendMessageW(tips, TTM_SETMAXTIPWIDTH, 0, 600);
    return tips;
}

void setTooltip(HWND tooltips, HWND control, const std::wstring& text) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tooltip watch that
    // control's mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(control);
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    // The query tells whether the control is already a tool, so a later call updates its text
    // instead of adding it again. lpszText is set before each send because the query fills in the
    // structure.
    if (!SendMessageW(tooltips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool))) {
        tool.lpszText = const_cast<wchar_t*>(text.c_str());
        SendMessageW(tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        return;
    }
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(tooltips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

HWND createTabs(HWND parent, int id, HFONT font, std::initializer_list<const wchar_t*> titles) {
    HWND tabs = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP, 0,
                                0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
    SendMessageW(tabs, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetWindowPos(tabs, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    int page = 0;
    for (const wchar_t* title : titles) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(title);
        TabCtrl_InsertItem(tabs, page++, &item);
    }
    return tabs;
}

namespace {

RECT workAreaOf(const RECT& place) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromRect(&place, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcWork;
}

// The same size or smaller, moved until it lies inside `area`.
RECT within(RECT place, const RECT& area) {
    // A window larger than the area is cut to the area's size, then moved inside it; e.g. in an
    // area 0..1000 wide, a window at 900 with width 300 moves to 700..1000.
    const LONG width = std::min(place.right - place.left, area.right - area.left);
    const LONG height = std::min(place.bottom - place.top, area.bottom - area.top);
    place.left = std::clamp(place.left, area.left, area.right - width);
    place.top = std::clamp(place.top, area.top, area.bottom - height);
    return {place.left, place.top, place.left + width, place.top + height};
}

}  // namespace

void restoreWindowPlace(HWND window) {
    RECT place{};
    GetWindowRect(window, &place);
    const std::optional<WindowPlace> stored = loadWindowPlace();
    // A stored place with zero or negative size is ignored and the current rectangle kept.
    if (stored && stored->width > 0 && stored->height > 0) {
        place = {stored->left, stored->top, stored->left + stored->width,
                 stored->top + stored->height};
    }
    // The work area is that of the monitor nearest the rectangle, so a place off every present
    // monitor is moved onto the nearest one.
    place = within(place, workAreaOf(place));
    SetWindowPos(window, nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // Maximising after SetWindowPos leaves the restored rectangle as the place to return to on
    // restore.
    if (stored && stored->maximised) ShowWindow(window, SW_MAXIMIZE);
}

void rememberWindowPlace(HWND window) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (!GetWindowPlacement(window, &placement)) return;
    // The normal place, also of a window closed maximised or minimised; it counts from the work
    // area's corner, which a task bar at the top or left moves off the screen's.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& normal = placement.rcNormalPosition;
    // rcNormalPosition counts from the work area's corner, so the work area's offset from the
    // monitor's corner is added. E.g. a 40-pixel task bar on the left turns a normal left of 100
    // into 140.
    storeWindowPlace({static_cast<int>(normal.left + monitor.rcWork.left - monitor.rcMonitor.left),
                      static_cast<int>(normal.top + monitor.rcWork.top - monitor.rcMonitor.top),
                      static_cast<int>(normal.right - normal.left),
                      static_cast<int>(normal.bottom - normal.top),
                      placement.showCmd == SW_SHOWMAXIMIZED});
}

}  // namespace kavro::win
