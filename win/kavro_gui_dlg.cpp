/*
 * Runs the main window as a modeless dialog with its own message loop and hosts the WindowModel,
 * which gets `*this` and calls back to redraw parts, post the end of work, run the tick timer, ask
 * for files, sheets and confirmations, and close. Input goes the other way: the dialog procedure
 * passes commands, notifications, keys and drops to the model or to the findings view, the editor
 * and the panels. The object's address rides in DWLP_USER from WM_INITDIALOG on. Once closeWindow
 * sets endedWith_, the procedure handles no more messages and the loop stops; the model is
 * destroyed before the window's GDI objects.
 */
#include "kavro_gui_dlg.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>

#include "kavro/system_files.h"
#include "recent_registry.h"
#include "resource.h"
#include "sheet_dialog.h"
#include "system_dialogs.h"
#include "wide_text.h"
#include "window_commands.h"
#include "window_look.h"
#include "wording.h"

namespace kavro::win {

namespace fs = std::filesystem;
using shell::WindowCommand;

namespace {

// Both messages carry no data; workEndedMessage brings the end of work onto the window's thread,
// and startMessage defers the first check until the loop runs.
constexpr UINT workEndedMessage = WM_APP + 1;  // posted by the model's workers
constexpr UINT startMessage = WM_APP + 2;      // the window shows before the first check
constexpr UINT_PTR tickTimer = 1;
// The page numbers follow the order of the names given to createTabs: Report, then Findings.
constexpr int reportPage = 0;
constexpr int findingsPage = 1;

shell::WindowServices servicesOfThisProgram() {
    shell::WindowServices services;
    // Only the program folder is filled in; the other services keep their defaults.
    services.programFolder = programFolder();
    return services;
}

}  // namespace

// The model is made before the window exists; redraw returns early while window_ is null, so the
// model's calls before then draw nothing.
CKavroSyntaxCheckerGUIDlg::CKavroSyntaxCheckerGUIDlg(HINSTANCE instance,
                                                     std::vector<std::string> arguments)
    : instance_(instance),
      arguments_(std::move(arguments)),
      options_(windowOptionsOf(arguments_)),
      appIcon_(LoadIconW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME))),
      model_(std::make_unique<shell::WindowModel>(*this, loadRecentFiles(),
                                                  servicesOfThisProgram())) {}

// The model's workers must be gone before the window that their end would be posted to.
CKavroSyntaxCheckerGUIDlg::~CKavroSyntaxCheckerGUIDlg() {
    model_.reset();
    // font_ is not deleted here because it is the dialog's own font from WM_GETFONT; only the
    // objects this class created are.
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(boldFont_), static_cast<HGDIOBJ>(listFont_),
                           static_cast<HGDIOBJ>(pageBrush_)}) {
        if (object != nullptr) DeleteObject(object);
    }
}

