/*
 * Parses kavro-check's arguments into a CommandLine with CLI11, whose callbacks run as each option
 * is met. --help, --version and a bad option value end the parse by throwing Decided, which
 * parseCommandLine catches and turns into an action, while CLI11's own errors become usage errors
 * with a message. A parse that completes still needs at least one FILE, and --rejects-workbook
 * then allows only one.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <optional>

#include "option_arguments.h"

namespace kavro::cli {

namespace {

// Every option is named here, and its line in helpText() below.
constexpr std::string_view helpBody =
    "\nChecks each inventory FILE, writes FILE.OK.txt, FILE.ERROR.txt and\n"
    "FILE.WARNING.txt next to it and prints its report.\n\n"
    "  --format=text  the report as the desktop window shows it (the default)\n"
    "  --format=json  one JSON object a line for every finding, then a summary\n"
    "  --rejects-workbook=OUT.xlsx\n"
    "                 also write the rejected records and every finding as a\n"
    "                 workbook, the failing cells marked (one FILE only)\n\n"
    "Exit status: 0 nothing to report, 1 warnings only, 2 records rejected,\n"
    "3 a file could not be read or written, 64 usage error,\n"
    "130 cancelled by SIGINT, 143 cancelled by SIGTERM.\n";

// Thrown from an option's callback: reading the arguments ends where that option stands.
struct Decided {
    CommandLine::Action action;
    std::string error;
};

// Names are matched exactly, so "JSON" is an unknown format.
std::optional<OutputFormat> formatNamed(std::string_view name) {
    if (name == "text") return OutputFormat::Text;
    if (name == "json") return OutputFormat::Json;
    return std::nullopt;
}

void addOptions(CLI::App& app, CommandLine& commandLine) {
    app.set_help_flag();  // the help text is ours, printed by the caller
    // trigger_on_parse runs the callback as soon as the flag is met, so the throw stops the parse
    // there and later arguments are never read.
    app.add_flag_callback("-h,--help",
                          [] {
                              throw Decided{CommandLine::Action::Help, ""};
                          })
        ->trigger_on_parse();
    app.add_flag_callback("--version",
                          [] {
                              throw Decided{CommandLine::Action::Version, ""};
                          })
        ->trigger_on_parse();
    app.add_option_function<std::string>(
           "--format",
           [&commandLine](const std::string& name) {
               const std::optional<OutputFormat> format = formatNamed(name);
               // An unknown name ends the parse at once as a usage error; the format is changed
               // only for a known name.
               if (!format)
                   throw Decided{CommandLine::Action::UsageError, "unknown format " + name};
               commandLine.format = *format;
           })
        ->type_name("text or json")
        ->trigger_on_parse();
    app.add_option_function<std::string>("--rejects-workbook",
                                         [&commandLine](const std::string& path) {
                                             // An empty value, as in --rejects-workbook=, is
                                             // refused, because an empty rejectsWorkbook means no
                                             // workbook is wanted.
                                             if (path.empty())
                                                 throw Decided{
                                                     CommandLine::Action::UsageError,
                                                     "--rejects-workbook needs a file name"};
                                             commandLine.rejectsWorkbook = path;
                                         })
        ->type_name("OUT.xlsx")
        ->trigger_on_parse();
    // Positional arguments are collected into files in the order given.
    app.add_option("FILE", commandLine.files);
}

CommandLine usageError(std::string error) {
    CommandLine commandLine;
    commandLine.action = CommandLine::Action::UsageError;
    commandLine.error = std::move(error);
    return commandLine;
}

// An unknown option before --help or --version is the mistake that stands first.
CommandLine decided(const CLI::App& app, const Decided& decision) {
    // remaining() holds the arguments read so far that matched no option; a usage error thrown by
    // a callback keeps its own message.
    if (decision.action != CommandLine::Action::UsageError && app.remaining_size() > 0) {
        return usageError("unknown option " + app.remaining().front());
    }
    CommandLine commandLine;
    commandLine.action = decision.action;
    commandLine.error = decision.error;
    return commandLine;
}

// The parser runs out of arguments only at the last one: that is the option without a value.
CommandLine valueMissing(const CLI::App& app, const std::string& option) {
    // get_option_no_throw returns null for a name the app does not know, and then no type name is
    // added to the message.
    const CLI::Option* missing = app.get_option_no_throw(option);
    if (missing == nullptr) return usageError(option + " needs a value");
    return usageError(option + " needs a value: " + missing->get_type_name());
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine commandLine;
    CLI::App app;
    addOptions(app, commandLine);
    try {
        app.parse(kavro::options::forParser(arguments));
    } catch (const Decided& decision) {
        return decided(app, decision);
    } catch (const CLI::ExtrasError&) {
        return usageError("unknown option " + app.remaining().front());
    } catch (const CLI::ArgumentMismatch&) {
        // The last argument is named as the option, so --format with nothing after it gives
        // "--format needs a value: text or json".
        return valueMissing(app, arguments.back());
    } catch (const CLI::ParseError& error) {
        // Any other parse error keeps CLI11's own message.
        return usageError(error.what());
    }
    // No FILE at all is a usage error with an empty message.
    if (commandLine.files.empty()) return usageError("");
    // One workbook holds the rejects of one check.
    if (!commandLine.rejectsWorkbook.empty() && commandLine.files.size() > 1) {
        // Two files give "--rejects-workbook takes one FILE, not 2".
        return usageError("--rejects-workbook takes one FILE, not " +
                          std::to_string(commandLine.files.size()));
    }
    return commandLine;
}

std::string_view helpText() {
    // Built on the first call; being static, the string outlives the view that is returned.
    static const std::string text = std::string(usageLine) + std::string(helpBody);
    return text;
}

}  // namespace kavro::cli
