#include "command_line.h"

namespace kavro::convert_tool {
namespace {

bool parseFormat(std::string_view value, OutputFormat& format) {
    if (value == "text") {
        format = OutputFormat::Text;
    } else if (value == "json") {
        format = OutputFormat::Json;
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::optional<Arguments> parseArguments(const std::vector<std::string>& arguments,
                                        std::string& error) {
    Arguments parsed;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        constexpr std::string_view formatOption = "--format=";
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            files.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            parsed.help = true;
        } else if (argument == "--version") {
            parsed.version = true;
        } else if (argument == "--format" && i + 1 < arguments.size()) {
            if (!parseFormat(arguments[++i], parsed.format)) {
                error = "unknown format " + arguments[i];
                return std::nullopt;
            }
        } else if (argument.rfind(formatOption, 0) == 0) {
            if (!parseFormat(std::string_view(argument).substr(formatOption.size()),
                             parsed.format)) {
                error = "unknown format " + argument.substr(formatOption.size());
                return std::nullopt;
            }
        } else {
            error = "unknown option " + argument;
            return std::nullopt;
        }
    }
    if (parsed.help || parsed.version) return parsed;
    if (files.size() != 2) {
        error = files.size() < 2 ? "IN and OUT are needed" : "more than IN and OUT given";
        return std::nullopt;
    }
    parsed.in = files[0];
    parsed.out = files[1];
    return parsed;
}

}  // namespace kavro::convert_tool
