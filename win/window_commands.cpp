/*
 * Links the ids of menu items, accelerators and buttons to the model. The commands table pairs
 * each id with the WindowCommand that gates it and the model event it fires. runCommand finds an
 * id there or in the block of Recent files ids. drawCommands enables and greys items from the same
 * table, and drawRecentMenu rebuilds the submenu whose item ids runCommand decodes.
 */
#include "window_commands.h"

#include "kavro/system_files.h"
#include "resource.h"
#include "wide_text.h"

namespace kavro::win {

using shell::WindowCommand;
using shell::WindowModel;

namespace {

// The File menu's Recent files, which has no command of its own.
constexpr UINT recentFilesPosition = 1;

// Two ids may share a command and an event, as the Convert for import menu item and the hints
// button do.
struct Command {
    int id;
    WindowCommand command;  // enabled for the event to be handed on
    void (WindowModel::*event)();
};
constexpr Command commands[] = {
    {ID_FILE_LOADFILE, WindowCommand::LoadFile, &WindowModel::loadFileChosen},
    {ID_FILE_SAVEREPORTAS, WindowCommand::SaveReport, &WindowModel::saveReportChosen},
    {ID_FILE_CONVERTFORIMPORT, WindowCommand::ConvertForImport, &WindowModel::convertChosen},
    {IDC_HINTS_CONVERT, WindowCommand::ConvertForImport, &WindowModel::convertChosen},
    {ID_FILE_EXPORTFINDINGS, WindowCommand::ExportFindings, &WindowModel::exportFindingsChosen},
    {IDC_CANCEL_BUTTON, WindowCommand::Cancel, &WindowModel::cancelChosen},
    {ID_FILE_SAVECORRECTED, WindowCommand::SaveCorrectedFile,
     &WindowModel::saveCorrectedFileChosen},
    {ID_FILE_EXPORTREJECTS, WindowCommand::ExportRejectsWorkbook,
     &WindowModel::exportRejectsWorkbookChosen},
    {ID_EDITOR_PREVIOUS, WindowCommand::PreviousRejected, &WindowModel::previousRejectedChosen},
    {ID_EDITOR_NEXT, WindowCommand::NextRejected, &WindowModel::nextRejectedChosen},
    {ID_EDITOR_UNDO, WindowCommand::Undo, &WindowModel::undoChosen},
    {ID_EDITOR_REDO, WindowCommand::Redo, &WindowModel::redoChosen},
    {ID_FILE_EXIT, WindowCommand::Exit, &WindowModel::closeAsked},
    {ID_HELP_USERGUIDE, WindowCommand::UserGuide, &WindowModel::userGuideChosen},
    {ID_HELP_ABOUT, WindowCommand::About, &WindowModel::aboutChosen},
};

HMENU fileMenu(HWND window) { return GetSubMenu(GetMenu(window), 0); }

}  // namespace

bool runCommand(WindowModel& model, int id) {
    for (const Command& command : commands) {
        if (command.id != id) continue;
        // Accelerators come whether or not their item is enabled.
        if (model.enabled(command.command)) (model.*command.event)();
        // An id found here counts as handled even when the model has it disabled and nothing runs.
        return true;
    }
    // Recent file ids run on from ID_FILE_RECENT_FIRST; e.g. FIRST + 2 gives index 2, and ids at
    // or past RecentFiles::capacity give false.
    const int recent = id - ID_FILE_RECENT_FIRST;
    if (recent < 0 || recent >= static_cast<int>(shell::RecentFiles::capacity)) return false;
    if (model.enabled(WindowCommand::RecentFiles)) {
        model.recentChosen(static_cast<std::size_t>(recent));
    }
    return true;
}

void drawCommands(HWND window, const WindowModel& model) {
    HMENU file = fileMenu(window);
    for (const Command& command : commands) {
        const bool on = model.enabled(command.command);
        EnableMenuItem(file, command.id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
        // Only ids that also name a child control of the window get a control enabled; for the
        // rest GetDlgItem finds nothing.
        if (HWND button = GetDlgItem(window, command.id)) EnableWindow(button, on);
    }
    const bool recent = model.enabled(WindowCommand::RecentFiles);
    // The Recent files submenu has no command id, so it is greyed by its position in the File
    // menu.
    EnableMenuItem(file, recentFilesPosition, MF_BYPOSITION | (recent ? MF_ENABLED : MF_GRAYED));
    DrawMenuBar(window);
}

void drawRecentMenu(HWND window, const std::vector<std::string>& paths) {
    HMENU menu = GetSubMenu(fileMenu(window), recentFilesPosition);
    while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
    UINT id = ID_FILE_RECENT_FIRST;
    for (const std::string& path : paths) {
        // Each item's number is its access key, so the first path reads "&1 path"; an '&' inside a
        // path is doubled so that it shows.
        const std::wstring text = L"&" + std::to_wstring(id - ID_FILE_RECENT_FIRST + 1) + L" " +
                                  menuText(files::wideOf(path));
        AppendMenuW(menu, MF_STRING, id++, text.c_str());
    }
    if (paths.empty()) AppendMenuW(menu, MF_STRING | MF_GRAYED, ID_FILE_RECENT_NONE, L"(none)");
}

}  // namespace kavro::win
