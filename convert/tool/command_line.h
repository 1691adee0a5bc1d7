// kavro-convert's arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavro::convert_tool {

enum class OutputFormat { Text, Json };

struct Arguments {
    bool help = false;
    bool version = false;
    OutputFormat format = OutputFormat::Text;
    std::string in;
    std::string out;
};

inline constexpr std::string_view usageLine =
    "usage: kavro-convert [--format=text|json] [--help] [--version] [--] IN OUT\n";

// The arguments after the program's name; nothing, with `error` set, when they are not of
// the usage's form.
std::optional<Arguments> parseArguments(const std::vector<std::string>& arguments,
                                        std::string& error);

// What --help prints: the usage line, then what the tool does and its exit statuses.
std::string_view helpText();

}  // namespace kavro::convert_tool
