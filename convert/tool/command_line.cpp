/*
 * Reads kavro-convert's arguments with CLI11 into Arguments and turns the first mistake into one
 * sentence. addOptions binds each option to a field of Arguments. The values of --format and
 * --encoding are checked in callbacks that throw Refused as soon as the option is parsed, so
 * mistakes are met in argument order. mistakeOf maps what the parse throws to a message, and
 * parseArguments then checks the file count that the chosen mode needs.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "option_arguments.h"

namespace kavro::convert_tool {
namespace {

// Every option is named here, and its lines in helpText() below.
constexpr std::string_view helpBody =
    "\nConverts IN, a CSV file as a spreadsheet program saves it, into OUT in the\n"
    "import's format: separator, quotes, decimal commas, words for yes and no,\n"
    "empty rows and line ends mended. It prints one line per kind of change and\n"
    "one per kind of damage it cannot undo, or with --format=json one JSON object.\n\n"
    "Exit status: 0 converted, 3 IN unreadable or refused or OUT unwritable,\n"
    "64 usage error (writing over IN included), 130 or 143 interrupted by\n"
    "SIGINT or SIGTERM.\n\n"
    "IN may be a workbook (.xlsx, .xlsm, .ods): its first sheet that holds data is\n"
    "converted, or the one that --sheet names (its name, or its number from 1);\n"
    "--list-sheets prints its sheets. A workbook's text is written as UTF-8, or with\n"
    "--encoding=windows-1252 in Windows' Western code page, a character it lacks\n"
    "written as '?' and named. A CSV file's bytes are kept as they are.\n";

// Thrown from an option's callback at the first mistake, which ends the reading there.
struct Refused {
    std::string error;
};

// Exact, case-sensitive words: "JSON" returns false and leaves `format` as it was.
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

void addOptions(CLI::App& app, Arguments& parsed, std::vector<std::string>& files) {
    // With no argument set_help_flag drops CLI11's own help flag, so -h sets a field instead of
    // ending the parse.
    app.set_help_flag();  // the help text is ours, printed by the caller
    app.add_flag("-h,--help", parsed.help);
    app.add_flag("--version", parsed.version);
    // trigger_on_parse runs the callback when the option is met rather than after all arguments,
    // so its Refused comes in argument order.
    app.add_option_function<std::string>("--format",
                                         [&parsed](const std::string& name) {
                                             if (!parseFormat(name, parsed.format))
                                                 throw Refused{"unknown format " + name};
                                         })
        ->type_name("text or json")
        ->trigger_on_parse();
    app.add_flag("--list-sheets", parsed.listSheets);
    // Kept as text; it is matched by name or number only when the workbook is read.
    app.add_option("--sheet", parsed.sheet)->type_name("NAME or N");
    app.add_option_function<std::string>("--encoding",
                                         [&parsed](const std::string& name) {
                                             // Only these three spellings are taken: "Utf-8" is
                                             // refused.
                                             if (name == "utf-8" || name == "UTF-8") {
                                                 parsed.windows1252 = false;
                                             } else if (name == "windows-1252") {
                                                 parsed.windows1252 = true;
                                             } else {
                                                 throw Refused{"unknown encoding " + name};
                                             }
                                         })
        ->type_name("utf-8 or windows-1252")
        ->trigger_on_parse();
    // Every positional argument lands here; their count is checked in parseArguments.
    app.add_option("FILE", files);
}

// The first mistake, in the order of the arguments; empty when there is none.
std::string mistakeOf(CLI::App& app, const std::vector<std::string>& arguments) {
    try {
        app.parse(kavro::options::forParser(arguments));
    } catch (const Refused& refusal) {
        // An unknown option before it stands first.
        if (app.remaining_size() > 0) return "unknown option " + app.remaining().front();
        return refusal.error;
    } catch (const CLI::ExtrasError&) {
        // The first leftover argument is the one named.
        return "unknown option " + app.remaining().front();
    } catch (const CLI::ArgumentMismatch&) {
        // The parser runs out of arguments only at the last one: the option without a value.
        const CLI::Option* option = app.get_option_no_throw(arguments.back());
        // Arguments ending in "--sheet" give "--sheet needs a value: NAME or N"; an option the
        // parser cannot find gets no type.
        return arguments.back() + " needs a value" +
               (option != nullptr ? ": " + option->get_type_name() : std::string());
    } catch (const CLI::ParseError& error) {
        // Any other parse error keeps CLI11's own text.
        return error.what();
    }
    return "";
}

}  // namespace

std::optional<Arguments> parseArguments(const std::vector<std::string>& arguments,
                                        std::string& error) {
    Arguments parsed;
    std::vector<std::string> files;
    CLI::App app;
    addOptions(app, parsed, files);
    error = mistakeOf(app, arguments);
    if (!error.empty()) return std::nullopt;
    // Help and version need no files, so no count is checked.
    if (parsed.help || parsed.version) return parsed;
    if (parsed.listSheets) {
        // --list-sheets takes exactly one file and leaves `out` empty.
        if (files.size() != 1) {
            error = files.empty() ? "--list-sheets needs a WORKBOOK"
                                  : "--list-sheets takes one WORKBOOK";
            return std::nullopt;
        }
        parsed.in = files[0];
        return parsed;
    }
    if (files.size() != 2) {
        // Three files give "more than IN and OUT given"; one gives "IN and OUT are needed".
        error = files.size() < 2 ? "IN and OUT are needed" : "more than IN and OUT given";
        return std::nullopt;
    }
    parsed.in = files[0];
    parsed.out = files[1];
    return parsed;
}

std::string_view helpText() {
    // Built once, on the first call; the view refers to this static string, so it stays valid.
    static const std::string text = std::string(usageLine) + std::string(helpBody);
    return text;
}

}  // namespace kavro::convert_tool
