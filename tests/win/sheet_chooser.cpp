// The window's sheet dialog on its own, as the window model's question reaches it, so that its
// keys, list and answers can be driven before a workbook can be read:
//   sheet_chooser.exe PROPOSED NAME...
// Prints "chosen INDEX" or "cancelled".
#include <windows.h>
// The common headers need windows.h before them.
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "kavro/system_files.h"
#include "sheet_dialog.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sheet_chooser PROPOSED NAME...\n");
        return 1;
    }
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);
    const auto proposed = static_cast<std::size_t>(std::wcstoul(argv[1], nullptr, 10));
    std::vector<std::string> names;
    for (int at = 2; at < argc; ++at) names.push_back(kavro::files::utf8Of(argv[at]));
    const std::optional<std::size_t> chosen = kavro::win::askForSheet(nullptr, names, proposed);
    if (chosen) {
        std::printf("chosen %zu\n", *chosen);
    } else {
        std::printf("cancelled\n");
    }
    return 0;
}
