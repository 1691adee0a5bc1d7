// The Win32 window's process: the common controls, then the main window until it ends.
#include <windows.h>
// The common headers need windows.h before them.
#include <commctrl.h>

#include <string>
#include <vector>

#include "kavro/system_files.h"
#include "kavro_gui_dlg.h"

namespace {

// The process arguments as UTF-8, the program name first, as the window takes them.
std::vector<std::string> processArguments() {
    std::vector<std::string> arguments{"Kavro Syntax Checker GUI.exe"};
    const std::vector<std::string> given = kavro::files::programArguments(0, nullptr);
    arguments.insert(arguments.end(), given.begin(), given.end());
    return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS;
    InitCommonControlsEx(&controls);
    kavro::win::CKavroSyntaxCheckerGUIDlg window(instance, processArguments());
    window.DoModal();
    return 0;
}
