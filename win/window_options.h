// The Win32 window's own start-up options besides the shell's request.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kavro::win {

struct WindowOptions {
    // The answer that Convert for import takes in place of asking where to save
    // (/convert-to:PATH), so that it can run unattended.
    std::optional<std::filesystem::path> convertTo;
};

// `arguments` are the process arguments as UTF-8, the program name first.
WindowOptions windowOptionsOf(const std::vector<std::string>& arguments);

}  // namespace kavro::win
