// What kavro-check was asked to do, read from its arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavro::cli {

inline constexpr std::string_view usageLine =
    "usage: kavro-check [--help] [--version] [--format=text|json] "
    "[--rejects-workbook=OUT.xlsx] [--] FILE...\n";

enum class OutputFormat { Text, Json };

struct CommandLine {
    enum class Action { Check, Help, Version, UsageError };
    Action action = Action::Check;
    OutputFormat format = OutputFormat::Text;
    std::vector<std::string> files;
    // Where the rejected records go as a workbook; empty when not asked. Only with one FILE.
    std::string rejectsWorkbook;
    std::string error;  // what was wrong, for a usage error; empty when only files are missing
};

// Reads the arguments that follow the program's name. Options are taken in order up to "--":
// --help and --version end the reading where they stand, and so does the first mistake. "-"
// alone and anything not starting with a dash name files.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// What --help prints: the usage line, then the options and the exit statuses.
std::string_view helpText();

}  // namespace kavro::cli