int CKavroSyntaxCheckerGUIDlg::DoModal() {
    accelerators_ = LoadAcceleratorsW(instance_, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    window_ = CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_KAVROSYNTAXCHECKERGUI_DIALOG),
                                 nullptr, dialogProc, reinterpret_cast<LPARAM>(this));
    if (window_ == nullptr) return -1;
    MSG message{};
    // Each message goes to the editor's keys, the window's keys, the accelerators and dialog
    // navigation in that order, and the first that takes it ends its handling. The loop stops when
    // closeWindow sets endedWith_, or when GetMessageW returns 0 or -1, and then the result is
    // IDCANCEL.
    while (!endedWith_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (editor_.translateKey(message)) continue;
        if (translateKey(message)) continue;
        if (TranslateAcceleratorW(window_, accelerators_, &message)) continue;
        if (IsDialogMessageW(window_, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return endedWith_.value_or(IDCANCEL);
}

// Escape asks the model, whichever control has the focus: a multi-line edit would close the
// window on its own, even while work runs. An open drop-down list keeps its Escape.
// Ctrl+Tab, Ctrl+Page Down and Ctrl+Page Up turn to the other tab; the Findings tab puts the
// focus on its list.
bool CKavroSyntaxCheckerGUIDlg::translateKey(const MSG& message) {
    // Key downs meant for windows outside this one, such as a message box, pass on untouched.
    if (message.message != WM_KEYDOWN ||
        (message.hwnd != window_ && !IsChild(window_, message.hwnd))) {
        return false;
    }
    if (message.wParam == VK_ESCAPE) {
        HWND focus = GetFocus();
        // A combo box with its list dropped down keeps Escape to close that list.
        if (focus != nullptr && SendMessageW(focus, CB_GETDROPPEDSTATE, 0, 0)) return false;
        model_->escapePressed();
        return true;
    }
    // Tabs change only while a result is shown and Ctrl is held; with two pages, Ctrl+Tab,
    // Ctrl+Page Down and Ctrl+Page Up all go to the other tab.
    if (!showingResult_ || GetKeyState(VK_CONTROL) >= 0 ||
        (message.wParam != VK_TAB && message.wParam != VK_NEXT && message.wParam != VK_PRIOR)) {
        return false;
    }
    const int page = TabCtrl_GetCurSel(tabs_) == reportPage ? findingsPage : reportPage;
    TabCtrl_SetCurSel(tabs_, page);
    showPage(page);
    SetFocus(page == findingsPage ? findings_.list() : reportEdit_);
    return true;
}

INT_PTR CALLBACK CKavroSyntaxCheckerGUIDlg::dialogProc(HWND window, UINT message, WPARAM wParam,
                                                       LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CKavroSyntaxCheckerGUIDlg*>(lParam);
        // CreateDialogParamW hands `this` over in WM_INITDIALOG's lParam, and DWLP_USER keeps it
        // for later messages; messages that arrive before it find no pointer and return FALSE.
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
        return self->onInitDialog();
    }
    auto* self = reinterpret_cast<CKavroSyntaxCheckerGUIDlg*>(GetWindowLongPtrW(window, DWLP_USER));
    // Once endedWith_ is set, the messages that DestroyWindow sends no longer reach the model.
    return self != nullptr && !self->endedWith_ ? self->handle(message, wParam, lParam) : FALSE;
}

INT_PTR CKavroSyntaxCheckerGUIDlg::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_QUERYDRAGICON:
            return reinterpret_cast<INT_PTR>(appIcon_);
        case WM_COMMAND:
            // Menus, accelerators and buttons; the controls' other notifications are the views'.
            if (HIWORD(wParam) <= 1) onCommand(LOWORD(wParam));
            findings_.onCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_NOTIFY:
            return onNotify(*reinterpret_cast<const NMHDR*>(lParam));
        case WM_CONTEXTMENU:
            return findings_.onContextMenu(reinterpret_cast<HWND>(wParam),
                                           POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        case WM_TIMER:
            if (wParam == tickTimer) model_->tick();
            return TRUE;
        case WM_SIZE:
            layout();
            return TRUE;
        case WM_GETMINMAXINFO: {
            // The smallest size is set in dialog units so that it grows with the font and DPI.
            RECT least{0, 0, 300, 220};  // dialog units: every control keeps room to be used
            MapDialogRect(window_, &least);
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {least.right, least.bottom};
            return TRUE;
        }
        case WM_DPICHANGED:
            // HIWORD of wParam is the new vertical DPI and lParam the size and place Windows
            // proposes.
            onDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return TRUE;
        case WM_SYSCOLORCHANGE:
        case WM_THEMECHANGED:
            // The page colour may have changed, so the brush is dropped and layout makes it again;
            // FALSE leaves the message to the default dialog handling as well.
            if (pageBrush_ != nullptr) DeleteObject(pageBrush_);
            pageBrush_ = nullptr;
            layout();
            return FALSE;
        case WM_SETCURSOR:
            if (!model_->working()) return FALSE;
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            // A dialog procedure answers through DWLP_MSGRESULT; TRUE there tells Windows the
            // cursor is set, so it does not put the arrow back.
            SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
            return TRUE;
        case WM_CTLCOLORSTATIC:
            return colourStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_DROPFILES:
            onDropFiles(reinterpret_cast<HDROP>(wParam));
            return TRUE;
        case workEndedMessage:
            model_->workEnded();
            return TRUE;
        case startMessage:
            model_->started(arguments_);
            return TRUE;
        case WM_CLOSE:
            // Closing goes through the model, which may ask about edits; the window only closes
            // when the model calls closeWindow.
            model_->closeAsked();
            return TRUE;
        default:
            return FALSE;
    }
}

