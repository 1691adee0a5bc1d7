// The checker's Win32 main window, built from dialog template 102: a File menu; the summary
// line, the side files written and the check's hints; the "Report" and "Findings" tabs; and,
// while a check or a conversion runs on its worker thread, "Working ..." with a progress bar
// and a Cancel button.
#pragma once

#include <windows.h>
// The common headers need windows.h before them.
#include <shellapi.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check_session.h"
#include "convert_session.h"
#include "findings_view.h"
#include "recent_files.h"

namespace kavro::win {

// The window's own start-up options besides the shell's request.
struct WindowOptions {
    // The answer that Convert for import takes in place of asking where to save
    // (/convert-to:PATH), so that it can run unattended.
    std::optional<std::filesystem::path> convertTo;
};

// `arguments` are the process arguments as UTF-8, the program name first.
WindowOptions windowOptionsOf(const std::vector<std::string>& arguments);

class CKavroSyntaxCheckerGUIDlg {
  public:
    CKavroSyntaxCheckerGUIDlg(HINSTANCE instance, std::vector<std::string> arguments);
    ~CKavroSyntaxCheckerGUIDlg();
    CKavroSyntaxCheckerGUIDlg(const CKavroSyntaxCheckerGUIDlg&) = delete;
    CKavroSyntaxCheckerGUIDlg& operator=(const CKavroSyntaxCheckerGUIDlg&) = delete;

    // Runs the window until Exit, the close box, Enter or Escape ends it; returns how it ended.
    int DoModal();

  private:
    struct SideFileRow {
        HWND name = nullptr;
        HWND open = nullptr;
        HWND folder = nullptr;
        std::filesystem::path path;
    };

    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL OnInitDialog();
    void createControls();
    HWND createChild(const wchar_t* type, const wchar_t* text, DWORD style, int id);
    void OnPaint();
    void onCommand(int id, int code);
    void onTimer(UINT_PTR timer);
    void onDropFiles(HDROP drop);
    void OnLoadFile();
    void OnSaveReportAs();
    void OnConvertForImport();
    void openRecent(std::size_t number);
    void openSideFile(std::size_t row, bool folder);
    bool startCheck(const std::filesystem::path& path);
    void startConversion(const std::filesystem::path& input, const std::filesystem::path& output);
    bool busy() const;
    void cancelWork();
    void onCheckEnded();
    void onConversionEnded();
    void end(int result);
    void showWorking();
    void revealProgress();
    void updateProgress();
    void showResult();
    void showSideFiles();
    void showHints();
    void showPage(int page);
    void layout();
    int placeResultPanels(int top, int left, int width);
    void placeWorkingPanel(const RECT& client);
    void updateMenu();
    void fillRecentMenu();
    void rememberRecent(const std::filesystem::path& path);

    HINSTANCE instance_;
    std::vector<std::string> arguments_;
    WindowOptions options_;
    HICON appIcon = nullptr;
    HWND window_ = nullptr;
    HACCEL accelerators_ = nullptr;
    HFONT font_ = nullptr;
    HFONT boldFont_ = nullptr;
    HBRUSH hintsBrush_ = nullptr;
    std::optional<int> endedWith_;
    bool working_ = false;
    bool showingResult_ = false;

    std::unique_ptr<shell::CheckSession> check_;
    std::unique_ptr<shell::ConvertSession> convert_;
    shell::CheckResult result_;
    std::string notice_;          // shown in place of a report, e.g. for a failed conversion
    std::string conversionNote_;  // what the conversion of the file now shown changed
    shell::RecentFiles recent_;

    HWND reportEdit_ = nullptr;
    HWND workingLabel_ = nullptr;
    HWND progressBar_ = nullptr;
    HWND cancelButton_ = nullptr;
    HWND summaryLabel_ = nullptr;
    HWND hintsLabel_ = nullptr;
    HWND hintsConvert_ = nullptr;
    HWND tabs_ = nullptr;
    std::array<SideFileRow, 3> sideFiles_{};
    std::size_t sideFilesShown_ = 0;
    FindingsView findings_;
};

}  // namespace kavro::win
