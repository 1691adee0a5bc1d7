// Splits the process arguments into a start-up request, the way the desktop shell's command
// line has always been read.
#pragma once

#include <string>
#include <vector>

namespace kavro::shell {

// What the command line asks for. Only openFile leads to a check at start-up; every other
// request brings the window up with the file-open dialog.
enum class ShellCommand { newFile, openFile, print, printTo, dde, registerApp, unregisterApp };

struct CommandLineInfo {
    ShellCommand shellCommand = ShellCommand::newFile;
    std::string fileName;  // the first argument that is not an option, unchanged
};

// Which first characters mark an option. Windows also takes '/', but elsewhere every absolute
// path begins with '/', so only '-' can mark an option there.
enum class OptionMarks { dash, dashOrSlash };

#ifdef _WIN32
inline constexpr OptionMarks nativeOptionMarks = OptionMarks::dashOrSlash;
#else
inline constexpr OptionMarks nativeOptionMarks = OptionMarks::dash;
#endif

// `arguments` are all process arguments, the program name first; it is not read.
CommandLineInfo parseCommandLine(const std::vector<std::string>& arguments,
                                 OptionMarks marks = nativeOptionMarks);

}  // namespace kavro::shell
