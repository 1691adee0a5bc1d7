// The system's own dialogs and services as the window asks for them: choosing a file, the
// desktop opening a file or folder, the system's words for an error and the clipboard.
#pragma once

#include <windows.h>
// The common headers need windows.h before them.
#include <shellapi.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window_model.h"

namespace kavro::win {

// One line of a save dialog's "Save as type": its label and its pattern, e.g. "*.csv".
struct FileType {
    std::wstring label;
    std::wstring pattern;
};

std::optional<std::filesystem::path> askForFileToOpen(HWND owner);

// The path chosen, and in `chosenType` (where given) the index of the type chosen.
std::optional<std::filesystem::path> askWhereToSave(HWND owner, const std::wstring& title,
                                                    const std::filesystem::path& proposed,
                                                    const std::vector<FileType>& types,
                                                    std::size_t* chosenType = nullptr);

// The save dialog for what the model saves, with its title and file types.
std::optional<std::filesystem::path> askForSaveTarget(HWND owner, shell::SaveTarget target,
                                                      const std::filesystem::path& proposed);
// The save dialog for the findings; its file types choose between all findings and, when a
// filter hides some, only those shown.
std::optional<shell::FindingsExportChoice> askForFindingsExport(
    HWND owner, const std::filesystem::path& proposed, bool filtered);

// The first file of a drop, which it then releases.
std::optional<std::filesystem::path> droppedFile(HDROP drop);

// The folder of this program's executable, beside which its user's guide is installed.
std::filesystem::path programFolder();

// Hands `path` to the desktop's handler; false with the system's words in `reason` (UTF-8).
bool openWithDesktop(HWND owner, const std::filesystem::path& path, std::string& reason);

// The system's sentence for an error code, as UTF-8, without its line break.
std::string systemMessage(DWORD error);

// Puts UTF-8 text on the clipboard as Unicode text; false when the clipboard was not free.
bool copyToClipboard(HWND owner, std::string_view utf8);

}  // namespace kavro::win
