// Turns the engine's 8-bit texts into text for the window without losing a byte.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace kavro::gui {

// The whole text as UTF-8 when all of it is valid UTF-8; otherwise every byte as Windows-1252,
// the code page that inventory files come from (kavro::displayText).
QString reportToDisplayText(std::string_view report);

// Text that the shell core has already made displayable (UTF-8); a byte-order mark at its
// start is a character of the text like any other.
QString fromShell(std::string_view utf8);

// A path as the engine takes it: 8-bit, in the file system's encoding.
std::string toEnginePath(const QString& path);
QString fromEnginePath(const std::string& path);

}  // namespace kavro::gui
