// The window tests twice at once on one machine, as two CTest runs or two suites of a build
// server start them: each copy must pass, which it can only when neither sees the other's
// settings or files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

using kavro::testing::ChildProgram;
using kavro::testing::ProgramRun;
using kavro::testing::ScratchDir;

struct Suite {
    const char* name;
    std::vector<std::string> arguments;
};

void PrintTo(const Suite& suite, std::ostream* out) { *out << suite.name; }

// Only failures and the totals in the output, which is shown when a copy fails.
std::vector<std::string> wholeSuite(const char* program) { return {program, "-silent"}; }

// One case run over and over: a copy that shared the other's store would see its entries.
std::vector<std::string> repeated(const char* program, const std::string& function, int times) {
    std::vector<std::string> arguments = wholeSuite(program);
    for (int run = 0; run < times; ++run) arguments.push_back(function);
    return arguments;
}

class SideBySide : public ::testing::TestWithParam<Suite> {};

TEST_P(SideBySide, BothCopiesPass) {
    // One working folder for both, as the build folder is for two runs of its tests.
    const ScratchDir work;
    ChildProgram first(GetParam().arguments, work.path());
    ChildProgram second(GetParam().arguments, work.path());
    for (const ProgramRun& run : {first.wait(), second.wait()}) {
        EXPECT_EQ(run.exitStatus, 0) << "signal " << run.signal << "\n" << run.out << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    WindowTests, SideBySide,
    ::testing::Values(Suite{"recentFiles",
                            repeated(KAVRO_MAIN_WINDOW_TESTS, "recentFilesAreKeptAndChecked", 40)},
                      Suite{"mainWindow", wholeSuite(KAVRO_MAIN_WINDOW_TESTS)},
                      Suite{"checkInWindow", wholeSuite(KAVRO_CHECK_IN_WINDOW_TESTS)},
                      Suite{"convertInWindow", wholeSuite(KAVRO_CONVERT_IN_WINDOW_TESTS)},
                      Suite{"windowView", wholeSuite(KAVRO_WINDOW_VIEW_TESTS)},
                      Suite{"editorInWindow", wholeSuite(KAVRO_EDITOR_IN_WINDOW_TESTS)}),
    [](const ::testing::TestParamInfo<Suite>& info) { return std::string(info.param.name); });

}  // namespace
