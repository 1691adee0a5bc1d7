#include "kavro_gui_dlg.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "command_line.h"
#include "kavro/check.h"
#include "kavro/convert.h"
#include "kavro/system_files.h"
#include "presentation.h"
#include "recent_registry.h"
#include "resource.h"
#include "wide_text.h"

namespace kavro::win {

namespace fs = std::filesystem;

namespace {

const wchar_t* const normalCaption = L"Kavro Syntax Checker GUI";
const wchar_t* const busyCaption = L"Kavro Syntax Checker GUI (Busy)";

// Messages that the workers post when they end; the window is never touched from them.
constexpr UINT checkEndedMessage = WM_APP + 1;
constexpr UINT conversionEndedMessage = WM_APP + 2;
constexpr UINT loadAtStartMessage = WM_APP + 3;
constexpr UINT relayoutMessage = WM_APP + 4;

constexpr UINT_PTR progressTimer = 1;
constexpr UINT_PTR revealTimer = 2;
constexpr UINT progressIntervalMs = 100;
// A check shorter than this never shows its progress bar: it would only flicker.
constexpr UINT progressRevealMs = 500;
constexpr int progressSteps = 1000;

constexpr int reportPage = 0;
constexpr int findingsPage = 1;

// The File menu's items by position, for those that have no command of their own.
constexpr UINT recentFilesPosition = 1;

// A path for a Windows call, and a file dialog's answer as a path; both wide, so any name works.
constexpr std::size_t pathBufferSize = 32768;

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

std::optional<fs::path> askForFile(HWND owner) {
    std::wstring buffer(pathBufferSize, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_FILEMUSTEXIST;
    if (!GetOpenFileNameW(&dialog)) return std::nullopt;
    return fs::path(buffer.c_str());
}

std::optional<fs::path> askWhereToSave(HWND owner, const wchar_t* title, const fs::path& proposed) {
    std::wstring buffer(pathBufferSize, L'\0');
    const std::wstring name = proposed.wstring();
    std::copy_n(name.begin(), std::min(name.size(), buffer.size() - 1), buffer.begin());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.lpstrTitle = title;
    dialog.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameW(&dialog)) return std::nullopt;
    return fs::path(buffer.c_str());
}

HFONT boldVersionOf(HFONT font) {
    LOGFONTW description{};
    GetObjectW(font, sizeof(description), &description);
    description.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&description);
}

// The height of `text` wrapped at `width` pixels in `font`.
int wrappedHeight(HWND window, HFONT font, const std::wstring& text, int width) {
    HDC context = GetDC(window);
    const HGDIOBJ old = SelectObject(context, font);
    RECT bounds{0, 0, width, 0};
    DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &bounds,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(context, old);
    ReleaseDC(window, context);
    return bounds.bottom;
}

void show(HWND control, bool visible) { ShowWindow(control, visible ? SW_SHOWNORMAL : SW_HIDE); }

void place(HWND control, int x, int y, int width, int height) {
    SetWindowPos(control, HWND_TOP, x, y, std::max(width, 0), std::max(height, 0), SWP_NOACTIVATE);
}

}  // namespace

WindowOptions windowOptionsOf(const std::vector<std::string>& arguments) {
    WindowOptions options;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        for (const std::string_view name : {"/convert-to:", "-convert-to:"}) {
            if (startsWithIgnoringCase(argument, name)) {
                options.convertTo = files::pathFromText(argument.substr(name.size()));
            }
        }
    }
    return options;
}

CKavroSyntaxCheckerGUIDlg::CKavroSyntaxCheckerGUIDlg(HINSTANCE instance,
                                                     std::vector<std::string> arguments)
    : instance_(instance),
      arguments_(std::move(arguments)),
      options_(windowOptionsOf(arguments_)),
      appIcon(LoadIconW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME))),
      recent_(loadRecentFiles()) {}

// The workers must be gone before the window that their end would be posted to.
CKavroSyntaxCheckerGUIDlg::~CKavroSyntaxCheckerGUIDlg() {
    check_.reset();
    convert_.reset();
    if (boldFont_ != nullptr) DeleteObject(boldFont_);
    if (hintsBrush_ != nullptr) DeleteObject(hintsBrush_);
}

