// The recent files as the application's settings key in the registry keeps them:
// HKCU\Software\Kavro Syntax Application\Kavro Syntax Checker GUI\Recent File List, values
// File1, File2, ... newest first; and beside it, in "Window", where the window was last.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kavro::win {

// UTF-8 texts, as the shell core keeps paths.
std::vector<std::string> loadRecentFiles();
void storeRecentFiles(const std::vector<std::string>& paths);

// The window's last place on the screen, in screen pixels, when it was not minimised.
struct WindowPlace {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool maximised = false;
};

std::optional<WindowPlace> loadWindowPlace();
void storeWindowPlace(const WindowPlace& place);

}  // namespace kavro::win
