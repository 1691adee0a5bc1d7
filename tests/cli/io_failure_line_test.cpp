/*
 * Checks the one line that ioFailureLine gives for a finding. A table pairs findings built by
 * failure and recordError with the line expected for each, or with no line at all. Every case runs
 * with given.csv as the input name, so the cases with an empty file show that name taking the
 * empty file's place.
 */
#include "io_failure_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kavro::cli {
namespace {

// Builds a finding whose severity comes from severityOf, so the severity always matches the kind.
// The message is a fixed sentence that no expected line contains, which shows the line never uses
// it.
Finding failure(FindingKind kind, std::string_view file, std::string_view reason) {
    Finding finding;
    finding.kind = kind;
    finding.severity = severityOf(kind);
    finding.message = "The report's own sentence.";
    finding.file = file;
    finding.reason = reason;
    return finding;
}

Finding recordError() {
    Finding finding = failure(FindingKind::NotEnoughFields, "", "");
    finding.record = 1;
    finding.line = 1;
    return finding;
}

// The file and the system's words where the engine gives them; else the input and the fixed
// phrase of the kind. Findings about records and hints get no line.
TEST(IoFailureLine, NamesTheFileAndTheReason) {
    struct Case {
        Finding finding;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {failure(FindingKind::InputUnopenable, "in.csv", "No such file or directory"),
         "kavro-check: in.csv: No such file or directory\n"},
        {failure(FindingKind::OutputUnwritable, "in.csv.OK.txt", "No space left on device"),
         "kavro-check: in.csv.OK.txt: No space left on device\n"},
        {failure(FindingKind::ReadFailed, "", ""), "kavro-check: given.csv: could not be read\n"},
        {failure(FindingKind::OutputUnwritable, "in.csv.ERROR.txt", ""),
         "kavro-check: in.csv.ERROR.txt: could not be written\n"},
        {failure(FindingKind::StaleUnremovable, "in.csv.WARNING.txt", ""),
         "kavro-check: in.csv.WARNING.txt: side file of an earlier check could not be "
         "removed\n"},
        {failure(FindingKind::InputChanged, "in.csv", ""),
         "kavro-check: in.csv: input changed while it was checked\n"},
        {recordError(), std::nullopt},
        {failure(FindingKind::SeparatorHint, "", ""), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kindId(c.finding.kind)));
        EXPECT_EQ(ioFailureLine("given.csv", c.finding), c.line);
    }
}

}  // namespace
}  // namespace kavro::cli