int CKavroSyntaxCheckerGUIDlg::DoModal() {
    accelerators_ = LoadAcceleratorsW(instance_, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    window_ = CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_KAVROSYNTAXCHECKERGUI_DIALOG),
                                 nullptr, dialogProc, reinterpret_cast<LPARAM>(this));
    if (window_ == nullptr) return -1;
    MSG message{};
    while (!endedWith_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (TranslateAcceleratorW(window_, accelerators_, &message)) continue;
        if (IsDialogMessageW(window_, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return endedWith_.value_or(IDCANCEL);
}

INT_PTR CALLBACK CKavroSyntaxCheckerGUIDlg::dialogProc(HWND window, UINT message, WPARAM wParam,
                                                       LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CKavroSyntaxCheckerGUIDlg*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
        return self->OnInitDialog();
    }
    auto* self = reinterpret_cast<CKavroSyntaxCheckerGUIDlg*>(GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->handle(message, wParam, lParam) : FALSE;
}

INT_PTR CKavroSyntaxCheckerGUIDlg::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            if (!IsIconic(window_)) return FALSE;
            OnPaint();
            return TRUE;
        case WM_QUERYDRAGICON:
            return reinterpret_cast<INT_PTR>(appIcon);
        case WM_COMMAND:
            onCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_NOTIFY: {
            const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
            if (header.hwndFrom == tabs_ && header.code == TCN_SELCHANGE) {
                showPage(TabCtrl_GetCurSel(tabs_));
                return TRUE;
            }
            return findings_.onNotify(header) ? TRUE : FALSE;
        }
        case WM_TIMER:
            onTimer(wParam);
            return TRUE;
        case WM_SIZE:
            layout();
            return TRUE;
        case WM_DPICHANGED: {
            const auto& suggested = *reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_, nullptr, suggested.left, suggested.top,
                         suggested.right - suggested.left, suggested.bottom - suggested.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            PostMessageW(window_, relayoutMessage, 0, 0);
            return TRUE;
        }
        case relayoutMessage:
            layout();
            return TRUE;
        case WM_SETCURSOR:
            if (!working_) return FALSE;
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
            return TRUE;
        case WM_CTLCOLORSTATIC:
            if (reinterpret_cast<HWND>(lParam) != hintsLabel_) return FALSE;
            SetBkColor(reinterpret_cast<HDC>(wParam), RGB(0xFF, 0xF4, 0xC2));
            SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 0));
            return reinterpret_cast<INT_PTR>(hintsBrush_);
        case WM_DROPFILES:
            onDropFiles(reinterpret_cast<HDROP>(wParam));
            return TRUE;
        case checkEndedMessage:
            onCheckEnded();
            return TRUE;
        case conversionEndedMessage:
            onConversionEnded();
            return TRUE;
        case loadAtStartMessage:
            OnLoadFile();
            return TRUE;
        case WM_CLOSE:
            end(IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL CKavroSyntaxCheckerGUIDlg::OnInitDialog() {
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(appIcon));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(appIcon));
    createControls();
    fillRecentMenu();
    updateMenu();
    DragAcceptFiles(window_, TRUE);
    layout();
    const shell::CommandLineInfo request = shell::parseCommandLine(arguments_);
    if (request.shellCommand == shell::ShellCommand::openFile) {
        // Shown at once, already Working: a long check must not leave the user without a
        // window. The template's WS_VISIBLE shows it when this returns.
        startCheck(files::pathFromText(request.fileName));
    } else {
        ShowWindow(window_, SW_SHOWNORMAL);
        // The file-open dialog comes up over the shown window once the loop runs.
        PostMessageW(window_, loadAtStartMessage, 0, 0);
    }
    return FALSE;  // the window places the keyboard focus itself
}

