/*
 * Table-driven tests for parseCommandLine: each case gives an argument vector and the expected
 * action and error text, and a Check case also gives the format, the file list or the
 * rejects-workbook name. The cases show that options and files may be mixed in any order.
 * Arguments are read left to right, so the first help, version or mistake decides the action. A
 * usage error can carry an empty message, as when no file is given.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"

namespace kavro::cli {
namespace {

using Action = CommandLine::Action;

TEST(CommandLineArguments, OptionsFilesAndMistakes) {
    // One row per command line. error is compared exactly, while format and files are compared
    // only when the expected action is Check.
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        OutputFormat format;
        std::vector<std::string> files;
        std::string error;
    };
    // In {"a.csv","--help","--frobnicate"} help is reached first and the unknown option is never
    // looked at, while {"--frobnicate","--help"} fails first. Likewise "--version --frobnicate"
    // gives Version but "--format=xml --help" gives the format error. Option names must match
    // whole, so --formats=json is unknown. The value is everything after the first '=', so
    // --format=json=x asks for a format named json=x.
    const Case cases[] = {
        {{"a.csv", "b.csv"}, Action::Check, OutputFormat::Text, {"a.csv", "b.csv"}, ""},
        {{"--format=json", "a.csv"}, Action::Check, OutputFormat::Json, {"a.csv"}, ""},
        {{"a.csv", "--format", "json"}, Action::Check, OutputFormat::Json, {"a.csv"}, ""},
        {{"--format=json", "--format=text", "a.csv"},
         Action::Check,
         OutputFormat::Text,
         {"a.csv"},
         ""},
        // "-" and the empty name are files; after "--" everything is.
        {{"-", ""}, Action::Check, OutputFormat::Text, {"-", ""}, ""},
        {{"--", "--format=json", "-h", "--"},
         Action::Check,
         OutputFormat::Text,
         {"--format=json", "-h", "--"},
         ""},
        {{"a.csv", "--help", "--frobnicate"}, Action::Help, OutputFormat::Text, {}, ""},
        {{"-h"}, Action::Help, OutputFormat::Text, {}, ""},
        {{"--version", "a.csv"}, Action::Version, OutputFormat::Text, {}, ""},
        {{}, Action::UsageError, OutputFormat::Text, {}, ""},
        {{"--format=json"}, Action::UsageError, OutputFormat::Text, {}, ""},
        {{"--frobnicate", "--help"},
         Action::UsageError,
         OutputFormat::Text,
         {},
         "unknown option --frobnicate"},
        {{"--formats=json", "a.csv"},
         Action::UsageError,
         OutputFormat::Text,
         {},
         "unknown option --formats=json"},
        {{"--format=xml", "a.csv"},
         Action::UsageError,
         OutputFormat::Text,
         {},
         "unknown format xml"},
        {{"--format=", "a.csv"}, Action::UsageError, OutputFormat::Text, {}, "unknown format "},
        {{"-x", "a.csv"}, Action::UsageError, OutputFormat::Text, {}, "unknown option -x"},
        {{"--version", "--frobnicate"}, Action::Version, OutputFormat::Text, {}, ""},
        {{"--format=xml", "--help"},
         Action::UsageError,
         OutputFormat::Text,
         {},
         "unknown format xml"},
        {{"--format=json=x", "a.csv"},
         Action::UsageError,
         OutputFormat::Text,
         {},
         "unknown format json=x"},
        {{"a.csv", "--format"},
         Action::UsageError,
         OutputFormat::Text,
         {},
         "--format needs a value: text or json"},
    };
    for (const Case& c : cases) {
        std::string joined;
        // The brackets make an empty argument show as [] in the trace, so a failure of the {"-",
        // ""} case stays readable.
        for (const std::string& argument : c.arguments) joined += "[" + argument + "]";
        SCOPED_TRACE(joined);
        const CommandLine commandLine = parseCommandLine(c.arguments);
        EXPECT_EQ(commandLine.action, c.action);
        EXPECT_EQ(commandLine.error, c.error);
        // Help, Version and UsageError leave format and files unspecified, so those two fields are
        // compared only for Check.
        if (c.action != Action::Check) continue;
        EXPECT_EQ(commandLine.format, c.format);
        EXPECT_EQ(commandLine.files, c.files);
    }
}

TEST(CommandLineArguments, RejectsWorkbookTakesOneFile) {
    // A rejects workbook needs exactly one input file. The files are counted after all arguments
    // are read, since the error for two files reports 2 even though the option came first.
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        std::string workbook;
        std::string error;
    };
    // An empty value after '=' and a value missing at the end give different messages. With no
    // input file at all, the plain no-file usage error comes back, with an empty message, rather
    // than a workbook error.
    const Case cases[] = {
        {{"--rejects-workbook=out.xlsx", "a.csv"}, Action::Check, "out.xlsx", ""},
        {{"a.csv", "--rejects-workbook", "out.xlsx"}, Action::Check, "out.xlsx", ""},
        {{"a.csv"}, Action::Check, "", ""},
        {{"--rejects-workbook=out.xlsx", "a.csv", "b.csv"},
         Action::UsageError,
         "",
         "--rejects-workbook takes one FILE, not 2"},
        {{"--rejects-workbook=", "a.csv"},
         Action::UsageError,
         "",
         "--rejects-workbook needs a file name"},
        {{"a.csv", "--rejects-workbook"},
         Action::UsageError,
         "",
         "--rejects-workbook needs a value: OUT.xlsx"},
        {{"--rejects-workbook=out.xlsx"}, Action::UsageError, "", ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& argument : c.arguments) joined += "[" + argument + "]";
        SCOPED_TRACE(joined);
        const CommandLine commandLine = parseCommandLine(c.arguments);
        EXPECT_EQ(commandLine.action, c.action);
        EXPECT_EQ(commandLine.error, c.error);
        // rejectsWorkbook is compared only for Check results. An empty string means no workbook
        // was asked for.
        if (c.action == Action::Check) {
            EXPECT_EQ(commandLine.rejectsWorkbook, c.workbook);
        }
    }
}

}  // namespace
}  // namespace kavro::cli
