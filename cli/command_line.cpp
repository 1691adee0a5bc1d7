#include "command_line.h"

#include <optional>

namespace kavro::cli {

namespace {

constexpr std::string_view formatOption = "--format";

std::optional<OutputFormat> formatNamed(std::string_view name) {
    if (name == "text") return OutputFormat::Text;
    if (name == "json") return OutputFormat::Json;
    return std::nullopt;
}

CommandLine usageError(std::string error) {
    CommandLine commandLine;
    commandLine.action = CommandLine::Action::UsageError;
    commandLine.error = std::move(error);
    return commandLine;
}

bool isOption(std::string_view argument) { return argument.size() >= 2 && argument[0] == '-'; }

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine commandLine;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (optionsEnded || !isOption(argument)) {
            commandLine.files.push_back(arguments[i]);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            commandLine.action = CommandLine::Action::Help;
            return commandLine;
        } else if (argument == "--version") {
            commandLine.action = CommandLine::Action::Version;
            return commandLine;
        } else if (argument.substr(0, formatOption.size()) == formatOption &&
                   (argument.size() == formatOption.size() ||
                    argument[formatOption.size()] == '=')) {
            std::string_view name;
            if (argument.size() > formatOption.size()) {
                name = argument.substr(formatOption.size() + 1);
            } else if (i + 1 < arguments.size()) {
                name = arguments[++i];
            } else {
                return usageError("--format needs a value: text or json");
            }
            const std::optional<OutputFormat> format = formatNamed(name);
            if (!format) return usageError("unknown format " + std::string(name));
            commandLine.format = *format;
        } else {
            return usageError("unknown option " + std::string(argument));
        }
    }
    if (commandLine.files.empty()) return usageError("");
    return commandLine;
}

}  // namespace kavro::cli
