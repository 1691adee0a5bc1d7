// How the Win32 window looks and where it stands: fonts at the monitor's DPI, the tab page's
// colour, tooltips, placing and repainting controls, and the window's place kept between runs.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace kavro::win {

// The system's message font at `dpi`, as the desktop sizes text for that monitor.
HFONT messageFontAt(UINT dpi);
HFONT boldVersionOf(HFONT font);

// The colour that a tab control paints its page with, themed or not.
COLORREF tabPageColour(HWND tabs);

// The height of `text` wrapped at `width` pixels in `font`.
int wrappedHeight(HWND window, HFONT font, const std::wstring& text, int width);

void show(HWND control, bool visible);
void place(HWND control, int x, int y, int width, int height);
// Invalidates the window and every child, so that none keeps a stale picture after a layout.
void repaintAll(HWND window);

// A tooltip window for the controls of `owner`, and the tip of one of them; static controls
// need SS_NOTIFY to show one.
HWND createTooltips(HWND owner);
void setTooltip(HWND tooltips, HWND control, const std::wstring& text);

// A tab control, hidden, under every sibling so that the pages placed over it stay on top.
HWND createTabs(HWND parent, int id, HFONT font, std::initializer_list<const wchar_t*> titles);

// Puts the window where it was when it last closed, or keeps its size when none is stored; never
// beyond the work area of the monitor it lands on.
void restoreWindowPlace(HWND window);
void rememberWindowPlace(HWND window);

}  // namespace kavro::win
