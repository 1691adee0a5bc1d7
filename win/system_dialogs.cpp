/*
 * The Win32 file dialogs and shell services the window calls: opening and saving through common
 * dialogs built from FileType lists, taking a dropped file, finding the program's folder, opening
 * a file with its associated program, wording system errors and copying text to the clipboard.
 * askForSaveTarget and askForFindingsExport both go through askWhereToSave, which starts the
 * dialog on the proposed path and can report the chosen type as a zero-based index. A cancelled
 * dialog gives nullopt; a failed call gives false, with the reason from systemMessage where one is
 * asked for.
 */
#include "system_dialogs.h"

#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "kavro/system_files.h"
#include "wide_text.h"

namespace kavro::win {

namespace fs = std::filesystem;

namespace {

// A file dialog's answer as a path; wide and long, so any name fits.
constexpr std::size_t pathBufferSize = 32768;

// "Label\0pattern\0...\0\0", as a file dialog takes its types.
std::wstring filterOf(const std::vector<FileType>& types) {
    // Two types give "A\0*.a\0B\0*.b\0" before the closing NUL; the labels and patterns must hold
    // no NUL of their own.
    std::wstring filter;
    for (const FileType& type : types) {
        filter += type.label + L'\0' + type.pattern + L'\0';
    }
    return filter + L'\0';
}

std::wstring bufferWith(const fs::path& path) {
    // The unused rest of the buffer stays NUL, so the name the dialog reads is always terminated.
    std::wstring buffer(pathBufferSize, L'\0');
    const std::wstring name = path.wstring();
    // At most size - 1 characters are copied, keeping the last NUL; a longer proposed name is cut
    // short.
    std::copy_n(name.begin(), std::min(name.size(), buffer.size() - 1), buffer.begin());
    return buffer;
}

}  // namespace

std::optional<fs::path> askForFileToOpen(HWND owner) {
    // Empty, so the dialog opens with no name filled in.
    std::wstring buffer(pathBufferSize, L'\0');
    const std::wstring filter =
        filterOf({{L"All files (*.*)", L"*.*"},
                  {L"CSV files (*.csv)", L"*.csv"},
                  {L"Spreadsheets (*.xlsx *.xlsm *.ods)", L"*.xlsx;*.xlsm;*.ods"}});
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.lpstrFilter = filter.c_str();
    // The filter index counts from 1, so this selects "All files" first.
    dialog.nFilterIndex = 1;
    dialog.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_FILEMUSTEXIST;
    if (!GetOpenFileNameW(&dialog)) return std::nullopt;
    // c_str() stops at the first NUL, so the path holds the chosen name without the buffer's
    // trailing fill.
    return fs::path(buffer.c_str());
}

std::optional<fs::path> askWhereToSave(HWND owner, const std::wstring& title,
                                       const fs::path& proposed, const std::vector<FileType>& types,
                                       std::size_t* chosenType) {
    std::wstring buffer = bufferWith(proposed);
    const std::wstring filter = filterOf(types);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.lpstrTitle = title.c_str();
    // No filter at all when there are no types, rather than a list that is only its terminator.
    dialog.lpstrFilter = types.empty() ? nullptr : filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameW(&dialog)) return std::nullopt;
    // The dialog reports the type the user left selected, counting from 1; choosing the second
    // type gives 2, stored as index 1.
    if (chosenType != nullptr) *chosenType = dialog.nFilterIndex > 0 ? dialog.nFilterIndex - 1 : 0;
    return fs::path(buffer.c_str());
}

