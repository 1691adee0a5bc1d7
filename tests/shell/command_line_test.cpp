// How the process arguments become the start-up request.
#include "command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kavro::shell {
namespace {

// Splits on blanks after a fixed program name, as argv would hold them; a name with a blank cannot
// be built this way, so FileNameKeepsItsBytes builds its list by hand.
std::vector<std::string> splitArguments(const std::string& line) {
    std::vector<std::string> arguments{"kavro-syntax-checker-gui"};
    std::istringstream words(line);
    for (std::string argument; words >> argument;) arguments.push_back(argument);
    return arguments;
}

TEST(CommandLine, Request) {
    struct Case {
        const char* what;
        OptionMarks marks;
        const char* arguments;
        ShellCommand command;
        const char* fileName;
    };
    // dash marks options with '-' only, while dashOrSlash also accepts '/', so "/data/stock.csv"
    // is a file under one and an option under the other.
    const auto dash = OptionMarks::dash;
    const auto both = OptionMarks::dashOrSlash;
    // Options match whole and in any case; an unknown option such as -embedding or -print is
    // skipped, only the first name counts as the file, and -pt takes the file first, with the
    // printer, driver and port names after it.
    const Case cases[] = {
        {"nothing", dash, "", ShellCommand::newFile, ""},
        {"file", dash, "stock.csv", ShellCommand::openFile, "stock.csv"},
        {"first of two files", dash, "a.csv b.csv", ShellCommand::openFile, "a.csv"},
        {"absolute path is a file on unix", dash, "/data/stock.csv", ShellCommand::openFile,
         "/data/stock.csv"},
        {"slash marks an option on windows", both, "/data/stock.csv", ShellCommand::newFile, ""},
        {"file after an option that does not change the request", dash, "-embedding stock.csv",
         ShellCommand::openFile, "stock.csv"},
        {"bare dash is an option", dash, "-", ShellCommand::newFile, ""},
        {"print", dash, "-p stock.csv", ShellCommand::print, "stock.csv"},
        {"print after the file", dash, "stock.csv -p", ShellCommand::print, "stock.csv"},
        {"print in capitals", dash, "-P stock.csv", ShellCommand::print, "stock.csv"},
        {"print with slash on windows", both, "/p stock.csv", ShellCommand::print, "stock.csv"},
        {"print to a printer, file first of the names", dash, "-pt stock.csv Printer Driver Port",
         ShellCommand::printTo, "stock.csv"},
        {"dde", dash, "-dde", ShellCommand::dde, ""},
        {"dde with file", dash, "-DDE stock.csv", ShellCommand::dde, "stock.csv"},
        {"regserver", dash, "-RegServer", ShellCommand::registerApp, ""},
        {"register", both, "/register", ShellCommand::registerApp, ""},
        {"unregserver", dash, "-unregserver stock.csv", ShellCommand::unregisterApp, "stock.csv"},
        {"unregister", dash, "-Unregister", ShellCommand::unregisterApp, ""},
        {"the last request option wins", dash, "-dde -p stock.csv", ShellCommand::print,
         "stock.csv"},
        {"option name must match whole", dash, "-print stock.csv", ShellCommand::openFile,
         "stock.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandLineInfo info = parseCommandLine(splitArguments(c.arguments), c.marks);
        EXPECT_EQ(info.shellCommand, c.command);
        EXPECT_EQ(info.fileName, c.fileName);
    }
}

// The first element is the program name and is skipped even when it looks like a file, so a
// one-element list gives newFile with no name.
TEST(CommandLine, ProgramNameIsNotTheFile) {
    const CommandLineInfo info = parseCommandLine({"stock.csv"}, OptionMarks::dash);
    EXPECT_EQ(info.shellCommand, ShellCommand::newFile);
    EXPECT_TRUE(info.fileName.empty());
}

TEST(CommandLine, FileNameKeepsItsBytes) {
    // E9 alone and the pair C3 A9 together are in no single character set; the name must come back
    // byte for byte.
    const std::string name = "caf\xE9 \xC3\xA9.csv";  // not one character set, and a blank
    const CommandLineInfo info = parseCommandLine({"prog", name}, OptionMarks::dash);
    EXPECT_EQ(info.shellCommand, ShellCommand::openFile);
    EXPECT_EQ(info.fileName, name);
}

// nativeOptionMarks is dashOrSlash only when _WIN32 is defined.
TEST(CommandLine, NativeMarksFollowThePlatform) {
#ifdef _WIN32
    EXPECT_EQ(nativeOptionMarks, OptionMarks::dashOrSlash);
#else
    EXPECT_EQ(nativeOptionMarks, OptionMarks::dash);
#endif
}

}  // namespace
}  // namespace kavro::shell
