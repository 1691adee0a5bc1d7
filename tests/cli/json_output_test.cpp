// kavro-check --format=json over several files: only JSON lines on standard output, each
// file's findings followed by its summary, the summary lines on standard error as in text.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "test_support.h"

namespace kavro::testing {
namespace {

using nlohmann::json;

// Parses each LF-ended line of output as JSON. A last line without LF is parsed too, and any line
// that is not JSON throws out of the test.
std::vector<json> jsonLines(const std::string& out) {
    std::vector<json> lines;
    for (std::size_t start = 0; start < out.size();) {
        const std::size_t end = out.find('\n', start);
        lines.push_back(json::parse(out.substr(start, end - start)));
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

// The expected sideFiles object: each label maps to the written file's name or to null.
json sideFiles(const json& ok, const json& error, const json& warning) {
    return {{"OK", ok}, {"ERROR", error}, {"WARNING", warning}};
}

// Three files in one run. good.csv gives only its summary. bad.csv gives a NumberExpected warning
// for its empty field 13, an error for its two-field record, and its summary. missing.csv gives an
// unopenable finding and its summary. The exit status 3 is the highest of 0, 2 and 3.
TEST(JsonOutput, SeveralFilesInTurnWithTheHighestStatus) {
    ScratchDir dir;
    writeFile(dir.file("good.csv"), makeRecord() + "\r\n");
    writeFile(dir.file("bad.csv"), makeRecord({{13, ""}}) + "\r\na,b\r\n");
    const ProgramRun run = runProgram(
        {KAVRO_CHECK_PROGRAM, "--format=json", "good.csv", "bad.csv", "missing.csv"}, dir.path());
    EXPECT_EQ(run.exitStatus, 3);
    // Standard error keeps the text-mode lines: each file's summary in turn, with the reason line
    // for missing.csv before its summary.
    EXPECT_EQ(run.err,
              "good.csv: 1 records: 1 accepted (0 with warnings), 0 rejected\n"
              "bad.csv: 2 records: 1 accepted (1 with warnings), 1 rejected\n"
              "kavro-check: missing.csv: " +
                  missingFileReason() +
                  "\n"
                  "missing.csv: 0 records: 0 accepted (0 with warnings), 0 rejected\n");
    const std::vector<json> lines = jsonLines(run.out);
    // Six lines: one for good.csv, three for bad.csv and two for missing.csv, in the order the
    // files were given.
    ASSERT_EQ(lines.size(), 6u) << run.out;

    const json& good = lines[0];
    EXPECT_EQ(good.at("file"), "good.csv");
    EXPECT_EQ(good.at("summary").at("status"), 0);
    EXPECT_EQ(good.at("summary").at("sideFiles"), sideFiles("good.csv.OK.txt", nullptr, nullptr));

    const json& warning = lines[1];
    EXPECT_EQ(warning.at("file"), "bad.csv");
    EXPECT_EQ(warning.at("severity"), "warning");
    EXPECT_EQ(warning.at("kind"), kindId(FindingKind::NumberExpected));
    EXPECT_EQ(warning.at("record"), 1);
    EXPECT_EQ(warning.at("field"), "SalePrice");
    EXPECT_EQ(warning.at("fieldNumber"), 13);
    const json& error = lines[2];
    EXPECT_EQ(error.at("severity"), "error");
    EXPECT_EQ(error.at("kind"), kindId(FindingKind::NotEnoughFields));
    EXPECT_EQ(error.at("record"), 2);
    EXPECT_EQ(error.at("line"), 2);
    EXPECT_EQ(error.at("field"), nullptr);
    EXPECT_EQ(error.at("fieldNumber"), nullptr);
    const json bad = lines[3].at("summary");
    EXPECT_EQ(lines[3].at("file"), "bad.csv");
    EXPECT_EQ(bad.at("records"), 2);
    EXPECT_EQ(bad.at("accepted"), 1);
    EXPECT_EQ(bad.at("withWarnings"), 1);
    EXPECT_EQ(bad.at("rejected"), 1);
    EXPECT_EQ(bad.at("status"), 2);
    EXPECT_EQ(bad.at("ioErrors"), json::array());
    EXPECT_EQ(bad.at("sideFiles"),
              sideFiles("bad.csv.OK.txt", "bad.csv.ERROR.txt", "bad.csv.WARNING.txt"));

    const json& unopenable = lines[4];
    EXPECT_EQ(unopenable.at("kind"), kindId(FindingKind::InputUnopenable));
    for (const char* member : {"record", "line", "firstLine", "offset", "length", "value"}) {
        EXPECT_EQ(unopenable.at(member), nullptr) << member;
    }
    const json missing = lines[5].at("summary");
    EXPECT_EQ(missing.at("status"), 3);
    EXPECT_EQ(missing.at("ioErrors"), json::array({kindId(FindingKind::InputUnopenable)}));
    EXPECT_EQ(missing.at("sideFiles"), sideFiles(nullptr, nullptr, nullptr));
}

TEST(JsonOutput, FailedReadGivesItsLineOnly) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a file that fails to read midway, as /proc/self/mem does";
#endif
    // Links an input name to /proc/self/mem so that reading it fails. The read-failure finding
    // gives only its line, 1, and the summary lists ReadFailed as its io error.
    ScratchDir dir;
    std::filesystem::create_symlink("/proc/self/mem", dir.file("mem.csv"));
    const ProgramRun run =
        runProgram({KAVRO_CHECK_PROGRAM, "--format=json", "mem.csv"}, dir.path());
    EXPECT_EQ(run.exitStatus, 3);
    const std::vector<json> lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0].at("kind"), kindId(FindingKind::ReadFailed));
    EXPECT_EQ(lines[0].at("line"), 1);
    for (const char* member : {"record", "firstLine", "offset", "length", "field", "value"}) {
        EXPECT_EQ(lines[0].at(member), nullptr) << member;
    }
    const json summary = lines[1].at("summary");
    EXPECT_EQ(summary.at("status"), 3);
    EXPECT_EQ(summary.at("ioErrors"), json::array({kindId(FindingKind::ReadFailed)}));
}

TEST(JsonOutput, StaleSideFilesRemovedAreNotNamed) {
    // The earlier check wrote all three; this one writes only the OK file.
    ScratchDir dir;
    // The first run writes all three side files and ends with status 2. The second run, on a clean
    // input, must remove the stale ERROR and WARNING files and name only the OK file. It also
    // passes --format json as two arguments.
    writeFile(dir.file("in.csv"), makeRecord({{13, ""}}) + "\r\na,b\r\n" + makeRecord() + "\r\n");
    ASSERT_EQ(runProgram({KAVRO_CHECK_PROGRAM, "in.csv"}, dir.path()).exitStatus, 2);
    writeFile(dir.file("in.csv"), makeRecord() + "\r\n");
    const ProgramRun run =
        runProgram({KAVRO_CHECK_PROGRAM, "--format", "json", "in.csv"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0);
    const std::vector<json> lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_EQ(lines[0].at("summary").at("sideFiles"), sideFiles("in.csv.OK.txt", nullptr, nullptr));
    // Expects no ERROR file left that readFile could read.
    EXPECT_FALSE(readFile(dir.file("in.csv.ERROR.txt")));
}

// A text as a Markdown table cell shows it.
std::string tableCell(std::string_view text) {
    std::string cell;
    for (const char c : text) {
        if (c == '|' || c == '\\') cell += '\\';
        cell += c;
    }
    return cell;
}

// Builds one exact row per kind, including its final LF, so a row must match in full. A README
// that cannot be read is taken as empty, and every kind then fails.
TEST(JsonOutput, ReadmeListsEveryKindWithItsSeverityAndMeaning) {
    const std::string readme =
        readFile((std::filesystem::path(KAVRO_SOURCE_DIR) / "README.md").string()).value_or("");
    for (const FindingKind kind : allFindingKinds) {
        const std::string row = "| `" + std::string(kindId(kind)) + "` | " +
                                std::string(severityName(severityOf(kind))) + " | " +
                                tableCell(kindMeaning(kind)) + " |\n";
        EXPECT_NE(readme.find(row), std::string::npos) << "README lacks the row " << row;
    }
}

}  // namespace
}  // namespace kavro::testing