std::optional<fs::path> askForSaveTarget(HWND owner, shell::SaveTarget target,
                                         const fs::path& proposed) {
    const FileType anyFile{L"All files (*.*)", L"*.*"};
    const FileType csv{L"CSV files (*.csv)", L"*.csv"};
    // SaveTarget::Findings, and any value outside these cases, ends at the findings dialog after
    // the switch.
    switch (target) {
        case shell::SaveTarget::Report:
            return askWhereToSave(owner, L"Save report as", proposed,
                                  {{L"Text files (*.txt)", L"*.txt"}, anyFile});
        case shell::SaveTarget::ConvertedFile:
            return askWhereToSave(owner, L"Convert for import", proposed, {csv, anyFile});
        case shell::SaveTarget::CorrectedFile:
            return askWhereToSave(owner, L"Save corrected file as", proposed, {csv, anyFile});
        case shell::SaveTarget::RejectsWorkbook:
            return askWhereToSave(owner, L"Export rejects as workbook", proposed,
                                  {{L"Excel workbooks (*.xlsx)", L"*.xlsx"}, anyFile});
        case shell::SaveTarget::Findings:
            break;
    }
    return askWhereToSave(owner, L"Export findings", proposed, {csv, anyFile});
}

std::optional<shell::FindingsExportChoice> askForFindingsExport(HWND owner,
                                                                const fs::path& proposed,
                                                                bool filtered) {
    std::vector<FileType> types{{L"All findings, CSV (*.csv)", L"*.csv"}};
    // The shown findings go first when filtered, so index 0 means them; unfiltered, the one type
    // is all findings.
    if (filtered) types.insert(types.begin(), {L"The findings shown, CSV (*.csv)", L"*.csv"});
    std::size_t chosen = 0;
    const std::optional<fs::path> path =
        askWhereToSave(owner, L"Export findings", proposed, types, &chosen);
    if (!path) return std::nullopt;
    // Unfiltered, the flag is false whatever index came back.
    return shell::FindingsExportChoice{*path, filtered && chosen == 0};
}

std::optional<fs::path> droppedFile(HDROP drop) {
    std::optional<fs::path> path;
    // The 0xFFFFFFFF index asks for the count of dropped files; only the first one is taken.
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        // The length leaves out the terminator, so the buffer gets one more place and is trimmed
        // back after.
        const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        std::wstring name(length + 1, L'\0');
        DragQueryFileW(drop, 0, name.data(), length + 1);
        name.resize(length);
        path = fs::path(name);
    }
    // The drop handle is released on both paths; the caller must not use it afterwards.
    DragFinish(drop);
    return path;
}

fs::path programFolder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        // A length of 0 is a failure, answered with an empty path.
        if (length == 0) return {};
        // A length equal to the buffer size means the name was truncated; from MAX_PATH the loop
        // retries with 520, then 1040 and so on.
        if (length < name.size()) {
            name.resize(length);
            return fs::path(name).parent_path();
        }
        name.resize(name.size() * 2);  // the name was cut short: a longer buffer
    }
}

bool openWithDesktop(HWND owner, const fs::path& path, std::string& reason) {
    const std::wstring target = path.wstring();
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof(request);
    // The window tells the user itself, in the model's words, rather than in a box of the shell.
    request.fMask = SEE_MASK_FLAG_NO_UI;
    request.hwnd = owner;
    request.lpVerb = L"open";
    request.lpFile = target.c_str();
    request.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&request)) return true;
    // `reason` is written only when opening fails.
    reason = systemMessage(GetLastError());
    return false;
}

std::string systemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    // System messages end in a period and a line break; stripping them lets the text sit inside
    // the model's own sentences.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    // A code with no system text reads as, for example, "error 5".
    if (message.empty()) return "error " + std::to_string(error);
    return files::utf8Of(message);
}

bool copyToClipboard(HWND owner, std::string_view utf8) {
    const std::wstring text = editText(utf8);
    // The terminating NUL is counted, so the clipboard text is terminated.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr) return false;
    std::memcpy(GlobalLock(memory), text.c_str(), bytes);
    GlobalUnlock(memory);
    if (!OpenClipboard(owner)) {
        GlobalFree(memory);
        return false;
    }
    EmptyClipboard();
    // The clipboard owns the memory once it takes it.
    const bool taken = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    // The memory stays ours when the clipboard refused it, so it is freed here.
    if (!taken) GlobalFree(memory);
    return taken;
}

}  // namespace kavro::win
