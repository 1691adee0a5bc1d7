// The recent files as the application's settings key in the registry keeps them:
// HKCU\Software\Kavro Syntax Application\Kavro Syntax Checker GUI\Recent File List, values
// File1, File2, ... newest first.
#pragma once

#include <string>
#include <vector>

namespace kavro::win {

// UTF-8 texts, as the shell core keeps paths.
std::vector<std::string> loadRecentFiles();
void storeRecentFiles(const std::vector<std::string>& paths);

}  // namespace kavro::win
