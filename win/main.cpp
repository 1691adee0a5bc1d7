// The Win32 window's process: the common controls, then the main window until it ends.
#include <windows.h>
// The common headers need windows.h before them.
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "kavro_gui_dlg.h"
#include "wide_text.h"

namespace {

// The process arguments as UTF-8, the program name first, so that any file name survives.
std::vector<std::string> processArguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(kavro::win::narrow(wide[i]));
    LocalFree(wide);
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
