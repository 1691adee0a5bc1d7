// Between the window's QStrings and the shell core's UTF-8 texts and paths, without losing a
// byte of either.
#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace kavro::gui {

// The whole text as UTF-8 when all of it is valid UTF-8; otherwise every byte as Windows-1252,
// the code page that inventory files come from (kavro::displayText).
QString reportToDisplayText(std::string_view report);

// Text that the shell core has already made displayable (UTF-8); a byte-order mark at its
// start is a character of the text like any other.
QString fromShell(std::string_view utf8);

// A path that the user typed, chose or dropped, as the engine opens it; and back for display.
std::filesystem::path toPath(const QString& text);
QString fromPath(const std::filesystem::path& path);

// A path kept as the shell core's text (files::pathText), as in the recent files.
std::string toPathText(const QString& text);
QString fromPathText(std::string_view text);

}  // namespace kavro::gui
