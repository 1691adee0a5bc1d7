/*
 * Reads the process arguments into a start-up request. Each argument after the program name is
 * either an option, matched without regard to case against a fixed table of commands, or the file
 * name. Only the first non-option counts as the file name, while a later matching option overrides
 * an earlier one. A plain start that names a file becomes openFile.
 */
#include "command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

namespace kavro::shell {
namespace {

bool isOption(std::string_view argument, OptionMarks marks) {
    // An empty argument is not an option. It can therefore be taken as the file name, which then
    // stays empty.
    if (argument.empty()) return false;
    return argument.front() == '-' ||
           (marks == OptionMarks::dashOrSlash && argument.front() == '/');
}

bool equalsIgnoringCase(std::string_view left, std::string_view right) {
    // The four-iterator std::equal returns false when the lengths differ, so "p" never matches
    // "pt".
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

// The options that turn the request into another one. Others (such as -embedding) are
// accepted and leave the request as it is.
std::optional<ShellCommand> commandOfOption(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, ShellCommand>, 7> options{{
        {"pt", ShellCommand::printTo},
        {"p", ShellCommand::print},
        {"dde", ShellCommand::dde},
        {"register", ShellCommand::registerApp},
        {"regserver", ShellCommand::registerApp},
        {"unregister", ShellCommand::unregisterApp},
        {"unregserver", ShellCommand::unregisterApp},
    }};
    for (const auto& [option, command] : options) {
        if (equalsIgnoringCase(name, option)) return command;
    }
    return std::nullopt;
}

}  // namespace

CommandLineInfo parseCommandLine(const std::vector<std::string>& arguments, OptionMarks marks) {
    CommandLineInfo info;
    // Starts at 1 to skip the program name. Unknown options are passed over silently.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (isOption(argument, marks)) {
            if (const auto command = commandOfOption(std::string_view(argument).substr(1))) {
                info.shellCommand = *command;
            }
        } else if (info.fileName.empty()) {
            info.fileName = argument;
        }
    }
    // Example: {"app", "a.csv"} gives openFile, but {"app", "-p", "a.csv"} stays print with the
    // file name "a.csv".
    if (info.shellCommand == ShellCommand::newFile && !info.fileName.empty()) {
        info.shellCommand = ShellCommand::openFile;
    }
    return info;
}

}  // namespace kavro::shell
