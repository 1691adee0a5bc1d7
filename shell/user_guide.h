// Where the windows find the user's guide and what their About box says. Each package puts the
// guide at its own place beside the program's folder; the window looks in every one of them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kavro::shell {

// The places the guide is looked for, in order, for a program in `programFolder`: the Windows
// layout (bin\ beside doc\) first, then the Linux one (/usr/bin beside /usr/share/doc).
std::vector<std::filesystem::path> userGuidePlaces(const std::filesystem::path& programFolder);

// The first of userGuidePlaces that is a file; nothing when none is.
std::optional<std::filesystem::path> findUserGuide(const std::filesystem::path& programFolder);

// The product's version as CMake's project gives it: "1.0.0.13".
std::string productVersion();

struct AboutText {
    std::string title;
    std::string text;  // the product's name and version, then the licence, a line each
};
AboutText aboutText();

}  // namespace kavro::shell