INT_PTR CKavroSyntaxCheckerGUIDlg::onNotify(const NMHDR& header) {
    if (header.hwndFrom == tabs_ && header.code == TCN_SELCHANGE) {
        showPage(TabCtrl_GetCurSel(tabs_));
        return TRUE;
    }
    LRESULT result = 0;
    if (!findings_.onNotify(header, result)) return FALSE;
    // A dialog procedure cannot return an LRESULT directly, so the findings view's answer goes
    // through DWLP_MSGRESULT.
    SetWindowLongPtrW(window_, DWLP_MSGRESULT, result);
    return TRUE;
}

// The labels on the Findings page stand on the page's own colour.
INT_PTR CKavroSyntaxCheckerGUIDlg::colourStatic(HDC context, HWND control) {
    // The panels' statics are coloured first; before layout has made pageBrush_, the findings
    // labels get FALSE and default colours.
    if (const std::optional<INT_PTR> brush = panels_.colour(context, control)) return *brush;
    if (!findings_.isPageLabel(control) || pageBrush_ == nullptr) return FALSE;
    SetBkMode(context, TRANSPARENT);
    SetTextColor(context, GetSysColor(COLOR_WINDOWTEXT));
    return reinterpret_cast<INT_PTR>(pageBrush_);
}

BOOL CKavroSyntaxCheckerGUIDlg::onInitDialog() {
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(appIcon_));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(appIcon_));
    createControls();
    DragAcceptFiles(window_, TRUE);
    // The saved place is restored and everything drawn while the window is still hidden, so it
    // first shows at its place with its content.
    restoreWindowPlace(window_);
    redraw(shell::RedrawAll);
    ShowWindow(window_, SW_SHOWNORMAL);
    // The model checks the named file or asks for one over the shown window once the loop runs.
    PostMessageW(window_, startMessage, 0, 0);
    // Returning FALSE keeps the dialog manager from moving the keyboard focus to the first
    // control.
    return FALSE;  // the window places the keyboard focus itself
}

void CKavroSyntaxCheckerGUIDlg::createControls() {
    reportEdit_ = GetDlgItem(window_, IDC_REPORT_EDIT);
    SendMessageW(reportEdit_, EM_SETLIMITTEXT, 0, 0);
    // font_ is the dialog template's font, and boldFont_ and listFont_ are made from it and from
    // the window's DPI.
    font_ = reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0));
    boldFont_ = boldVersionOf(font_);
    listFont_ = messageFontAt(GetDpiForWindow(window_));
    // tooltips_ has to exist before panels_.create, which gets it.
    tooltips_ = createTooltips(window_);
    tabs_ = createTabs(window_, IDC_TABS, font_, {L"Report", L"Findings"});
    panels_.create(window_, font_, boldFont_, tooltips_);
    working_.create(window_, GetDlgItem(window_, IDC_WORKING_LABEL), font_);
    findings_.create(window_, font_, listFont_);
    // Enter or Show record on a finding of a record opens it in the editor.
    findings_.setRecordOpener([this](std::size_t row) {
        // The opener reports success only when the model's editor form is open, so for a row that
        // cannot be edited the findings view moves the focus to the fields list instead.
        if (!model_->canEditRow(row)) return false;
        model_->editRecordChosen(row);
        return model_->editor() != nullptr && model_->editor()->form().open;
    });
    editor_.create(window_, font_, boldFont_, listFont_, *model_);
}

void CKavroSyntaxCheckerGUIDlg::onCommand(int id) {
    if (runCommand(*model_, id)) return;
    // IDOK comes from Enter through the dialog manager, and IDCANCEL from Escape or the close
    // command; both are passed on, never used to end the dialog.
    if (id == IDOK) findings_.enterPressed();  // Enter never closes the window
    if (id == IDCANCEL) model_->escapePressed();
    if (const auto sideFile = panels_.sideFileOf(id)) {
        model_->openSideFileChosen(sideFile->first, sideFile->second);
    }
}

void CKavroSyntaxCheckerGUIDlg::onDropFiles(HDROP drop) {
    const std::optional<fs::path> path = droppedFile(drop);
    // A drop is ignored while the model does not allow LoadFile.
    if (path && model_->enabled(WindowCommand::LoadFile)) model_->fileChosen(*path);
}

