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
    bool listSheets = false;   // IN alone: its sheets are printed
    std::string sheet;         // a workbook's sheet, by name or number from 1
    bool windows1252 = false;  // a workbook's text written in Windows' Western code page
    std::string in;
    std::string out;
};

inline constexpr std::string_view usageLine =
    "usage: kavro-convert [--format=text|json] [--sheet=NAME|N] [--encoding=utf-8|windows-1252]\n"
    "                     [--help] [--version] [--] IN OUT\n"
    "       kavro-convert --list-sheets [--format=text|json] WORKBOOK\n";

// The arguments after the program's name; nothing, with `error` set, when they are not of
// the usage's form.
std::optional<Arguments> parseArguments(const std::vector<std::string>& arguments,
                                        std::string& error);

// What --help prints: the usage line, then what the tool does and its exit statuses.
std::string_view helpText();

}  // namespace kavro::convert_tool
