// The panels of the Win32 window above and instead of its tabs: the result's summary, next
// step, side files and hints; and the working panel with its progress bar and Cancel.
#pragma once

#include <windows.h>

#include <array>
#include <optional>

#include "window_model.h"

namespace kavro::win {

// Sizes in pixels for a layout: a button's width, a row of buttons, a line of text, a gap.
struct Metrics {
    int buttonWidth = 0;
    int rowHeight = 0;
    int textHeight = 0;
    int gap = 0;
};
Metrics metricsOf(HWND dialog);

class ResultPanels {
  public:
    // Creates the controls, hidden, as children of `dialog`.
    void create(HWND dialog, HFONT font, HFONT boldFont, HWND tooltips);
    void draw(const shell::WindowTexts& texts, bool shown);
    // Places the panels from `top` down; returns where they end.
    int place(int top, int left, int width, int windowHeight, const Metrics& metrics);
    // The side file whose Open (folder false) or Show folder button has `id`.
    std::optional<std::pair<SideFile, bool>> sideFileOf(int id) const;
    // The hint band in the system's tooltip colours, which any theme keeps legible.
    std::optional<INT_PTR> colour(HDC context, HWND control) const;

  private:
    struct SideFileRow {
        HWND name = nullptr;
        HWND open = nullptr;
        HWND folder = nullptr;
        SideFile file = SideFile::Ok;
    };

    HWND create(const wchar_t* type, DWORD style, int id, const wchar_t* text = L"");

    HWND dialog_ = nullptr;
    HFONT font_ = nullptr;
    HWND tooltips_ = nullptr;
    HWND summary_ = nullptr;
    HWND nextStep_ = nullptr;
    HWND hints_ = nullptr;
    HWND convert_ = nullptr;
    std::array<SideFileRow, 3> sideFiles_{};
    std::size_t sideFilesShown_ = 0;
};

class WorkingPanel {
  public:
    void create(HWND dialog, HWND label, HFONT font);
    void draw(const shell::WindowModel& model);
    void place(const RECT& client);

  private:
    HWND dialog_ = nullptr;
    HWND label_ = nullptr;
    HWND progress_ = nullptr;
    HWND cancel_ = nullptr;
};

}  // namespace kavro::win