void CKavroSyntaxCheckerGUIDlg::onDpiChanged(UINT dpi, const RECT& suggested) {
    if (listFont_ != nullptr) DeleteObject(listFont_);
    listFont_ = messageFontAt(dpi);
    findings_.setListFont(listFont_);
    editor_.setListFont(listFont_);
    // The proposed rectangle is taken as it is, and layout then places the controls for the new
    // DPI.
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    layout();
}

void CKavroSyntaxCheckerGUIDlg::redraw(unsigned parts) {
    // Each bit in `parts` draws one part, and some parts redraw others: panels also redraw the
    // working panel, and commands also redraw the editor.
    if (window_ == nullptr || endedWith_) return;  // not yet made, or already closed
    if (parts & shell::RedrawCaption) drawCaption();
    if (parts & shell::RedrawReport) {
        SetWindowTextW(reportEdit_, editText(model_->texts().report).c_str());
    }
    if (parts & shell::RedrawFindings) findings_.show(model_->findings());
    if (parts & shell::RedrawRecent) drawRecentMenu(window_, model_->recentFiles());
    if (parts & shell::RedrawPanels) drawPanels();
    if (parts & (shell::RedrawProgress | shell::RedrawPanels)) working_.draw(*model_);
    if (parts & shell::RedrawCommands) drawCommands(window_, *model_);
    if (parts & (shell::RedrawEditor | shell::RedrawCommands)) editor_.draw();
}

void CKavroSyntaxCheckerGUIDlg::drawCaption() {
    SetWindowTextW(window_, files::wideOf(model_->texts().caption).c_str());
    POINT cursor{};
    GetCursorPos(&cursor);
    // Setting the cursor to where it already is makes Windows send WM_SETCURSOR again, so the wait
    // cursor appears or goes at once.
    SetCursorPos(cursor.x, cursor.y);  // the cursor changes at once, not at the next move
}

void CKavroSyntaxCheckerGUIDlg::drawPanels() {
    const bool wasShowing = showingResult_;
    // showingResult_ has to be current before showPage and layout, which both read it.
    showingResult_ = model_->state() == shell::WindowState::ShowingResult;
    panels_.draw(model_->texts(), showingResult_);
    show(tabs_, showingResult_);
    // Entering the result state always starts on the Report tab, and the report gets the focus
    // below.
    if (showingResult_ && !wasShowing) TabCtrl_SetCurSel(tabs_, reportPage);
    showPage(TabCtrl_GetCurSel(tabs_));
    layout();
    if (showingResult_ && !wasShowing) {
        // The report from its start, nothing selected, as it always showed.
        SetFocus(reportEdit_);
        SendMessageW(reportEdit_, EM_SETSEL, 0, 0);
        SendMessageW(reportEdit_, EM_SCROLLCARET, 0, 0);
    }
}

void CKavroSyntaxCheckerGUIDlg::showPage(int page) {
    // While no result is shown both pages stay hidden.
    show(reportEdit_, showingResult_ && page == reportPage);
    findings_.setVisible(showingResult_ && page == findingsPage);
}

// Worker threads call this; PostMessageW may be called from any thread, and the model's workEnded
// then runs on the window's thread.
void CKavroSyntaxCheckerGUIDlg::wakeFromWorker() { PostMessageW(window_, workEndedMessage, 0, 0); }

void CKavroSyntaxCheckerGUIDlg::setTicking(bool on) {
    if (on) {
        // Calling SetTimer again with the same id only resets the existing timer.
        SetTimer(window_, tickTimer, static_cast<UINT>(shell::WindowModel::tickInterval.count()),
                 nullptr);
    } else {
        KillTimer(window_, tickTimer);
    }
}

std::optional<fs::path> CKavroSyntaxCheckerGUIDlg::chooseFileToOpen() {
    return askForFileToOpen(window_);
}

std::optional<fs::path> CKavroSyntaxCheckerGUIDlg::chooseSaveTarget(shell::SaveTarget target,
                                                                    const fs::path& proposed) {
    // A target given on the command line is used without asking.
    if (target == shell::SaveTarget::ConvertedFile && options_.convertTo) return options_.convertTo;
    return askForSaveTarget(window_, target, proposed);
}