HWND CKavroSyntaxCheckerGUIDlg::createChild(const wchar_t* type, const wchar_t* text, DWORD style,
                                            int id) {
    HWND control =
        CreateWindowExW(0, type, text, WS_CHILD | style, 0, 0, 0, 0, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
}

void CKavroSyntaxCheckerGUIDlg::createControls() {
    reportEdit_ = GetDlgItem(window_, IDC_REPORT_EDIT);
    workingLabel_ = GetDlgItem(window_, IDC_WORKING_LABEL);
    SendMessageW(reportEdit_, EM_SETLIMITTEXT, 0, 0);
    font_ = reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0));
    boldFont_ = boldVersionOf(font_);
    hintsBrush_ = CreateSolidBrush(RGB(0xFF, 0xF4, 0xC2));

    // Drawn first so that the pages, placed over it later, are not painted over.
    tabs_ = createChild(WC_TABCONTROLW, L"", WS_CLIPSIBLINGS | WS_TABSTOP, IDC_TABS);
    TCITEMW tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = const_cast<wchar_t*>(L"Report");
    TabCtrl_InsertItem(tabs_, reportPage, &tab);
    tab.pszText = const_cast<wchar_t*>(L"Findings");
    TabCtrl_InsertItem(tabs_, findingsPage, &tab);

    summaryLabel_ = createChild(WC_STATICW, L"", SS_LEFT | SS_NOPREFIX, IDC_SUMMARY_LABEL);
    SendMessageW(summaryLabel_, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), FALSE);
    for (std::size_t row = 0; row < sideFiles_.size(); ++row) {
        const int offset = static_cast<int>(row);
        sideFiles_[row].name = createChild(WC_STATICW, L"", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS,
                                           IDC_SIDE_FILE_NAME + offset);
        sideFiles_[row].open = createChild(WC_BUTTONW, L"Open", BS_PUSHBUTTON | WS_TABSTOP,
                                           IDC_SIDE_FILE_OPEN + offset);
        sideFiles_[row].folder = createChild(WC_BUTTONW, L"Show folder", BS_PUSHBUTTON | WS_TABSTOP,
                                             IDC_SIDE_FILE_FOLDER + offset);
    }
    hintsLabel_ = createChild(WC_STATICW, L"", SS_LEFT | SS_NOPREFIX, IDC_HINTS_LABEL);
    hintsConvert_ = createChild(WC_BUTTONW, L"Convert for import...", BS_PUSHBUTTON | WS_TABSTOP,
                                IDC_HINTS_CONVERT);
    progressBar_ = createChild(PROGRESS_CLASSW, L"", 0, IDC_PROGRESS);
    SendMessageW(progressBar_, PBM_SETRANGE32, 0, progressSteps);
    cancelButton_ =
        createChild(WC_BUTTONW, L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDC_CANCEL_BUTTON);
    findings_.create(window_, font_);
}

