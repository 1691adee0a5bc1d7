// The checker's Win32 main window, built from dialog template 102, as a face of the window
// model: a File menu; the summary line naming the file, what to do next, the side files written
// and the check's hints; the "Report" and "Findings" tabs; and, while work runs, "Working ..."
// with a progress bar and a Cancel button. The model decides; this draws and asks.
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

#include "findings_view.h"
#include "panels.h"
#include "record_editor_window.h"
#include "window_model.h"
#include "window_options.h"

namespace kavro::win {

class CKavroSyntaxCheckerGUIDlg : public shell::WindowView {
  public:
    CKavroSyntaxCheckerGUIDlg(HINSTANCE instance, std::vector<std::string> arguments);
    ~CKavroSyntaxCheckerGUIDlg() override;
    CKavroSyntaxCheckerGUIDlg(const CKavroSyntaxCheckerGUIDlg&) = delete;
    CKavroSyntaxCheckerGUIDlg& operator=(const CKavroSyntaxCheckerGUIDlg&) = delete;

    // Runs the window until the model closes it.
    int DoModal();

    // shell::WindowView
    void redraw(unsigned parts) override;
    void wakeFromWorker() override;
    void setTicking(bool on) override;
    std::optional<std::filesystem::path> chooseFileToOpen() override;
    std::optional<std::filesystem::path> chooseSaveTarget(
        shell::SaveTarget target, const std::filesystem::path& proposed) override;
    std::optional<std::size_t> chooseSheet(const std::vector<std::string>& names,
                                           std::size_t proposed) override;
    std::optional<shell::FindingsExportChoice> chooseFindingsExport(
        const std::filesystem::path& proposed, bool filtered) override;
    bool openWithDesktop(const std::filesystem::path& path, std::string& reason) override;
    void tellFailure(const std::string& text) override;
    void showAbout(const std::string& title, const std::string& text) override;
    void storeRecentFiles(const std::vector<std::string>& paths) override;
    void closeWindow() override;
    bool confirmDiscardEdits(std::uint64_t editedRecords) override;

  private:
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR onNotify(const NMHDR& header);
    INT_PTR colourStatic(HDC context, HWND control);
    bool translateKey(const MSG& message);
    BOOL onInitDialog();
    void createControls();
    void onCommand(int id);
    void onDropFiles(HDROP drop);
    void onDpiChanged(UINT dpi, const RECT& suggested);
    void drawCaption();
    void drawPanels();
    void showPage(int page);
    void layout();

    HINSTANCE instance_;
    std::vector<std::string> arguments_;
    WindowOptions options_;
    HICON appIcon_ = nullptr;
    HWND window_ = nullptr;
    HACCEL accelerators_ = nullptr;
    HFONT font_ = nullptr;
    HFONT boldFont_ = nullptr;
    HFONT listFont_ = nullptr;
    HBRUSH pageBrush_ = nullptr;
    HWND tooltips_ = nullptr;
    std::optional<int> endedWith_;
    bool showingResult_ = false;
    std::unique_ptr<shell::WindowModel> model_;

    HWND reportEdit_ = nullptr;
    HWND tabs_ = nullptr;
    ResultPanels panels_;
    WorkingPanel working_;
    FindingsView findings_;
    RecordEditorWindow editor_;
};

}  // namespace kavro::win