std::optional<std::size_t> CKavroSyntaxCheckerGUIDlg::chooseSheet(
    const std::vector<std::string>& names, std::size_t proposed) {
    return askForSheet(window_, names, proposed);
}

std::optional<shell::FindingsExportChoice> CKavroSyntaxCheckerGUIDlg::chooseFindingsExport(
    const fs::path& proposed, bool filtered) {
    return askForFindingsExport(window_, proposed, filtered);
}

bool CKavroSyntaxCheckerGUIDlg::openWithDesktop(const fs::path& path, std::string& reason) {
    return win::openWithDesktop(window_, path, reason);
}

void CKavroSyntaxCheckerGUIDlg::tellFailure(const std::string& text) {
    const std::wstring caption = files::wideOf(model_->texts().caption);
    MessageBoxW(window_, editText(text).c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

void CKavroSyntaxCheckerGUIDlg::showAbout(const std::string& title, const std::string& text) {
    MessageBoxW(window_, editText(text).c_str(), files::wideOf(title).c_str(),
                MB_OK | MB_ICONINFORMATION);
}

bool CKavroSyntaxCheckerGUIDlg::confirmDiscardEdits(std::uint64_t editedRecords) {
    const std::wstring caption = files::wideOf(model_->texts().caption);
    const std::wstring question = editText(shell::wording::discardEditsQuestion(editedRecords));
    // While the editor's window is visible, the question belongs to it, so the question stays in
    // front of it.
    HWND owner = IsWindowVisible(editor_.window()) ? editor_.window() : window_;
    return MessageBoxW(owner, question.c_str(), caption.c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void CKavroSyntaxCheckerGUIDlg::storeRecentFiles(const std::vector<std::string>& paths) {
    win::storeRecentFiles(paths);
}

void CKavroSyntaxCheckerGUIDlg::closeWindow() {
    // The place is saved while the window still exists, and endedWith_ is set before DestroyWindow
    // so that the procedure ignores the messages of destruction and the loop stops.
    rememberWindowPlace(window_);
    endedWith_ = IDCANCEL;
    DestroyWindow(window_);
}

// The template's margin of 7 units around everything; the result's panels at the top, the
// tabs filling the rest. While working, only the working panel, centred.
void CKavroSyntaxCheckerGUIDlg::layout() {
    // WM_SIZE can come before createControls has run, and then there is nothing to place.
    if (window_ == nullptr || reportEdit_ == nullptr) return;
    RECT client{};
    GetClientRect(window_, &client);
    // margin.right comes out as the horizontal margin in pixels and margin.bottom as the vertical
    // one.
    RECT margin{0, 0, 7, 7};
    MapDialogRect(window_, &margin);
    working_.place(client);
    if (showingResult_) {
        const int width = client.right - 2 * margin.right;
        // The panels are placed from the top margin down, and their returned bottom is where the
        // tabs start.
        const int top =
            panels_.place(margin.bottom, margin.right, width, client.bottom, metricsOf(window_));
        place(tabs_, margin.right, top, width, client.bottom - margin.bottom - top);
        RECT page{};
        GetClientRect(tabs_, &page);
        // AdjustRect with FALSE shrinks the tab control's client rectangle to its page area, and
        // MapWindowPoints moves it into the dialog's coordinates, since the pages' controls are
        // children of the dialog and not of the tabs.
        TabCtrl_AdjustRect(tabs_, FALSE, &page);
        MapWindowPoints(tabs_, window_, reinterpret_cast<POINT*>(&page), 2);
        place(reportEdit_, page.left, page.top, page.right - page.left, page.bottom - page.top);
        // Four by eight dialog units give the pixel bases that FindingsView::place expects.
        RECT unit{0, 0, 4, 8};
        MapDialogRect(window_, &unit);
        findings_.place(page, unit.right, unit.bottom);
        // The page brush is made again here after a colour or theme change has dropped it, from
        // the tab control's page colour.
        if (pageBrush_ == nullptr) pageBrush_ = CreateSolidBrush(tabPageColour(tabs_));
    }
    // Under Wine the buttons kept their old picture until hovered.
    repaintAll(window_);
}

}  // namespace kavro::win