// Minimised, the window shows its icon centred in the client area.
void CKavroSyntaxCheckerGUIDlg::OnPaint() {
    PAINTSTRUCT paint{};
    HDC context = BeginPaint(window_, &paint);
    SendMessageW(window_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(context), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client{};
    GetClientRect(window_, &client);
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    DrawIcon(context, x, y, appIcon);
    EndPaint(window_, &paint);
}

void CKavroSyntaxCheckerGUIDlg::onCommand(int id, int code) {
    if (findings_.onCommand(id, code)) return;
    if (id >= ID_FILE_RECENT_FIRST &&
        id < ID_FILE_RECENT_FIRST + static_cast<int>(shell::RecentFiles::capacity)) {
        openRecent(static_cast<std::size_t>(id - ID_FILE_RECENT_FIRST));
        return;
    }
    const auto row = [id](int first) { return static_cast<std::size_t>(id - first); };
    if (id >= IDC_SIDE_FILE_OPEN && id < IDC_SIDE_FILE_OPEN + 3) {
        openSideFile(row(IDC_SIDE_FILE_OPEN), false);
    } else if (id >= IDC_SIDE_FILE_FOLDER && id < IDC_SIDE_FILE_FOLDER + 3) {
        openSideFile(row(IDC_SIDE_FILE_FOLDER), true);
    }
    switch (id) {
        case ID_FILE_LOADFILE:
            OnLoadFile();
            break;
        case ID_FILE_SAVEREPORTAS:
            OnSaveReportAs();
            break;
        case ID_FILE_CONVERTFORIMPORT:
        case IDC_HINTS_CONVERT:
            OnConvertForImport();
            break;
        case IDC_CANCEL_BUTTON:
            cancelWork();
            break;
        case ID_FILE_EXIT:
        case IDOK:  // Enter ends the window, as Exit does
            end(IDOK);
            break;
        case IDCANCEL:  // Escape cancels a running check, and otherwise ends the window
            if (busy()) {
                cancelWork();
            } else {
                end(IDCANCEL);
            }
            break;
        default:
            break;
    }
}

void CKavroSyntaxCheckerGUIDlg::onTimer(UINT_PTR timer) {
    if (timer == revealTimer) {
        KillTimer(window_, revealTimer);
        revealProgress();
    } else if (timer == progressTimer) {
        updateProgress();
    }
}

// Refused while a check runs: it would have to wait or be lost.
void CKavroSyntaxCheckerGUIDlg::onDropFiles(HDROP drop) {
    std::optional<fs::path> path;
    if (!busy() && DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        std::wstring name(length + 1, L'\0');
        DragQueryFileW(drop, 0, name.data(), length + 1);
        name.resize(length);
        path = fs::path(name);
    }
    DragFinish(drop);
    if (path) startCheck(*path);
}

void CKavroSyntaxCheckerGUIDlg::OnLoadFile() {
    if (busy()) return;
    if (const std::optional<fs::path> path = askForFile(window_)) startCheck(*path);
}

void CKavroSyntaxCheckerGUIDlg::OnSaveReportAs() {
    if (busy() || !shell::hasReport(result_)) return;
    fs::path proposed = result_.input;
    proposed += ".report.txt";
    const std::optional<fs::path> path = askWhereToSave(window_, L"Save report as", proposed);
    std::string reason;
    if (!path || shell::saveReport(result_, *path, &reason)) return;
    const std::wstring text =
        L"The report could not be saved as " + path->wstring() + L": " + files::wideOf(reason);
    MessageBoxW(window_, text.c_str(), normalCaption, MB_OK | MB_ICONWARNING);
}

// The file now shown is converted into the import's format, and the converted file checked.
void CKavroSyntaxCheckerGUIDlg::OnConvertForImport() {
    if (busy() || result_.input.empty()) return;
    const fs::path input = result_.input;
    std::optional<fs::path> output = options_.convertTo;
    if (!output) output = askWhereToSave(window_, L"Convert for import", importPathFor(input));
    if (output) startConversion(input, *output);
}

void CKavroSyntaxCheckerGUIDlg::openRecent(std::size_t number) {
    if (busy() || number >= recent_.paths().size()) return;
    startCheck(files::pathFromText(recent_.paths()[number]));
}

void CKavroSyntaxCheckerGUIDlg::openSideFile(std::size_t row, bool folder) {
    if (row >= sideFilesShown_) return;
    const fs::path& file = sideFiles_[row].path;
    const fs::path target = folder ? file.parent_path() : file;
    ShellExecuteW(window_, L"open", target.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool CKavroSyntaxCheckerGUIDlg::busy() const {
    return (check_ && check_->busy()) || (convert_ && convert_->busy());
}

bool CKavroSyntaxCheckerGUIDlg::startCheck(const fs::path& path) {
    if (busy()) return false;
    rememberRecent(path);
    result_ = {};  // the last report's temporary files go now
    notice_.clear();
    conversionNote_.clear();  // a converted file's check sets it again once started
    if (!check_) check_ = std::make_unique<shell::CheckSession>(shell::engineCheck);
    showWorking();
    HWND window = window_;
    check_->start(path, [window] { PostMessageW(window, checkEndedMessage, 0, 0); });
    return true;
}

void CKavroSyntaxCheckerGUIDlg::startConversion(const fs::path& input, const fs::path& output) {
    if (busy()) return;
    result_ = {};
    notice_.clear();
    conversionNote_.clear();
    if (!convert_) convert_ = std::make_unique<shell::ConvertSession>();
    showWorking();
    HWND window = window_;
    convert_->start(input, output,
                    [window] { PostMessageW(window, conversionEndedMessage, 0, 0); });
}

void CKavroSyntaxCheckerGUIDlg::cancelWork() {
    if (!busy()) return;
    if (check_) check_->cancel();
    if (convert_) convert_->cancel();
    EnableWindow(cancelButton_, FALSE);
}

void CKavroSyntaxCheckerGUIDlg::onCheckEnded() {
    // A window that was closed during the check has taken its result already.
    if (!check_ || !check_->busy()) return;
    result_ = check_->finish();
    showResult();
}

void CKavroSyntaxCheckerGUIDlg::onConversionEnded() {
    if (!convert_ || !convert_->busy()) return;
    const shell::ConversionOutcome outcome = convert_->finish();
    notice_ = shell::conversionFailureText(outcome);
    if (!notice_.empty()) {
        showResult();
        return;
    }
    const std::string note = shell::conversionNote(outcome) + "\r\n";
    working_ = false;  // the check of the converted file takes the Working state over
    startCheck(outcome.output);
    conversionNote_ = note;
}

// Closing during a check or conversion cancels it; it stops within a moment.
void CKavroSyntaxCheckerGUIDlg::end(int result) {
    if (check_ && check_->busy()) {
        check_->cancel();
        result_ = check_->finish();
    }
    if (convert_ && convert_->busy()) {
        convert_->cancel();
        convert_->finish();
    }
    endedWith_ = result;
    DestroyWindow(window_);
}

void CKavroSyntaxCheckerGUIDlg::showWorking() {
    if (!working_) {
        working_ = true;
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    }
    showingResult_ = false;
    SetWindowTextW(window_, busyCaption);
    SendMessageW(reportEdit_, EM_SETSEL, 0, -1);
    SendMessageW(reportEdit_, EM_SCROLLCARET, 0, 0);
    SetWindowTextW(reportEdit_, L"");
    findings_.setFindings(nullptr, {});
    SendMessageW(progressBar_, PBM_SETPOS, 0, 0);
    EnableWindow(cancelButton_, TRUE);
    show(progressBar_, false);
    show(cancelButton_, false);
    show(workingLabel_, true);
    layout();
    updateMenu();
    UpdateWindow(workingLabel_);
    UpdateWindow(window_);
    SetTimer(window_, progressTimer, progressIntervalMs, nullptr);
    SetTimer(window_, revealTimer, progressRevealMs, nullptr);
}

void CKavroSyntaxCheckerGUIDlg::revealProgress() {
    if (!busy()) return;
    updateProgress();
    show(progressBar_, true);
    show(cancelButton_, true);
}

void CKavroSyntaxCheckerGUIDlg::updateProgress() {
    shell::Progress progress;
    if (check_ && check_->busy()) progress = check_->progress();
    if (convert_ && convert_->busy()) progress = convert_->progress();
    if (progress.fileSize == 0) return;
    const double share =
        static_cast<double>(progress.bytesRead) / static_cast<double>(progress.fileSize);
    SendMessageW(progressBar_, PBM_SETPOS,
                 static_cast<WPARAM>(std::lround(std::min(share, 1.0) * progressSteps)), 0);
}

void CKavroSyntaxCheckerGUIDlg::showResult() {
    KillTimer(window_, progressTimer);
    KillTimer(window_, revealTimer);
    working_ = false;
    showingResult_ = true;
    show(workingLabel_, false);
    show(progressBar_, false);
    show(cancelButton_, false);
    const std::string text = notice_.empty() ? shell::shownText(result_) : notice_;
    SetWindowTextW(reportEdit_, editText(text).c_str());
    SetWindowTextW(window_, normalCaption);
    const bool finished = notice_.empty() && result_.ending == shell::Ending::Finished;
    show(summaryLabel_, finished);
    SetWindowTextW(summaryLabel_,
                   finished ? files::wideOf(shell::summaryLine(result_.summary)).c_str() : L"");
    showSideFiles();
    showHints();
    findings_.setFindings(finished ? result_.findings.get() : nullptr, result_.input);
    TabCtrl_SetCurSel(tabs_, reportPage);
    showPage(reportPage);
    layout();
    SendMessageW(reportEdit_, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    SendMessageW(reportEdit_, EM_SCROLLCARET, 0, 0);
    UpdateWindow(reportEdit_);
    updateMenu();
    POINT cursor{};
    GetCursorPos(&cursor);
    SetCursorPos(cursor.x, cursor.y);  // the wait cursor goes at once, not at the next move
    UpdateWindow(window_);
    SetFocus(reportEdit_);
}

void CKavroSyntaxCheckerGUIDlg::showSideFiles() {
    sideFilesShown_ = 0;
    if (notice_.empty() && result_.ending == shell::Ending::Finished) {
        for (const SideFile file : allSideFiles) {
            if (result_.summary.outcome(file) != SideFileOutcome::Written) continue;
            SideFileRow& row = sideFiles_[sideFilesShown_++];
            std::error_code error;
            row.path = fs::absolute(sideFilePath(result_.input, file), error);
            const std::wstring name =
                files::wideOf(std::string(sideFileLabel(file)) + " file: ") + row.path.wstring();
            SetWindowTextW(row.name, name.c_str());
        }
    }
    for (std::size_t row = 0; row < sideFiles_.size(); ++row) {
        const bool visible = row < sideFilesShown_;
        show(sideFiles_[row].name, visible);
        show(sideFiles_[row].open, visible);
        show(sideFiles_[row].folder, visible);
    }
}

// Hints say in one sentence what would otherwise be repeated for every record, so they stand
// out above everything else that the check found; converting is what mends most of them.
void CKavroSyntaxCheckerGUIDlg::showHints() {
    std::string text = conversionNote_;
    for (const std::string& hint : result_.hints) text += "Hint: " + displayText(hint) + "\r\n";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    SetWindowTextW(hintsLabel_, editText(text).c_str());
    show(hintsLabel_, !text.empty());
    show(hintsConvert_, result_.conversionHelps);
}

void CKavroSyntaxCheckerGUIDlg::showPage(int page) {
    show(reportEdit_, showingResult_ && page == reportPage);
    findings_.setVisible(showingResult_ && page == findingsPage);
}

// The template's margin of 7 units around everything; the summary, side files and hints at the
// top, the tabs filling the rest. While working, only the working panel, centred.
void CKavroSyntaxCheckerGUIDlg::layout() {
    if (window_ == nullptr || reportEdit_ == nullptr) return;
    RECT client{};
    GetClientRect(window_, &client);
    RECT margin{0, 0, 7, 7};
    MapDialogRect(window_, &margin);
    placeWorkingPanel(client);
    show(tabs_, showingResult_);
    if (!showingResult_) {
        show(summaryLabel_, false);
        show(hintsLabel_, false);
        show(hintsConvert_, false);
        for (const SideFileRow& row : sideFiles_) {
            for (HWND control : {row.name, row.open, row.folder}) show(control, false);
        }
        return;
    }
    const int width = client.right - 2 * margin.right;
    const int top = placeResultPanels(margin.bottom, margin.right, width);
    place(tabs_, margin.right, top, width, client.bottom - margin.bottom - top);
    RECT page{};
    GetWindowRect(tabs_, &page);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&page), 2);
    TabCtrl_AdjustRect(tabs_, FALSE, &page);
    place(reportEdit_, page.left, page.top, page.right - page.left, page.bottom - page.top);
    RECT unit{0, 0, 4, 8};
    MapDialogRect(window_, &unit);
    findings_.place(page, unit.right, unit.bottom);
}

// Returns where the tabs begin.
int CKavroSyntaxCheckerGUIDlg::placeResultPanels(int top, int left, int width) {
    RECT units{0, 0, 60, 14};  // a button; a row of text; the gap after a panel
    MapDialogRect(window_, &units);
    const int buttonWidth = units.right;
    const int rowHeight = units.bottom;
    const int gap = rowHeight / 3;
    if (IsWindowVisible(summaryLabel_)) {
        place(summaryLabel_, left, top, width, rowHeight * 2 / 3);
        top += rowHeight * 2 / 3 + gap;
    }
    for (std::size_t row = 0; row < sideFilesShown_; ++row) {
        const int nameWidth = width - 2 * (buttonWidth + gap);
        place(sideFiles_[row].name, left, top + rowHeight / 5, nameWidth, rowHeight * 2 / 3);
        place(sideFiles_[row].open, left + nameWidth + gap, top, buttonWidth, rowHeight);
        place(sideFiles_[row].folder, left + width - buttonWidth, top, buttonWidth, rowHeight);
        top += rowHeight + gap / 2;
    }
    if (IsWindowVisible(hintsLabel_)) {
        const bool offered = IsWindowVisible(hintsConvert_) != FALSE;
        const int textWidth = offered ? width - 3 * buttonWidth / 2 - gap : width;
        const int length = GetWindowTextLengthW(hintsLabel_);
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        GetWindowTextW(hintsLabel_, text.data(), length + 1);
        text.resize(static_cast<std::size_t>(length));
        // A long list of changes must leave the tabs most of the window.
        RECT client{};
        GetClientRect(window_, &client);
        const int height = std::clamp(wrappedHeight(window_, font_, text, textWidth), rowHeight,
                                      std::max(rowHeight, static_cast<int>(client.bottom) / 4));
        top += gap / 2;
        place(hintsLabel_, left, top, textWidth, height);
        if (offered)
            place(hintsConvert_, left + width - 3 * buttonWidth / 2, top, 3 * buttonWidth / 2,
                  rowHeight);
        top += height + gap;
    }
    return top;
}

void CKavroSyntaxCheckerGUIDlg::placeWorkingPanel(const RECT& client) {
    RECT label{0, 0, 37, 8};  // the label's template size
    RECT bar{0, 0, 120, 10};
    RECT button{0, 0, 50, 14};
    MapDialogRect(window_, &label);
    MapDialogRect(window_, &bar);
    MapDialogRect(window_, &button);
    const int centre = client.right / 2;
    int top = client.bottom / 2 - label.bottom;
    place(workingLabel_, centre - label.right / 2, top, label.right, label.bottom);
    top += label.bottom * 2;
    place(progressBar_, centre - bar.right / 2, top, bar.right, bar.bottom);
    top += bar.bottom * 2;
    place(cancelButton_, centre - button.right / 2, top, button.right, button.bottom);
}

void CKavroSyntaxCheckerGUIDlg::updateMenu() {
    HMENU file = GetSubMenu(GetMenu(window_), 0);
    const bool running = busy();
    const auto enable = [file](UINT id, bool on) {
        EnableMenuItem(file, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    enable(ID_FILE_LOADFILE, !running);
    enable(ID_FILE_SAVEREPORTAS, !running && shell::hasReport(result_));
    enable(ID_FILE_CONVERTFORIMPORT, !running && !result_.input.empty());
    EnableMenuItem(file, recentFilesPosition,
                   MF_BYPOSITION | (!running && !recent_.paths().empty() ? MF_ENABLED : MF_GRAYED));
    EnableWindow(hintsConvert_, !running);
    DrawMenuBar(window_);
}

void CKavroSyntaxCheckerGUIDlg::fillRecentMenu() {
    HMENU recent = GetSubMenu(GetSubMenu(GetMenu(window_), 0), recentFilesPosition);
    while (GetMenuItemCount(recent) > 0) DeleteMenu(recent, 0, MF_BYPOSITION);
    UINT id = ID_FILE_RECENT_FIRST;
    std::size_t number = 0;
    for (const std::string& path : recent_.paths()) {
        const std::wstring text =
            L"&" + std::to_wstring(++number) + L" " + menuText(files::wideOf(path));
        AppendMenuW(recent, MF_STRING, id++, text.c_str());
    }
    if (recent_.paths().empty()) {
        AppendMenuW(recent, MF_STRING | MF_GRAYED, ID_FILE_RECENT_NONE, L"(none)");
    }
}

void CKavroSyntaxCheckerGUIDlg::rememberRecent(const fs::path& path) {
    recent_.add(files::pathText(path));
    storeRecentFiles(recent_.paths());
    fillRecentMenu();
}

}  // namespace kavro::win
